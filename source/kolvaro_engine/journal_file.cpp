#include "kolvaro_engine/journal_file.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/csv.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {

namespace {

int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// The date of a record. The file holds year-month-day; that form is read
// directly, anything else by the general date reader.
Simple_date read_record_date(const std::string& text) {
  if (text.empty()) return Simple_date{};
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    int d[8];
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    bool ok = true;
    for (int i = 0; i < 8; ++i) ok = ok && (d[i] = digit(text[at[i]])) >= 0;
    if (ok)
      return Simple_date(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3], d[4] * 10 + d[5], d[6] * 10 + d[7]);
  }
  return Simple_date(text);
}

}  // namespace

// Appends records straight into the packed journal.
class Journal_reader {
 public:
  static Journal read(std::istream& in, const Layout& layout, const Simple_date& first_day,
                      const Simple_date& last_day, int file_version, bool& as_written, std::uint64_t size_hint);
};

const std::vector<std::string>& journal_header() {
  static const std::vector<std::string> header{"sekvensnummer", "tid",   "bilagsnummer", "dato",
                                               "tekst",         "konto", "beløb"};
  return header;
}

std::vector<std::string> journal_entry_to_row(const Journal_entry& entry) {
  return {entry.sequence_number.to_string(), entry.stamp,       entry.transaction_number.to_string(),
          entry.date.to_string(),            entry.text,        entry.account.to_string(),
          entry.amount.to_string(true)};
}

namespace {

// The records of the entries from `first` up to `end`, after whatever
// `writer` wrote.
void write_records(std::ostream& out, csv::writer& writer, const Journal& journal, std::size_t first,
                   std::size_t end) {
  // One row reused, as journal_entry_to_row would fill it: its texts keep
  // their room from record to record.
  std::vector<std::string> row(7);
  for (std::size_t i = first; i < end; ++i) {
    const Journal_entry entry = journal.entry(i);
    row[0] = entry.sequence_number.to_string();
    row[1] = entry.stamp;
    row[2] = entry.transaction_number.to_string();
    row[3] = entry.date.to_string();
    row[4] = entry.text;
    row[5] = entry.account.to_string();
    row[6] = entry.amount.to_string(true);
    writer.write_record(row);
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

const csv::dialect journal_dialect{';', true};
// The fields read whole: the stamp and the text.
constexpr std::uint64_t whole_texts = (1u << 1) | (1u << 4);

}  // namespace

void write_journal(std::ostream& out, const Journal& journal) {
  csv::writer writer(out, journal_header(), journal_dialect);
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  write_records(out, writer, journal, 0, journal.size());
}

std::string journal_records_from(const Journal& journal, std::size_t first) {
  std::ostringstream out;
  write_journal_records(out, journal, first);
  return std::move(out).str();
}

void write_journal_records(std::ostream& out, const Journal& journal, std::size_t first) {
  csv::writer writer(out, {}, journal_dialect);
  write_records(out, writer, journal, first, journal.size());
}

std::string journal_record(const Journal& journal, std::size_t position) {
  std::ostringstream out;
  csv::writer writer(out, {}, journal_dialect);
  write_records(out, writer, journal, position, position + 1);
  return std::move(out).str();
}

Journal Journal_reader::read(std::istream& in, const Layout& layout, const Simple_date& first_day,
                             const Simple_date& last_day, int file_version, bool& as_written,
                             std::uint64_t size_hint) {
  Journal journal;
  // A record takes at least 40 bytes of the file (seven quoted fields, a
  // stamp and a date) and at most all of them as text: room for that much
  // costs address space only, while growing step by step would copy
  // everything read so far several times over.
  if (size_hint > 0) journal.reserve(static_cast<std::size_t>(size_hint / 40), static_cast<std::size_t>(size_hint));
  // The stamp and the text of a record that stands as the writer writes it
  // are taken as they stand between their quotes: earlier versions wrote
  // texts that trimming or cutting would change, and the journal written
  // again must give back every record it holds. Those of any other record
  // are cleaned as the dialect cleans every field, so no record written
  // again grows beyond what a reader takes.
  csv::reader reader(in, true, csv::dialect{0, true, whole_texts});
  as_written = reader.first_line_as_written(7) && reader.header() == journal_header();
  std::vector<std::string> record;
  int record_number = 1;
  // Looking the same account up again for every record would cost a map
  // search each; most files post on few accounts in long stretches.
  Account_number last_account_checked;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    ++record_number;
    const bool line_as_written = reader.line_as_written(7);
    as_written = as_written && line_as_written;
    if (record.empty()) continue;
    record.resize(7);
    try {
      const std::string& sequence_text = record[0];
      const Sequence_number sequence(sequence_text);
      if (!sequence.is_valid()) throw std::runtime_error("Ugyldigt sekvensnummer " + in_quotes(sequence_text));
      const Simple_date date = read_record_date(record[3]);
      const bool comment = record[5].empty() && record[6].empty();
      const Transaction_or_invoice_number transaction(record[2]);
      if (!comment && !transaction.is_valid())
        throw std::runtime_error("Ugyldigt bilagsnummer " + in_quotes(record[2]));
      Account_or_invoice_number account;
      Money amount;
      if (!comment) {
        account = Account_or_invoice_number(record[5]);
        if (!account.is_valid())
          throw std::runtime_error(in_quotes(record[5]) + " er ikke et gyldigt konto- eller fakturanummer");
        amount = Money::from_file_text(record[6]);
        if (file_version == 1) amount = -amount;
        // The first version stored amounts with the opposite sign: a huge
        // negative one turns into an amount that could not be written and
        // read again, refused as too large.
        amount.check_reads_back();
      }
      // Each value as the writer would give it back, so that the record is
      // known to be what writing the journal again makes of it.
      const bool record_as_written = line_as_written && record[0] == sequence.to_string() &&
                                     record[2] == transaction.to_string() && record[3] == date.to_string() &&
                                     record[5] == account.to_string() && record[6] == amount.to_string(true);
      as_written = as_written && record_as_written;
      if (!record_as_written) {
        for (std::string* text : {&record[1], &record[4]})
          *text = utf_convert::sanitize(*text, csv::field_limit);
      }
      if (!journal.empty() && Sequence_number(journal.last_sequence_).next() != sequence)
        throw std::runtime_error("Uventet sekvensnummer " + in_quotes(sequence_text));
      // A stamp of blanks alone is none, kept whole or not.
      if (record[1].find_first_not_of(' ') == std::string::npos) throw std::runtime_error("tidsstempel mangler");
      if (!comment) {
        if (date < first_day || date > last_day)
          throw std::runtime_error("Datoen " + in_quotes(record[3]) + " er udenfor regnskabsåret");
        if (account.is_account() && account.account() != last_account_checked) {
          const auto found = layout.find(account.account());
          if (found == layout.end() || !found->second.is_regular_account())
            throw std::runtime_error("Ugyldig konto " + in_quotes(record[5]));
          last_account_checked = account.account();
        }
        // A date run that does not balance means the file was damaged; it
        // must not reach the journal's own fatal check.
        const std::uint32_t packed = pack_date(date);
        if (packed != journal.balancing_date_ && !journal.book_balance_.is_null())
          throw std::runtime_error("Posteringerne for datoen " + journal.balancing_date().to_string() +
                                   " balancerer ikke - ubalancen er " + journal.book_balance_.to_string() + " kr");
      }
      journal.append_row(static_cast<std::uint32_t>(sequence.value()), record[1], pack_key(transaction),
                         pack_date(date), record[4], pack_key(account), amount);
      journal.last_sequence_ = static_cast<std::uint32_t>(sequence.value());
    } catch (const std::exception& e) {
      throw std::runtime_error("Fil med posteringer er beskadiget:\nLinje " + std::to_string(record_number) + ": " +
                               e.what());
    }
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return journal;
}

Journal read_journal(std::istream& in, const Layout& layout, const Simple_date& first_day, const Simple_date& last_day,
                     int file_version) {
  // The stream's length, where it can tell, is the room to make.
  std::uint64_t size_hint = 0;
  if (std::streambuf* buffer = in.rdbuf()) {
    const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const auto end = here == std::streampos(-1) ? here : buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (end != std::streampos(-1)) {
      buffer->pubseekpos(here, std::ios::in);
      if (end > here) size_hint = static_cast<std::uint64_t>(end - here);
    }
  }
  bool as_written = false;
  return Journal_reader::read(in, layout, first_day, last_day, file_version, as_written, size_hint);
}

Journal read_journal(std::istream& in, const Layout& layout, const Simple_date& first_day, const Simple_date& last_day,
                     int file_version, bool& as_written, std::uint64_t size_hint) {
  return Journal_reader::read(in, layout, first_day, last_day, file_version, as_written, size_hint);
}

}  // namespace sarnik
