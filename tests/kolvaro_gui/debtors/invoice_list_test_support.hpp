#pragma once
// A debtor book with a few invoices for the invoices view's tests. Include
// after gui_test_kit.hpp.
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"

namespace sarnik::gui_test {

// The day the tests take as today.
inline const Simple_date invoice_list_today(2024, 5, 10);

inline void add_invoice_due(Book& book, int number, const std::string& customer_uuid, const Simple_date& due,
                            const char* total) {
  Invoice invoice;
  invoice.customer_uuid = customer_uuid;
  invoice.number = Invoice_number{number};
  invoice.invoice_date = Simple_date(2024, 4, number);
  invoice.due_date = due;
  invoice.total = Money(total);
  add_invoice(Book_test_access::invoices(book), invoice);
}

// "Prøvebog" with the customers "Åens Bageri" (u-a), "Bageriet ApS" (u-b)
// and "Zulu Import" (u-z), and, seen from invoice_list_today: F1 of u-b open,
// due yesterday (500,00); F2 of u-z open, due next month (900,00); F3 of u-a
// settled; F4 of u-b a credit note still open (-75,00), due in July.
inline void fill_invoice_list_book(Book& book) {
  fill_chooser_book(book, true);
  add_customer(book, "u-a", "åen", "Åens Bageri");
  add_customer(book, "u-b", "bag", "Bageriet ApS");
  add_customer(book, "u-z", "zulu", "Zulu Import");
  add_invoice_due(book, 1, "u-b", Simple_date(2024, 5, 9), "500,00");
  add_invoice_due(book, 2, "u-z", Simple_date(2024, 6, 10), "900,00");
  add_invoice_due(book, 3, "u-a", Simple_date(2024, 4, 1), "200,00");
  add_invoice_due(book, 4, "u-b", Simple_date(2024, 7, 1), "-75,00");
  const std::vector<std::pair<const char*, const char*>> postings{
      {"F1", "500,00"}, {"F2", "900,00"}, {"F3", "200,00"}, {"F3", "-200,00"}, {"F4", "-75,00"}};
  for (const auto& [key, amount] : postings) post(book, key, amount);
}

}  // namespace sarnik::gui_test
