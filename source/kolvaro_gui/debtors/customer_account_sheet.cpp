/*
 * Builds one customer's sheet: it finds the customer's invoice numbers, collects the journal lines
 * of each, sorts them together and adds up a running balance. The sorting must come before the
 * balance, which is formed in row order.
 */
#include "kolvaro_gui/debtors/customer_account_sheet.hpp"

#include <algorithm>

#include "foundation/logging.hpp"

namespace sarnik {

// Goes through all invoices of the book. An unknown uuid matches none, and the empty set then
// gives a sheet without rows.
std::set<Invoice_number> customer_invoice_numbers(const Book& book, const std::string& uuid) {
  std::set<Invoice_number> numbers;
  for (const auto& [number, invoice] : book.get_invoices())
    if (invoice.customer_uuid == uuid) numbers.insert(number);
  return numbers;
}

std::vector<Customer_account_sheet_row> customer_account_sheet_rows(const Journal_entries& lines,
                                                                    const std::set<Invoice_number>& invoices) {
  std::vector<Customer_account_sheet_row> rows;
  Money balance{0.};
  for (const Journal_entry& line : lines) {
    if (!line.account.is_invoice()) {
      logging::log_error() << "Customer account sheet: line " << line.sequence_number.to_string()
                           << " of the debtor account is not on an invoice (account '" << line.account.text()
                           << "'), skipped";
      continue;
    }
    if (!invoices.contains(line.account.invoice())) continue;
    // Skipped lines do not count: 1000 and then -400 give the balances 1000 and 600.
    balance += line.amount;
    rows.push_back({line, balance});
  }
  return rows;
}

std::vector<Customer_account_sheet_row> make_customer_account_sheet(const Book& book, const std::string& uuid) {
  const std::set<Invoice_number> invoices = customer_invoice_numbers(book, uuid);
  // Only the customer's own invoices are looked up: the debtor account of a
  // big book holds the lines of every customer.
  Journal_entries lines;
  for (const Invoice_number& number : invoices) {
    Journal_entries of_invoice = book.get_journal().query(book, Account_or_invoice_number(number));
    lines.insert(lines.end(), std::make_move_iterator(of_invoice.begin()), std::make_move_iterator(of_invoice.end()));
  }
  // The lines arrive grouped by invoice. std::sort does not preserve the order of equal elements,
  // so the order within a date rests on entry_date_order.
  std::sort(lines.begin(), lines.end(), entry_date_order);
  return customer_account_sheet_rows(lines, invoices);
}

}  // namespace sarnik
