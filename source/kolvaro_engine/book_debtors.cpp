// The book's debtor queries and the guard that keeps invoice-like names out
// of the chart while debtor accounting is on.
#include <stdexcept>

#include "foundation/contract.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

namespace {

// "F"/"f" and a digit begins every text the chart would read as an invoice key.
bool reads_as_invoice(const std::string& text) {
  return text.size() >= 2 && (text[0] == 'F' || text[0] == 'f') && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

Account_description Book::get_debtor_account() const {
  PRECONDITION(is_valid());
  if (!debtor_accounting.debtor_account.is_valid()) return Account_description{};
  return layout.get(debtor_accounting.debtor_account);
}

std::vector<Invoice_with_balance> Book::get_invoices_with_balance() const {
  std::vector<Invoice_with_balance> result;
  if (!is_valid()) return result;
  result.reserve(invoices.size());
  for (const auto& [number, invoice] : invoices) {
    Invoice_with_balance row;
    row.customer_uuid = invoice.customer_uuid;
    row.customer_name = customers.get_name(invoice.customer_uuid);
    row.number = number;
    row.invoice_date = invoice.invoice_date;
    row.due_date = invoice.due_date;
    row.total = invoice.total;
    row.balance = get_invoice_balance(number);
    result.push_back(std::move(row));
  }
  return result;
}

Money Book::get_customer_balance(const Customer& customer) const {
  Money sum{0.};
  for (const auto& [number, invoice] : invoices)
    if (invoice.customer_uuid == customer.internal_uuid) sum += get_invoice_balance(number);
  return sum;
}

void Book::check_account_name_for_debtors(const Account_description& account) const {
  if (!debtor_accounting_is_used()) return;
  bool invoice_like = reads_as_invoice(account.name);
  for (const std::string& shortcut : account.shortcuts) invoice_like = invoice_like || reads_as_invoice(shortcut);
  if (invoice_like)
    throw std::runtime_error(
        "Kontoen har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
        "Dette fungerer ikke sammen med debitorsystemet, da konti\nmed navne af denne type anvendes til "
        "fakturakonti.\n");
}

}  // namespace sarnik
