#pragma once
// The fixed file and folder names of a book folder, joined to the folder.
#include <filesystem>

#include "kolvaro_engine/metadata.hpp"  // metadata_file_path: stamdata.csv

namespace sarnik {

std::filesystem::path chart_of_accounts_file_path(const std::filesystem::path& folder);      // kontoplan.csv
std::filesystem::path voucher_list_file_path(const std::filesystem::path& folder);           // bilag.csv
std::filesystem::path voucher_folder_path(const std::filesystem::path& folder);              // bilag
std::filesystem::path daybook_voucher_list_file_path(const std::filesystem::path& folder);   // kladdebilag.csv
std::filesystem::path daybook_voucher_folder_path(const std::filesystem::path& folder);      // kladdebilag
std::filesystem::path lineage_file_path(const std::filesystem::path& folder);                // slægtslinje.csv

}  // namespace sarnik
