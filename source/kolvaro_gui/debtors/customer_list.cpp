/*
 * Adds up the open balances per customer and supplies the comparison, the name check and the
 * deletion question for customer records, without any widget.
 */
#include "kolvaro_gui/debtors/customer_list.hpp"

namespace sarnik {

std::unordered_map<std::string, Money> customer_balances(const Book& book) {
  std::unordered_map<std::string, Money> balances;
  for (const auto& [number, invoice] : book.get_invoices()) {
    // A customer met again keeps its sum, since try_emplace leaves an existing entry alone:
    // balances of 100,00 and -40,00 end as 60,00.
    auto [it, added] = balances.try_emplace(invoice.customer_uuid, Money{0.});
    it->second += book.get_invoice_balance(number);
  }
  return balances;
}

Money balance_of(const std::unordered_map<std::string, Money>& balances, const std::string& uuid) {
  const auto it = balances.find(uuid);
  return it == balances.end() ? Money{0.} : it->second;
}

bool same_texts(const Customer& a, const Customer& b) { return customer_to_row(a) == customer_to_row(b); }

std::string taken_name_or_shortcut(const Customers& customers, const Customer& record) {
  return customers.taken_text(record);
}

std::string deletion_question(const std::vector<Customer>& customers) {
  std::string text = "Bekræft sletning af:\n";
  for (const Customer& c : customers) text += c.shortcut + ", " + c.name + "\n";
  return text;
}

}  // namespace sarnik
