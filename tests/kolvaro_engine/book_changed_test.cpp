// A book knows whether a change was saved since it was opened: the main
// window remembers the changed books for the automatic backup at exit.
#include <gtest/gtest.h>

#include "kolvaro_engine/stored_book_fixture.hpp"

namespace sarnik {
namespace {

Layout two_accounts() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income, "S"));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, ""));
  return layout;
}

TEST(BookChanged, SavedChangesOnlyCount) {
  test::Stored_books data;
  EXPECT_FALSE(Book().has_changed());

  Book book = data.create("Bog", two_accounts());
  EXPECT_FALSE(book.has_changed()) << "a new book";
  book.update_daybook({});
  EXPECT_FALSE(book.has_changed()) << "the same daybook is not saved";
  book.update_daybook({test::daybook_line("1", "Salg")});
  EXPECT_TRUE(book.has_changed());
  Book moved = std::move(book);
  EXPECT_TRUE(moved.has_changed()) << "the flag moves with the book";

  moved = Book();  // lets go of the lock first
  moved = data.open("Bog");
  EXPECT_FALSE(moved.has_changed()) << "an opened book";
  moved.set_read_only(true);
  EXPECT_TRUE(moved.has_changed());

  moved = Book();  // lets go of the lock first
  moved = data.open("Bog");
  EXPECT_NE(test::error_of([&] { moved.update_daybook({test::daybook_line("2", "Køb")}); }), "(no error)");
  EXPECT_FALSE(moved.has_changed()) << "a refused change";
}

}  // namespace
}  // namespace sarnik
