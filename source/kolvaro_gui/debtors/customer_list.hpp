#pragma once
// What the customers view and its edit dialogue compute from the book, apart
// from their widgets: the open balance of every customer at once, whether an
// edit changed a customer, which name or shortcut an edit may not take, and
// the question before customers are deleted. No display needed.
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"

namespace sarnik {

// The open balance of each customer that has invoices or credit notes, by
// uuid: the sum of their balances in the journal, as Book::get_customer_balance
// gives it for one customer, found in one pass over the invoices. A customer
// without invoices is absent (its balance is a valid 0,00).
std::unordered_map<std::string, Money> customer_balances(const Book& book);

// The balance of `uuid` in such a map; a valid 0,00 when absent.
Money balance_of(const std::unordered_map<std::string, Money>& balances, const std::string& uuid);

// All fourteen texts of the two records are byte for byte the same (the
// register's own == looks at the uuid alone).
bool same_texts(const Customer& a, const Customer& b);

// The name or shortcut of `record`, as the register would store it, that
// another customer of the register already has as a name or shortcut, or
// has one that shows like it (Customers::taken_text: compared as they show,
// in Danish lower case), the name first; empty when both are free. The
// customer of the record's own uuid never counts, so a customer may change
// the letter case of its name or take its own name as its shortcut, and one
// stored beside a look-alike keeps its name while its other texts change.
std::string taken_name_or_shortcut(const Customers& customers, const Customer& record);

// "Bekræft sletning af:\n" and one line "<genvej>, <navn>\n" per customer.
std::string deletion_question(const std::vector<Customer>& customers);

}  // namespace sarnik
