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
  // The fingerprint of the file's bytes; empty when a line too long to read
  // stopped the reading short of its end.
  std::string fingerprint;
  // The daybook lines; empty when the file is damaged.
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

// Reads the file once, a line at a time (csv::limited_lines): memory of about
// the file's lines, whatever its size. A damaged file is read to its end all
// the same, for its fingerprint. Throws "fejl ved åbning af filen" when it
// cannot be opened, open_regular_file's Open_error when it is no regular
// file (never waited on), and "Læsefejl" when reading fails.
Post_close_file read_post_close_file(const std::filesystem::path& path);

}  // namespace sarnik
