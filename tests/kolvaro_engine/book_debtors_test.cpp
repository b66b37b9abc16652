// The book's debtor queries: the collective account, invoices with their open
// balances, customer balances, and the guard against invoice-like names.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "book_fixture.hpp"

namespace sarnik {
namespace {

const char* const invoice_like_text =
    "Kontoen har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
    "Dette fungerer ikke sammen med debitorsystemet, da konti\nmed navne af denne type anvendes til "
    "fakturakonti.\n";

class BookDebtors : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fill_test_book(book, true);
    add_customer("kunde-1", "Hansen", "han");
    add_customer("kunde-2", "Jensen", "jen");
  }

  void add_customer(const char* uuid, const char* name, const char* shortcut) {
    Customer customer;
    customer.internal_uuid = uuid;
    customer.name = name;
    customer.shortcut = shortcut;
    Book_test_access::customers(book).add_or_update(customer, false);
  }
  void add_invoice(int number, const char* customer_uuid, const char* total) {
    Invoice invoice = test::test_invoice(number, Simple_date(2024, 2, number), total);
    invoice.customer_uuid = customer_uuid;
    sarnik::add_invoice(Book_test_access::invoices(book), invoice);
  }
  // Appends a posting entry with the next sequence number.
  void post(const char* voucher, const char* account, const char* amount) {
    Journal& journal = Book_test_access::journal(book);
    const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
    journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number(voucher), Simple_date(2024, 3, 1),
                                 "t", Account_or_invoice_number(account), Money(amount)});
    journal.set_last_sequence_number(sequence);
  }
  Customer customer(const char* uuid) const { return book.get_customers().get(uuid); }

  Book book;
};

TEST_F(BookDebtors, DebtorAccount) {
  EXPECT_EQ(book.get_debtor_account().number, Account_number{5100});
  EXPECT_EQ(book.get_debtor_account().name, "Debitorer");
  // A collective account the chart lacks, and none at all, give the empty description.
  Book_test_access::debtor_accounting(book).debtor_account = Account_number{4321};
  EXPECT_FALSE(book.get_debtor_account().is_valid());
  Book_test_access::debtor_accounting(book).debtor_account = Account_number{};
  EXPECT_FALSE(book.get_debtor_account().is_valid());
}

TEST_F(BookDebtors, InvoicesWithBalanceAndCustomerBalances) {
  add_invoice(3, "kunde-1", "1000");
  add_invoice(1, "kunde-1", "-250");
  add_invoice(2, "ukendt", "80");
  // Invoice 3 issued and unpaid; credit note 1 issued; invoice 2 issued and paid.
  post("F3", "F3", "1000");
  post("F3", "1000", "-1000");
  post("F1", "F1", "-250");
  post("F1", "1000", "250");
  post("F2", "F2", "80");
  post("F2", "1000", "-80");
  post("7", "F2", "-80");
  post("7", "5000", "80");

  const std::vector<Invoice_with_balance> list = book.get_invoices_with_balance();
  ASSERT_EQ(list.size(), 3u);
  struct Row {
    int number;
    const char* uuid;
    const char* name;
    const char* total;
    const char* balance;
  };
  const Row rows[] = {
      {1, "kunde-1", "Hansen", "-250", "-250"},
      {2, "ukendt", "", "80", "0"},  // unknown customer: empty name
      {3, "kunde-1", "Hansen", "1000", "1000"},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(rows[i].number);
    EXPECT_EQ(list[i].number, Invoice_number{rows[i].number});
    EXPECT_EQ(list[i].customer_uuid, rows[i].uuid);
    EXPECT_EQ(list[i].customer_name, rows[i].name);
    EXPECT_EQ(list[i].total, Money(rows[i].total));
    EXPECT_EQ(list[i].balance, Money(rows[i].balance));
    EXPECT_EQ(list[i].invoice_date, Simple_date(2024, 2, rows[i].number));
  }

  EXPECT_EQ(book.get_customer_balance(customer("kunde-1")), Money("750"));
  // No invoices: a valid zero, not the invalid amount.
  const Money none = book.get_customer_balance(customer("kunde-2"));
  EXPECT_TRUE(none.is_valid());
  EXPECT_EQ(none, Money{0.});
  // Uuids compare byte for byte.
  Customer other_case = customer("kunde-1");
  other_case.internal_uuid = "KUNDE-1";
  EXPECT_EQ(book.get_customer_balance(other_case), Money{0.});
}

TEST_F(BookDebtors, InvoiceWithoutPostingsHasZeroBalance) {
  add_invoice(5, "kunde-2", "400");
  const std::vector<Invoice_with_balance> list = book.get_invoices_with_balance();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].customer_name, "Jensen");
  // Zero, whether or not the journal calls it a given amount.
  EXPECT_EQ(list[0].balance + Money{0.}, Money{0.});
  EXPECT_EQ(book.get_customer_balance(customer("kunde-2")).to_string(false), "0,00");
}

TEST_F(BookDebtors, InvoiceListOfEmptyAndInvalidBooks) {
  EXPECT_TRUE(book.get_invoices_with_balance().empty());
  Book empty;
  EXPECT_TRUE(empty.get_invoices_with_balance().empty());
}

TEST_F(BookDebtors, AccountNamesThatReadAsInvoices) {
  struct Row {
    const char* case_name;
    const char* name;
    const char* shortcut;
    bool refused;
  };
  const Row rows[] = {
      {"name F2", "F2 Bank", "", true},
      {"lower-case name", "f9", "", true},
      {"shortcut F0", "Bank", "F0x", true},
      {"one character", "F", "", false},
      {"F and a letter", "Fx", "Fa", false},
      {"digit later", "Bank F2", "bF1", false},
      {"plain", "Bank", "bank", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.case_name);
    const Account_description account =
        test::test_account(5300, row.name, Account_type::asset, "-", 0, row.shortcut);
    if (row.refused) {
      try {
        book.check_account_name_for_debtors(account);
        ADD_FAILURE() << "not refused";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), invoice_like_text);
      }
    } else {
      EXPECT_NO_THROW(book.check_account_name_for_debtors(account));
    }
  }
  // Without debtor accounting every name is allowed.
  Book_test_access::debtor_accounting(book).used = false;
  EXPECT_NO_THROW(book.check_account_name_for_debtors(
      test::test_account(5300, "F2 Bank", Account_type::asset, "-", 0, "F3")));
}

}  // namespace
}  // namespace sarnik
