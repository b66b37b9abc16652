/*
 * Closes a book for the year and opens its successor with the balances carried over.
 * check_book_can_be_closed is the gate to pass first, as close_book does not repeat its checks.
 * make_opening_entries turns the old book's balances into daybook lines and sums them; close_book
 * refuses a sum other than zero, then stages the old book's closed state, creates the new book and
 * puts the staged state in place. From the moment the new book exists, a failure to close the old
 * one is reported through a text instead of an exception.
 */
#include "kolvaro_gui/books/year_end_close.hpp"

#include <algorithm>
#include <stdexcept>

#include "foundation/logging.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/staged_close.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {
namespace {

// One opening line; the amount's sign chooses its column.
Daybook_entry opening_line(const std::string& date, std::string text, std::string account, const Money& amount) {
  // The line starts with both amount columns empty and only one is filled, without a sign: -125,50
  // goes into credit as 125,50, and zero or more goes into debit.
  Daybook_entry line{"1", date, std::move(text), std::move(account), "", "", "", ""};
  (amount.hundredths() < 0 ? line.credit : line.debit) = money_text_unsigned(amount);
  return line;
}

void add_to_total(Money& total, const Money& amount) {
  total += amount;
  // The sum is checked after each addition, so a bad total stops at the amount that caused it.
  total.invariant();
}

}  // namespace

// Throws at the first obstacle: write protection, an earlier close, unposted rows, then unposted
// voucher files. Daybook rows without data do not count as unposted.
void check_book_can_be_closed(const Book& closing) {
  closing.check_not_read_only();
  closing.check_not_closed();
  const std::vector<Daybook_entry>& daybook = closing.get_daybook();
  if (std::any_of(daybook.begin(), daybook.end(), daybook_row_has_data))
    throw std::runtime_error(
        "Kassekladden indeholder poster, der ikke er bogførte;\n- du skal bogføre posterne eller slette dem,\n"
        "før du kan afslutte regnskabet");
  if (!closing.get_daybook_vouchers().empty())
    throw std::runtime_error(
        "Kassekladden indeholder bilagsfiler, der ikke er bogførte;\n- du skal bogføre bilagsfilerne eller slette "
        "dem,\nfør du kan afslutte regnskabet");
}

Simple_date proposed_end_date(const Simple_date& end) {
  Simple_date next = end;
  // An end of 2026-12-31 gives 2027-12-31. The copy is needed because add_months changes the date
  // it is called on.
  next.add_months(12);
  return next;
}

// Builds the lines in three steps: status accounts, open invoices, the period's result. The signed
// amounts should cancel out: a bank balance of 1000, equity of -700 and a result of -300 give a
// total of 0.
Opening_entries make_opening_entries(const Book& closing, const Account_description& result,
                                     const Account_description& carried_result, const Simple_date& start_date) {
  const std::string date = start_date.to_string();
  const Journal& journal = closing.get_journal();
  Opening_entries entries;

  for (const auto& [number, account] : closing.get_layout()) {
    // Debtor accounts are left out because their balances come in invoice by invoice below; taking
    // both would count them twice.
    if (!is_status_type(account.type) || closing.is_debtor_account_number(number)) continue;
    const Money balance = journal.balance(closing, Account_or_invoice_number(number));
    if (balance.is_null()) continue;
    add_to_total(entries.total, balance);
    entries.lines.push_back(opening_line(date, "overført", number.to_string(), balance));
  }

  for (const auto& [number, invoice] : closing.get_invoices()) {
    const Money balance = closing.get_invoice_balance(number);
    // A settled invoice gets no line and is not handed on to the new book.
    if (balance.is_null()) continue;
    add_invoice(entries.open_invoices, invoice);
    add_to_total(entries.total, balance);
    entries.lines.push_back(opening_line(date, "overført " + number.to_string(), number.to_string(), balance));
  }

  // The balance is read from the old book's result account but posted on the account chosen to
  // carry it.
  const Money period_result = journal.balance(closing, Account_or_invoice_number(result.number));
  add_to_total(entries.total, period_result);
  Daybook_entry result_line = opening_line(date, "overført", carried_result.number.to_string(), period_result);
  // Unlike the balances above, a zero result is not skipped; its line shows 0,00 in both columns.
  if (period_result.is_null()) result_line.debit = result_line.credit = "0,00";
  entries.lines.push_back(std::move(result_line));
  return entries;
}

std::string imbalance_text(const Money& total) {
  return "Primoposterne til det ny regnskab balancerer ikke!\n\nUbalancen er " + debit_credit_text(total) +
         "\n\nProblemet skyldes formentlig, at der er en fejl i kontoplanen,\neller der kan være en fejl i Kolvaro\n"
         "Kontrollér om der eventuelt findes aktiv-/passiv- konti i driftdelen\naf kontoplanen, eller "
         "indtægt-/omkostning- konti i statusdelen\nSe eventuelt efter en konto, hvis saldo svarer til ubalancen\n";
}

Book close_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                const Temporary_settings& temporary_settings, Book& closing, const Account_description& result,
                const Account_description& carried_result, const std::string& new_name, const Simple_date& start_date,
                const Simple_date& end_date, std::string& close_failure) {
  // Cleared first, so that an empty text after a normal return means the old book was closed as
  // well.
  close_failure.clear();
  const Opening_entries entries = make_opening_entries(closing, result, carried_result, start_date);
  // Tested before anything is staged or created, so an imbalance leaves both books as they were.
  if (!entries.total.is_null()) throw std::runtime_error(imbalance_text(entries.total));

  // The old book's closed state is written before the new book exists, so a
  // failed write stops here with neither book changed; once written, putting
  // it in place is only renames.
  Staged_close staged(closing);
  // Chart, VAT codes, customers, products and company information come from the old book; of its
  // postings only the opening lines go along, and of its invoices only the open ones.
  Book next = Book::create_new_book(user_files, general_settings, temporary_settings, new_name, start_date, end_date,
                                    closing.get_layout(), closing.get_vat_codes(), entries.lines,
                                    closing.get_customers(), closing.get_products(), entries.open_invoices,
                                    closing.get_debtor_accounting_data(), closing.get_company_information());
  // Throwing here would deprive the caller of the new book, which already exists. The failure is
  // logged with both names, and the new book is returned all the same.
  try {
    staged.put_in_place();
  } catch (const std::exception& e) {
    logging::log_error() << "close_book: \"" << next.get_name() << "\" created, \"" << closing.get_name()
                         << "\" not closed: " << e.what();
    close_failure = failure_text_for_user(e);
  }
  return next;
}

}  // namespace sarnik
