/*
 * Ranks invoices for the list and picks the one to show first for a customer. The search relies on
 * the list being sorted already and does no sorting of its own.
 */
#include "kolvaro_engine/invoice_with_balance.hpp"

namespace sarnik {
namespace {

bool is_open(const Money& balance) { return balance.hundredths() != 0; }

}  // namespace

bool Invoice_with_balance::is_overdue(const Simple_date& today) const {
  return !(today < due_date);
}

bool Invoice_with_balance::is_overdue() const { return is_overdue(Simple_date::today()); }

bool invoice_priority_less(const Invoice_with_balance& a, const Invoice_with_balance& b,
                           const Simple_date& today) {
  // Each step decides only when the two differ and otherwise leaves it to the next. An open
  // invoice not yet due thus precedes a settled one long past its due date.
  if (is_open(a.balance) != is_open(b.balance)) return is_open(a.balance);
  const bool a_overdue = a.is_overdue(today);
  const bool b_overdue = b.is_overdue(today);
  if (a_overdue != b_overdue) return a_overdue;
  if (a.due_date < b.due_date) return true;
  if (b.due_date < a.due_date) return false;
  if (!b.balance.is_valid() && a.balance.is_valid()) return true;
  // Strictly less, so equal invoices give false both ways, as std::sort requires.
  return b.balance.hundredths() < a.balance.hundredths();
}

bool invoice_priority_less(const Invoice_with_balance& a, const Invoice_with_balance& b) {
  // Reads the clock at each call; a sort running past midnight needs Invoice_priority_order with
  // its one fixed date.
  return invoice_priority_less(a, b, Simple_date::today());
}

Invoice_number first_open_invoice_of_customer(const std::vector<Invoice_with_balance>& invoices,
                                              std::string_view customer_uuid) {
  const Invoice_with_balance* first = nullptr;
  for (const Invoice_with_balance& invoice : invoices) {
    if (invoice.customer_uuid != customer_uuid) continue;
    if (is_open(invoice.balance)) return invoice.number;
    // Remembered only as the fallback, for when no open invoice turns up.
    if (first == nullptr) first = &invoice;
  }
  return first != nullptr ? first->number : Invoice_number{};
}

}  // namespace sarnik
