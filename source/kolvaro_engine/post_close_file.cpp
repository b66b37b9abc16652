#include "kolvaro_engine/post_close_file.hpp"

#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/checksummed_file.hpp"
#include "foundation/csv.hpp"
#include "foundation/md5.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/simple_date.hpp"

namespace sarnik {

namespace fs = std::filesystem;

Post_close_file read_post_close_file(const fs::path& path) {
  Post_close_file file;
  file.path = path;
  Regular_ifstream in(path);
  in.require_open("fejl ved åbning af filen");
  MD5Sum sum = start_fingerprint();
  char last = '\n';
  csv::limited_lines lines(in, [&](std::string_view line, int) {
    sum.update(line.data(), static_cast<std::uint32_t>(line.size()));
    last = line.back();
  });
  bool whole = true;
  try {
    try {
      // Every entry an import takes has a date, so a first line (when no
      // heading stands there) without one is no line of such a file; any
      // other file chosen by mistake is refused from its first line, not
      // turned whole into entries first. After a later entry without a date
      // the import is refused too, and the rest counts only for the
      // fingerprint.
      bool undated = false;
      read_daybook_entries(lines, [&](Daybook_entry&& entry, bool first_line) {
        undated = !try_parse_date(entry.date).is_set();
        if (first_line && undated) {
          file.is_post_close_file = false;
          return false;
        }
        file.entries.push_back(std::move(entry));
        return !undated;
      });
      if (!file.is_post_close_file) return file;
      if (undated) lines.ignore(std::numeric_limits<std::streamsize>::max());
    } catch (const csv::read_error&) {
      throw;
    } catch (const std::exception& error) {
      file.damage = error.what();
      file.entries.clear();
      // The rest still counts for the fingerprint: a damaged file may be one
      // imported before, or one changed since its export.
      try {
        lines.ignore(std::numeric_limits<std::streamsize>::max());
      } catch (const csv::read_error&) {
        throw;
      } catch (const std::exception&) {
        whole = false;
      }
    }
  } catch (const csv::read_error&) {
    throw std::runtime_error("Læsefejl");
  }
  if (file.damage.empty() && last != '\n') file.damage = "den slutter midt i en linje";
  if (!whole) return file;
  file.fingerprint = sum.finalize();

  // The export writes the file's fingerprint beside it. A sidecar that
  // cannot even be looked for counts as there, and does not match.
  const fs::path sidecar = fingerprint_path(path);
  std::error_code error;
  file.has_sidecar = fs::exists(sidecar, error) || error;
  if (file.has_sidecar) {
    Regular_ifstream checksum(sidecar);
    std::string word;
    checksum >> word;
    file.sidecar_matches = checksum.is_open() && word == file.fingerprint;
  }
  return file;
}

}  // namespace sarnik
