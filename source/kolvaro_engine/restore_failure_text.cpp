#include "kolvaro_engine/restore_failure_text.hpp"

#include <stdexcept>
#include <system_error>

#include "foundation/checksummed_file.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/sentinel.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

// Nothing at all has this name; a name that cannot be looked at is not taken
// for missing.
bool absent(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// The checksummed readers cannot tell a file that is not there from one that
// does not match its sidecar: both fail their check. Below `folder`, a file
// of the first kind is told as missing from the backup.
void tell_missing_files(std::string& text, const fs::path& folder) {
  // failed_check_text of the paths below the folder, up to where they part.
  std::string lead = failed_check_text(folder / "");
  lead.pop_back();  // the closing quote
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at)) {
    const std::size_t begin = at + lead.size();
    const std::size_t end = text.find('"', begin);
    if (end == std::string::npos) return;
    const std::string inside = text.substr(begin, end - begin);
    if (!absent(folder / inside)) {
      at = end;
      continue;
    }
    const std::string missing = "Sikkerhedskopien mangler filen " + in_quotes(inside);
    text.replace(at, end + 1 - at, missing);
    at += missing.size();
  }
}

}  // namespace

std::string restore_failure_text(std::string text, std::span<const fs::path> folders) {
  for (const fs::path& folder : folders) {
    tell_missing_files(text, folder);
    const std::string prefix = folder.string() + "/";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
      text.erase(at, prefix.size());
  }
  return text;
}

void rethrow_as_restore_failure(std::span<const fs::path> folders) {
  try {
    throw;
  } catch (const Sentinel::lock_failed&) {
    throw;
  } catch (const std::exception& e) {
    const std::string shown = user_error_text(e);
    const std::string text = restore_failure_text(shown, folders);
    if (text == shown) throw;
    throw std::runtime_error(text);
  }
}

}  // namespace sarnik
