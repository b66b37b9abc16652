#include "kolvaro_engine/daybook_entry.hpp"

#include <array>
#include <stdexcept>

#include "foundation/csv.hpp"

namespace sarnik {
namespace {

using Member = std::string Daybook_entry::*;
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
  for (std::size_t i = 0; i < members.size() && i < row.size(); ++i) entry.*members[i] = row[i];
  return entry;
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

std::vector<Daybook_entry> read_daybook(std::istream& in) {
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<Daybook_entry> entries;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    if (record.empty()) continue;
    entries.push_back(daybook_entry_from_row(record));
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return entries;
}

}  // namespace sarnik
