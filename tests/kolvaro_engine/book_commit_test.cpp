// Checking and committing on a book folder: the dry run, posting the daybook
// with its voucher files, posting an issued or a recorded invoice, the
// refusals of a read-only book, the checks of voucher file names, failures
// injected at every file-layer call of a commit, and a commit killed at every
// file step, after which the book opens either posted or not posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/killing_file_system.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/no_thread.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Killing_file_system;
using testing::error_of;
using testing::make_file;
using testing::read_bytes;
using testing::Temp_folder;

using Keys = std::set<Transaction_or_invoice_number>;

Transaction_or_invoice_number key(const char* text) { return Transaction_or_invoice_number(text); }

Daybook_entry line(const std::string& voucher, const std::string& text, const std::string& amount = "100,00") {
  return Daybook_entry{voucher, "2024-03-01", text, "5000", "", amount, "", "1000"};
}

Layout small_chart() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income, "S"));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  layout.add_account(test::test_account(5100, "Debitorer", Account_type::asset, "", 0, "&deb"));
  layout.add_account(test::test_account(6000, "Salgsmoms", Account_type::liability, ""));
  return layout;
}

Customer carpenter() {
  Customer customer;
  customer.internal_uuid = "6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01";
  customer.shortcut = "tømrer";
  customer.name = "Tømrerfirmaet";
  return customer;
}

// A user's data folder holding books of 2024 with a bank account, sales with
// VAT S and a debtor account. Files are not synced: durability cannot be
// seen from inside a test.
struct Data_folder {
  Temp_folder folder;
  Kolvaro_user_files files{folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  fs::path outside = folder / "hentet";

  Data_folder() {
    general.old_voucher_days = 20000;  // the 2024 dates are not old
    fs::create_directory(outside);
  }
  Book create(const std::string& name, const std::vector<Daybook_entry>& daybook, bool debtor = false) {
    Vat_codes codes;
    test::add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
    Debtor_accounting_data debtor_data;
    debtor_data.used = debtor;
    if (debtor) {
      debtor_data.debtor_account = Account_number{5100};
      debtor_data.next_invoice_number = Invoice_number(12);
    }
    Customers customers;
    customers.add_or_update(carpenter(), false);
    return Book::create_new_book(files, general, temporary, name, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                                 small_chart(), codes, daybook, customers, {}, Invoices{}, debtor_data, {});
  }
  Book open(const std::string& name) { return Book::open_existing_book(files, general, temporary, name); }
  // Attaches a small PDF named `name` to the book's daybook under the key.
  void attach(Book& book, const char* key_text, const std::string& name) {
    book.get_daybook_vouchers().add(key(key_text), make_file(outside, name, testing::pdf_bytes(name)));
  }
};

// The journal as "<key> <account> <amount> <text>" lines ("-" for a
// comment's account and amount), the stamps and sequence numbers left out.
std::vector<std::string> journal_lines(const Journal& journal) {
  std::vector<std::string> lines;
  for (const Journal_entry& e : journal)
    lines.push_back(e.transaction_number.to_string() + " " +
                    (e.is_comment() ? "- -" : e.account.to_string() + " " + e.amount.to_string()) + " " + e.text);
  return lines;
}

std::vector<std::string> voucher_names(const Vouchers& vouchers) {
  std::vector<std::string> names;
  for (const Voucher_record& r : vouchers.voucher_list())
    names.push_back(r.transaction_number.to_string() + " " + r.filename);
  return names;
}

std::vector<std::string> daybook_voucher_names(const Daybook_vouchers& vouchers) {
  std::vector<std::string> names;
  for (const Daybook_voucher_record& r : vouchers.voucher_list())
    names.push_back(r.transaction_number.to_string() + " " + r.original_filename.string());
  return names;
}

// What the book holds on everything a commit may change.
struct Posting_state {
  std::vector<std::string> journal;
  Journaled_daybook_entries posted_lines;
  std::vector<Daybook_entry> daybook;
  std::vector<std::string> invoices;  // number and customer
  std::string next_invoice_number;
  std::size_t lineage_rows;
  std::vector<Daybook_entry> post_close_entries;
  friend bool operator==(const Posting_state&, const Posting_state&) = default;
};

std::vector<std::string> invoice_lines(const Invoices& invoices) {
  std::vector<std::string> lines;
  for (const auto& [number, invoice] : invoices) lines.push_back(number.to_string() + " " + invoice.customer_uuid);
  return lines;
}

Posting_state state_of(const Book& book) {
  return {journal_lines(book.get_journal()), book.get_journaled_daybook_entries(), book.get_daybook(),
          invoice_lines(book.get_invoices()), book.get_metadata().value(next_invoice_number_label), book.get_lineage().size(),
          book.get_post_close_entries()};
}

TEST(BookCommit, DaybookPostedOnDiskWithItsVoucherFiles) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  const std::vector<Daybook_entry> lines = {line("1", "Første"), line("2", "Anden", "50,00")};
  {
    Book book = data.create("Bog", {line("1", "Første")});
    data.attach(book, "1", "kvittering æble.pdf");
    data.attach(book, "1", "faktura 12.pdf");
    data.attach(book, "", "uden bilagsnummer.pdf");
    EXPECT_EQ(book.check(lines, nullptr).size(), 4u);
    bool posted = false;
    Keys moved{key("99")};
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
    EXPECT_TRUE(posted);
    EXPECT_EQ(moved, Keys{key("1")});
    EXPECT_TRUE(book.get_daybook().empty());
  }
  Book book = data.open("Bog");
  EXPECT_TRUE(book.get_daybook().empty());
  EXPECT_EQ(read_bytes(book.get_folder() / "kassekladde.csv").find("Første"), std::string::npos);
  const std::vector<std::string> expected_journal = {
      " - - Regnskab oprettet",
      "1 5000 100,00 Første",
      "1 1000 -100,00 Første",
      "2 5000 50,00 Anden",
      "2 1000 -50,00 Anden",
      "1 - - Bilagsfil 'bilag 0001-1 faktura 12.pdf'",
      "1 - - Bilagsfil 'bilag 0001-2 kvittering æble.pdf'",
  };
  EXPECT_EQ(journal_lines(book.get_journal()), expected_journal);
  ASSERT_EQ(book.get_journaled_daybook_entries().size(), 2u);
  EXPECT_EQ(book.get_journaled_daybook_entries()[0].entry, lines[0]);
  EXPECT_EQ(book.get_journaled_daybook_entries()[1].entry, lines[1]);
  const std::string stamp = book.get_journaled_daybook_entries()[0].stamp;
  EXPECT_EQ(book.get_journaled_daybook_entries()[1].stamp, stamp);
  EXPECT_EQ(book.get_journal().entry(1).stamp, stamp) << "the postings and the posted lines share one stamp";
  EXPECT_NE(stamp.find("Z|"), std::string::npos);

  EXPECT_EQ(voucher_names(book.get_vouchers()),
            (std::vector<std::string>{"1 bilag 0001-1 faktura 12.pdf", "1 bilag 0001-2 kvittering æble.pdf"}));
  EXPECT_EQ(read_bytes(book.get_folder() / "bilag" / "bilag 0001-2 kvittering æble.pdf"),
            testing::pdf_bytes("kvittering æble.pdf"));
  EXPECT_EQ(daybook_voucher_names(book.get_daybook_vouchers()),
            std::vector<std::string>{" uden bilagsnummer.pdf"});
  // Created (2 rows), the changed daybook, the posting, the two comments.
  EXPECT_EQ(book.get_lineage().size(), 6u);
  EXPECT_EQ(book.get_lineage().last().uuid, book.get_metadata().value(uuid2_label));
}

TEST(BookCommit, RefusedPostingKeepsTheShownLinesAndPostsNothing) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Bog", {line("1", "Første")});
  bool posted = false;
  Keys moved;
  book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
  const Posting_state before = state_of(book);
  const std::string journal_file = read_bytes(book.get_folder() / "posteringer.csv");
  const std::string posted_file = read_bytes(book.get_folder() / "bogførte_kladdeposter.csv");

  const std::vector<Daybook_entry> again = {line("3", "Ny"), line("1", "Igen")};
  EXPECT_EQ(error_of([&] { book.commit_daybook_and_vouchers(again, book.get_daybook_vouchers(), posted, moved); }),
            "Kassekladde linje 2: Bilagsnummer 1 er allerede benyttet.");
  EXPECT_FALSE(posted);
  EXPECT_EQ(book.get_daybook(), again);
  EXPECT_EQ(journal_lines(book.get_journal()), before.journal);
  EXPECT_EQ(book.get_journaled_daybook_entries(), before.posted_lines);
  EXPECT_EQ(read_bytes(book.get_folder() / "posteringer.csv"), journal_file);
  EXPECT_EQ(read_bytes(book.get_folder() / "bogførte_kladdeposter.csv"), posted_file);
  book = Book();
  EXPECT_EQ(data.open("Bog").get_daybook(), again);
}

// Sequence numbers end at 999999, and every voucher file that moves with a
// posting gets a comment after it. A journal without the numbers for those
// comments refuses the posting before anything is written: the daybook
// keeps its lines and files. Just enough numbers post it all.
TEST(BookCommit, NoPostingWithoutSequenceNumbersForItsFileComments) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  for (const int left : {2, 3}) {  // one line (two postings) and one file
    SCOPED_TRACE(left);
    const std::string name = "Bog " + std::to_string(left);
    {
      // The stored journal's one line is numbered 999999 - left.
      Book book = data.create(name, {line("1", "Første")});
      Journal& journal = Book_test_access::journal(book);
      journal = Journal();
      journal.set_last_sequence_number(Sequence_number{999999 - left - 1});
      book.add_journal_comments({{Transaction_or_invoice_number{}, "Overført fra det gamle system"}});
      data.attach(book, "1", "kvittering.pdf");
    }
    Book book = data.open(name);
    const Posting_state before = state_of(book);
    const std::string journal_file = read_bytes(book.get_folder() / "posteringer.csv");
    bool posted = false;
    Keys moved;
    if (left == 2) {
      EXPECT_EQ(error_of([&] {
                  book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
                }),
                "Posteringsjournalen er fuld: der er ikke flere sekvensnumre");
      EXPECT_FALSE(posted);
      EXPECT_TRUE(moved.empty());
      EXPECT_EQ(state_of(book), before);
      EXPECT_EQ(read_bytes(book.get_folder() / "posteringer.csv"), journal_file);
    } else {
      book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
      EXPECT_TRUE(posted);
    }
    book = Book();
    book = data.open(name);
    EXPECT_EQ(book.get_journal().last_sequence_number(), Sequence_number{left == 2 ? 999997 : 999999});
    if (left == 2) {
      EXPECT_EQ(state_of(book), before);
      EXPECT_TRUE(book.get_vouchers().voucher_list().empty());
      EXPECT_EQ(daybook_voucher_names(book.get_daybook_vouchers()), std::vector<std::string>{"1 kvittering.pdf"});
    } else {
      EXPECT_TRUE(book.get_daybook().empty());
      EXPECT_EQ(voucher_names(book.get_vouchers()), std::vector<std::string>{"1 bilag 0001-1 kvittering.pdf"});
      EXPECT_EQ(journal_lines(book.get_journal()).back(), "1 - - Bilagsfil 'bilag 0001-1 kvittering.pdf'");
      EXPECT_TRUE(book.get_daybook_vouchers().empty());
    }
  }
}

TEST(BookCommit, ReadOnlyBookIsCheckedButNeverCommitted) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Bog", {line("1", "Første")}, true);
  data.attach(book, "1", "kvittering.pdf");
  book.set_read_only(true);
  const Posting_state before = state_of(book);
  const std::string daybook_file = read_bytes(book.get_folder() / "kassekladde.csv");
  const std::string metadata_file = read_bytes(book.get_folder() / "stamdata.csv");

  std::ostringstream warnings;
  EXPECT_EQ(book.check({line("1", "Første")}, &warnings).size(), 2u);
  bool posted = true;
  Keys moved{key("1")};
  const std::vector<Daybook_entry> invoice_lines = {
      Daybook_entry{"F12", "2024-03-01", "Faktura 12", "F12", "", "125,00", "", "1000"}};
  Invoice invoice = test::test_invoice(12, Simple_date(2024, 3, 1), "125");
  invoice.customer_uuid = carpenter().internal_uuid;
  Daybook_vouchers no_files;
  const struct {
    const char* name;
    std::function<void()> run;
  } refusals[] = {
      {"daybook, other lines",
       [&] { book.commit_daybook_and_vouchers({line("2", "Anden")}, book.get_daybook_vouchers(), posted, moved); }},
      {"daybook as stored",
       [&] { book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved); }},
      {"invoice", [&] { book.commit_invoice(invoice, invoice_lines, no_files, true); }},
      {"comments", [&] { book.add_journal_comments({{key("1"), "Bilagsfil 'x'"}}); }},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_EQ(error_of(refusal.run), "Regnskabet er skrivebeskyttet");
    EXPECT_FALSE(posted);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(state_of(book), before);
    EXPECT_EQ(read_bytes(book.get_folder() / "kassekladde.csv"), daybook_file);
    EXPECT_EQ(read_bytes(book.get_folder() / "stamdata.csv"), metadata_file);
    EXPECT_EQ(daybook_voucher_names(book.get_daybook_vouchers()), std::vector<std::string>{"1 kvittering.pdf"});
  }
}

// The closed state is the screens' to enforce: the commits do not test it.
TEST(BookCommit, ClosedBookStillPosts) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Bog", {line("1", "Første")});
  book.set_closed();
  bool posted = false;
  Keys moved;
  book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(book.get_journal().transaction_exists(key("1")));
  EXPECT_TRUE(book.is_closed());
}

TEST(BookCommit, InvoiceIssuedOrRecorded) {
  const struct Row {
    const char* name;
    bool issued;
    int next_before;  // 0: invalid
    std::string next_after;
    const char* comment;
  } rows[] = {
      {"issued", true, 12, "F13", "udstedt til Tømrerfirmaet, (6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01)"},
      {"recorded", false, 12, "F13", "registreret for Tømrerfirmaet, (6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01)"},
      {"last number stays, so the book opens again", true, 9999999, "F9999999", "udstedt til Tømrerfirmaet, (6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01)"},
      {"no number", true, 0, "", "udstedt til Tømrerfirmaet, (6f1c2a7e-0d4b-4c1e-9a57-3b8e2f9d1c01)"},
  };
  testing::Unsynced_files unsynced;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    Book book = data.create("Debitorbog", {line("1", "Første")}, true);
    if (row.next_before == 0) {
      Book_test_access::debtor_accounting(book).next_invoice_number = Invoice_number{};
    } else {
      book.change_next_invoice_number(Invoice_number(row.next_before));
    }
    const std::size_t rows_before = book.get_lineage().size();
    Daybook_vouchers files =
        Daybook_vouchers::load(data.folder / "fakturabilag.csv", data.folder / "fakturabilag", 0);
    files.add(key("F12"), make_file(data.outside, "faktura.pdf", testing::pdf_bytes()));
    Invoice invoice = test::test_invoice(12, Simple_date(2024, 3, 1), "125");
    invoice.customer_uuid = carpenter().internal_uuid;
    const std::vector<Daybook_entry> lines = {
        Daybook_entry{"F12", "2024-03-01", "Faktura 12", "F12", "", "125,00", "", ""},
        Daybook_entry{"F12", "2024-03-01", "Faktura 12", "1000", "S", "", "125,00", ""}};
    book.commit_invoice(invoice, lines, files, row.issued);

    EXPECT_TRUE(files.empty());
    EXPECT_EQ(book.get_next_invoice_number().to_string(), row.next_after);
    if (row.next_after.empty()) {
      EXPECT_EQ(book.get_metadata().value(next_invoice_number_label), "");
      continue;  // a debtor book without a next number does not open again
    }
    EXPECT_EQ(book.get_lineage().size(), rows_before + 2);  // the posting, the file's comment
    book = Book();
    Book reopened = data.open("Debitorbog");
    const std::vector<std::string> journal = journal_lines(reopened.get_journal());
    const std::vector<std::string> expected_tail = {
        "F12 F12 125,00 Faktura 12",
        "F12 1000 -100,00 Faktura 12",
        "F12 6000 -25,00 Faktura 12",
        std::string("F12 - - ") + row.comment,
        "F12 - - Bilagsfil 'bilag 0F12-1 faktura.pdf'",
    };
    ASSERT_GE(journal.size(), expected_tail.size());
    EXPECT_EQ(std::vector<std::string>(journal.end() - 5, journal.end()), expected_tail);
    EXPECT_EQ(reopened.get_invoices().size(), 1u);
    EXPECT_EQ(reopened.get_invoices().at(Invoice_number(12)).customer_uuid, carpenter().internal_uuid);
    EXPECT_EQ(reopened.get_next_invoice_number().to_string(), row.next_after);
    EXPECT_EQ(reopened.get_metadata().value(next_invoice_number_label), row.next_after);
    ASSERT_EQ(reopened.get_journaled_daybook_entries().size(), 2u);
    EXPECT_EQ(reopened.get_journaled_daybook_entries()[0].entry, lines[0]);
    EXPECT_EQ(reopened.get_daybook(), std::vector<Daybook_entry>{line("1", "Første")}) << "the daybook is not touched";
    EXPECT_EQ(voucher_names(reopened.get_vouchers()), std::vector<std::string>{"F12 bilag 0F12-1 faktura.pdf"});
  }
}

TEST(BookCommit, InvoiceNumberTakenIsRefusedWithoutChange) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Debitorbog", {}, true);
  Invoice invoice = test::test_invoice(12, Simple_date(2024, 3, 1), "125");
  invoice.customer_uuid = carpenter().internal_uuid;
  const std::vector<Daybook_entry> lines = {
      Daybook_entry{"F12", "2024-03-01", "Faktura 12", "F12", "", "125,00", "", "1000"}};
  Daybook_vouchers files;
  book.commit_invoice(invoice, lines, files, true);
  const Posting_state before = state_of(book);
  EXPECT_EQ(error_of([&] { book.commit_invoice(invoice, lines, files, true); }),
            "Faktura eller kreditnota \"F12\" findes allerede");
  EXPECT_EQ(state_of(book), before);
}

// An amount is posted or registered only when the files can hold it: up to
// 1e13 kroner on either side. A larger one is refused with the text of a
// too-large amount (and the line it stands on) before any register file
// changes, and the book opens as it was.
TEST(BookCommit, AmountsTheFilesCannotHoldAreRefused) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Debitorbog", {}, true);
  const fs::path folder = book.get_folder();
  // The daybook itself is saved as shown even when its posting is refused.
  const auto journal_files = [&] {
    return read_bytes(folder / "posteringer.csv") + read_bytes(folder / "bogførte_kladdeposter.csv") +
           read_bytes(folder / "fakturaer.csv");
  };
  bool posted = false;
  Keys moved;
  const auto commit = [&](const std::vector<Daybook_entry>& lines) {
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
  };
  Invoice invoice = test::test_invoice(12, Simple_date(2024, 3, 1), "125");
  invoice.customer_uuid = carpenter().internal_uuid;
  const std::vector<Daybook_entry> invoice_lines = {
      Daybook_entry{"F12", "2024-03-01", "Faktura 12", "F12", "", "10000000000000", "", "1000"}};
  Daybook_vouchers no_files;
  const struct {
    const char* name;
    std::function<void()> run;
    const char* error;
  } refusals[] = {
      {"daybook line above 1e13 kroner", [&] { commit({line("1", "Stor", "10000000000001")}); },
       "Kassekladde linje 1: Beløbet er for stort (højst 10.000.000.000.000,00)"},
      {"negative line below -1e13 kroner", [&] { commit({line("1", "Stor", "-10000000000001")}); },
       "Kassekladde linje 1: Beløbet er for lille (mindst -10.000.000.000.000,00)"},
      {"invoice total above 1e13 kroner",
       [&] {
         Invoice large = invoice;
         large.total = Money::from_hundredths(Money::max_read_back_hundredths + 1);
         book.commit_invoice(large, invoice_lines, no_files, true);
       },
       "Beløbet er for stort (højst 10.000.000.000.000,00)"},
      {"invoice without an invoice date",
       [&] {
         Invoice undated = invoice;
         undated.invoice_date = Simple_date{};
         book.commit_invoice(undated, invoice_lines, no_files, true);
       },
       "Datoen er ikke gyldig"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const Posting_state before = state_of(book);
    const std::string files_before = journal_files();
    EXPECT_EQ(error_of(refusal.run), refusal.error);
    EXPECT_FALSE(posted);
    EXPECT_EQ(journal_lines(book.get_journal()), before.journal);
    EXPECT_EQ(book.get_invoices().size(), 0u);
    EXPECT_EQ(journal_files(), files_before);
  }
  book.update_daybook({});

  // The bound itself posts, and the book opens with it.
  commit({line("1", "Stor", "10000000000000")});
  EXPECT_TRUE(posted);
  invoice.total = Money::from_hundredths(Money::max_read_back_hundredths);
  book.commit_invoice(invoice, invoice_lines, no_files, true);
  book = Book();
  const Book reopened = data.open("Debitorbog");
  const std::vector<std::string> journal = journal_lines(reopened.get_journal());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "1 5000 10.000.000.000.000,00 Stor"), journal.end());
  EXPECT_NE(std::find(journal.begin(), journal.end(), "F12 1000 -10.000.000.000.000,00 Faktura 12"), journal.end());
  EXPECT_EQ(reopened.get_invoices().at(Invoice_number(12)).total, invoice.total);
}

// What the posting still refuses of a voucher file's name, now that it
// posts every name under the one the cleaning gives it: an empty name, and
// one too long for the voucher folder even so, told with the daybook line
// that carries its key and with every character that shows as nothing
// written out.
TEST(BookCommit, VoucherFileNames) {
  const std::string a68(68, 'a');
  const struct Row {
    const char* name;
    const char* key;
    std::string file_name;
    std::string error;
  } rows[] = {
      {"blank", "1", "faktura 12.pdf", ""},
      {"Danish letters", "1", "kvittering æble.pdf", ""},
      {"the allowed signs", "1", "a!#$%&'()+,-.;=@[]_`{}.pdf", ""},
      {"star, dropped by the cleaning", "1", "faktura*12.pdf", ""},
      {"colon, dropped by the cleaning", "F3", "faktura:12.pdf", ""},
      {"zero width space, dropped by the cleaning", "1", "kvit\u200Btering.pdf", ""},
      {"invalid key not looked at", "", std::string(100, 'a') + ".pdf", ""},
      {"empty name", "2", "", "Filnavn for en af bilagsfilerne mangler"},
      {"71 bytes", "1", std::string(67, 'a') + ".pdf", ""},
      {"72 bytes once the mark is dropped", "1", std::string(67, 'a') + "\u200E.pdf", ""},
      {"72 bytes, on daybook line 3", "1", a68 + ".pdf",
       "Kassekladde linje 3: Bilagsfilen \"" + a68 +
           ".pdf\"\nhar et navn, der er lidt vel langt - brug venligst et kortere navn"},
      {"72 bytes with a mark, on daybook line 3", "1", a68 + "\u202E.pdf",
       "Kassekladde linje 3: Bilagsfilen \"" + a68 +
           "<U+202E>.pdf\"\nhar et navn, der er lidt vel langt - brug venligst et kortere navn"},
      {"72 bytes of a key no daybook line carries", "9", a68 + ".pdf",
       "Bilagsfilen \"" + a68 + ".pdf\"\nhar et navn, der er lidt vel langt - brug venligst et kortere navn"},
  };
  const std::vector<Daybook_entry> lines = {line("7", "Syv"), line("", "Syv, modpost"), line("1", "Et")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Daybook_vouchers::Record_set files;
    files.insert(Daybook_voucher_record{key("7"), 1, "god.pdf", "proxy-1.pdf"});
    files.insert(Daybook_voucher_record{key(row.key), 1, fs::path(row.file_name), "proxy-2.pdf"});
    EXPECT_EQ(error_of([&] { check_voucher_file_names(files, lines); }), row.error.empty() ? "(no error)" : row.error);
  }
}

// A voucher file that an earlier version attached to an unposted daybook
// line under a name holding an invisible or direction mark or a control
// character beyond ASCII (the proxy file and kladdebilag.csv as it left
// them, written by hand). The dry run and the posting take the whole
// daybook, the file is stored under the name the cleaning of attached names
// gives it, byte for byte, and the book opens with it.
TEST(BookCommit, AVoucherFileAnEarlierVersionAttachedUnderANameWithAMarkPosts) {
  testing::Unsynced_files unsynced;
  const struct {
    const char* name;
    const char* mark;
  } marks[] = {
      {"zero width space", "\u200B"},
      {"left-to-right mark", "\u200E"},
      {"next line (a control character beyond ASCII)", "\u0085"},
      {"right-to-left override", "\u202E"},
  };
  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.name);
    Data_folder data;
    fs::path folder;
    {
      const Book created = data.create("Bog", {line("1", "Med bilag"), line("2", "Uden bilag", "50,00")});
      folder = created.get_folder();
    }
    const std::string proxy = "3b8e2f9d-1c01-4c1e-9a57-6f1c2a7e0d4b.pdf";
    const std::string bytes = testing::pdf_bytes("kvittering fra tidligere");
    testing::write_bytes(folder / "kladdebilag" / proxy, bytes);
    {
      fingerprint_protected_ofile out(folder / "kladdebilag.csv");
      out << "\"bilagsnummer\";\"sekvens\";\"oprindeligt filnavn\";\"lagringsfilnavn\"\n\"1\";\"1\";\"kvit"
          << mark.mark << "tering.pdf\";\"" << proxy << "\"\n";
      out.close();
    }
    {
      Book book = data.open("Bog");
      ASSERT_EQ(book.get_daybook_vouchers().voucher_list().size(), 1u);
      EXPECT_EQ(book.get_daybook_vouchers().voucher_list().begin()->original_filename.string(),
                std::string("kvit") + mark.mark + "tering.pdf");
      EXPECT_EQ(error_of([&] { book.check(book.get_daybook(), nullptr); }), "(no error)");
      bool posted = false;
      Keys moved;
      book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
      EXPECT_TRUE(posted);
      EXPECT_EQ(moved, Keys{key("1")});
      EXPECT_TRUE(book.get_daybook().empty());
      EXPECT_TRUE(book.get_daybook_vouchers().empty());
    }
    const Book reopened = data.open("Bog");
    EXPECT_EQ(voucher_names(reopened.get_vouchers()), std::vector<std::string>{"1 bilag 0001-1 kvittering.pdf"});
    EXPECT_EQ(read_bytes(folder / "bilag" / "bilag 0001-1 kvittering.pdf"), bytes);
    const std::vector<std::string> journal = journal_lines(reopened.get_journal());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "2 5000 50,00 Uden bilag"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "1 - - Bilagsfil 'bilag 0001-1 kvittering.pdf'"),
              journal.end());
  }
}

// The daybook screen's form: the post-close lines of a closed book go into
// the posting's own step, and the moved voucher files come back as records.
TEST(BookCommit, PostCloseLinesAndMovedRecordsOfTheScreensForm) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  const Daybook_entry earlier{"1", "2025-01-01", "Tidligere", "5000", "", "10,00", "", ""};
  const std::vector<Daybook_entry> post_close = {
      Daybook_entry{"1", "2025-01-01", "Første", "5000", "", "100,00", "", ""},
      Daybook_entry{"1", "2025-01-01", "Første", "1000", "", "", "100,00", ""}};
  {
    Book book = data.create("Bog", {line("1", "Første")});
    book.set_closed();
    book.append_post_close_daybook_entries({earlier});
    data.attach(book, "1", "kvittering.pdf");
    data.attach(book, "1", "faktura.pdf");
    data.attach(book, "", "uden nummer.pdf");
    const std::string post_close_file = read_bytes(book.get_folder() / "efterposteringer.csv");

    // Refused: neither the journal nor efterposteringer.csv changes.
    bool posted = true;
    Daybook_vouchers::Record_set moved{Daybook_voucher_record{key("9"), 1, "gammel.pdf", "x.pdf"}};
    const std::vector<Daybook_entry> refused = {line("1", "Første"), line("", "Uden bilag")};
    EXPECT_EQ(error_of([&] {
                book.commit_daybook_and_vouchers(refused, book.get_daybook_vouchers(), post_close, posted, moved);
              }).rfind("Kassekladde linje 2: ", 0),
              0u);
    EXPECT_FALSE(posted);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(book.get_post_close_entries(), std::vector<Daybook_entry>{earlier});
    EXPECT_EQ(read_bytes(book.get_folder() / "efterposteringer.csv"), post_close_file);

    // The retry adds them once, with the posting.
    book.commit_daybook_and_vouchers({line("1", "Første")}, book.get_daybook_vouchers(), post_close, posted, moved);
    EXPECT_TRUE(posted);
    std::vector<std::string> moved_files;
    for (const Daybook_voucher_record& r : moved)
      moved_files.push_back(r.transaction_number.to_string() + " " + r.original_filename.string());
    EXPECT_EQ(moved_files, (std::vector<std::string>{"1 faktura.pdf", "1 kvittering.pdf"}));
    EXPECT_EQ(book.get_post_close_entries(), (std::vector<Daybook_entry>{earlier, post_close[0], post_close[1]}));
  }
  Book book = data.open("Bog");
  EXPECT_EQ(book.get_post_close_entries(), (std::vector<Daybook_entry>{earlier, post_close[0], post_close[1]}));
  EXPECT_TRUE(book.get_journal().transaction_exists(key("1")));
  EXPECT_TRUE(book.get_daybook().empty());

  // Without post-close lines the file is left alone.
  const std::string post_close_file = read_bytes(book.get_folder() / "efterposteringer.csv");
  bool posted = false;
  Daybook_vouchers::Record_set moved;
  book.commit_daybook_and_vouchers({line("2", "Anden")}, book.get_daybook_vouchers(), {}, posted, moved);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(read_bytes(book.get_folder() / "efterposteringer.csv"), post_close_file);
}

// ---- The two files that grow

// posteringer.csv and bogførte_kladdeposter.csv as writing the book's
// journal and posted lines whole gives them, each with its sidecar.
void expect_files_as_written_whole(const Book& book) {
  std::ostringstream journal;
  write_journal(journal, book.get_journal());
  std::ostringstream posted;
  write_journaled_daybook_entries(posted, book.get_journaled_daybook_entries());
  const fs::path journal_file = book.get_folder() / "posteringer.csv";
  const fs::path posted_file = book.get_folder() / "bogførte_kladdeposter.csv";
  EXPECT_EQ(read_bytes(journal_file), journal.str());
  EXPECT_EQ(read_bytes(posted_file), posted.str());
  EXPECT_EQ(read_bytes(fingerprint_path(journal_file)), compute_fingerprint(journal_file));
  EXPECT_EQ(read_bytes(fingerprint_path(posted_file)), compute_fingerprint(posted_file));
}

// A posting writes the journal and the posted lines byte for byte as writing
// them whole does, on a book just created, one opened and one posted on
// before, one posted with a text that has blanks at its ends (stored
// trimmed, as the file gives it back), and one on a book whose journal file
// was replaced while it was open (the book's own journal is written, not
// what the file holds).
TEST(BookCommit, TheGrowingFilesAreWhatAWholeWriteGives) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  const auto post = [](Book& book, const std::vector<Daybook_entry>& lines) {
    bool posted = false;
    Keys moved;
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
  };
  {
    Book book = data.create("Bog", {});
    post(book, {line("1", "Første æøå"), line("2", "Anden", "50,00")});
    expect_files_as_written_whole(book);
    post(book, {line("3", "Tredje \"citat\""), Daybook_entry{}, line("4", " Husleje med blanke ", "1.250,75")});
    expect_files_as_written_whole(book);
    EXPECT_EQ(book.get_journal().entry(7).text, "Husleje med blanke");
    EXPECT_EQ(read_bytes(book.get_folder() / "posteringer.csv").find(" Husleje med blanke "), std::string::npos);
  }
  {
    Book book = data.open("Bog");
    EXPECT_EQ(book.get_journal().entry(7).text, "Husleje med blanke");
    post(book, {line("5", "Femte")});
    expect_files_as_written_whole(book);
    post(book, {line("6", "Sjette")});
    expect_files_as_written_whole(book);
  }
  Book book = data.open("Bog");
  post(book, {line("7", "Syvende")});
  expect_files_as_written_whole(book);
  const fs::path journal_file = book.get_folder() / "posteringer.csv";
  std::string replaced = read_bytes(journal_file);
  replaced.replace(replaced.find("Regnskab oprettet"), 17, "Regnskab OPRETTET");
  write_file_safely(journal_file, replaced);
  write_fingerprint(journal_file);
  post(book, {line("8", "Ottende")});
  expect_files_as_written_whole(book);
  EXPECT_NE(read_bytes(journal_file).find("Regnskab oprettet"), std::string::npos);
}

// After each change of the book that writes its journal (its name, its
// dates, read-only on and off, its next invoice number, a free comment, a
// whole save) a posting still grows both big files rather than writing them
// whole, on the book as it stands and on the book opened again, and the files
// are what a whole write gives.
TEST(BookCommit, APostingAfterEveryChangeOfTheBookGrowsTheFiles) {
  testing::Unsynced_files unsynced;
  const auto post_grows = [](Book& book, const std::string& voucher) {
    const fs::path folder = book.get_folder();
    const std::vector<testing::Log_line> log = testing::captured_log(logging::severity_level::debug, [&] {
      bool posted = false;
      Keys moved;
      book.commit_daybook_and_vouchers({line(voucher, "Efter ændringen")}, book.get_daybook_vouchers(), posted,
                                       moved);
      ASSERT_TRUE(posted);
    });
    for (const char* file : {"posteringer.csv", "bogførte_kladdeposter.csv"}) {
      const std::string grown = "\"" + path_text(folder / file) + "\" grown";
      EXPECT_EQ(std::count(log.begin(), log.end(), testing::Log_line{"debug--", grown}), 1) << file;
    }
    expect_files_as_written_whole(book);
  };
  const struct {
    const char* name;
    std::function<void(Book&)> change;
  } cases[] = {
      {"nothing", [](Book&) {}},
      {"rename", [](Book& book) { book.rename("Bog med nyt navn"); }},
      {"change_dates", [](Book& book) { book.change_dates(Simple_date(2024, 1, 1), Simple_date(2025, 6, 30)); }},
      {"set_read_only",
       [](Book& book) {
         book.set_read_only(true);
         book.set_read_only(false);
       }},
      {"change_next_invoice_number", [](Book& book) { book.change_next_invoice_number(Invoice_number(40)); }},
      {"add_journal_comment",
       [](Book& book) { book.add_journal_comment("En bemærkning", Transaction_or_invoice_number{}); }},
      {"save_all", [](Book& book) { book.save_all(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Data_folder data;
    Book book = data.create("Bog", {}, true);
    post_grows(book, "1");
    c.change(book);
    post_grows(book, "2");
    const std::string name = book.get_name();
    book = Book{};
    Book opened = data.open(name);
    post_grows(opened, "3");
  }

  // A read-only book of an older file version made writable is written
  // whole in the current version; the posting after that grows the files.
  Data_folder data;
  fs::path folder;
  {
    Book book = data.create("Gammel", {}, true);
    post_grows(book, "1");
    folder = book.get_folder();
  }
  Metadata stored = Metadata::read(metadata_file_path(folder));
  stored.set(file_version_label, "3");
  stored.set(read_only_label, "ja");
  save_metadata_file(stored, metadata_file_path(folder));
  Book book = data.open("Gammel");
  ASSERT_EQ(book.get_metadata().file_version(), 3);
  book.set_read_only(false);
  post_grows(book, "2");
}

// A book written by the program before the two files grew by copying
// (tests/fixtures/book_written_before) opens, and posting c1.csv and then
// c2.csv onto it writes the journal, the posted lines and the daybook byte
// for byte as that program did, but for the stamps of the two postings,
// which carry their own time, and for the posted records with blanks at the
// ends of their text: that program trimmed them when its first posting
// wrote the files whole, while they stay as they stand now.
TEST(BookCommit, ABookWrittenBeforeIsPostedOnAsThen) {
  testing::Unsynced_files unsynced;
  // The stamps name the same user and computer as then.
  struct Environment {
    std::map<std::string, std::optional<std::string>> saved;
    void set(const char* name, const char* value) {
      const char* old = std::getenv(name);
      saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value, 1);
    }
    ~Environment() {
      for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
  } environment;
  environment.set("USERNAME", "bogholder");
  environment.set("COMPUTERNAME", "kontor-pc");
  const fs::path fixture = fs::path(KOLVARO_FIXTURES) / "book_written_before";
  Data_folder data;
  fs::copy(fixture / "data", data.folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The book's voucher folders were empty then, and git keeps no empty folder.
  for (const char* folder : {"bilag", "kladdebilag"}) fs::create_directories(data.folder.path() / "1" / folder);
  Book book = data.open("Gammel bog 2024");
  ASSERT_EQ(book.get_journal().size(), 16u);
  std::map<std::string, std::string> new_stamps;  // by the stamp then
  // The journal and the posted lines as they stand, and how many lines the
  // program's file of then had at that point.
  std::map<std::string, std::string> kept;
  std::map<std::string, std::size_t> lines_then;
  for (const std::string name : {"posteringer.csv", "bogførte_kladdeposter.csv"}) {
    kept[name] = read_bytes(fixture / "data" / "1" / name);
    lines_then[name] = static_cast<std::size_t>(std::count(kept[name].begin(), kept[name].end(), '\n'));
  }
  for (const std::string n : {"1", "2"}) {
    SCOPED_TRACE("posting " + n);
    std::ifstream daybook(fixture / ("c" + n + ".csv"), std::ios::binary);
    bool posted = false;
    Keys moved;
    book.commit_daybook_and_vouchers(read_daybook(daybook), book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
    const fs::path then = fixture / ("after_" + n);
    std::istringstream then_journal(read_bytes(then / "posteringer.csv"));
    const Journal written_then = read_journal(then_journal, book.get_layout(), book.get_start_date(),
                                              book.get_end_date(), 4);
    ASSERT_EQ(written_then.size(), book.get_journal().size());
    new_stamps[written_then.entry(written_then.size() - 1).stamp] =
        book.get_journal().entry(book.get_journal().size() - 1).stamp;
    for (const std::string name : {"posteringer.csv", "bogførte_kladdeposter.csv", "kassekladde.csv"}) {
      SCOPED_TRACE(name);
      std::string expected = read_bytes(then / name);
      if (kept.contains(name)) {
        // The records kept as they stand, then those the posting added then.
        std::size_t added = 0;
        for (std::size_t i = 0; i < lines_then[name]; ++i) added = expected.find('\n', added) + 1;
        lines_then[name] = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
        expected = kept[name] + expected.substr(added);
      }
      for (const auto& [old_stamp, new_stamp] : new_stamps)
        for (auto at = expected.find(old_stamp); at != std::string::npos; at = expected.find(old_stamp, at))
          expected.replace(at, old_stamp.size(), new_stamp);
      const fs::path written = book.get_folder() / name;
      EXPECT_EQ(read_bytes(written), expected);
      if (kept.contains(name)) kept[name] = expected;
      EXPECT_EQ(read_bytes(fingerprint_path(written)), compute_fingerprint(written));
    }
  }
  const Posting_state posted = state_of(book);
  book = Book();
  EXPECT_EQ(state_of(data.open("Gammel bog 2024")), posted);
}

// ---- Growing files changed behind the book's back

// Changes the first `from` in the file to `to`, of the same length, in
// place, as an editor that writes into the file does; with `times_back` its
// access and modification times are put back afterwards, as cp -p, rsync -t
// and touch -r leave a file; with `sidecar` its sidecar is made to match.
void change_in_place(const fs::path& path, const std::string& from, const std::string& to, bool times_back,
                     bool sidecar) {
  ASSERT_EQ(from.size(), to.size());
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::size_t at = read_bytes(path).find(from);
  ASSERT_NE(at, std::string::npos) << from;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const bool written = ::pwrite(fd, to.data(), to.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(to.size());
  ::close(fd);
  ASSERT_TRUE(written);
  if (times_back) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  if (sidecar) testing::write_bytes(fingerprint_path(path), compute_fingerprint(path));
}

void post_lines(Book& book, const std::vector<Daybook_entry>& lines) {
  bool posted = false;
  Keys moved;
  book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
  EXPECT_TRUE(posted);
}

// A new book posted on twice, with `between` done to its folder between the
// postings while it stays open: after the second, its two growing files are
// what a whole write of the book gives, and it opens with both postings.
void post_twice_around(const std::function<void(const fs::path& folder)>& between) {
  Data_folder data;
  Book book = data.create("Bog", {});
  post_lines(book, {line("1", "Husleje")});
  between(book.get_folder());
  post_lines(book, {line("2", "Anden")});
  expect_files_as_written_whole(book);
  book = Book();
  EXPECT_EQ(data.open("Bog").get_journal().size(), 5u);
}

// Each of the two growing files of an open book, changed in place by one
// letter (its size the same, its times put back, its sidecar made to match
// or not) after a posting: the next posting writes both whole from the
// book, as a posting did before the files grew, and the book opens. So on
// the machine's file system, and on one whose change time follows the
// modification time (exFAT, FUSE), where putting the times back leaves the
// whole identity as it was.
TEST(BookCommit, AGrowingFileChangedInPlaceWithItsTimesPutBackIsWrittenWhole) {
  testing::Unsynced_files unsynced;
  Played_file_times following({{false, 4'000'000}, 0, true});
  for (File_system* layer : {&file_system(), static_cast<File_system*>(&following)}) {
    Scoped_file_system scope(*layer);
    for (const char* file : {"posteringer.csv", "bogførte_kladdeposter.csv"})
      for (const bool sidecar : {false, true}) {
        SCOPED_TRACE(std::string(file) + (sidecar ? ", sidecar made to match" : "") +
                     (layer == &following ? ", a change time that follows" : ""));
        post_twice_around(
            [&](const fs::path& folder) { change_in_place(folder / file, "Husleje", "Huslejo", true, sidecar); });
      }
  }
}

// File times ahead of the machine's clock (a server's clock ahead, a clock
// set back) hold no posting up: it waits at most one step of the times for
// the identity of what it wrote to settle, leaves it unsettled, and the next
// posting reads the bytes it carries over.
TEST(BookCommit, FileTimesAheadOfTheClockHoldNoPostingUp) {
  testing::Unsynced_files unsynced;
  constexpr std::int64_t step = 4'000'000;
  for (const std::int64_t ahead : {std::int64_t{3'000'000'000}, std::int64_t{3'600'000'000'000}}) {
    SCOPED_TRACE(std::to_string(ahead / 1'000'000) + " ms ahead");
    Played_file_times times({{true, step}, ahead});
    Scoped_file_system scope(times);
    post_twice_around([](const fs::path&) {});
    // A nanosecond past the step: an identity settles more than one step
    // after its last change.
    EXPECT_LE(times.longest_wait_ns(), step + 1);
  }
}

// With no thread to be had (a process limit reached), a posting writes its
// two growing files one after the other, and goes through.
TEST(BookCommit, APostingGoesThroughWithNoThreadToBeHad) {
  testing::Unsynced_files unsynced;
  testing::No_thread_to_be_had no_thread;
  post_twice_around([](const fs::path&) {});
}

// ---- Posted texts read back as posted

// The bytes of the two growing files of a book.
struct Growing_files {
  std::string journal;
  std::string posted_lines;
  explicit Growing_files(const fs::path& folder)
      : journal(read_bytes(folder / "posteringer.csv")),
        posted_lines(read_bytes(folder / "bogførte_kladdeposter.csv")) {}
  // Whether `later` begins with every byte of these.
  bool begin(const Growing_files& later) const {
    return later.journal.compare(0, journal.size(), journal) == 0 &&
           later.posted_lines.compare(0, posted_lines.size(), posted_lines) == 0;
  }
};

// A daybook line whose text the journal file would cut or trim (300 or
// 1,000 characters, blanks or a TAB) is checked and posted in the form the
// file gives back: what the check shows is what the journal and the posted
// lines hold, in memory and opened again, and the next posting leaves the
// posted records as they stand, byte for byte.
TEST(BookCommit, APostedTextReadsBackAsPosted) {
  testing::Unsynced_files unsynced;
  const struct {
    const char* name;
    std::string text;
    std::string stored;
  } rows[] = {
      {"300 characters", "æ" + std::string(299, 'x'), "æ" + std::string(255, 'x')},
      {"1,000 characters", std::string(1000, 'y'), std::string(256, 'y')},
      {"a blank at the end", "mellemrum ", "mellemrum"},
      {"blanks and TABs around", "\t foran og bag \t", "foran og bag"},
      {"a TAB inside", "tab\tinde", "tab inde"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    Book book = data.create("Bog", {});
    const std::vector<Daybook_entry> lines{line("1", row.text)};
    const std::vector<Posting> shown = book.check(lines, nullptr);
    ASSERT_EQ(shown.size(), 2u);
    for (const Posting& posting : shown) EXPECT_EQ(posting.text, row.stored);
    post_lines(book, lines);
    const Journal& journal = book.get_journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal.entry(1).text, row.stored);
    EXPECT_EQ(journal.entry(2).text, row.stored);
    ASSERT_EQ(book.get_journaled_daybook_entries().size(), 1u);
    EXPECT_EQ(book.get_journaled_daybook_entries()[0].entry.text, row.stored);
    const Journal posted_journal = journal;
    const Journaled_daybook_entries posted_lines = book.get_journaled_daybook_entries();
    const Growing_files after_first(book.get_folder());
    book = Book();

    Book opened = data.open("Bog");
    EXPECT_TRUE(opened.get_journal() == posted_journal);
    EXPECT_TRUE(opened.get_journaled_daybook_entries() == posted_lines);
    post_lines(opened, {line("2", "Næste")});
    EXPECT_TRUE(after_first.begin(Growing_files(opened.get_folder()))) << "the posted records changed";
  }
}

// A book whose journal and posted lines hold records as earlier versions
// wrote them, a text of 300 characters and one with blanks at its ends,
// opens with those texts as they stand; neither a posting (which grows the
// files) nor a whole save (which writes them anew) changes a byte of those
// records.
TEST(BookCommit, RecordsAnEarlierVersionWroteStayByteForByte) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  const std::string long_text = "Lang tekst " + std::string(289, 'x');
  fs::path folder;
  {
    Book book = data.create("Gammel", {});
    post_lines(book, {line("1", "Husleje"), line("2", "Blanke")});
    folder = book.get_folder();
  }
  // The texts as those versions stored them: whole.
  for (const char* name : {"posteringer.csv", "bogførte_kladdeposter.csv"}) {
    std::string bytes = read_bytes(folder / name);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"Husleje\"", "\"" + long_text + "\""},
                                   {"\"Blanke\"", "\" Blanke \""}})
      for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    write_file_safely(folder / name, bytes);
    write_fingerprint(folder / name);
  }
  const Growing_files then(folder);
  ASSERT_NE(then.journal.find(long_text), std::string::npos);

  Book book = data.open("Gammel");
  ASSERT_EQ(book.get_journal().size(), 5u);
  EXPECT_EQ(book.get_journal().entry(1).text, long_text);
  EXPECT_EQ(book.get_journal().entry(3).text, " Blanke ");
  EXPECT_EQ(book.get_journaled_daybook_entries()[0].entry.text, long_text);
  EXPECT_EQ(book.get_journaled_daybook_entries()[1].entry.text, " Blanke ");
  post_lines(book, {line("3", "Ny")});
  const Growing_files posted(folder);
  EXPECT_TRUE(then.begin(posted)) << "a posting changed the records";
  expect_files_as_written_whole(book);
  book.save_all();
  const Growing_files saved(folder);
  EXPECT_EQ(saved.journal, posted.journal) << "a whole save changed the journal";
  EXPECT_EQ(saved.posted_lines, posted.posted_lines) << "a whole save changed the posted lines";
}

// A file system whose times are whole seconds (ext4 with small inodes, FAT,
// some network file systems), played over the real one: the identities it
// gives have their times cut to the second.
class Whole_second_times final : public File_system {
 public:
  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    return base().open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    return base().open_for_appending(path);
  }
  void rename(const fs::path& from, const fs::path& to) override { base().rename(from, to); }
  void link(const fs::path& existing, const fs::path& new_name) override { base().link(existing, new_name); }
  void remove(const fs::path& path) override { base().remove(path); }
  void sync_folder(const fs::path& folder) override { base().sync_folder(folder); }
  std::optional<File_identity> identity_of(int fd) override {
    std::optional<File_identity> identity = base().identity_of(fd);
    constexpr std::int64_t second = 1'000'000'000;
    if (identity) {
      identity->modified_ns -= identity->modified_ns % second;
      identity->changed_ns -= identity->changed_ns % second;
    }
    return identity;
  }

 private:
  static File_system& base() { return testing::No_sync_file_system::instance(); }
};

// On such a file system a change in the same second as the book's own last
// write leaves the times as they were, without any trick: the next posting
// writes the changed file whole all the same, and the book opens.
TEST(BookCommit, AGrowingFileChangedInTheSecondOfTheBooksLastWriteIsWrittenWhole) {
  Whole_second_times times;
  Scoped_file_system scope(times);
  for (const char* file : {"posteringer.csv", "bogførte_kladdeposter.csv"}) {
    SCOPED_TRACE(file);
    post_twice_around(
        [&](const fs::path& folder) { change_in_place(folder / file, "Husleje", "Huslejo", false, false); });
  }
}

// Some FUSE and network file systems and older kernels copy nothing with
// copy_file_range: the old bytes of the growing files are then read and
// written, and the posting goes through. The bytes are copied (not read) on
// a file system whose change time is the kernel's own, played over the
// machine's.
TEST(BookCommit, AKernelCopyOfNothingIsReadAndWrittenInstead) {
  testing::Unsynced_files unsynced;
  Played_file_times kernel_kept(Played_file_times::Play{{true, 4'000'000}});
  Scoped_file_system times(kernel_kept);
  Kernel_copying_nothing copy;
  Scoped_kernel_io scope(copy);
  post_twice_around([](const fs::path&) {});
  EXPECT_GT(copy.calls(), 0) << "the old bytes were copied inside the kernel";
}

// A disk that fills up at any write of a posting, also while the new
// records of a growing file are written, says so; the book stays as it was.
TEST(BookCommit, AFullDiskAtEachWriteOfAPostingSaysSo) {
  testing::Unsynced_files unsynced;
  Data_folder data;
  Book book = data.create("Bog", {});
  post_lines(book, {line("1", "Første")});
  // More new records than the writers hold before they write.
  std::vector<Daybook_entry> lines;
  for (int i = 2; i < 800; ++i) lines.push_back(line(std::to_string(i), "Indkøb af varer til lageret"));
  const Posting_state before = state_of(book);
  Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
  for (int n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    faults.reset();
    faults.fail_call(File_operation::write, n, std::errc::no_space_on_device);
    bool posted = false;
    Keys moved;
    std::string error;
    {
      Scoped_file_system scope(faults);
      error = error_of([&] { book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved); });
    }
    if (!faults.failed()) break;
    EXPECT_NE(error.find("Der er ikke mere plads på disken"), std::string::npos) << error;
    EXPECT_FALSE(posted);
    EXPECT_EQ(state_of(book).journal, before.journal);
  }
  EXPECT_GT(faults.calls(File_operation::write), 4);
  book = Book();
  EXPECT_EQ(data.open("Bog").get_journal().size(), 3u + 2 * lines.size());
}

// ---- Failures at each file-layer call of a commit

// On a book just created and on one opened from its files (whose two
// growing files are then carried over from what reading learnt of them).
TEST(BookCommit, FailureAtEachFileCallLeavesOldOrNewState) {
  for (const bool reopened : {false, true})
  for (const File_operation operation :
       {File_operation::open, File_operation::write, File_operation::close, File_operation::rename,
        File_operation::link, File_operation::sync_folder}) {
    for (int n = 1;; n = n < 4 ? n + 1 : n * 2) {
      SCOPED_TRACE(std::string(reopened ? "reopened, " : "") + operation_name(operation) + " call " +
                   std::to_string(n));
      testing::Unsynced_files unsynced;
      Data_folder data;
      Book book = data.create("Bog", {line("1", "Første")});
      if (reopened) {
        bool posted = false;
        Keys moved;
        book.commit_daybook_and_vouchers({line("7", "Før")}, book.get_daybook_vouchers(), posted, moved);
        book = Book();
        book = data.open("Bog");
        book.update_daybook({line("1", "Første")});
      }
      data.attach(book, "1", "kvittering.pdf");
      const Posting_state old_state = state_of(book);
      Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
      bool posted = false;
      Daybook_vouchers::Record_set moved;
      // The post-close lines of a posting in a closed book share its step.
      const std::vector<Daybook_entry> post_close = {
          Daybook_entry{"1", "2025-01-01", "Første", "5000", "", "100,00", "", ""}};
      {
        Scoped_file_system scope(faults);
        faults.fail_call(operation, n);
        try {
          book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), post_close, posted,
                                           moved);
        } catch (const std::exception&) {
          EXPECT_TRUE(faults.failed());
        }
      }
      EXPECT_EQ(book.get_post_close_entries().empty(), !posted);
      const Posting_state memory = state_of(book);
      if (!posted) { EXPECT_EQ(memory, old_state); }
      book = Book();
      const Posting_state disk = state_of(data.open("Bog"));
      EXPECT_EQ(disk, memory);
      // A posting after the failure writes what a whole write gives; a
      // posting that failed left its voucher file waiting for its line.
      book = data.open("Bog");
      std::vector<Daybook_entry> lines = {line("9", "Efter")};
      if (!posted) lines.insert(lines.begin(), line("1", "Første"));
      bool again = false;
      Daybook_vouchers::Record_set moved_again;
      book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), {}, again, moved_again);
      EXPECT_TRUE(again);
      expect_files_as_written_whole(book);
      if (!faults.failed()) break;
    }
  }
}

// ---- A commit killed at each file step

// The replacement of several files is completed when the book is next
// opened, so a kill between its renames leaves no mixture either, and the
// opening removes whatever the killed writer had staged.
TEST(BookCommit, KilledCommitLeavesTheDaybookPostedOrNot) {
  testing::Unsynced_files unsynced;
  // One book made once; each run starts from a copy of its data folder.
  Data_folder original;
  {
    Book book = original.create("Bog", {line("1", "Første"), line("2", "Anden")});
    original.attach(book, "1", "kvittering.pdf");
  }
  bool finished = false;
  for (int n = 1; !finished; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    Data_folder data;
    fs::copy(original.folder.path(), data.folder.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Book book = data.open("Bog");
        Killing_file_system killer(n);
        Scoped_file_system scope(killer);
        bool posted = false;
        Keys moved;
        book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    finished = !killed;

    Book book;
    try {
      book = data.open("Bog");
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the book does not open: " << error.what();
      break;
    }
    // Nothing of the killed writer is left to go into a backup.
    EXPECT_EQ(testing::temporaries_below(book.get_folder()), std::vector<std::string>{});
    const bool in_journal = book.get_journal().transaction_exists(key("2"));
    if (in_journal) {
      EXPECT_TRUE(book.get_daybook().empty());
      EXPECT_EQ(book.get_journaled_daybook_entries().size(), 2u);
    } else {
      EXPECT_EQ(book.get_daybook().size(), 2u);
      EXPECT_TRUE(book.get_journaled_daybook_entries().empty());
      EXPECT_EQ(book.get_journal().size(), 1u);
    }
    if (finished) { EXPECT_TRUE(in_journal); }
  }
}

}  // namespace
}  // namespace sarnik
