/*
 * Turns daybook lines into rows of eight texts and back, and writes and reads them as CSV. One
 * member table fixes the column order that the rows, the summary and the files share, so a text is
 * found by position alone. Reading runs through read_daybook_entries, which first settles whether
 * the first line is a heading and then hands over one entry at a time; read_daybook is the same
 * reading with a callback that collects.
 */
#include "kolvaro_engine/daybook_entry.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "foundation/csv.hpp"
#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

using Member = std::string Daybook_entry::*;
// The order must match daybook_header(): files are read by position, so swapping two members here
// would swap the texts of files already written.
constexpr std::array<Member, 8> members{
    &Daybook_entry::voucher,  &Daybook_entry::date,  &Daybook_entry::text,
    &Daybook_entry::account,  &Daybook_entry::vat_code, &Daybook_entry::debit,
    &Daybook_entry::credit,   &Daybook_entry::contra_account};

}  // namespace

bool Daybook_entry::is_empty() const {
  for (Member m : members) {
    if (!(this->*m).empty()) return false;
  }
  return true;
}

// Written out by name instead of over the table, because voucher and date must not count: a line
// holding only "12" and a date has no data.
bool daybook_row_has_data(const Daybook_entry& entry) {
  return !entry.text.empty() || !entry.account.empty() || !entry.vat_code.empty() ||
         !entry.debit.empty() || !entry.credit.empty() || !entry.contra_account.empty();
}

const std::vector<std::string>& daybook_header() {
  static const std::vector<std::string> header{"bilag", "dato",        "tekst",        "konto",
                                               "moms",  "til (debet)", "fra (kredit)", "modkonto"};
  return header;
}

std::vector<std::string> daybook_entry_to_row(const Daybook_entry& entry) {
  std::vector<std::string> row;
  row.reserve(members.size());
  for (Member m : members) row.push_back(entry.*m);
  return row;
}

Daybook_entry daybook_entry_from_row(const std::vector<std::string>& row) {
  Daybook_entry entry;
  // Both bounds are needed: a row of three fields sets voucher, date and text and leaves the other
  // five empty.
  for (std::size_t i = 0; i < members.size() && i < row.size(); ++i) entry.*members[i] = row[i];
  return entry;
}

Daybook_entry daybook_entry_as_stored(const Daybook_entry& entry) {
  Daybook_entry stored;
  for (Member m : members) stored.*m = csv::read_back_field(entry.*m);
  return stored;
}

void write_daybook_entry_summary(std::ostream& out, const Daybook_entry& entry) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out << ", ";
    out << entry.*members[i];
  }
}

void write_daybook(std::ostream& out, const std::vector<Daybook_entry>& entries) {
  csv::writer writer(out, daybook_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  for (const Daybook_entry& entry : entries) {
    writer.write_record(daybook_entry_to_row(entry));
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

namespace {

// Whether a first line is the heading: it does not read as an entry (a date
// where the date stands, an amount where an amount stands), and it names a
// column as the heading does, in its place ("bilag", "Dato", ...). Anything
// else is an entry: a line is never dropped for a heading it is not.
bool is_heading(const std::vector<std::string>& record) {
  const Daybook_entry entry = daybook_entry_from_row(record);
  if (try_parse_date(entry.date).is_set()) return false;
  for (const std::string* amount : {&entry.debit, &entry.credit}) {
    if (amount->empty()) continue;
    try {
      // Text that is no amount may raise an error or give an invalid Money; both leave the heading
      // possible.
      if (Money::from_file_text(*amount).is_valid()) return false;
    } catch (const std::exception&) {
    }
  }
  const std::vector<std::string>& names = daybook_header();
  // One match is enough, but only in its own column: "Dato" as the second field matches, as the
  // first it does not.
  for (std::size_t i = 0; i < record.size() && i < names.size(); ++i)
    if (utf_convert::to_lower_simple(record[i]) == names[i]) return true;
  return false;
}

}  // namespace

void read_daybook_entries(std::istream& in, const std::function<bool(Daybook_entry&&, bool)>& take) {
  csv::reader reader(in, true, csv::dialect{0, true});
  if (!reader.header().empty() && !is_heading(reader.header()) &&
      !take(daybook_entry_from_row(reader.header()), true))
    return;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // Tested before the record is used, so a failed read yields no entry. The end of the file
    // leaves the loop here too; bad() below tells a real read error from it.
    if (in.fail()) break;
    if (record.empty()) continue;
    if (!take(daybook_entry_from_row(record), false)) return;
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
}

std::vector<Daybook_entry> read_daybook(std::istream& in) {
  std::vector<Daybook_entry> entries;
  read_daybook_entries(in, [&entries](Daybook_entry&& entry, bool) {
    entries.push_back(std::move(entry));
    return true;
  });
  return entries;
}

}  // namespace sarnik
