#pragma once
// The installation folder: the read-only files the program needs beside its
// executable (help, standard charts of accounts, VAT codes, ERST chart,
// invoice templates, terms, licence notices and version history). Every item
// is checked at start, and the first one missing stops the start with a text
// that names it. Building the object also creates the user's data folder.
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace sarnik {

// The six invoice text files, in the order they are checked.
inline constexpr std::array<std::string_view, 6> invoice_template_names = {
    "toptekst.txt", "adresse.txt", "udsteder.txt", "betaling_overf.txt", "betaling_fik.txt", "bundtekst.txt"};

enum class Path_kind { folder, file };

// The user's data folder cannot be made or written to: the start cannot go
// on, and the user can mend it. what() is the whole Danish message: the
// folder, the reason, and what to do (its permissions, or APPDATA or
// XDG_DATA_HOME pointed elsewhere). No bug of the program.
class Data_folder_unwritable : public std::runtime_error {
 public:
  Data_folder_unwritable(const std::filesystem::path& folder, bool made, std::error_code reason);
};

// The absolute form of `path` when it names an existing folder or regular
// file as asked (a folder where a file is asked for counts as missing).
// Throws std::runtime_error "Folderen '<absolute>' blev ikke fundet" or
// "Filen '<absolute>' blev ikke fundet", or the filesystem errors "absolute"
// and "status".
std::filesystem::path require_existing_path(const std::filesystem::path& path, Path_kind kind);

// Requires the six invoice text files in `folder`, in their order.
void check_invoice_templates(const std::filesystem::path& folder);

// The running program's own file: what /proc/self/exe names, else `argv0`.
// Start-up passes this to Kolvaro_installation_files, since the first
// argument may be a bare name found through PATH.
std::filesystem::path running_program_path(std::string_view argv0);

class Kolvaro_installation_files {
 public:
  // Finds the installation folder: the folder of `program_path` (made
  // absolute), or its sibling ../Resources when only that holds
  // tredjepartslicenser.txt. Requires every item in order: help, help file,
  // kontoplaner, momskoder.csv, betingelser.txt, tredjepartslicenser.txt,
  // versionshistorik.txt, fakturaskabelon with its six files, and
  // ERST_kontoplan.csv, throwing require_existing_path's text for the first
  // one missing. Only then creates `user_file_dir` (with any missing parents)
  // when it does not exist, and tries that a file can be made in it; throws
  // Data_folder_unwritable when either fails.
  Kolvaro_installation_files(const std::filesystem::path& program_path, std::filesystem::path user_file_dir,
                             std::string about_text, std::string short_version);

  const std::filesystem::path& get_installation_folder() const { return installation_folder; }
  const std::filesystem::path& get_help_folder() const { return help_folder; }
  const std::filesystem::path& get_help_file() const { return help_file; }
  const std::filesystem::path& get_charts_folder() const { return charts_folder; }
  const std::filesystem::path& get_vat_codes_file() const { return vat_codes_file; }
  const std::filesystem::path& get_user_file_dir() const { return user_file_dir; }
  const std::filesystem::path& get_terms_file() const { return terms_file; }
  const std::filesystem::path& get_notices_file() const { return notices_file; }
  const std::filesystem::path& get_version_history_file() const { return version_history_file; }
  const std::filesystem::path& get_invoice_template_folder() const { return invoice_template_folder; }
  const std::filesystem::path& get_erst_chart_file() const { return erst_chart_file; }
  const std::string& get_about_text() const { return about_text; }
  const std::string& get_short_version() const { return short_version; }

 private:
  std::filesystem::path installation_folder;
  std::filesystem::path help_folder;
  std::filesystem::path help_file;
  std::filesystem::path charts_folder;
  std::filesystem::path vat_codes_file;
  std::filesystem::path user_file_dir;
  std::filesystem::path terms_file;
  std::filesystem::path notices_file;
  std::filesystem::path version_history_file;
  std::filesystem::path invoice_template_folder;
  std::filesystem::path erst_chart_file;
  std::string about_text;
  std::string short_version;
};

}  // namespace sarnik
