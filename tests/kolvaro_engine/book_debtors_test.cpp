// Debtor accounting: switching it on in a stored book with its refusals; the
// collective account, invoices with their open balances, customer balances,
// and the guard against invoice-like names.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"

namespace sarnik {
namespace {

// Compared whole, so the line breaks and the closing newline count too. Activation has a longer
// text of its own, which names the account.
const char* const invoice_like_text =
    "Kontoen har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
    "Dette fungerer ikke sammen med debitorsystemet, da konti\nmed navne af denne type anvendes til "
    "fakturakonti.\n";

// Works on a book in memory with debtor accounting switched on. Customers, invoices and postings
// are put straight into the book's parts through the test access, so no stored book is needed and
// the figures depend on just what a test adds.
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
  // The invoice number doubles as the day in February 2024, which limits it to 1 to 29; the check
  // of the invoice dates relies on this. The customer is linked by uuid alone and need not exist.
  void add_invoice(int number, const char* customer_uuid, const char* total) {
    Invoice invoice = test::test_invoice(number, Simple_date(2024, 2, number), total);
    invoice.customer_uuid = customer_uuid;
    // The qualified name is needed because the member function of the same name hides the free
    // one.
    sarnik::add_invoice(Book_test_access::invoices(book), invoice);
  }
  // Appends a posting entry with the next sequence number.
  void post(const char* voucher, const char* account, const char* amount) {
    Journal& journal = Book_test_access::journal(book);
    const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
    journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number(voucher), Simple_date(2024, 3, 1),
                                 "t", Account_or_invoice_number(account), Money(amount)});
    // Keeps the journal's last sequence number in step with the entry just appended, as each call
    // takes the next number from the journal's size.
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
  // A number that is set but not in the chart, here 4321, must give an invalid description rather
  // than an error.
  EXPECT_FALSE(book.get_debtor_account().is_valid());
  Book_test_access::debtor_accounting(book).debtor_account = Account_number{};
  EXPECT_FALSE(book.get_debtor_account().is_valid());
}

// The invoices are added as 3, 1, 2 but expected back in number order. Their balances come from
// the postings on the accounts F1, F2 and F3, while the total is the invoice's own amount.
TEST_F(BookDebtors, InvoicesWithBalanceAndCustomerBalances) {
  add_invoice(3, "kunde-1", "1000");
  add_invoice(1, "kunde-1", "-250");
  add_invoice(2, "ukendt", "80");
  // Invoice 3 issued and unpaid; credit note 1 issued; invoice 2 issued and paid.
  post("F3", "F3", "1000");
  // The other half of voucher F3. The balance follows the account, not the voucher: all of voucher
  // F3 adds up to 0, but account F3 holds 1000.
  post("F3", "1000", "-1000");
  post("F1", "F1", "-250");
  post("F1", "1000", "250");
  post("F2", "F2", "80");
  post("F2", "1000", "-80");
  // The payment has a voucher number of its own, 7, and brings account F2 to 80 - 80 = 0.
  post("7", "F2", "-80");
  post("7", "5000", "80");

  const std::vector<Invoice_with_balance> list = book.get_invoices_with_balance();
  // Stops the test here on a wrong count, since the loop below uses the list's index in a table of
  // three rows.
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

  // Invoices 3 and 1 belong to this customer: 1000 - 250 = 750. The credit note counts against
  // what is owed.
  EXPECT_EQ(book.get_customer_balance(customer("kunde-1")), Money("750"));
  // No invoices: a valid zero, not the invalid amount.
  const Money none = book.get_customer_balance(customer("kunde-2"));
  EXPECT_TRUE(none.is_valid());
  EXPECT_EQ(none, Money{0.});
  // Uuids compare byte for byte.
  Customer other_case = customer("kunde-1");
  // Changes a copy of the customer, not the one in the book. In upper case the uuid matches no
  // invoice, so the 750 is not found.
  other_case.internal_uuid = "KUNDE-1";
  EXPECT_EQ(book.get_customer_balance(other_case), Money{0.});
}

TEST_F(BookDebtors, InvoiceWithoutPostingsHasZeroBalance) {
  // The invoice has a total of 400 but nothing is posted on F5. It must still be listed, with a
  // balance taken from the journal and not from the total.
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
  // A book that was never created or opened must give an empty list too, not an error.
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
  // The first two characters decide, in the name or in a shortcut: an F of either case followed by
  // a digit. "F0x" is refused despite the letter after the digit, "F" alone is too short, and
  // "Bank F2" has the pair too late.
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
      // Caught by hand rather than with EXPECT_THROW, so that the text can be compared as well.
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
  // Name and shortcut both have the refused form, so either would be caught if the check still
  // ran.
  EXPECT_NO_THROW(book.check_account_name_for_debtors(
      test::test_account(5300, "F2 Bank", Account_type::asset, "-", 0, "F3")));
}

// ---- Switching debtor accounting on

const char* const activation_refusal_tail =
    "\" har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
    "Dette fungerer ikke sammen med debitorsystemet, da konti med navne af denne type\n"
    "anvendes til fakturakonti.\nFor at kunne aktivere debitormodulet, må du derfor omdøbe kontoen.";

// 5600 "Debitorer" carries two shortcuts, a VAT code and an ERST number,
// which activation does not keep.
Layout debtor_chart() {
  // No name or shortcut here starts with F and a digit, so the chart can be activated as it
  // stands. The refusal cases change it or pick from it: 5700 is given the &deb shortcut, and 6000
  // is a liability.
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income, "S"));
  layout.add_account(test::test_account(2000, "Overskrift", Account_type::text, ""));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  layout.add_account(Account_description(Account_number{5600}, "Debitorer", Account_type::asset,
                                         std::vector<std::string>{"deb", "kunder"}, "S", Account_number{}, true,
                                         ERST_account_number{1234}));
  layout.add_account(test::test_account(5700, "Kasse", Account_type::asset, ""));
  layout.add_account(test::test_account(6000, "Gæld", Account_type::liability, ""));
  return layout;
}

class DebtorActivation : public ::testing::Test {
 protected:
  // Must come before the data folder, so that it is in force while the folder is set up and until
  // it has been torn down.
  Scoped_file_system no_sync{testing::No_sync_file_system::instance()};
  test::Stored_books data;
};

TEST_F(DebtorActivation, SwitchedOnInTheStoredBook) {
  Book book = data.create("Bog", debtor_chart());
  const std::size_t rows = book.get_lineage().size();
  const std::size_t journal_lines = book.get_journal().size();
  book.activate_debtor_accounting(book.get_layout().get(Account_number{5600}), Invoice_number{1});

  // Read straight from the chart's file, so the checks that follow show what was stored and not
  // just what the book holds in memory.
  const Layout stored = read_layout_file(chart_of_accounts_file_path(book.get_folder()));
  const Account_description debtor = stored.get(Account_number{5600});
  EXPECT_EQ(debtor.name, "Debitorer");
  EXPECT_EQ(debtor.type, Account_type::asset);
  // The special shortcut replaces "deb" and "kunder"; it is not added to them.
  EXPECT_EQ(debtor.shortcuts, std::vector<std::string>{"&deb"});
  EXPECT_EQ(debtor.vat_code, "");
  // Kept, so the ERST report of the debtor book can still be made.
  EXPECT_EQ(debtor.erst_number(), ERST_account_number{1234});
  EXPECT_TRUE(debtor.show_balance_in_daybook);
  // The former shortcuts no longer find it; the other accounts are as they were.
  EXPECT_FALSE(stored.get(std::string_view("deb")).is_valid());
  EXPECT_EQ(stored.get(Account_number{5000}), debtor_chart().get(Account_number{5000}));
  // After the edit the chart in memory must equal the stored one.
  EXPECT_EQ(stored, book.get_layout());

  const Metadata metadata = Metadata::read(metadata_file_path(book.get_folder()));
  EXPECT_EQ(metadata.value(debtor_accounting_label), "ja");
  // The first invoice number is stored as the next one to use, written with the F in front.
  EXPECT_EQ(metadata.value(next_invoice_number_label), "F1");
  EXPECT_EQ(book.get_lineage().size(), rows + 1);
  EXPECT_EQ(book.get_journal().size(), journal_lines);  // no comment

  EXPECT_TRUE(book.debtor_accounting_is_used());
  EXPECT_TRUE(book.is_debtor_account_number(Account_number{5600}));
  EXPECT_FALSE(book.is_debtor_account_number(Account_number{5000}));
  // With an F in front the text reads as invoice 5600, which is not the debtor account although
  // the digits are the same.
  EXPECT_FALSE(book.is_debtor_account(Account_or_invoice_number("F5600")));
  EXPECT_EQ(book.get_next_invoice_number(), Invoice_number{1});

  // Lets go of the stored book before it is opened again, so the last checks rest on what was read
  // from disk.
  book = Book();
  Book again = data.open("Bog");
  EXPECT_TRUE(again.debtor_accounting_is_used());
  EXPECT_EQ(again.get_debtor_account_number(), Account_number{5600});
  EXPECT_EQ(again.get_next_invoice_number(), Invoice_number{1});
}

TEST_F(DebtorActivation, ChartsThatAllowIt) {
  struct Case {
    const char* label;
    std::function<void(Layout&)> change;
  } cases[] = {
      {"names F and Fx", [](Layout& l) {
         l.add_account(test::test_account(5800, "F", Account_type::asset, "", 0, "Fx"));
         l.add_account(test::test_account(5900, "Fx bank", Account_type::asset));
       }},
      {"the chosen account holds &deb already", [](Layout& l) {
         l.update_account(test::test_account(5600, "Debitorer", Account_type::asset, "", 0, "&deb"));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layout chart = debtor_chart();
    // The chart has to be changed before the book is created, because activation works on the
    // chart stored with the book.
    c.change(chart);
    Book book = data.create("Bog " + std::to_string(++n), chart);
    book.activate_debtor_accounting(book.get_layout().get(Account_number{5600}), Invoice_number{7});
    EXPECT_TRUE(book.debtor_accounting_is_used());
    // In the second case the chosen account already has &deb, which must neither be refused nor
    // end up there twice.
    EXPECT_EQ(book.get_debtor_account().shortcuts, std::vector<std::string>{"&deb"});
    EXPECT_EQ(book.get_next_invoice_number(), Invoice_number{7});
  }
}

// Each case breaks one condition of activation and gives the full error text. A refusal must leave
// the chart, the metadata, the next invoice number and the files as they were, so the checks have
// to come before the first write.
TEST_F(DebtorActivation, RefusalsLeaveTheBookUnchanged) {
  const Account_description chosen = debtor_chart().get(Account_number{5600});
  struct Case {
    const char* label;
    std::function<void(Layout&)> change;
    Account_description account;
    Invoice_number first;
    // Set when two balanced entries, one of them on account 5600, are to be put in the journal
    // before activation is tried.
    bool posted;
    std::string error;
  } cases[] = {
      {"an F-digit name elsewhere",
       [](Layout& l) { l.add_account(test::test_account(5800, "F2 Bank", Account_type::asset)); }, chosen,
       Invoice_number{1}, false, std::string("Konto \"5800, F2 Bank") + activation_refusal_tail},
      {"an f-digit shortcut, the first one reported",
       [](Layout& l) {
         // Added first, but 5050 below is the account expected in the message: the one with the
         // lowest number is reported, not the first one added.
         l.add_account(test::test_account(5800, "F2 Bank", Account_type::asset));
         l.add_account(test::test_account(5050, "Opsparing", Account_type::asset, "", 0, "f9"));
       },
       chosen, Invoice_number{1}, false, std::string("Konto \"5050, Opsparing") + activation_refusal_tail},
      {"a text account", [](Layout& l) { l.add_account(test::test_account(2100, "F1 noter", Account_type::text, "")); },
       chosen, Invoice_number{1}, false, std::string("Konto \"2100, F1 noter") + activation_refusal_tail},
      {"no account", [](Layout&) {}, Account_description{}, Invoice_number{1}, false, "Ugyldig debitorkonto"},
      {"an account the chart lacks", [](Layout&) {},
       test::test_account(5650, "Andre debitorer", Account_type::asset), Invoice_number{1}, false,
       "Ugyldig debitorkonto"},
      {"postings on it", [](Layout&) {}, chosen, Invoice_number{1}, true,
       "Der findes allerede posteringer på konto 5600"},
      {"a liability", [](Layout&) {}, debtor_chart().get(Account_number{6000}), Invoice_number{1}, false,
       "Konto 6000 er ikke en aktivkonto"},
      {"&deb on another account",
       [](Layout& l) { l.update_account(test::test_account(5700, "Kasse", Account_type::asset, "", 0, "&deb")); },
       chosen, Invoice_number{1}, false, "Den specielle genvej '&deb' er allerede defineret for konto 5700, Kasse"},
      {"no first invoice number", [](Layout&) {}, chosen, Invoice_number{}, false,
       "Første fakturanummer er ikke gyldigt.\n"
       "Skriv et helt tal fra 1 til 9999999, eventuelt med F foran, for eksempel 1 eller F1001."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layout chart = debtor_chart();
    c.change(chart);
    Book book = data.create("Bog " + std::to_string(++n), chart);
    if (c.posted) {
      // Both entries take the same sequence number and cancel out, 100 against -100. They go into
      // the journal in memory without being stored.
      Journal& journal = Book_test_access::journal(book);
      const Sequence_number next{static_cast<int>(journal.size()) + 1};
      journal.append(Journal_entry{next, "s", Transaction_or_invoice_number("1"), Simple_date(2024, 3, 1), "t",
                                   Account_or_invoice_number("5600"), Money("100")});
      journal.append(Journal_entry{next, "s", Transaction_or_invoice_number("1"), Simple_date(2024, 3, 1), "t",
                                   Account_or_invoice_number("1000"), Money("-100")});
    }
    // Taken after the postings, so that what the setup did cannot be mistaken for a change made by
    // the refused activation.
    const auto files = test::folder_picture(book.get_folder());
    const Layout layout = book.get_layout();
    const std::string uuid2 = book.get_metadata().value(uuid2_label);
    // The check of the account alone refuses the same, the first number apart.
    EXPECT_EQ(test::error_of([&] { book.check_debtor_collective_account(c.account); }),
              c.first.is_valid() ? c.error : std::string("(no error)"));
    EXPECT_EQ(test::error_of([&] { book.activate_debtor_accounting(c.account, c.first); }), c.error);
    EXPECT_FALSE(book.debtor_accounting_is_used());
    // Until activation succeeds the book has no next invoice number, not even the one that was
    // asked for.
    EXPECT_FALSE(book.get_next_invoice_number().is_valid());
    EXPECT_EQ(book.get_layout(), layout);
    EXPECT_EQ(book.get_metadata().value(uuid2_label), uuid2);
    EXPECT_EQ(test::folder_picture(book.get_folder()), files);
  }
}

// The filled book already uses debtor accounting, so activating it again breaks a precondition and
// ends the process instead of throwing. Callers must ask debtor_accounting_is_used() first.
TEST(DebtorActivationDeathTest, SecondActivationIsAContractViolation) {
  Book book;
  test::fill_test_book(book, true);
  // The statement runs in a child process, whose error output must match the pattern: the text of
  // the broken condition, with its parentheses escaped for the regular expression.
  EXPECT_DEATH(book.activate_debtor_accounting(book.get_layout().get(Account_number{5200}), Invoice_number{1}),
               "!debtor_accounting_is_used\\(\\)");
}

}  // namespace
}  // namespace sarnik
