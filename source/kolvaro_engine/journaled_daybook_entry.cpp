#include "kolvaro_engine/journaled_daybook_entry.hpp"

#include <stdexcept>

#include "foundation/csv.hpp"

namespace sarnik {

const std::vector<std::string>& journaled_daybook_header() {
  static const std::vector<std::string> header = [] {
    std::vector<std::string> h = daybook_header();
    h.push_back("bogført");
    return h;
  }();
  return header;
}

void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries) {
  write_journaled_daybook_entries(out, entries, {});
}

void write_journaled_daybook_entries(std::ostream& out, const std::vector<Journaled_daybook_entry>& entries,
                                     const std::vector<Journaled_daybook_entry>& more) {
  csv::writer writer(out, journaled_daybook_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  // One row reused: its texts keep their room from record to record, so a
  // list of a million lines is written without a million allocations.
  std::vector<std::string> row(9);
  for (const auto* list : {&entries, &more}) {
    for (const Journaled_daybook_entry& posted : *list) {
      const Daybook_entry& e = posted.entry;
      row[0] = e.voucher;
      row[1] = e.date;
      row[2] = e.text;
      row[3] = e.account;
      row[4] = e.vat_code;
      row[5] = e.debit;
      row[6] = e.credit;
      row[7] = e.contra_account;
      row[8] = posted.stamp;
      writer.write_record(row);
      if (out.fail()) throw std::runtime_error("Skrivefejl");
    }
  }
}

void read_journaled_daybook_entries(std::istream& in, std::vector<Journaled_daybook_entry>& entries) {
  entries.clear();
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    if (record.empty()) continue;
    entries.push_back(Journaled_daybook_entry{daybook_entry_from_row(record), field_or_empty(record, 8)});
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
}

}  // namespace sarnik
