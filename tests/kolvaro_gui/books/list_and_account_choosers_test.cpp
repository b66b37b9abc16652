// The chooser of one text from a list and the chooser of several accounts,
// the only chooser with "Udskriv (ctrl+P)".
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <vector>

#include "kolvaro_gui/books/list_chooser.hpp"
#include "kolvaro_gui/books/multi_account_chooser.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// Runs the two modal choosers by scripted keys and checks what they return: select_from_list gives
// the chosen text, and select_accounts the chosen accounts in the order of the chart. A call comes
// back only when its window has closed, so the script is put on a Modal_driver first and
// finished() is checked after the call. Esc gives an empty text or an empty list, whatever the
// cursor stood on.
class List_and_account_choosers_test : public gui_test::Gui_test {};

TEST_F(List_and_account_choosers_test, ListChooser) {
  const std::vector<std::string> items{"Enkeltmandsvirksomhed.csv", "Kolvaro 2023", "kolvaro 2024"};
  {
    gui_test::Modal_driver driver;
    driver.expect_title("Vælg kontoplan")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        })
        .key(FL_Enter);
    // With 7, beyond the last index of 2, Enter still gives the first item.
    EXPECT_EQ(select_from_list("Vælg kontoplan", Simple_selection_spec{&items, 7, false}), items[0]);
    EXPECT_TRUE(driver.finished());
  }
  {
    gui_test::Modal_driver driver;
    // Typing moves the cursor to an entry with that letter, and Down must then end on "kolvaro
    // 2024".
    driver.then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, 'k', 0, "k"); })
        .key(FL_Down)
        .key(FL_Enter);
    EXPECT_EQ(select_from_list("Vælg regnskab", Simple_selection_spec{&items, 0, true}), items[2]);
    EXPECT_TRUE(driver.finished());
  }
  {
    gui_test::Modal_driver driver;
    // Down moves to another row first, so an empty result shows that Esc drops the choice.
    driver.key(FL_Down).key(FL_Escape);
    EXPECT_EQ(select_from_list("Vælg regnskab", items), "");
    EXPECT_TRUE(driver.finished());
  }
  {
    const std::vector<std::string> none;
    gui_test::Modal_driver driver;
    // Enter has nothing to choose and must leave the window open: the next step still finds the
    // title "Tom", and Esc closes it.
    driver.key(FL_Enter).expect_title("Tom").key(FL_Escape);
    EXPECT_EQ(select_from_list("Tom", none), "");
    EXPECT_TRUE(driver.finished());
  }
}

// Rows 1 to 3 (a sum and a text account among them) are all taken; the
// window prints the list under its heading.
TEST_F(List_and_account_choosers_test, SeveralAccountsWithPrintButton) {
  const Layout chart = gui_test::chooser_chart();
  gui_test::Modal_driver driver;
  driver.expect_title("Tilføj konti")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Udskriv (ctrl+P)", "Fortryd (Esc)", "OK (Enter)"}));
        auto* table = gui_test::find_widget<Multi_account_selection_table>(w);
        ASSERT_NE(table, nullptr);
        // The chart has no account 1050, so the cursor opens on the first one above it, 1099 in
        // row 1.
        EXPECT_EQ(table->cursor_row(), 1);
        EXPECT_EQ(table->print_headings, (std::vector<std::string>{"Standardkontoplan"}));
      })
      .key(FL_Down, FL_SHIFT)
      .key(FL_Down, FL_SHIFT)
      .key(FL_Enter);
  const std::vector<Account_description> chosen =
      select_accounts(chart, "Tilføj konti", "Standardkontoplan", Account_number{1050});
  EXPECT_TRUE(driver.finished());
  std::vector<int> numbers;
  for (const Account_description& a : chosen) numbers.push_back(static_cast<int>(a.number.value()));
  EXPECT_EQ(numbers, (std::vector<int>{1099, 1100, 5000}));
}

TEST_F(List_and_account_choosers_test, CtrlPPrintsTheSeveralAccountsList) {
  const Layout chart = gui_test::chooser_chart();
  gui_test::Modal_driver driver;
  driver.expect_title("Tilføj konti")
      // The print dialogue opens inside the key press: sent from a timeout, so
      // the driver's step ends first.
      .then(printing_test::later(
          [](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, 'p', FL_CTRL); }))
      .wait_for_title("Kolvaro - udskrift")
      .press("Fortryd (Esc)")
      .wait_for_title("Tilføj konti")
      .key(FL_Escape);
  // Account_number{} names no account to open at, and the Esc gives an empty list.
  EXPECT_TRUE(select_accounts(chart, "Tilføj konti", "Standardkontoplan", Account_number{}).empty());
  EXPECT_TRUE(driver.finished());
}

}  // namespace
}  // namespace sarnik
