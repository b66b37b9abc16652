/*
 * Runs the year-end dialogue on stored books and checks three things together: the windows shown,
 * the slot for the new book and the state of the old one. Tests that go through the window script
 * a Modal_driver first and then call run(), which returns once the dialogue has closed. After that
 * a valid slot means that a new book was made, and book.is_closed() tells whether the old one was
 * closed as well. The two can differ, which the last test brings about by making one file rename
 * fail.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// "Afslut regnskab": the refusals before the window opens, the proposal,
// the fields' checks on OK, the imbalance shown, a close that succeeds, and
// a close whose second book could not be closed.
#include <set>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/staged_close.hpp"
#include "kolvaro_gui/books/book_close_dialogue.hpp"
#include "kolvaro_gui/books/closing_book_fixture.hpp"
#include "kolvaro_gui/books/year_end_close.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

using test::error_of;
using test::make_closing_book;

constexpr const char* failure_title = "Fejl ved afslutning af regnskab";
// The title that run() builds for a book named "Firma 2024", the default name in closing().
constexpr const char* title = "Kolvaro - Firma 2024 - Afslut regnskab";

// The cast to a reference throws std::bad_cast when the window in front is another one, such as a
// message, so a step never works on the wrong window.
Book_close_dialogue& dialogue_of(Fl_Window& w) { return dynamic_cast<Book_close_dialogue&>(w); }

// Enter can open a message window that the following steps of the script must answer. The key
// press is therefore handed to printing_test::later and not made inside the step itself.
gui_test::Modal_driver::Action press_enter_later() {
  return printing_test::later([](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, FL_Enter); });
}

// Reads the error state from what the user sees, the background colour of the input.
bool has_error_colours(any_input_field& field) {
  return field.input_->color() == to_fl_color(look_and_feel.error_colours_.background);
}

// Supplies books that are ready to be closed and opens the dialogue on them the way the program
// would, with a slot for the new book.
class Book_close_dialogue_test : public gui_test::Gui_test {
 protected:
  // The defaults give a book for the calendar year 2024 that can be closed; a test replaces only
  // the part it is about.
  Book closing(const std::string& name = "Firma 2024", const Simple_date& start = Simple_date(2024, 1, 1),
               const Simple_date& end = Simple_date(2024, 12, 31), const Layout& chart = test::closing_chart(),
               const std::vector<test::Closing_posting>& postings = test::closing_postings()) {
    return make_closing_book(data, name, start, end, chart, postings);
  }
  // An error raised before the window opens leaves this method as an exception, which
  // RefusedBeforeTheWindowOpens catches with error_of. The empty function means that nothing is
  // set up in the dialogue before it is shown.
  void run(Book& book, Book& slot) {
    run_dialogue<Book_close_dialogue>([](Book_close_dialogue&) {}, data.files, data.general, data.temporary, book,
                                      slot, "Kolvaro - " + book.get_name() + " - Afslut regnskab");
  }

  // Declared before data, so it is there before the stored books are made and until after they are
  // destroyed.
  Scoped_unsynced_files unsynced;
  test::Stored_books data;
};

TEST_F(Book_close_dialogue_test, RefusedBeforeTheWindowOpens) {
  // Copies the closing chart without account 1999. The refusal then says that the account for the
  // result of the period is missing.
  Book no_result = closing("Uden resultat 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), [] {
    Layout chart;
    for (const auto& [number, account] : test::closing_chart())
      if (number != Account_number{1999}) chart.add_account(account);
    return chart;
  }());
  Book read_only = closing("Skrivebeskyttet 2024");
  read_only.set_read_only(true);
  // The next period would run from 2099-07-01 to 2100-06-30, and the close is refused because of
  // an invalid date.
  Book late = closing("Sidste 2099", Simple_date(2098, 7, 1), Simple_date(2099, 6, 30));
  struct Row {
    Book* book;
    const char* error;
  };
  for (const Row& row : {Row{&no_result, "Fejl i kontoplan: Konto med navn \"&pr\" eller \"periodens resultat\" findes ikke"},
                         Row{&read_only, "Regnskabet er skrivebeskyttet"}, Row{&late, "Datoen er ikke gyldig"}}) {
    SCOPED_TRACE(row.book->get_name());
    Book slot;
    EXPECT_EQ(error_of([&] { run(*row.book, slot); }), row.error);
    EXPECT_EQ(Fl::modal(), nullptr) << "no window was shown";
  }
}

TEST_F(Book_close_dialogue_test, Proposal) {
  struct Row {
    const char* name;
    Simple_date start;
    Simple_date end;
    const char* new_name;
    const char* new_start;
    const char* new_end;
  };
  // Each year in the name goes up by one, so "2023/2024" becomes "2024/2025", and a name without a
  // year gives an empty proposal. The new period starts the day after the old one ends and lasts a
  // year: after 2024-02-29 it runs from 2024-03-01 to 2025-02-28, as 2025 has no 29 February.
  const Row rows[] = {
      {"Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), "Firma 2025", "2025-01-01", "2025-12-31"},
      {"Skæv 2023/2024", Simple_date(2023, 3, 1), Simple_date(2024, 2, 29), "Skæv 2024/2025", "2024-03-01",
       "2025-02-28"},
      {"Uden år", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), "", "2025-01-01", "2025-12-31"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Book book = closing(row.name, row.start, row.end);
    Book slot;
    // A window under construction becomes FLTK's current group, which widgets made later join. The
    // dialogue is built here without being run, so the guard keeps that from affecting later code.
    Current_group_guard guard;
    Book_close_dialogue d(data.files, data.general, data.temporary, book, slot, "Afslut");
    EXPECT_EQ(d.name_field()->get_text(), row.new_name);
    EXPECT_EQ(d.start_date_field()->get_text(), row.new_start);
    EXPECT_EQ(d.end_date_field()->get_text(), row.new_end);
    EXPECT_FALSE(d.start_date_field()->input_->active() && !d.start_date_field()->input_->readonly())
        << "the start date cannot be edited";
  }
}

// Makes two refused attempts in one window, first for the end date and then for the name, and
// cancels. Each refusal must put the focus in the field at fault and be logged once.
TEST_F(Book_close_dialogue_test, FieldsCheckedOnOk) {
  Book book = closing();
  Book slot;
  gui_test::Log_capture log(logging::severity_level::error);
  gui_test::Modal_driver driver;
  driver
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.title, title);
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        EXPECT_EQ(s.texts.front(), "Navn på det ny regnskab for næste periode:");
        Book_close_dialogue& d = dialogue_of(w);
        // The same day as the proposed start, 2025-01-01. An end equal to the start is already too
        // early, and the text is turned into the form 2025-01-01.
        d.end_date_field()->set_text("1.1.2025");
        d.check_period();
        EXPECT_TRUE(has_error_colours(*d.end_date_field())) << "not later than the start";
        EXPECT_EQ(d.end_date_field()->get_text(), "2025-01-01");
      })
      .then(press_enter_later())
      .expect_title(failure_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(s.text(), "!\nUgyldig slutdato"); })
      .press("Luk")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        Book_close_dialogue& d = dialogue_of(w);
        EXPECT_EQ(Fl::focus(), d.end_date_field()->input_);
        // Well after the start, so the end date no longer stands in the way and the emptied name
        // is the one fault left.
        d.end_date_field()->set_text("30.6.2026");
        d.name_field()->set_text("");
      })
      .then(press_enter_later())
      .expect_title(failure_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.text(), "!\nDet nye regnskab skal have et navn");
      })
      .press("Luk")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        EXPECT_EQ(Fl::focus(), dialogue_of(w).name_field()->input_);
      })
      .key(FL_Escape);
  run(book, slot);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(slot.is_valid());
  EXPECT_FALSE(book.is_closed());
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Firma 2024"}));
  EXPECT_EQ(log.count("Fejl ved afslutning af regnskab: Ugyldig slutdato"), 1u);
  EXPECT_EQ(log.count("Fejl ved afslutning af regnskab: Det nye regnskab skal have et navn"), 1u);
}

TEST_F(Book_close_dialogue_test, ImbalanceIsShownAndNothingChanges) {
  Layout chart = test::closing_chart();
  chart.add_account(test::test_account(3000, "Renter", Account_type::expense, ""));
  std::vector<test::Closing_posting> postings = test::closing_postings();
  // Entry 4 balances in itself, 100 against -100. Account 3000 lies above the result account 1999,
  // so its 100 is not part of the result carried over, while the -100 on 5000 is carried: the
  // opening postings are off by 100,00.
  postings.push_back({"4", "3000", "100"});
  postings.push_back({"4", "5000", "-100"});
  Book book = closing("Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart, postings);
  Book slot;
  gui_test::Modal_driver driver;
  driver.then(press_enter_later())
      .expect_title(failure_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_TRUE(s.text().starts_with("!\nPrimoposterne til det ny regnskab balancerer ikke!\n\nUbalancen er K 100,00\n"))
            << s.text();
      })
      .press("Luk")
      .expect_title(title)
      .key(FL_Escape);
  run(book, slot);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(slot.is_valid());
  EXPECT_FALSE(book.is_closed());
  // No "Firma 2025" may be left in the folder after the refused close.
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Firma 2024"}));
}

TEST_F(Book_close_dialogue_test, OkClosesTheBook) {
  Book book = closing();
  // The slot starts with another valid book, so its validity alone would prove nothing; the name
  // shows that the new book has replaced it.
  Book slot = closing("Optaget 2030");
  gui_test::Modal_driver driver;
  driver.then(press_enter_later());
  run(book, slot);
  EXPECT_TRUE(driver.finished());
  ASSERT_TRUE(slot.is_valid());
  EXPECT_EQ(slot.get_name(), "Firma 2025");
  EXPECT_EQ(slot.get_daybook().size(), 5u);
  EXPECT_TRUE(book.is_closed());
}

// The old book's closed state fails to go in place after the new book was
// made: the new book stays in the slot, and the message names both books.
TEST_F(Book_close_dialogue_test, OldBookNotClosedIsReportedWithBothNames) {
  // The renames of a whole close and of closing alone, counted on twins.
  int renames_of_close = 0;
  int renames_of_closing = 0;
  {
    // A separate store with an equal book, so the count matches the close that the dialogue makes
    // later while that book stays untouched.
    test::Stored_books twin;
    Book book = make_closing_book(twin, "Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
    // Put in place only after the book has been made, so the renames of creating it are not
    // counted.
    Fault_injecting_file_system counting(file_system());
    Scoped_file_system scope(counting);
    std::string failure;
    close_book(twin.files, twin.general, twin.temporary, book, book.get_result_account(),
               book.get_carried_result_account(), "Firma 2025", Simple_date(2025, 1, 1), Simple_date(2025, 12, 31),
               failure);
    renames_of_close = counting.calls(File_operation::rename);
  }
  {
    test::Stored_books twin;
    Book book = make_closing_book(twin, "Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
    // Built before the counting starts, so only the renames of put_in_place are counted.
    Staged_close staged(book);
    Fault_injecting_file_system counting(file_system());
    Scoped_file_system scope(counting);
    staged.put_in_place();
    renames_of_closing = counting.calls(File_operation::rename);
  }
  // With a count of 0 the call chosen below would lie past the last rename, and no failure would
  // happen.
  ASSERT_GT(renames_of_closing, 0);

  Book book = closing();
  Book slot;
  Fault_injecting_file_system faults(file_system());
  Scoped_file_system scope(faults);
  // Picks the first rename that belongs to closing the old book. If the whole close made 12
  // renames and the closing part the last 3, call 12 - 3 + 1 = 10 would fail, after the 9 that
  // made the new book.
  faults.fail_call(File_operation::rename, renames_of_close - renames_of_closing + 1);
  gui_test::Modal_driver driver;
  driver.then(press_enter_later())
      .expect_title(failure_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_TRUE(s.text().starts_with(
            "!\nRegnskabet \"Firma 2025\" er oprettet, men regnskabet \"Firma 2024\" kunne ikke afsluttes:\n"))
            << s.text();
      })
      .press("Luk");
  run(book, slot);
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(faults.failed());
  ASSERT_TRUE(slot.is_valid()) << "the new book is kept";
  EXPECT_EQ(slot.get_name(), "Firma 2025");
  EXPECT_FALSE(book.is_closed());
  // Lets go of the open book first, so that the next line opens it anew and reads its state from
  // the stored files.
  book = Book();
  EXPECT_FALSE(data.open("Firma 2024").is_closed());
}

}  // namespace
}  // namespace sarnik
