#pragma once
// The book the account-view tests share: "Bog", financial year 2024, a small
// chart (a heading, bank, cash, rent, sales, a sum, equity, debt) and a
// journal built voucher by voucher. Include after gui_test_kit.hpp.
#include <initializer_list>
#include <string>
#include <utility>

#include "kolvaro_engine/book_fixture.hpp"

namespace sarnik::accounts_test {

// 1005 "Aktiver" (Tekst), 1010 "Bank" and 1020 "Kasse" (Aktiv), 1030
// "Husleje" (Omkostning), 1040 "Salg" (Indtægt), 1099 "Kontrol" (Sumkontrol
// from 1000), 2000 "Egenkapital" and 2100 "Gæld" (Passiv). No postings.
inline Book empty_book() {
  Book book;
  Book_test_access::set_name(book, "Bog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& chart = Book_test_access::layout(book);
  using T = Account_type;
  chart.add_account(test::test_account(1005, "Aktiver", T::text));
  chart.add_account(test::test_account(1010, "Bank", T::asset));
  chart.add_account(test::test_account(1020, "Kasse", T::asset));
  chart.add_account(test::test_account(1030, "Husleje", T::expense));
  chart.add_account(test::test_account(1040, "Salg", T::income));
  chart.add_account(test::test_account(1099, "Kontrol", T::sum_check, "-", 1000));
  chart.add_account(test::test_account(2000, "Egenkapital", T::liability));
  chart.add_account(test::test_account(2100, "Gæld", T::liability));
  return book;
}

// Posts one voucher's lines (they must balance) with the next sequence
// numbers and the stamp "S<sequence>", or `stamp` when one is given (a
// posting's own form: "2024-04-02T09:16:07Z|user|computer"). Accounts are
// texts ("1010", "F2").
inline void post(Book& book, const std::string& voucher, const Simple_date& date, const std::string& text,
                 std::initializer_list<std::pair<const char*, std::int64_t>> lines, const std::string& stamp = {}) {
  Journal& journal = Book_test_access::journal(book);
  for (const auto& [account, hundredths] : lines) {
    const int sequence = static_cast<int>(journal.last_sequence_number().value()) + 1;
    journal.append(Journal_entry{Sequence_number{sequence}, stamp.empty() ? "S" + std::to_string(sequence) : stamp,
                                 Transaction_or_invoice_number(voucher), date, text, Account_or_invoice_number(account),
                                 Money::from_hundredths(hundredths)});
    journal.set_last_sequence_number(Sequence_number{sequence});
  }
}

// The book of most tests. Bank 1010 (sequence numbers in brackets):
//   v1 2024-01-05 Indskud       +1.000,00  [1]   (equity -1.000,00 [2])
//   v2 2024-02-10 Salg            +500,00  [3]   (sales -500,00 [4])
//   v3 2024-03-15 Husleje         -300,00  [5]   (rent +300,00 [6])
// Cash 1020: v4 2024-01-10 +200,00 [7] (equity [8]); v5 2024-01-20 -200,00
// [9] (equity [10]). Debt 2100 and the heading have no lines.
inline Book sheet_book() {
  Book book = empty_book();
  post(book, "1", Simple_date(2024, 1, 5), "Indskud", {{"1010", 100000}, {"2000", -100000}});
  post(book, "2", Simple_date(2024, 2, 10), "Salg", {{"1010", 50000}, {"1040", -50000}});
  post(book, "3", Simple_date(2024, 3, 15), "Husleje", {{"1010", -30000}, {"1030", 30000}});
  post(book, "4", Simple_date(2024, 1, 10), "Kassebeholdning", {{"1020", 20000}, {"2000", -20000}});
  post(book, "5", Simple_date(2024, 1, 20), "Hævet", {{"1020", -20000}, {"2000", 20000}});
  return book;
}

}  // namespace sarnik::accounts_test
