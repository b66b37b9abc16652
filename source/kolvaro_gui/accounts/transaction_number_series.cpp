/*
 * Walks the ordered set once, holding the open series as first and last and pushing it when a
 * number does not follow on: vouchers 1, 2, 3 and 5 give 1 to 3 and, after the loop, 5 alone.
 */
#include "kolvaro_gui/accounts/transaction_number_series.hpp"

namespace sarnik {

std::vector<Number_series> number_series(const std::set<Transaction_or_invoice_number>& numbers) {
  std::vector<Number_series> result;
  auto it = numbers.begin();
  if (it == numbers.end()) return result;
  Transaction_or_invoice_number first = *it;
  Transaction_or_invoice_number last = *it;
  for (++it; it != numbers.end(); ++it) {
    if (it->is_transaction() == last.is_transaction() && it->value() == last.value() + 1) {
      last = *it;
      continue;
    }
    result.push_back({first.to_string(), last.to_string()});
    first = last = *it;
  }
  result.push_back({first.to_string(), last.to_string()});
  return result;
}

}  // namespace sarnik
