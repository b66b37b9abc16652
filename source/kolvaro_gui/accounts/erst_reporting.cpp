/*
 * Gathers the book's balances under ERST accounts, rounds them to whole kroner and writes them
 * out. add_book_balances fills an ERST_mapping, get_account_records makes ERST_records from it,
 * and both erst_overview_rows and erst_report_text read those records, so screen and file give the
 * same rounded figures. The rounded figures must sum to zero, which get_account_records brings
 * about through the chart's rounding account.
 */
#include "kolvaro_gui/accounts/erst_reporting.hpp"

#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"

namespace sarnik {
namespace {

// A rounded figure in whole kroner as the report writes it: "-1235", "0".
std::string whole_kroner_text(const Money& rounded) { return std::to_string(rounded.hundredths() / 100); }

}  // namespace

// The mapping check and the addition, which may throw, run on local values first, so an account
// that fails there leaves the sum already held under its ERST account as it was.
void ERST_mapping::add_account_balance(const Account_description& account, const Money& balance) {
  const ERST_account_number erst = account.erst_number();
  check_erst_mapping(chart_, account.number, account.type, erst);
  ERST_account_record candidate;
  if (const auto found = records_.find(erst); found != records_.end()) candidate.total = found->second.total;
  candidate.total += balance;  // may throw: nothing is changed yet
  ERST_account_record& record = records_[erst];
  record.erst_account = chart_.get(erst);
  record.accounts.emplace_back(account, balance);
  record.total = candidate.total;
  logging::log_debug() << "added erst " << erst.to_string() << ", account " << account.number.to_string()
                       << ", balance " << balance.to_string(true);
}

std::string add_book_balances(const Book& book, const Simple_date& from, const Simple_date& to,
                              ERST_mapping& mapping) {
  std::string errors;
  const Journal& journal = book.get_journal();
  for (const auto& [number, account] : book.get_layout()) {
    if (!account.is_regular_account()) continue;
    Money movement;
    Money balance;
    journal.period_balances(book, Account_or_invoice_number(number), from, to, movement, balance);
    // An invalid balance differs from a zero one: the account is passed over before its ERST
    // number is looked at, so a missing number there is no error.
    if (!balance.is_valid()) continue;
    // Caught per account, so that one run reports the faults of several accounts together. The
    // mapping then holds only those that passed, and a caller should use it only when the returned
    // text is empty.
    try {
      if (!account.erst_number().is_valid())
        throw std::runtime_error("Konto " + number.to_string() + ": ingen ERST-konto angivet");
      check_erst_mapping(mapping.chart(), number, account.type, account.erst_number());
      mapping.add_account_balance(account, balance);
    } catch (const std::exception& e) {
      errors += failure_text_for_user(e);
      errors += '\n';
    }
  }
  return errors;
}

ERST_records get_account_records(const ERST_mapping& mapping) {
  ERST_records result;
  Money sum = Money::from_hundredths(0);
  for (const auto& [number, record] : mapping.records()) {
    ERST_account_record& copy = result[number] = record;
    copy.rounded = record.total.rounded_to_whole();
    logging::log_debug() << "erst " << number.to_string() << " balance " << record.total.to_string(true)
                         << ", rounded balance " << copy.rounded.to_string(true);
    sum += copy.rounded;
  }
  const ERST_account_number rounding_account = mapping.chart().rounding_account();
  // Finds the entry if the book already has accounts on the rounding account and otherwise makes
  // one without accounts, which is why the ERST account is filled in next.
  ERST_account_record& rounding = result[rounding_account];
  rounding.erst_account = mapping.chart().get(rounding_account);
  // If the rounded figures are 100, 200 and -301, sum is -1 and the rounding account gets 1. Only
  // rounded changes; total keeps the exact amount.
  rounding.rounded -= sum;

  Money check_balance = Money::from_hundredths(0);
  for (const auto& [number, record] : result) {
    logging::log_debug() << "erst account " << number.to_string() << ", '" << record.erst_account.text
                         << "' balance: " << record.total.to_string(true) << ", rounded "
                         << record.rounded.to_string(true);
    check_balance += record.rounded;
  }
  logging::log_debug() << "rounded balance sum: " << check_balance.to_string(true);
  check_invariant(check_balance == Money{Money::nullvalue()}, "get_account_records",
                  "check_balance == Money{Money::nullvalue()}");
  return result;
}

// A record without accounts, as the one for the rounding account may be, gives only its total row.
std::vector<std::vector<std::string>> erst_overview_rows(const ERST_records& records) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& [number, record] : records) {
    for (const auto& [account, balance] : record.accounts)
      rows.push_back({"", "", account.number.to_string(), account.name, balance.to_string(true), ""});
    rows.push_back({number.to_string(), record.erst_account.text, "", "", record.total.to_string(true),
                    whole_kroner_text(record.rounded)});
  }
  return rows;
}

std::string erst_report_text(const ERST_records& records) {
  std::ostringstream out;
  csv::writer writer(out, {"KONTONUMMER_20230131", "KONTONAVN_20230131", "VAERDI_20230131"},
                     csv::dialect{';', false});
  for (const auto& [number, record] : records)
    writer.write_record({number.to_string(), record.erst_account.text, whole_kroner_text(record.rounded)});
  return out.str();
}

// The whole text is made before the file is touched, so a failure while making it writes nothing.
void write_erst_report_file(const std::filesystem::path& path, const ERST_records& records) {
  write_file_safely(path, erst_report_text(records));
  logging::log_debug() << "ERST report written to \"" << path.string() << '"';
}

// Drops '-' and ':' from the time, so that 12:30 becomes 1230. The book name is free text, so the
// joined name is sanitized as a whole.
std::string proposed_report_file_name(const Simple_date_time& now, const std::string& book_name) {
  std::string stamp;
  for (const char c : now.to_string())
    if (c != '-' && c != ':') stamp += c;
  return utf_convert::sanitize_filename(stamp + " - " + book_name + " - indberetning");
}

bool has_report_extension(const std::filesystem::path& path) { return path.extension().string() == ".csv"; }

}  // namespace sarnik
