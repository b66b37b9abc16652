#pragma once
// One daybook line exactly as the user typed it: eight texts, interpreted
// only by the daybook check.
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace sarnik {

struct Daybook_entry {
  std::string voucher;         // "bilag"
  std::string date;            // "dato"
  std::string text;            // "tekst"
  std::string account;         // "konto"
  std::string vat_code;        // "moms"
  std::string debit;           // "til (debet)"
  std::string credit;          // "fra (kredit)"
  std::string contra_account;  // "modkonto"

  // All eight texts empty.
  bool is_empty() const;
  // Byte-for-byte equality of all eight texts.
  friend bool operator==(const Daybook_entry&, const Daybook_entry&) = default;
};

// Whether anything but the voucher number and the date is set.
bool daybook_row_has_data(const Daybook_entry& entry);

// "bilag", "dato", "tekst", "konto", "moms", "til (debet)", "fra (kredit)", "modkonto".
const std::vector<std::string>& daybook_header();

// The eight texts in member order.
std::vector<std::string> daybook_entry_to_row(const Daybook_entry& entry);
// Field i goes to the i-th member; missing fields are empty, extra ones ignored.
Daybook_entry daybook_entry_from_row(const std::vector<std::string>& row);

// The entry with each text as its file gives it back once written
// (csv::read_back_field: trimmed, cut to 256 code points, control bytes
// dropped): the form in which a posting keeps the lines it took.
Daybook_entry daybook_entry_as_stored(const Daybook_entry& entry);

// The eight texts joined by ", ", unquoted, without a line end.
void write_daybook_entry_summary(std::ostream& out, const Daybook_entry& entry);

// kassekladde.csv (and efterposteringer.csv): the header, then one record per
// entry. Throws std::runtime_error "Skrivefejl" as soon as the stream is failed
// or bad after a record.
void write_daybook(std::ostream& out, const std::vector<Daybook_entry>& entries);

// The entries of a daybook file in file order, read by position; empty lines
// are skipped. The first line is the heading only when it reads as one: no
// date or amount where an entry has them, and a column named as the heading
// names it, in its place, in any letter case ("bilag", "Dato", ...); any
// other first line is the first entry, so a file made without a heading
// loses no line. Throws "Læsefejl" when the stream is bad after the last
// record; the CSV reader's errors pass unchanged.
std::vector<Daybook_entry> read_daybook(std::istream& in);
// read_daybook an entry at a time: each entry goes to `take` as soon as it is
// read, with whether it stands in the file's first line (a file without
// heading); when `take` returns false, the reading stops after that entry and
// the stream stands at the start of the next line. Throws as read_daybook.
void read_daybook_entries(std::istream& in, const std::function<bool(Daybook_entry&& entry, bool first_line)>& take);

}  // namespace sarnik
