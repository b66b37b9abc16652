// Closing a book in two steps: nothing changes until the staged closed state
// is put in place, a staged close that is dropped leaves the folder as it
// was, and a failure at any file step leaves the old or the new state.
#include <gtest/gtest.h>

#include <string>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/staged_close.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"

namespace sarnik {
namespace {

using test::folder_picture;
using test::Stored_books;

struct Closing_book {
  Stored_books data;
  Book book = data.create("Firma 2024", Layout{});
  std::filesystem::path folder = book.get_folder();
};

TEST(StagedClose, NothingChangesUntilPutInPlace) {
  Closing_book c;
  const auto before = folder_picture(c.folder);
  const std::size_t rows = c.book.get_lineage().size();
  {
    Staged_close staged(c.book);
    EXPECT_FALSE(c.book.is_closed());
    EXPECT_EQ(c.book.get_lineage().size(), rows);
    EXPECT_EQ(c.book.get_metadata().value(closed_label), "nej");
    // Another book could be made here; the closing book's files are as they were.
    Stored_books other;
    other.create("Firma 2025", Layout{});
    EXPECT_EQ(Metadata::read(c.folder / "stamdata.csv").value(closed_label), "nej");
  }
  EXPECT_EQ(folder_picture(c.folder), before) << "a dropped staging leaves no temporary behind";

  Staged_close staged(c.book);
  staged.put_in_place();
  staged.put_in_place();
  EXPECT_TRUE(c.book.is_closed());
  EXPECT_EQ(c.book.get_metadata().value(closed_label), "ja");
  EXPECT_EQ(c.book.get_lineage().size(), rows + 1);
  c.book = Book();
  const Book reopened = c.data.open("Firma 2024");
  EXPECT_TRUE(reopened.is_closed());
  EXPECT_EQ(reopened.get_lineage().size(), rows + 1);
}

TEST(StagedClose, AClosedBookStagesNothing) {
  Closing_book c;
  c.book.set_closed();
  const auto before = folder_picture(c.folder);
  const std::string uuid2 = c.book.get_metadata().uuid2();
  Staged_close staged(c.book);
  staged.put_in_place();
  EXPECT_EQ(folder_picture(c.folder), before);
  EXPECT_EQ(c.book.get_metadata().uuid2(), uuid2);
}

TEST(StagedClose, InjectedFailuresLeaveTheOldOrTheNewState) {
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::sync,
                                  File_operation::rename, File_operation::sync_folder};
  // Test books need no durability; the syncs are still counted and failed.
  const Scoped_unsynced_files unsynced;
  int failures = 0;
  for (const File_operation kind : kinds) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      Closing_book c;
      const auto before = folder_picture(c.folder);
      const std::size_t rows = c.book.get_lineage().size();
      Fault_injecting_file_system faults(file_system());
      bool failed = false;
      {
        Scoped_file_system scope(faults);
        faults.fail_call(kind, n);
        try {
          Staged_close staged(c.book);
          staged.put_in_place();
        } catch (const std::exception&) {
          failed = true;
        }
      }
      EXPECT_EQ(c.book.is_closed(), !failed);
      EXPECT_EQ(c.book.get_lineage().size(), failed ? rows : rows + 1);
      if (failed) {
        EXPECT_EQ(folder_picture(c.folder), before);
      }
      c.book = Book();
      const Book reopened = c.data.open("Firma 2024");
      EXPECT_EQ(reopened.is_closed(), !failed);
      EXPECT_EQ(reopened.get_lineage().size(), failed ? rows : rows + 1);
      failures += failed ? 1 : 0;
      if (!faults.failed()) break;
    }
  }
  EXPECT_GE(failures, 5);
}

}  // namespace
}  // namespace sarnik
