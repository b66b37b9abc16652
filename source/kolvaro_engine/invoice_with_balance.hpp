#pragma once
// An invoice joined with its customer's name and its open balance, as the
// invoice screens list it, and the order in which they list it.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

struct Invoice_with_balance {
  std::string customer_uuid;
  std::string customer_name;
  Invoice_number number;
  Simple_date invoice_date;
  Simple_date due_date;
  Money total;
  Money balance;  // zero when settled

  // Overdue when `today` is on or after the due date; an unset due date is
  // always past.
  bool is_overdue(const Simple_date& today) const;
  // The same against today's local date.
  bool is_overdue() const;
};

// The list order: open before settled, then overdue before not yet due, then
// the earlier due date, then the larger valid balance. `today` decides what
// is overdue.
bool invoice_priority_less(const Invoice_with_balance& a, const Invoice_with_balance& b,
                           const Simple_date& today);
// The same against today's local date.
bool invoice_priority_less(const Invoice_with_balance& a, const Invoice_with_balance& b);

// A comparison object for sorting a whole list against one `today`.
struct Invoice_priority_order {
  Simple_date today;
  bool operator()(const Invoice_with_balance& a, const Invoice_with_balance& b) const {
    return invoice_priority_less(a, b, today);
  }
};

// The number of the customer's first invoice (in list order) with an open
// balance; else of its first invoice; else an invalid number. Uuids compare
// byte for byte.
Invoice_number first_open_invoice_of_customer(const std::vector<Invoice_with_balance>& invoices,
                                              std::string_view customer_uuid);

}  // namespace sarnik
