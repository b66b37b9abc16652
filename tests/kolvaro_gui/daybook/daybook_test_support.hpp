#pragma once
// A small book for the daybook tests, held in memory: financial year 2024,
// a chart in which sales, bank and output VAT show their balance in the
// daybook, VAT codes of 25 % and 100 %, and helpers to post vouchers and to
// write daybook lines.
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"

namespace sarnik::daybook_test {

inline Account_description account(int number, const std::string& name, Account_type type,
                                   const std::string& vat_code, bool show_balance,
                                   const std::string& shortcut = "") {
  return Account_description(Account_number{number}, name, type, shortcut, vat_code, Account_number{}, show_balance,
                             ERST_account_number{});
}

// 1000 "Salg" (income, VAT S, shown), 1010 "Halvsalg" (income, VAT H),
// 1200 "Husleje" (expense, no VAT), 5000 "Bankkonto" (asset, shortcut "bank",
// shown), 5100 "Debitorer" (asset, shortcut "&deb", shown), 5200 "Kasse"
// (asset, shortcut "k"), 6000 "Salgsmoms" (liability, shown). VAT codes: S
// 25 % and H 100 %, both on 6000 from 2000-01-01; L 25 % on 6000 only from
// 2025-01-01. With debtor accounting 5100 is the collective account and
// invoices F5 and F6 exist.
inline void fill_daybook_book(Book& book, bool debtor_accounting = false) {
  Book_test_access::set_name(book, "Kladdebog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& chart = Book_test_access::layout(book);
  chart.add_account(account(1000, "Salg", Account_type::income, "S", true));
  chart.add_account(account(1010, "Halvsalg", Account_type::income, "H", false));
  chart.add_account(account(1200, "Husleje", Account_type::expense, "", false));
  chart.add_account(account(5000, "Bankkonto", Account_type::asset, "", true, "bank"));
  chart.add_account(account(5100, "Debitorer", Account_type::asset, "", true, "&deb"));
  chart.add_account(account(5200, "Kasse", Account_type::asset, "", false, "k"));
  chart.add_account(account(6000, "Salgsmoms", Account_type::liability, "", true));
  Vat_codes& codes = Book_test_access::vat_codes(book);
  test::add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
  test::add_vat_spec(codes, "H", "Salgsmoms", 100.0f, 1.0f);
  Vat_code later;
  later.code = "L";
  later.vat_account = "6000";
  later.valid_from = Simple_date(2025, 1, 1);
  later.percentage = 25.0f;
  codes.specs_per_code["L"].insert(later);
  if (debtor_accounting) {
    Debtor_accounting_data& debtor = Book_test_access::debtor_accounting(book);
    debtor.used = true;
    debtor.debtor_account = Account_number{5100};
    debtor.next_invoice_number = Invoice_number{7};
    for (int n : {5, 6}) add_invoice(Book_test_access::invoices(book), test::test_invoice(n, Simple_date(2024, 2, 1), "100,00"));
  }
}

// Posts voucher `voucher` on `date`: `amount` on `account` against 5200.
inline void post_voucher(Book& book, int voucher, const Simple_date& date, int account, const char* amount) {
  Journal& journal = Book_test_access::journal(book);
  for (const bool counter : {false, true}) {
    const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
    Money money(amount);
    if (counter) money = -money;
    journal.append(Journal_entry{sequence, "stempel", Transaction_or_invoice_number(std::to_string(voucher)), date,
                                 "bilag", Account_or_invoice_number(Account_number{counter ? 5200 : account}), money});
    journal.set_last_sequence_number(sequence);
  }
}

inline Daybook_entry line(const std::string& voucher, const std::string& date, const std::string& text,
                          const std::string& account, const std::string& vat_code, const std::string& debit,
                          const std::string& credit, const std::string& bank) {
  return Daybook_entry{voucher, date, text, account, vat_code, debit, credit, bank};
}

}  // namespace sarnik::daybook_test
