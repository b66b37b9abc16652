// Questions to the journal: balances of regular, sum and text accounts and of
// invoices, the debtor collective account, period balances and the end of
// the journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "kolvaro_engine/journal.hpp"

namespace sarnik {
namespace {

// Entries are put straight into the journal of a filled book, past the daybook and without any
// check that they balance, and the journal is then asked about them. That way a test can also post
// to sum accounts or with dates out of order. Most questions take the book along, because the
// chart of accounts and the debtor setting decide which entries belong to an account. The journal
// is changed through Book_test_access and read through the const accessor.
class JournalQueries : public ::testing::Test {
 protected:
  void SetUp() override { test::fill_test_book(book, true); }

  // Appends a posting entry with the next sequence number.
  void post(const char* voucher, const Simple_date& date, const char* account, const char* amount) {
    Journal& journal = Book_test_access::journal(book);
    // The number follows from the size: with two entries in the journal the next one gets 3. This
    // holds as long as the entries are numbered from 1 without gaps.
    const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
    journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number(voucher), date, "t",
                                 Account_or_invoice_number(account), Money(amount)});
    // Done by hand after the append, to keep the journal's last number in step with its last
    // entry.
    journal.set_last_sequence_number(sequence);
  }
  const Journal& journal() const { return book.get_journal(); }
  // The key may be an account such as "1300" or an invoice such as "F3"; both go through the same
  // lookup.
  Money balance(const char* key) const { return journal().balance(book, Account_or_invoice_number(key)); }

  Book book;
};

TEST_F(JournalQueries, EmptyJournal) {
  // One account of each kind: regular, sum, debtor collective and text.
  for (int account : {1000, 1999, 5100, 2000}) {
    SCOPED_TRACE(account);
    EXPECT_FALSE(journal().account_has_entries(book, Account_number{account}));
    EXPECT_EQ(journal().account_balance(book, Account_number{account}), Money{});
  }
  EXPECT_FALSE(journal().last_transaction_number().is_valid());
  EXPECT_FALSE(journal().last_entry_date().is_set());
}

TEST_F(JournalQueries, Balances) {
  const Simple_date d(2024, 3, 1);
  post("1", d, "1000", "-100");
  post("1", d, "1200", "40");
  post("1", d, "1300", "0");
  post("1", d, "5000", "60");
  // Entries on sum accounts cannot come from a daybook, but must not count.
  post("1", d, "1999", "1000");
  post("1", d, "5999", "7");
  post("1", d, "1999", "-1000");
  post("1", d, "5999", "-7");
  struct Row {
    const char* key;
    Money expected;
  };
  // The sum 1999 is -100 + 40 + 0 = -60 from accounts 1000, 1200 and 1300, without the amounts
  // posted to 1999 itself. Text accounts and keys that are not in the chart give an empty amount,
  // not an error.
  const std::vector<Row> rows = {
      {"1000", Money("-100")},
      {"1300", Money("0")},            // a valid zero: it has an entry
      {"1100", Money{}},               // no entries: invalid zero
      {"1999", Money("-60")},          // 1000 .. 1998, regular accounts only
      {"6999", Money("60")},           // 5000 .. 6998: 5999 adds nothing
      {"2000", Money{}},               // text account
      {"4711", Money{}},               // not in the chart
      {"F3", Money{}},                 // invoice without entries
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(balance(row.key), row.expected);
  }
  // Validity is asked for separately, since it is what tells an account with an entry of 0 from
  // one without entries.
  EXPECT_TRUE(balance("1300").is_valid());
  // The result is an amount, not a list: the 40 posted to 1200.
  EXPECT_EQ(journal().entries_for_account(book, Account_number{1200}), Money("40"));
  // The entries made directly on a sum account can still be listed, though its balance leaves them
  // out.
  EXPECT_EQ(journal().account_entries(book, Account_number{1999}).size(), 2u);
}

TEST_F(JournalQueries, DebtorCollectiveAccountStandsForAllInvoices) {
  // The same question is asked again after the first invoice entry, when the answer must have
  // changed although nothing was posted to 5100 itself.
  EXPECT_FALSE(journal().account_has_entries(book, Account_number{5100}));
  post("F2", Simple_date(2024, 3, 5), "F2", "500");
  post("F2", Simple_date(2024, 3, 5), "1100", "-500");
  EXPECT_TRUE(journal().account_has_entries(book, Account_number{5100}));
  // Posted after F2 but dated before it, so that the order of the list below cannot come from the
  // order of posting.
  post("F1", Simple_date(2024, 2, 1), "F1", "300");
  post("F1", Simple_date(2024, 2, 1), "1100", "-300");
  post("9", Simple_date(2024, 3, 10), "F2", "-200");
  post("9", Simple_date(2024, 3, 10), "5000", "200");

  // 500 + 300 - 200 = 600 over both invoices, while F2 alone stands at 500 - 200 = 300.
  EXPECT_EQ(balance("5100"), Money("600"));
  EXPECT_EQ(balance("F2"), Money("300"));
  EXPECT_EQ(journal().invoice_balance(book, Invoice_number{1}), Money("300"));
  EXPECT_EQ(book.get_invoice_balance(Invoice_number{2}), Money("300"));
  // The sum account takes in the collective account as well: 200 on 5000 and 600 on 5100 make 800.
  EXPECT_EQ(balance("5999"), Money("800"));

  const Journal_entries entries = journal().query(book, Account_or_invoice_number("5100"));
  std::vector<std::string> seen;
  for (const Journal_entry& e : entries) seen.push_back(e.date.to_string() + " " + e.account.to_string());
  // The entries of different invoices are merged by date, and each keeps its invoice number as its
  // account.
  EXPECT_EQ(seen, (std::vector<std::string>{"2024-02-01 F1", "2024-03-05 F2", "2024-03-10 F2"}));

  // The end date is included: the earliest invoice entry is of 2024-02-01, so the day before gives
  // false and the day itself true.
  EXPECT_FALSE(journal().has_entries_until(book, Account_or_invoice_number("5100"), Simple_date(2024, 1, 31)));
  EXPECT_TRUE(journal().has_entries_until(book, Account_or_invoice_number("5100"), Simple_date(2024, 2, 1)));
  EXPECT_TRUE(journal().account_has_entries_until(book, Account_number{5100}, Simple_date(2024, 2, 1)));
  EXPECT_FALSE(journal().has_entries_until(book, Account_or_invoice_number("F2"), Simple_date(2024, 3, 4)));

  // Without debtor accounting the collective account is an account like any other.
  Book_test_access::debtor_accounting(book).used = false;
  // Only entries posted to 5100 itself would count now, and there are none.
  EXPECT_EQ(balance("5100"), Money{});
  EXPECT_FALSE(journal().account_has_entries(book, Account_number{5100}));
  EXPECT_TRUE(journal().query(book, Account_or_invoice_number("5100")).empty());
}

TEST_F(JournalQueries, EntriesOfAnAccountByDateThenSequence) {
  post("1", Simple_date(2024, 3, 2), "1300", "1");
  post("1", Simple_date(2024, 3, 2), "5000", "-1");
  post("2", Simple_date(2024, 1, 15), "1300", "2");
  post("2", Simple_date(2024, 1, 15), "5000", "-2");
  post("3", Simple_date(2024, 3, 2), "1300", "3");
  post("3", Simple_date(2024, 3, 2), "5000", "-3");
  std::vector<int> sequences;
  for (const Journal_entry& e : journal().account_entries(book, Account_number{1300}))
    sequences.push_back(static_cast<int>(e.sequence_number.value()));
  // The entries on 1300 have the numbers 1, 3 and 5. Number 3 comes first for its January date,
  // and 1 and 5 share a date and follow by number.
  EXPECT_EQ(sequences, (std::vector<int>{3, 1, 5}));
  // An empty key matches nothing, rather than everything.
  EXPECT_TRUE(journal().query(book, Account_or_invoice_number("")).empty());
  EXPECT_TRUE(journal().has_entries_until(book, Account_or_invoice_number("1300"), Simple_date(2024, 1, 15)));
  EXPECT_FALSE(journal().has_entries_until(book, Account_or_invoice_number("1300"), Simple_date(2024, 1, 14)));
}

TEST_F(JournalQueries, PeriodBalances) {
  post("1", Simple_date(2024, 2, 15), "1300", "100");
  post("1", Simple_date(2024, 2, 15), "5000", "-100");
  post("2", Simple_date(2024, 3, 31), "1300", "50");
  post("2", Simple_date(2024, 3, 31), "1200", "5");
  post("2", Simple_date(2024, 3, 31), "5000", "-55");
  post("3", Simple_date(2024, 4, 1), "1300", "25");
  post("3", Simple_date(2024, 4, 1), "5000", "-25");
  struct Row {
    const char* key;
    Money movement;
    Money balance;
  };
  // The movement covers March only, with both end dates included; the balance covers everything up
  // to the end of March. For 1300 that is 50, and 100 + 50 = 150, while the 25 of April counts in
  // neither. The sum 1999 adds the 5 on account 1200 to both.
  const std::vector<Row> rows = {
      {"1300", Money("50"), Money("150")},
      {"1999", Money("55"), Money("155")},
      {"5000", Money("-55"), Money("-155")},
      {"1100", Money{}, Money{}},
      {"2000", Money{}, Money{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // Both start at an amount that no row expects, so the call has to overwrite them even when
    // there is nothing to report.
    Money movement("999");
    Money balance("999");
    journal().period_balances(book, Account_or_invoice_number(row.key), Simple_date(2024, 3, 1),
                              Simple_date(2024, 3, 31), movement, balance);
    EXPECT_EQ(movement, row.movement);
    EXPECT_EQ(balance, row.balance);
  }
  Money movement;
  Money before;
  // With no entries in May the movement stays without a value, but the balance still carries all
  // earlier ones: 100 + 50 + 25 = 175.
  journal().period_balances(book, Account_or_invoice_number("1300"), Simple_date(2024, 5, 1), Simple_date(2024, 5, 31),
                            movement, before);
  EXPECT_FALSE(movement.is_valid()) << "nothing moved in May";
  EXPECT_EQ(before, Money("175"));
}

TEST_F(JournalQueries, EndOfTheJournal) {
  post("4", Simple_date(2024, 3, 3), "1300", "1");
  post("4", Simple_date(2024, 3, 3), "5000", "-1");
  post("F8", Simple_date(2024, 2, 1), "F8", "10");
  post("F8", Simple_date(2024, 2, 1), "1100", "-10");
  // The last voucher posted is F8, but invoices are passed over, so the answer is 4.
  EXPECT_EQ(journal().last_transaction_number(), Transaction_number{4});
  // This is the date of the entry added last, which need not be the latest date in the journal.
  EXPECT_EQ(journal().last_entry_date(), Simple_date(2024, 2, 1));
  EXPECT_EQ(journal().latest_entry_date(), Simple_date(2024, 3, 3));
  // Each voucher appears once although it has two lines, and invoices are included.
  EXPECT_EQ(journal().used_numbers(), (std::set<Transaction_or_invoice_number>{Transaction_or_invoice_number("4"),
                                                                                Transaction_or_invoice_number("F8")}));
}

// The runs of used voucher numbers, however the vouchers arrive, against a
// walk with transaction_exists.
TEST_F(JournalQueries, FirstUnusedVoucherNumber) {
  struct Case {
    const char* name;
    std::vector<const char*> vouchers;  // posted in this order, two lines each
  };
  // The orders make runs grow at either end and join. In "backwards" the numbers end as the runs 1
  // to 5 and 9 alone, so the search from 1 gives 6, from 7 gives 7 and from 9 gives 10.
  const Case cases[] = {
      {"none", {}},
      {"in order", {"1", "2", "3", "5"}},
      {"backwards, joining runs", {"5", "3", "1", "2", "4", "9"}},
      {"a gap filled between two runs", {"2", "3", "6", "7", "5", "4"}},
      {"invoices and comments do not count", {"F1", "F2", "3", "F4"}},
      {"repeated numbers", {"4", "4", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty journal for each case, which also makes post number its entries from 1 again.
    Book_test_access::journal(book) = Journal{};
    for (const char* voucher : c.vouchers) {
      const std::string account = voucher[0] == 'F' ? voucher : "1300";
      post(voucher, Simple_date(2024, 3, 3), account.c_str(), "1");
      post(voucher, Simple_date(2024, 3, 3), "5000", "-1");
    }
    // A comment without a voucher number must leave the runs as they are.
    Book_test_access::journal(book).add_comment(book, "kommentar", Transaction_or_invoice_number{});
    // Goes past 9, the highest number in the cases, so starting points beyond all runs are tried
    // too.
    for (int n = 1; n <= 12; ++n) {
      int walked = n;
      while (journal().transaction_exists(Transaction_or_invoice_number(Transaction_number{walked}))) ++walked;
      EXPECT_EQ(journal().first_unused_transaction_number(Transaction_number{n}), Transaction_number{walked})
          << "from " << n;
    }
  }
  // An invalid starting number gives an invalid answer.
  EXPECT_FALSE(journal().first_unused_transaction_number(Transaction_number{}).is_valid());
  post("99999998", Simple_date(2024, 3, 3), "1300", "1");
  post("99999999", Simple_date(2024, 3, 3), "5000", "-1");
  // Both 99999998 and 99999999 are taken and no higher number can be given, so the answer is
  // invalid. From 99999997, which is free, the search stops at once.
  EXPECT_FALSE(journal().first_unused_transaction_number(Transaction_number{99999998}).is_valid());
  EXPECT_EQ(journal().first_unused_transaction_number(Transaction_number{99999997}), Transaction_number{99999997});
  // A copied journal must give the same answer as the one it was copied from.
  const Journal copy = journal();
  EXPECT_FALSE(copy.first_unused_transaction_number(Transaction_number{99999999}).is_valid());
}

}  // namespace
}  // namespace sarnik
