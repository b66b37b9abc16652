// The book object: validity, the owner's lock across moves, debtor
// predicates and the small shared functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Temp_folder;

// Member order matters: files is built from folder.path(), so folder must be declared first.
// Destruction runs in reverse, so files goes before the temporary folder.
struct Data_folder {
  Temp_folder folder;
  Kolvaro_user_files files{folder.path(), "Kolvaro version 1.0.22\n", "v"};
};

TEST(Book, EmptyBook) {
  const Book book;
  EXPECT_FALSE(book.is_valid());
  EXPECT_FALSE(book.has_owner());
  EXPECT_TRUE(book.get_folder().empty());
  EXPECT_FALSE(book.get_start_date().is_set());
  EXPECT_FALSE(book.is_closed());
  EXPECT_FALSE(book.is_read_only());
  EXPECT_FALSE(book.debtor_accounting_is_used());
  EXPECT_TRUE(book.get_journal().empty());
  // Compared with a default-constructed General_settings instead of a literal, so changing the
  // default does not break this test.
  EXPECT_EQ(book.get_general_settings().old_voucher_days, General_settings{}.old_voucher_days);
  EXPECT_FALSE(book.get_temporary_settings().allow_old_vouchers);
  EXPECT_FALSE(book.get_last_backup_time().is_set());
}

TEST(BookDeathTest, EmptyBookHasNoUserFilesNorStamp) {
  const Book book;
  // EXPECT_DEATH runs the call in a child process and matches its error output against a regular
  // expression, hence the escaped parentheses. The Danish text is part of the expectation, so
  // rewording the message means changing it here too.
  EXPECT_DEATH(book.get_user_files(), "Fejl detekteret i cget_user_files: indgangsbetingelse ikke opfyldt:\nis_valid\\(\\)");
  // Stamping needs the book's user files and so ends in the same precondition; matching the
  // function name is enough to show that.
  EXPECT_DEATH(Journal::user_stamp(book), "cget_user_files");
}

TEST(Book, MovingCarriesTheOwnerAndItsLock) {
  Data_folder data;
  // mark_existing makes the folder outlive the temporary returned by create_book_folder; the next
  // test shows an unmarked folder disappearing. The folders are numbered in order of creation, so
  // A gets 1 and B gets 2, and the lock files are named to match.
  data.files.create_book_folder("A").mark_existing();
  data.files.create_book_folder("B").mark_existing();
  Book first;
  Book_test_access::set_owner(first, data.files, Book_owner(data.files, "A"));
  EXPECT_TRUE(fs::exists(data.folder / "~1.lock"));
  Book second;
  Book_test_access::set_owner(second, data.files, Book_owner(data.files, "B"));

  // Both locks are held at this point. The assignment must drop lock 1, held by the target, while
  // lock 2 passes to first without being released.
  first = std::move(second);
  EXPECT_FALSE(fs::exists(data.folder / "~1.lock")) << "the book assigned over gives up its folder";
  EXPECT_TRUE(fs::exists(data.folder / "~2.lock"));
  EXPECT_EQ(first.get_name(), "B");
  EXPECT_EQ(first.get_owner().get_name(), "B");
  // Addresses are compared: the book refers to the caller's object and does not copy it, so data
  // is declared before the books and outlives them.
  EXPECT_EQ(&first.get_user_files(), &data.files);
  EXPECT_FALSE(second.is_valid());

  Book third(std::move(first));
  EXPECT_FALSE(first.is_valid());
  EXPECT_TRUE(fs::exists(data.folder / "~2.lock"));
  // Assigning an empty book releases the lock at once, without waiting for third to be destroyed.
  third = Book();
  EXPECT_FALSE(fs::exists(data.folder / "~2.lock"));
  EXPECT_TRUE(fs::exists(data.folder / "2")) << "a kept book stays";
}

TEST(Book, UnkeptNewFolderGoesWithItsBook) {
  Data_folder data;
  {
    // The inner scope destroys the book before the folder is checked again.
    Book book;
    Book_test_access::set_owner(book, data.files, data.files.create_book_folder("Ny"));
    EXPECT_TRUE(fs::exists(data.folder / "1"));
  }
  EXPECT_FALSE(fs::exists(data.folder / "1"));
  EXPECT_FALSE(data.files.book_exists("Ny"));
}

TEST(Book, DebtorAccountPredicates) {
  Book book;
  test::fill_test_book(book, true);
  struct Row {
    const char* key;
    bool debtor;
  };
  // A leading zero does not matter, so 05100 equals 5100, but the same digits after an F are not
  // the debtor account, and neither is empty text.
  const std::vector<Row> rows = {{"5100", true}, {"05100", true}, {"5000", false}, {"F5100", false}, {"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(book.is_debtor_account(Account_or_invoice_number(row.key)), row.debtor);
  }
  EXPECT_TRUE(book.is_debtor_account_number(Account_number{5100}));
  EXPECT_EQ(book.get_debtor_account_number(), Account_number{5100});
  EXPECT_EQ(book.get_next_invoice_number(), Invoice_number{20});
  // Lookup ignores the case of the invoice prefix, and a word such as bank resolves to its account
  // number, here 5000.
  EXPECT_EQ(book.lookup_account_or_invoice("f12"), Account_or_invoice_number(Invoice_number{12}));
  EXPECT_EQ(book.lookup_account_or_invoice("bank"), Account_or_invoice_number(Account_number{5000}));

  // Only the flag changes, yet 5100 stops counting as the debtor account and F12 is no longer
  // taken as an invoice. This comes last because the checks above need the flag set.
  Book_test_access::debtor_accounting(book).used = false;
  EXPECT_FALSE(book.is_debtor_account_number(Account_number{5100}));
  EXPECT_FALSE(book.lookup_account_or_invoice("F12").is_invoice());
}

TEST(Book, MetadataValues) {
  Metadata metadata;
  EXPECT_EQ(get_metadata_value(metadata, "Startdato"), "");
  EXPECT_TRUE(metadata.metadata_map.empty()) << "reading a missing key adds nothing";
  set_start_date(metadata, Simple_date(2024, 1, 1));
  set_end_date(metadata, Simple_date(2024, 12, 31));
  set_next_invoice_number(metadata, Invoice_number{17});
  // Dates are stored as year-month-day, and invoice number 17 gets its F prefix.
  EXPECT_EQ(metadata.value("Startdato"), "2024-01-01");
  EXPECT_EQ(metadata.value("Slutdato"), "2024-12-31");
  EXPECT_EQ(metadata.value("Næste fakturanummer"), "F17");

  Book book;
  test::fill_test_book(book);
  struct Row {
    const char* stored;
    Simple_date_time expected;
  };
  // A null pointer stands for a missing key, as opposed to a key with empty text. Both, like
  // unparsable text, give an unset time instead of an error.
  const std::vector<Row> rows = {
      {nullptr, {}}, {"", {}}, {"2024-05-01T10:11:12", Simple_date_time(2024, 5, 1, 10, 11, 12)}, {"i går", {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored ? row.stored : "(absent)");
    Metadata& m = Book_test_access::metadata(book);
    // Clearing first keeps the previous row's time from leaking into the absent-key case.
    m.metadata_map.clear();
    if (row.stored) m.set("Senest sikkerhedskopieret", row.stored);
    EXPECT_EQ(book.get_last_backup_time(), row.expected);
  }
}

TEST(Book, SharedFunctions) {
  struct Year_row {
    const char* text;
    int value;  // 0: invalid
  };
  // The accepted range is 1900 to 2099 inclusive, tested on both sides of each limit. Leading
  // space is tolerated, and a rejected text gives a year whose value is 0.
  for (const Year_row& row : std::vector<Year_row>{
           {"1900", 1900}, {"2099", 2099}, {"1899", 0}, {"2100", 0}, {"", 0}, {"abc", 0}, {" 2024", 2024}}) {
    SCOPED_TRACE(row.text);
    const Year year = year_from_text(row.text);
    EXPECT_EQ(year.is_valid(), row.value != 0);
    EXPECT_EQ(year.value(), row.value);
  }
  EXPECT_EQ(unsigned_to_text(4), "4");
  EXPECT_EQ(unsigned_to_text(12345), "12345");

  Metadata metadata;
  metadata.set("Regnskabsnavn", "Firma");
  metadata.set("Oprettet", "2024-01-02T03:04:05");
  metadata.set("uuid1", "abc");
  const Lineage lineage = new_lineage_from_metadata(metadata);
  // ASSERT stops the test here, so ancestor() is not read from a lineage of the wrong size. The
  // single entry combines the creation time and uuid1 from the metadata.
  ASSERT_EQ(lineage.size(), 1u);
  EXPECT_EQ(lineage.ancestor().time, Simple_date_time(2024, 1, 2, 3, 4, 5));
  EXPECT_EQ(lineage_ancestor_uuid(lineage), "abc");
  EXPECT_EQ(lineage_ancestor_uuid(Lineage{}), "");

  const fs::path folder = "/data/7";
  // Each voucher list shares its stem with its voucher folder, bilag.csv beside bilag, so only the
  // extension tells them apart.
  EXPECT_EQ(chart_of_accounts_file_path(folder), fs::path("/data/7/kontoplan.csv"));
  EXPECT_EQ(voucher_list_file_path(folder), fs::path("/data/7/bilag.csv"));
  EXPECT_EQ(voucher_folder_path(folder), fs::path("/data/7/bilag"));
  EXPECT_EQ(daybook_voucher_list_file_path(folder), fs::path("/data/7/kladdebilag.csv"));
  EXPECT_EQ(daybook_voucher_folder_path(folder), fs::path("/data/7/kladdebilag"));
  EXPECT_EQ(lineage_file_path(folder), fs::path("/data/7/slægtslinje.csv"));
  EXPECT_EQ(metadata_file_path(folder), fs::path("/data/7/stamdata.csv"));

  Customers a;
  Customers b;
  Customer c;
  c.internal_uuid = "u1";
  c.name = "Kunde";
  c.shortcut = "k";
  a.add_or_update(c, false);
  // The sizes go from 1 and 0 to 0 and 1, which shows that the contents change places and are not
  // copied.
  swap_customers(a, b);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.size(), 1u);
}

}  // namespace
}  // namespace sarnik
