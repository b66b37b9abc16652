#pragma once
// A file of post-close entries chosen for import, read from disk before it is
// checked against a book. Reading needs no book, so it may run on a job
// thread while the user waits.
#include <filesystem>
#include <string>
#include <vector>

#include "kolvaro_engine/daybook_entry.hpp"

namespace sarnik {

struct Post_close_file {
  std::filesystem::path path;
  // False when the file's first line is neither the daybook heading nor an
  // entry with a date: some other file was chosen, and it was read no
  // further (nothing else here is then filled in).
  bool is_post_close_file = true;
  // The fingerprint of the file's bytes; empty when a line too long to read
  // stopped the reading short of its end.
  std::string fingerprint;
  // The daybook lines, up to and with the first one without a date (which
  // the import refuses, naming it); empty when the file is damaged.
  std::vector<Daybook_entry> entries;
  // Why the file does not read as a daybook file, or "den slutter midt i en
  // linje" (the writer ends every line; a file cut short mostly ends inside
  // one); empty when it reads.
  std::string damage;
  // A ".checksum" sidecar stands beside the file (or cannot even be looked
  // for), and whether it holds the file's fingerprint.
  bool has_sidecar = false;
  bool sidecar_matches = false;
};

// Reads the file once, a line at a time (csv::limited_lines), and keeps no
// more than the entries an import may take: memory of about the file's
// lines, whatever its size. A first line that shows the file to be none of
// post-close entries ends the reading at once; a later entry without a date
// ends the keeping of entries. A damaged file, and one with such an entry,
// is read to its end all the same, for its fingerprint. Throws "fejl ved
// åbning af filen" when it cannot be opened, open_regular_file's Open_error
// when it is no regular file (never waited on), and "Læsefejl" when reading
// fails.
Post_close_file read_post_close_file(const std::filesystem::path& path);

}  // namespace sarnik
