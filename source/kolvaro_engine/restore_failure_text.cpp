#include "kolvaro_engine/restore_failure_text.hpp"

#include <stdexcept>
#include <system_error>
#include <vector>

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

// How the readers name a file of the book that they could not read: `lead`
// and the path, then `tail`.
struct Reader_text {
  std::string lead;
  std::string tail;
};

// The readers' texts that a missing file gives, for the paths below
// `folder`. The checksummed readers cannot tell a file that is not there
// from one that does not match its sidecar: both fail their check. A plain
// reader gives the file layer's text (open_regular_file), which names a
// file that is not there alone.
std::vector<Reader_text> texts_of_missing_files(const fs::path& folder) {
  std::string failed_check = failed_check_text(folder / "");
  failed_check.pop_back();  // the closing quote
  return {{failed_check, "\""}, {"Filen \"" + (folder / "").string(), "\" findes ikke"}};
}

// Below `folder`, a file named by such a text is told as missing from the
// backup where it is not there.
void tell_missing_files(std::string& text, const fs::path& folder) {
  for (const Reader_text& reader : texts_of_missing_files(folder)) {
    for (std::size_t at = text.find(reader.lead); at != std::string::npos; at = text.find(reader.lead, at)) {
      const std::size_t begin = at + reader.lead.size();
      const std::size_t end = text.find('"', begin);
      if (end == std::string::npos) break;
      const std::string inside = text.substr(begin, end - begin);
      if (text.compare(end, reader.tail.size(), reader.tail) != 0 || !absent(folder / inside)) {
        at = end;
        continue;
      }
      const std::string missing = "Sikkerhedskopien mangler filen " + in_quotes(inside);
      text.replace(at, end + reader.tail.size() - at, missing);
      at += missing.size();
    }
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
