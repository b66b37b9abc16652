#pragma once
// A daybook line as it was posted (bogførte_kladdeposter.csv): the eight
// texts exactly as typed and the stamp of the posting that took it.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kolvaro_engine/daybook_entry.hpp"

namespace sarnik {

struct Journaled_daybook_entry {
  Daybook_entry entry;
  std::string stamp;

  friend bool operator==(const Journaled_daybook_entry&, const Journaled_daybook_entry&) = default;
};

// The eight daybook column names and "bogført".
const std::vector<std::string>& journaled_daybook_header();

// The header, then one record per entry: the eight texts and the stamp.
// Throws std::runtime_error "Skrivefejl" as soon as the stream has failed.
void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries);
// The same file for the entries of `entries` followed by those of `more`, so
// that a posting need not copy the whole list to write it.
void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries,
                                     const std::vector<Journaled_daybook_entry>& more);

// Empties `entries`, then appends one entry per record that has fields: the
// first eight fields (missing ones empty) and the ninth as the stamp. Throws
// "Læsefejl" when the stream went bad; the CSV reader's errors pass unchanged.
void read_journaled_daybook_entries(std::istream& in, std::vector<Journaled_daybook_entry>& entries);

}  // namespace sarnik
