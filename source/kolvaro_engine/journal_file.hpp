#pragma once
// posteringer.csv: the journal's file. One header record, then one record per
// entry in the order added: sequence number, stamp, voucher key, date, text,
// account key, amount.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journal_entry.hpp"
#include "kolvaro_engine/layout.hpp"

namespace sarnik {

// "sekvensnummer", "tid", "bilagsnummer", "dato", "tekst", "konto", "beløb".
const std::vector<std::string>& journal_header();

// The seven texts of an entry's record; invalid keys and amounts are empty.
std::vector<std::string> journal_entry_to_row(const Journal_entry& entry);

// The header and every entry. Throws std::runtime_error "Skrivefejl" as soon
// as the stream has failed.
void write_journal(std::ostream& out, const Journal& journal);

// The records of the entries from position `first` on, without the header,
// byte for byte as write_journal writes them. Throws as write_journal.
std::string journal_records_from(const Journal& journal, std::size_t first);
void write_journal_records(std::ostream& out, const Journal& journal, std::size_t first);
// The record of the entry at `position` alone. Precondition: position < size.
std::string journal_record(const Journal& journal, std::size_t position);

// The journal of a posteringer.csv stream, checked record by record against
// the chart and the financial year (first..last day). Amounts of file version
// 1 are stored with the opposite sign. A fault of a record raises
// "Fil med posteringer er beskadiget:\nLinje <n>: <reason>" (the header is
// line 1); a bad stream "Læsefejl"; the CSV reader's own errors pass
// unchanged. Never returns a partly read journal. The stamp and text of a
// record that stands as write_journal writes it are taken as they stand,
// neither trimmed nor cut (the program stores them trimmed and cut,
// csv::read_back_field; earlier versions did not always), so the journal
// written again holds every such record as the file did; those of any other
// record are cleaned as the CSV dialect cleans every field.
Journal read_journal(std::istream& in, const Layout& layout, const Simple_date& first_day,
                     const Simple_date& last_day, int file_version);
// The same, also telling in `as_written` whether the stream holds, byte for
// byte, what write_journal writes of the journal read (a file written by
// another program, or holding fields that reading cleans, does not).
// `size_hint` is the stream's length where known (room is made for it).
Journal read_journal(std::istream& in, const Layout& layout, const Simple_date& first_day,
                     const Simple_date& last_day, int file_version, bool& as_written, std::uint64_t size_hint);

}  // namespace sarnik
