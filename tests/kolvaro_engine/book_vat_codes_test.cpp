// Replacing a stored book's VAT codes: momskoder.csv, stamdata.csv and
// slægtslinje.csv are replaced as one step and the book takes the codes only
// after that; a read-only book refuses, a closed one does not; a failure at
// any file-layer call leaves the book on disk and in memory as it was.
#include <gtest/gtest.h>

#include <string>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::folder_picture;
using testing::No_sync_file_system;

// Accounts 6000 and 6100 must be here because new_codes points its two codes at them by number.
Layout small_chart() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  layout.add_account(test::test_account(6000, "Salgsmoms", Account_type::liability, ""));
  layout.add_account(test::test_account(6100, "Købsmoms", Account_type::liability, ""));
  return layout;
}

// Two codes, one of them with two dated definitions.
Vat_codes new_codes() {
  Vat_codes codes;
  test::add_vat_spec(codes, "K", "6100", 25.0f, 0.5f);
  test::add_vat_spec(codes, "U", "6000", 25.0f, 1.0f);
  // Starting from a copy keeps the account and the other fields of the first definition; the two
  // differ in start date, percentage and comment.
  Vat_code later = *codes.specs_per_code["U"].begin();
  later.valid_from = Simple_date(2024, 7, 1);
  later.percentage = 12.5f;
  later.comment = "halv sats";
  codes.specs_per_code["U"].insert(later);
  return codes;
}

// Gathers what a save changes in memory, so that one comparison covers all of it. The lineage is
// held as a row count only, so a changed row with the same count would not show here.
struct Vat_state {
  Vat_codes codes;
  std::size_t lineage_rows;
  std::string uuid2;
  friend bool operator==(const Vat_state&, const Vat_state&) = default;
};

// The result holds its own copies, so a state taken before a save still has the old values
// afterwards.
Vat_state state_of(const Book& book) {
  return {book.get_vat_codes(), book.get_lineage().size(), book.get_metadata().value(uuid2_label)};
}

class BookVatCodes : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: this file system is in force before data is
  // made and until data is gone.
  Scoped_file_system no_sync{No_sync_file_system::instance()};
  test::Stored_books data;
};

TEST_F(BookVatCodes, CodesAreSavedWithANewState) {
  Book book = data.create("Bog", small_chart());
  const Vat_state before = state_of(book);
  book.save_vat_codes(new_codes());
  const Vat_state after = state_of(book);
  EXPECT_EQ(after.codes, new_codes());
  EXPECT_EQ(after.lineage_rows, before.lineage_rows + 1);
  EXPECT_NE(after.uuid2, before.uuid2);
  EXPECT_EQ(read_vat_codes_file(book.get_folder() / "momskoder.csv"), new_codes());
  // The first book is let go before the folder is opened again, so the state compared comes from
  // disk.
  book = Book();
  EXPECT_EQ(state_of(data.open("Bog")), after);
}

TEST_F(BookVatCodes, ReadOnlyBookRefusesAndClosedBookSaves) {
  Book book = data.create("Skrivebeskyttet", small_chart());
  book.set_read_only(true);
  const Vat_state before = state_of(book);
  // Taken before the attempt, to show that the refusal leaves no trace in the folder.
  const auto files = folder_picture(book.get_folder());
  EXPECT_EQ(error_of([&] { book.save_vat_codes(new_codes()); }), "Regnskabet er skrivebeskyttet");
  EXPECT_EQ(state_of(book), before);
  EXPECT_EQ(folder_picture(book.get_folder()), files);

  Book closed = data.create("Afsluttet", small_chart());
  closed.set_closed();
  closed.save_vat_codes(new_codes());
  EXPECT_EQ(closed.get_vat_codes(), new_codes());
  closed = Book();
  EXPECT_EQ(data.open("Afsluttet").get_vat_codes(), new_codes());
}

TEST_F(BookVatCodes, InjectedFailuresLeaveFilesAndBookAsTheyWere) {
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::close,
                                  File_operation::sync, File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  int books = 0;
  int failures = 0;
  for (const File_operation kind : kinds) {
    // Fails the nth call of one kind, with n rising until the save makes fewer such calls. If a
    // save made three renames, n = 1, 2 and 3 would fail and n = 4 would end the loop with an
    // undisturbed save.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      const std::string name = "Bog " + std::to_string(++books);
      Book book = data.create(name, small_chart());
      const Vat_state old_state = state_of(book);
      const auto old_files = folder_picture(book.get_folder());
      Fault_injecting_file_system faults(No_sync_file_system::instance());
      bool failed = false;
      {
        // The faults are in force for the save alone; creating the book, taking pictures and
        // reopening run outside this block.
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        try {
          book.save_vat_codes(new_codes());
        } catch (const std::exception&) {
          failed = true;
        }
      }
      if (failed) {
        ++failures;
        EXPECT_EQ(state_of(book), old_state);
        EXPECT_EQ(folder_picture(book.get_folder()), old_files);
      } else {
        EXPECT_EQ(state_of(book).codes, new_codes());
      }
      // Holds after success and failure alike: a reopened book must equal the one in memory.
      const Vat_state memory = state_of(book);
      book = Book();
      EXPECT_EQ(state_of(data.open(name)), memory);
      fs::remove_all(data.files.get_book_folder(name));
      // Asks whether the fault was reached, not whether the save threw, so a fault the save gets
      // over does not end the count early.
      if (!faults.failed()) break;
    }
  }
  // Without this the test would also pass if no fault ever reached the save.
  EXPECT_GE(failures, 10);
}

}  // namespace
}  // namespace sarnik
