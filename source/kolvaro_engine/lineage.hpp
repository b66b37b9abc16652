#pragma once
// A book's lineage (slægtslinje.csv): one row per saved state, each a time and
// the state's uuid. The first row, the ancestor, is the book's creation time
// and "uuid1"; every save appends the time and the new "uuid2".
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/simple_date_time.hpp"

namespace sarnik {

struct Lineage_entry {
  Simple_date_time time;  // "tid", local time
  std::string uuid;       // "uuid"

  friend bool operator==(const Lineage_entry&, const Lineage_entry&) = default;
};

class Lineage {
 public:
  // No rows: a lineage not yet made or read (writing it is refused).
  Lineage() = default;
  // The ancestor alone. Preconditions: a valid birth time and a uuid.
  Lineage(const Simple_date_time& birth, const std::string& birth_uuid);
  // Rows read from a file, oldest first.
  explicit Lineage(std::vector<Lineage_entry> entries) : entries_(std::move(entries)) {}

  // Appends the row and writes the whole lineage to `out`. Preconditions: a
  // valid time and a uuid. std::runtime_error
  // "Intern fejl: opdatering af slægtslinje uden stamfader" for an empty lineage.
  void update(const Simple_date_time& update_time, const std::string& current_uuid,
              std::ostream& out);

  const std::vector<Lineage_entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const Lineage_entry& ancestor() const { return entries_.front(); }
  const Lineage_entry& last() const { return entries_.back(); }

  friend bool operator==(const Lineage&, const Lineage&) = default;

 private:
  std::vector<Lineage_entry> entries_;
};

// year-month-dayThour:minute:second, zero-padded; empty for an unset time.
std::string lineage_time_text(const Simple_date_time& time);

// slægtslinje.csv: the header "tid";"uuid" and one row per entry.
// std::runtime_error "Intern fejl: slægtslinje uden stamfader" for an empty
// lineage, "Skrivefejl" when a record could not be written.
void write_lineage(const Lineage& lineage, std::ostream& out);
inline void lineage_to_rows(const Lineage& lineage, std::ostream& out) {
  write_lineage(lineage, out);
}

// The rows of slægtslinje.csv. Throws
// "Slægtslinje: fejl i linje <n>: dt: '<time>', uuid '<uuid>'" for a row
// without time or uuid, "Ugyldigt tidsstempel i slægtslinje linje <n>" for an
// unreadable time, "Tom slægtslinjefil" without rows, "Læsefejl" when the
// stream went bad.
std::vector<Lineage_entry> parse_lineage(std::istream& in);

// The lineage of the file, read through its checksum sidecar (a missing
// sidecar is a failure). Every failure is logged and raised as
// "Fejl ved læsning af slægtslinjefil \"<path>\": <reason>".
Lineage read_lineage_file(const std::filesystem::path& path);

// Appends the row to a copy of `lineage`, writes the file and its sidecar the
// safe way and returns the updated lineage. Every failure is logged and raised
// as "Fejl ved skrivning af slægtslinje til filen \"<path>\": <reason>"; the
// file on disk is then unchanged.
Lineage write_lineage_file(Lineage lineage, const Simple_date_time& update_time,
                           const std::string& current_uuid, const std::filesystem::path& path);

}  // namespace sarnik
