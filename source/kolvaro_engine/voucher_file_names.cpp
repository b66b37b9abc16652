#include "kolvaro_engine/voucher_file_names.hpp"

#include <stdexcept>

#include <gsl/narrow>

#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/file_operations.hpp"

namespace sarnik {
namespace {

// The folder of the journal's voucher files inside a book folder.
constexpr std::string_view journal_voucher_folder_name = "bilag";
// What the archive's 100-byte name field leaves for "<folder>/<name>" once
// the book folder's number (three digits) and its "/" are taken.
constexpr int archive_room = 94;
// The stem of a file whose own stem has no character a name may keep.
constexpr std::string_view unnamed_voucher_stem = "unavngivet";

bool allowed_ascii(unsigned char c) {
  static constexpr std::string_view punctuation = " !#$%&'()+,-.;=@[]_`{}";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

int max_voucher_filename_bytes() { return archive_room - gsl::narrow<int>(journal_voucher_folder_name.size()); }

int max_undecorated_voucher_filename_bytes() {
  const int largest_number_length = gsl::narrow<int>(std::to_string(Transaction_number::upper_bound).size());
  return max_voucher_filename_bytes() - largest_number_length - 15;
}

bool fits_in_backup(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::string archived = "999/";
  archived += journal_voucher_folder_name;
  archived += '/';
  archived += name;
  return gsl::narrow<int>(archived.size()) < 100;
}

bool filename_characters_allowed(std::string_view text) {
  if (!utf_convert::is_valid_utf8(text)) return false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && !allowed_ascii(b)) return false;
  }
  // A mark that turns the direction of the text, a line separator or an
  // invisible character would show the name as another one, and a control
  // character shows as nothing.
  return !utf_convert::has_hidden_character(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return utf_convert::repair_utf8(path.string(), utf_convert::no_limit);
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

File_type check_voucher_file_type(const std::filesystem::path& path) {
  File_type type = detect_file_type(path);
  if (type.kind < 1 || type.kind > 5)
    throw std::runtime_error("Filen " + path_to_utf8(path) + " er ikke af typen pdf, tiff, jpg, png eller webp");
  return type;
}

std::filesystem::path stored_voucher_file_name(const std::filesystem::path& original) {
  const std::string name = path_to_utf8(original.filename());
  if (filename_characters_allowed(name)) return std::filesystem::path(name);
  const std::filesystem::path as_text(name);
  std::string stem = utf_convert::sanitize_filename(path_to_utf8(as_text.stem()));
  if (stem.empty()) stem = unnamed_voucher_stem;
  return std::filesystem::path(stem + utf_convert::sanitize_filename(path_to_utf8(as_text.extension())));
}

Normalized_filename check_and_build_normalized_filename(const std::filesystem::path& path) {
  const File_type type = check_voucher_file_type(path);
  logging::log_debug() << "check_and_build_normalized_filename: filename \"" << path_to_utf8(path.filename())
                       << '"';
  const std::string naked_name = utf_convert::sanitize_filename(path_to_utf8(path.stem()));
  logging::log_debug() << "check_and_build_normalized_filename: naked_name \"" << naked_name << '"';
  std::string cut = utf_convert::byte_length_limit(naked_name, max_undecorated_voucher_filename_bytes());
  logging::log_debug() << "check_and_build_normalized_filename: possibly_truncated_naked_name \"" << cut << '"';
  Normalized_filename result;
  result.truncated = cut.size() != naked_name.size();
  // A name of nothing but the extension would be a hidden name without one
  // (".pdf"), and so would every name made from it.
  if (cut.empty()) cut = unnamed_voucher_stem;
  result.normalized_name = std::filesystem::path(cut + "." + type.extension);
  logging::log_debug() << "check_and_build_normalized_filename: normalized name path \""
                       << result.normalized_name.string() << '"';
  return result;
}

std::filesystem::path filename_no_clobber(const std::filesystem::path& wanted) {
  if (!path_exists(wanted)) {
    logging::log_debug() << "filename_no_clobber retain " << wanted.string();
    return wanted;
  }
  const std::filesystem::path folder = wanted.parent_path();
  const std::string stem = wanted.stem().string();
  const std::string extension = wanted.extension().string();
  // Bounded whatever the folder answers: far more numbered copies of one
  // name than anyone keeps.
  constexpr int most_numbered_names = 100'000;
  for (int n = 1; n <= most_numbered_names; ++n) {
    std::filesystem::path candidate = folder / (stem + "(" + std::to_string(n) + ")" + extension);
    logging::log_debug() << "filename_no_clobber trying " << candidate.string();
    if (!path_exists(candidate)) {
      logging::log_debug() << "filename_no_clobber accepted " << candidate.string();
      return candidate;
    }
  }
  throw std::runtime_error("Der er ikke flere ledige navne til filen " + in_quotes(wanted.string()));
}

}  // namespace sarnik
