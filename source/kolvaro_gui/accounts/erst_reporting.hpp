#pragma once
// The report to the business authority against its standard chart (ERST):
// the balances of a book's regular accounts at the end of a period, added up
// per ERST account, rounded to whole kroner so that the rounded figures still
// add up to zero (the rounding account takes the difference), and the report
// file of those figures. Nothing here needs a display; reads the book, never
// changes it.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/erst_chart.hpp"

namespace sarnik {

// One ERST account with the book's accounts reported under it.
struct ERST_account_record {
  ERST_account erst_account;                                  // from the chart
  std::vector<std::pair<Account_description, Money>> accounts;  // in the order added
  Money total;    // sum of the balances; invalid until a valid balance is added
  Money rounded;  // the total in whole kroner (get_account_records)
};

// The records by ERST number, ascending.
using ERST_records = std::map<ERST_account_number, ERST_account_record>;

// The working data of one report run over a copy of the ERST chart.
class ERST_mapping {
 public:
  explicit ERST_mapping(ERST_chart chart) : chart_(std::move(chart)) {}

  // Adds the account's balance to its ERST account's record. Throws
  // check_erst_mapping's refusals (nothing added then) and std::range_error
  // (Money::too_large_text) when the total would overflow.
  void add_account_balance(const Account_description& account, const Money& balance);

  const ERST_chart& chart() const { return chart_; }
  const ERST_records& records() const { return records_; }

 private:
  ERST_chart chart_;
  ERST_records records_;
};

// Adds the balance at `to` of every regular account of the book that has a
// line dated on or before `to` (the others, and every Tekst and sum account,
// are passed over unchecked). An account without an ERST number ("Konto <n>:
// ingen ERST-konto angivet") or with one check_erst_mapping refuses is not
// added; the text of each such fault and "\n" are collected, so one run names
// every faulty account. Returns the collected text, empty when every account
// was added.
std::string add_book_balances(const Book& book, const Simple_date& from, const Simple_date& to,
                              ERST_mapping& mapping);

// The report records: each record of the mapping with its total rounded to
// whole kroner (halves away from zero), and the chart's rounding account,
// present always, taking minus the sum of the others' rounded figures, so
// that all rounded figures add up to zero (checked: a violation is fatal).
// Throws std::range_error (Money::too_large_text) when a sum overflows.
ERST_records get_account_records(const ERST_mapping& mapping);

// The overview's rows, six texts each (ERST number, ERST name, account
// number, account name, balance, rounded ERST figure in whole kroner): per
// record, a row for each account reported under it, then the record's own row.
std::vector<std::vector<std::string>> erst_overview_rows(const ERST_records& records);

// The report file's content: the header "KONTONUMMER_20230131;
// KONTONAVN_20230131;VAERDI_20230131" and a line per record in ERST order
// (number, name, rounded figure in whole kroner), fields unquoted, each line
// ended by "\n".
std::string erst_report_text(const ERST_records& records);

// Writes the report file the safe way: a failure leaves no half file and an
// older file as it was. Throws the safe writer's Write_error.
void write_erst_report_file(const std::filesystem::path& path, const ERST_records& records);

// The proposed name of the report file: the time as "20240131T142530", " - ",
// the book's name and " - indberetning", with every character that does not
// belong in a file name dropped.
std::string proposed_report_file_name(const Simple_date_time& now, const std::string& book_name);

// Whether the path ends in ".csv" exactly (byte for byte: ".CSV" does not).
bool has_report_extension(const std::filesystem::path& path);

}  // namespace sarnik
