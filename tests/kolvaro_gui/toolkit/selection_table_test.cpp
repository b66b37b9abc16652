// Selection tables and the selection window: the typed-text jump, the start
// row of a list, and the window's keys, buttons and layout, on the account
// chooser.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Selection_table_test : public gui_test::Gui_test {};

// A window with one list table over its own texts. The table gets a pointer to items, so the
// struct must stay where it is: in a copy the table would still point at the first one's strings.
// items is declared before window and so is destroyed after it.
struct List_window {
  List_window(std::vector<std::string> texts, std::int64_t initial_row, bool typed_search)
      : items(std::move(texts)), window(400, 300, "Liste") {
    // The new table joins the group that is open, which is window until end() is called. The
    // window then owns and deletes it, so there is no delete here.
    table = new Simple_selection_table(10, 10, 380, 280, Simple_selection_spec{&items, initial_row, typed_search});
    window.end();
  }
  // A key press with its text through the window, as a user types it.
  int type(const std::string& text) {
    // The key code is just the first byte. In UTF-8 both "æ" and "Ø" begin with 0xC3, so the text
    // has to tell them apart.
    return gui_test::press_key(window, static_cast<unsigned char>(text[0]), 0, text);
  }
  std::vector<std::string> items;
  Window window;
  Simple_selection_table* table;
};

TEST_F(Selection_table_test, TypedLetterJumpsToTheFirstRowBeginningWithIt) {
  // "Bank" and "bil" share a letter, so a search that went on from the cursor would show by
  // landing on row 1. Starting on row 4 makes the first step a real move.
  List_window w({"Bank", "bil", "Kasse", "Ærø", "Øl"}, 4, true);
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  // taken is whether the key press is reported as handled, and row is where the cursor stands
  // afterwards. The steps share one table, so a step without a match keeps the row before it:
  // after "Ø" on row 4, both " " and "x" stay on 4.
  struct Step {
    const char* typed;
    bool taken;
    std::int64_t row;
  };
  const Step steps[] = {
      {"b", true, 0},  {"k", true, 2},  {"B", true, 0},  {"k", true, 2},
      {"b", true, 0},  // the search starts at the top every time
      {"æ", true, 3},  // Danish lower case of both sides
      {"Ø", true, 4},  {" ", false, 4}, {"x", false, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    EXPECT_EQ(w.type(s.typed) != 0, s.taken);
    EXPECT_EQ(w.table->cursor_row(), s.row);
    // A letter without a match must leave the focus here too, or the next one typed would miss the
    // table.
    EXPECT_EQ(Fl::focus(), w.table);
  }
  EXPECT_EQ(w.table->get_result(), "Øl");
}

TEST_F(Selection_table_test, WithoutSearchColumnTypingMovesNothing) {
  // With the search on, "k" would go to row 2. Starting on row 1 shows that the cursor neither
  // jumps to the match nor falls back to the top.
  List_window w({"Bank", "bil", "Kasse"}, 1, false);
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  EXPECT_EQ(w.type("k"), 0);
  EXPECT_EQ(w.table->cursor_row(), 1);
}

TEST_F(Selection_table_test, ListStartsOnTheInitialRowOrTheFirst) {
  struct Case {
    std::int64_t initial;
    std::int64_t row;
  };
  // Three rows give the valid indexes 0 to 2. The others fall back to the first row and not to the
  // nearest, so 3 gives 0 and not 2.
  for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 0}, Case{7, 0}}) {
    SCOPED_TRACE(c.initial);
    List_window w({"a", "b", "c"}, c.initial, false);
    EXPECT_EQ(w.table->cursor_row(), c.row);
    EXPECT_TRUE(w.table->has_selection());
    EXPECT_EQ(w.table->get_result(), w.items[static_cast<std::size_t>(c.row)]);
  }
  // With no rows there is nothing to fall back on, so even initial row 0 gives no selection and an
  // empty result.
  List_window empty({}, 0, true);
  EXPECT_EQ(empty.table->number_rows, 0);
  EXPECT_FALSE(empty.table->has_selection());
  EXPECT_EQ(empty.table->get_result(), "");
}

// The account chooser over 1000 (Indtægt), 1099 (sum), 1100 (text), 5000,
// 6000, its cursor starting on the sum account: Enter does nothing there and
// on the text account, then takes 1000.
TEST_F(Selection_table_test, OkWithoutAcceptableChoiceKeepsTheWindowOpen) {
  const Layout chart = gui_test::chooser_chart();
  // Passed by pointer: it sets the start row and follows the cursor while the window is open,
  // which the script checks when it expects 1100.
  Account_number focus{1099};
  Account_selection_parameters parameters{&chart, Account_selection_parameters::Style::select_regular_account, {},
                                          &focus, nullptr};
  Account_number result;
  gui_test::Modal_driver driver;
  // The title is expected again after each refused Enter, which would fail if the window had
  // closed. Two Up keys are needed to get from 1100 past 1099 to 1000.
  driver.expect_title("Vælg konto")
      .key(FL_Enter)
      .expect_title("Vælg konto")
      .key(FL_Down)
      .key(FL_Enter)
      .expect_title("Vælg konto")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        EXPECT_EQ(focus, Account_number{1100});
        // Read while the window is still open: a refused choice must not have written to the
        // result.
        EXPECT_FALSE(result.is_valid());
      })
      .key(FL_Up)
      .key(FL_Up)
      .key(FL_Enter);
  run_account_selection("Vælg konto", parameters, &result);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(result, Account_number{1000});
}

TEST_F(Selection_table_test, DoubleClickIsOkAndEscapeKeepsTheResult) {
  const Layout chart = gui_test::chooser_chart();
  Account_selection_parameters parameters{&chart, Account_selection_parameters::Style::select_regular_account, {},
                                          nullptr, nullptr};
  {
    Account_number result;
    gui_test::Modal_driver driver;
    driver.then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
      auto* table = gui_test::find_widget<Account_selection_table>(w);
      ASSERT_NE(table, nullptr);
      // Rows count from 0 over 1000, 1099, 1100, 5000 and 6000, so row 3 is account 5000.
      gui_test::double_click_row(*table, 3);
    });
    run_account_selection("Vælg konto", parameters, &result);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(result, Account_number{5000});
  }
  {
    // A valid account beforehand tells a result that is kept from one that is cleared.
    Account_number result{6000};
    gui_test::Modal_driver driver;
    driver.key(FL_Down).key(FL_Escape);
    run_account_selection("Vælg konto", parameters, &result);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(result, Account_number{6000});
  }
  {
    Account_number result{6000};
    gui_test::Modal_driver driver;
    driver.press("Fortryd (Esc)");
    run_account_selection("Vælg konto", parameters, &result);
    EXPECT_EQ(result, Account_number{6000});
  }
}

// Without a print button Ctrl+P opens nothing: the next step still finds the
// chooser.
TEST_F(Selection_table_test, CtrlPDoesNothingWithoutPrintButton) {
  const Layout chart = gui_test::chooser_chart();
  Account_selection_parameters parameters{&chart, Account_selection_parameters::Style::select_regular_account, {},
                                          nullptr, nullptr};
  Account_number result;
  gui_test::Modal_driver driver;
  driver.key('p', FL_CTRL).expect_title("Vælg konto").key(FL_Escape);
  run_account_selection("Vælg konto", parameters, &result);
  EXPECT_TRUE(driver.finished());
}

TEST_F(Selection_table_test, GrownWindowGrowsTheTableOnly) {
  const Layout chart = gui_test::chooser_chart();
  Account_number result;
  // Made directly and not through run_account_selection, so no modal loop runs and the test can
  // resize the window and read its widgets itself.
  Selection_window<Account_selection_table> window(
      "Vælg konto", &result, Selection_print_options{},
      Account_selection_parameters{&chart, Account_selection_parameters::Style::select_regular_account, {}, nullptr,
                                   nullptr});
  Account_selection_table& table = window.table();
  Fl_Button* ok = gui_test::find_button(window, "OK (Enter)");
  Fl_Button* cancel = gui_test::find_button(window, "Fortryd (Esc)");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_LT(cancel->x(), ok->x());
  EXPECT_EQ(ok->y(), table.y() + table.h() + look_and_feel.vertical_spacing_ + look_and_feel.vertical_margin_);
  // Taken before the resize, because the checks compare differences: the 120 extra pixels of width
  // and 80 of height must all go to the table.
  const int table_w = table.w(), table_h = table.h(), ok_x = ok->x(), ok_w = ok->w(), ok_h = ok->h();
  // The distance to the bottom edge is what stays the same for the button. Its y does not: 80 more
  // pixels of height move it down by 80.
  const int gap = window.h() - ok->y();
  window.size(window.w() + 120, window.h() + 80);
  EXPECT_EQ(table.w(), table_w + 120);
  EXPECT_EQ(table.h(), table_h + 80);
  EXPECT_EQ(ok->x(), ok_x);
  EXPECT_EQ(ok->w(), ok_w);
  EXPECT_EQ(ok->h(), ok_h);
  EXPECT_EQ(window.h() - ok->y(), gap);
  // Nothing in the test gives the table the focus, so the window has to do it, and it must survive
  // the resize.
  EXPECT_EQ(Fl::focus(), &table);
}

}  // namespace
}  // namespace sarnik
