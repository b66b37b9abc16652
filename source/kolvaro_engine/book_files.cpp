/*
 * Builds paths by joining text alone: every public function passes its own literal to one helper,
 * and nothing here touches the disk, so a returned path may name something that does not exist.
 */
#include "kolvaro_engine/book_files.hpp"


namespace sarnik {

namespace {

std::filesystem::path in_folder(const std::filesystem::path& folder, const char8_t* name) {
  // The char8_t pointer makes the path constructor read the name as UTF-8 whatever the platform's
  // narrow encoding is; an empty folder yields the bare relative name.
  return folder / std::filesystem::path(name);
}

}  // namespace

std::filesystem::path chart_of_accounts_file_path(const std::filesystem::path& folder) {
  return in_folder(folder, u8"kontoplan.csv");
}
std::filesystem::path voucher_list_file_path(const std::filesystem::path& folder) {
  return in_folder(folder, u8"bilag.csv");
}
std::filesystem::path voucher_folder_path(const std::filesystem::path& folder) { return in_folder(folder, u8"bilag"); }
std::filesystem::path daybook_voucher_list_file_path(const std::filesystem::path& folder) {
  return in_folder(folder, u8"kladdebilag.csv");
}
std::filesystem::path daybook_voucher_folder_path(const std::filesystem::path& folder) {
  return in_folder(folder, u8"kladdebilag");
}
std::filesystem::path lineage_file_path(const std::filesystem::path& folder) {
  // With a plain char literal, the "æ" could turn into another file name on Windows.
  return in_folder(folder, u8"slægtslinje.csv");
}

}  // namespace sarnik
