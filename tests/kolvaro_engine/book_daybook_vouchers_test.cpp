// Edits of the voucher files attached to a stored book's daybook: moving a
// file to another voucher number, renaming it and removing it, each read back
// from kladdebilag.csv and the voucher folder; the read-only refusal; and
// failures at every file-layer call, after which the book in memory is the
// book that opens from disk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "support/dying_drive.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::daybook_line;
using test::error_of;
using test::folder_picture;
using test::stored_daybook_vouchers;
using testing::make_file;
using testing::No_sync_file_system;
using testing::pdf_bytes;
using testing::Temp_folder;

Layout small_chart() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  return layout;
}

// Covers the three kinds of key used here: "17" is a transaction number, "F5" an invoice number
// and "" stands for no number.
Transaction_or_invoice_number key(const std::string& text) { return Transaction_or_invoice_number(text); }

// Finds the first record by its original filename, so after a rename it must be asked for under
// the new name. The result refers to the book's record rather than a copy; a test that still needs
// the record after an edit has to copy it first, as the removal below does with its record.
const Daybook_voucher_record& record_named(const Book& book, const std::string& name) {
  for (const Daybook_voucher_record& r : book.get_daybook_vouchers().voucher_list())
    if (r.original_filename == name) return r;
  throw std::runtime_error("no record " + name);
}

class BookDaybookVouchers : public ::testing::Test {
 protected:
  // Declared before the data folder, so the unsynced file system is in place when the folder is
  // set up and is still there when it is torn down.
  Scoped_file_system no_sync{No_sync_file_system::instance()};
  test::Stored_books data;
  Temp_folder outside;

  // "Bog": a.pdf and b.pdf on voucher 17, c.pdf without a number.
  Book book_with_files(const std::string& name = "Bog") {
    Book book = data.create(name, small_chart(), {daybook_line("17", "Køb")});
    book.add_daybook_voucher(key("17"), make_file(outside.path(), "a.pdf", pdf_bytes("a")));
    book.add_daybook_voucher(key("17"), make_file(outside.path(), "b.pdf", pdf_bytes("b")));
    // Files without a number are counted in a group of their own: c.pdf gets sequence number 1
    // although voucher 17 already holds 1 and 2.
    book.add_daybook_voucher(key(""), make_file(outside.path(), "c.pdf", pdf_bytes("c")));
    return book;
  }
};

TEST_F(BookDaybookVouchers, MoveRenameAndRemoveAreStoredWithANewState) {
  Book book = book_with_files();
  // Each text reads voucher number, sequence number, original filename. With no voucher number,
  // nothing stands before the first slash.
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/c.pdf", "17/1/a.pdf", "17/2/b.pdf"}));
  std::size_t rows = book.get_lineage().size();
  std::string state = book.get_metadata().value(uuid2_label);
  // Must be called exactly once after each edit: it expects one more lineage row than last time
  // and a uuid2 different from the last one, then keeps both as the baseline for the next call.
  auto expect_new_state = [&] {
    EXPECT_EQ(book.get_lineage().size(), ++rows);
    EXPECT_NE(book.get_metadata().value(uuid2_label), state);
    state = book.get_metadata().value(uuid2_label);
  };

  // The file without a number joins 17 after the two there; a.pdf moves to
  // an invoice number and back to no number.
  const Daybook_voucher_record moved = book.change_daybook_voucher_transaction_number(record_named(book, "c.pdf"), key("17"));
  EXPECT_EQ(moved.transaction_number, key("17"));
  EXPECT_EQ(moved.sequence_number, 3);
  // The record is looked up again after the move, so this compares the returned record with the
  // one now in the list.
  EXPECT_EQ(moved.proxy_filename, record_named(book, "c.pdf").proxy_filename);
  expect_new_state();
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"17/1/a.pdf", "17/2/b.pdf", "17/3/c.pdf"}));
  book.change_daybook_voucher_transaction_number(record_named(book, "a.pdf"), key("F5"));
  expect_new_state();
  book.change_daybook_voucher_transaction_number(record_named(book, "a.pdf"), key(""));
  expect_new_state();
  // Leaving a voucher does not renumber the files that stay: b.pdf and c.pdf keep 2 and 3 after
  // a.pdf has left 1. The group without a number was empty again, so a.pdf starts it at 1.
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "17/2/b.pdf", "17/3/c.pdf"}));

  // A rename keeps the old extension, also after a typed one; æøå stay.
  const Daybook_voucher_record renamed = book.change_daybook_voucher_original_filename(record_named(book, "b.pdf"), "faktura.pdf.pdf");
  EXPECT_EQ(renamed.original_filename, fs::path("faktura.pdf.pdf"));
  EXPECT_EQ(renamed.sequence_number, 2);
  expect_new_state();
  book.change_daybook_voucher_original_filename(record_named(book, "c.pdf"), "kvittering æøå.pdf");
  expect_new_state();
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "17/2/faktura.pdf.pdf", "17/3/kvittering æøå.pdf"}));

  // A removal deletes the stored copy too.
  const Daybook_voucher_record gone = record_named(book, "faktura.pdf.pdf");
  // The stored copy lies under its proxy filename, not the original one, so its path has to be
  // built from the record before the removal.
  const fs::path copy = daybook_voucher_folder_path(book.get_folder()) / gone.proxy_filename;
  ASSERT_TRUE(fs::exists(copy));
  book.remove_daybook_voucher(gone);
  expect_new_state();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "17/3/kvittering æøå.pdf"}));

  // Copied out before the book is let go, since the stored book is then opened anew and compared
  // with this list.
  const auto memory = book.get_daybook_vouchers().voucher_list();
  book = Book();
  EXPECT_EQ(data.open("Bog").get_daybook_vouchers().voucher_list(), memory);
}

TEST_F(BookDaybookVouchers, ReadOnlyBookRefusesEveryEditBeforeAnyChange) {
  Book book = book_with_files();
  book.set_read_only(true);
  // A copy, so the last check of each round compares with the record as it was before any edit was
  // tried.
  const Daybook_voucher_record a = record_named(book, "a.pdf");
  const struct {
    const char* label;
    std::function<void()> edit;
  } edits[] = {
      {"move", [&] { book.change_daybook_voucher_transaction_number(a, key("18")); }},
      {"rename", [&] { book.change_daybook_voucher_original_filename(a, "ny"); }},
      {"remove", [&] { book.remove_daybook_voucher(a); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.label);
    const auto files = folder_picture(book.get_folder());
    const std::size_t rows = book.get_lineage().size();
    EXPECT_EQ(error_of(e.edit), "Regnskabet er skrivebeskyttet");
    // The folder must match its picture from just before the edit, which shows that the refusal
    // came before anything was written.
    EXPECT_EQ(folder_picture(book.get_folder()), files);
    EXPECT_EQ(book.get_lineage().size(), rows);
    EXPECT_EQ(record_named(book, "a.pdf"), a);
  }
}

// For each edit and kind of call, n rises from 1 and the n-th call fails. An edit making three
// such calls, for example, fails at n = 1, 2 and 3, and the round with n = 4 injects nothing and
// ends the loop.
TEST_F(BookDaybookVouchers, FailuresAtEveryFileCallLeaveTheListAsOnDisk) {
  struct Edit {
    const char* label;
    std::function<void(Book&)> run;
  };
  const Edit edits[] = {
      {"move", [](Book& b) { b.change_daybook_voucher_transaction_number(record_named(b, "a.pdf"), key("18")); }},
      {"rename", [](Book& b) { b.change_daybook_voucher_original_filename(record_named(b, "a.pdf"), "ny"); }},
      {"remove", [](Book& b) { b.remove_daybook_voucher(record_named(b, "a.pdf")); }},
  };
  // Closing and syncing a folder fail the way writing and syncing a file do.
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::sync,
                                  File_operation::rename, File_operation::remove};
  int books = 0;
  for (const Edit& edit : edits) {
    for (const File_operation kind : kinds) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(edit.label) + " " + operation_name(kind) + " #" + std::to_string(n));
        const std::string name = "Bog " + std::to_string(++books);
        Book book = book_with_files(name);
        const auto old_list = book.get_daybook_vouchers().voucher_list();
        // Installed around the edit alone, so the calls that build the book and those that reopen
        // it are neither counted nor made to fail.
        Fault_injecting_file_system faults(No_sync_file_system::instance());
        bool failed = false;
        {
          Scoped_file_system scope(faults);
          faults.fail_call(kind, n);
          try {
            edit.run(book);
          } catch (const std::exception&) {
            // Says that the edit threw, which is not the same as faults.failed(): an edit may meet
            // an injected failure and still return normally.
            failed = true;
          }
        }
        const auto list = book.get_daybook_vouchers().voucher_list();
        // An edit that returns normally must have changed the list, even if a call failed on the
        // way. After a throw either list is accepted, as long as the disk agrees with it below.
        if (!failed) { EXPECT_NE(list, old_list); }
        const std::string state = book.get_metadata().value(uuid2_label);
        book = Book();
        {
          const Book again = data.open(name);
          EXPECT_EQ(again.get_daybook_vouchers().voucher_list(), list);
          EXPECT_EQ(again.get_metadata().value(uuid2_label), state);
        }
        fs::remove_all(data.files.get_book_folder(name));
        // No failure was injected, so the edit makes fewer than n calls of this kind and a higher
        // n would test nothing new.
        if (!faults.failed()) break;
      }
    }
  }
  // A removal whose file cannot be deleted, on a drive that dies with it so
  // that recording the removal fails too: the user is told why the file
  // stayed, not the recording's failure after it.
  Book book = book_with_files("Bog på et døende drev");
  const fs::path voucher_folder = book.get_folder() / "kladdebilag";
  Fault_injecting_file_system faults(No_sync_file_system::instance());
  // The drive starts refusing once the injected failure has happened; until then calls pass
  // through to the fault injector.
  testing::Dying_drive dying(faults, book.get_folder(), [&] { return faults.failed(); });
  // Calls outside the voucher folder are not counted, so the first removal to fail is one in that
  // folder.
  faults.count_only_below(voucher_folder);
  faults.fail_call(File_operation::remove, 1);
  std::string error;
  {
    Scoped_file_system scope(dying);
    error = error_of([&] { book.remove_daybook_voucher(record_named(book, "a.pdf")); });
  }
  EXPECT_TRUE(faults.failed());
  EXPECT_GT(dying.refused(), 0) << "the recording was tried and failed";
  // The voucher folder's path marks the message about the file that stayed, while "stamdata" would
  // mark the later failure to record the removal.
  EXPECT_NE(error.find(voucher_folder.string()), std::string::npos) << error;
  EXPECT_EQ(error.find("stamdata"), std::string::npos) << error;
}

}  // namespace
}  // namespace sarnik
