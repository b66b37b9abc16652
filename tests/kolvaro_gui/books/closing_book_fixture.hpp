#pragma once
// A stored book of 2024 ready to be closed, for the year-end close tests:
// a chart with the result accounts, asset, liability, income, expense, sum
// and text accounts, debtor accounting on 5100 with invoice F17 open and F18
// settled, and a journal whose balances are
//   5000 Bank            D 10.500,00
//   5100 Debitorer       D  2.500,00 (F17)
//   5200 Kasse               0,00
//   6000 Egenkapital     K 10.000,00
//   6200 Leverandører    K  1.000,00
//   1999 Resultat        K  2.000,00 (1000 Salg K 3.000,00, 1100 Vareforbrug D 1.000,00)
// carried to 6100 "Årets resultat". Include after gui_test_kit.hpp.
#include <string>
#include <vector>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"

namespace sarnik::test {

// One posting of a voucher (or, with an "F" account, of an invoice).
struct Closing_posting {
  const char* transaction;
  const char* account;
  const char* amount;
};

inline Layout closing_chart() {
  Layout chart;
  chart.add_account(test_account(1000, "Salg", Account_type::income, ""));
  chart.add_account(test_account(1100, "Vareforbrug", Account_type::expense, ""));
  chart.add_account(test_account(1999, "Resultat", Account_type::sum_income, "", 1000, "&pr"));
  chart.add_account(test_account(2000, "Balance", Account_type::text, ""));
  chart.add_account(test_account(5000, "Bank", Account_type::asset, ""));
  chart.add_account(test_account(5100, "Debitorer", Account_type::asset, "", 0, "&deb"));
  chart.add_account(test_account(5200, "Kasse", Account_type::asset, ""));
  chart.add_account(test_account(5999, "Aktiver", Account_type::sum_assets, "", 5000));
  chart.add_account(test_account(6000, "Egenkapital", Account_type::liability, ""));
  chart.add_account(test_account(6100, "Årets resultat", Account_type::liability, ""));
  chart.add_account(test_account(6200, "Leverandører", Account_type::liability, ""));
  chart.add_account(test_account(6999, "Passiver", Account_type::sum_liabilities, "", 6000));
  return chart;
}

inline std::vector<Closing_posting> closing_postings() {
  return {{"1", "5000", "10000"}, {"1", "6000", "-10000"},  // the owner's deposit
          {"2", "1100", "1000"},  {"2", "6200", "-1000"},   // goods on credit
          {"F17", "F17", "2500"}, {"F17", "1000", "-2500"},  // invoice F17
          {"F18", "F18", "500"},  {"F18", "1000", "-500"},   // invoice F18
          {"3", "5000", "500"},   {"3", "F18", "-500"}};     // F18 paid
}

// The book, stored, with the journal of `postings` (dated the period's
// first day) and invoices F17 and F18 of customer "kunde-1"; opened again
// from its folder, so it is what the program would see.
inline Book make_closing_book(Stored_books& data, const std::string& name, const Simple_date& start,
                              const Simple_date& end, const Layout& chart = closing_chart(),
                              const std::vector<Closing_posting>& postings = closing_postings()) {
  Customers customers;
  Customer customer;
  customer.internal_uuid = "kunde-1";
  customer.shortcut = "hansen";
  customer.name = "Hansen";
  customers.add_or_update(customer, false);
  Invoices invoices;
  const Simple_date date = start;
  add_invoice(invoices, test_invoice(17, date, "2500"));
  add_invoice(invoices, test_invoice(18, date, "500"));
  const Debtor_accounting_data debtor{true, Account_number{5100}, Invoice_number{20}};
  {
    Book book = Book::create_new_book(data.files, data.general, data.temporary, name, start, end, chart, Vat_codes{},
                                      {}, customers, {}, invoices, debtor, {{"firmanavn", "Firma ApS"}});
    Journal journal = book.get_journal();
    for (const Closing_posting& p : postings)
      journal.add_posting(Posting{Transaction_or_invoice_number(p.transaction), date, "Postering",
                                  Account_or_invoice_number(p.account), Money(p.amount)},
                          "2024-03-02T10:00:00Z|bogholder|pc");
    Book_test_access::journal(book) = std::move(journal);
    book.save_all();
  }
  return data.open(name);
}

}  // namespace sarnik::test
