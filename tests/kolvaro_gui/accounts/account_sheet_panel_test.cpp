/*
 * Each test opens an account sheet on one sample book, drives it with simulated keys and clicks,
 * and checks what the fields, title and table show. The panel writes the choices it accepts back
 * into a context held by the fixture, so a test can read them there or open a second panel that
 * continues from them. Requests to other views go to a recorder and arrive only once the event
 * loop has been pumped.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The account sheet view driven by keys and clicks: its defaults, the title
// and print headings, an emptied date, the comparison and the amount form,
// stepping with + and -, the cursor across views, and the posted requests.
#include "kolvaro_gui/accounts/account_sheet_panel.hpp"
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using namespace accounts_test;

class Account_sheet_panel_test : public gui_test::Gui_test {
 protected:
  // The window goes first, while the book, context and recorder its panel was given still exist
  // and before the base class tears down.
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }

  // May be called more than once in a test. Each call destroys the previous window and its panel,
  // so references from an earlier call are then invalid; the context carries over.
  Account_sheet_panel& open() {
    window.reset();
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro");
    // Created before end(), while the window is still the current FLTK group, so the panel becomes
    // its child and is deleted with it.
    panel = new Account_sheet_panel(book, requests, context);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }

  // Replaces the text of a field's text box by typing, then presses Enter.
  void retype(Fl_Input& input, const std::string& text) {
    input.take_focus();
    gui_test::press_key(*window, FL_End);
    // The length is read once, before the first deletion; starting from the end, that many
    // backspaces empty the field.
    for (int i = input.size(); i > 0; --i) gui_test::press_key(*window, FL_BackSpace);
    gui_test::type_text(*window, text);
    gui_test::press_key(*window, FL_Enter);
  }

  std::string title() const { return window->label(); }

  Book book = sheet_book();
  Account_sheet_panel_context context;
  testing::Recorded_requests requests;
  std::unique_ptr<Window> window;
  Account_sheet_panel* panel = nullptr;
};

TEST_F(Account_sheet_panel_test, DefaultContextOpensOnTheFirstRegularAccountForTheYearSoFar) {
  Account_sheet_panel& p = open();
  EXPECT_EQ(p.account_field()->get_text(), "1010");
  EXPECT_EQ(std::string(p.account_name_label()->label()), "Bank");
  EXPECT_EQ(p.from_field()->get_text(), "2024-01-01");
  EXPECT_EQ(p.to_field()->get_text(), "2024-12-31") << "the year ended before today";
  EXPECT_EQ(title(), "Kolvaro - Bog - Konto 1010: Bank");
  EXPECT_EQ(p.table()->print_headings,
            (std::vector<std::string>{"Konto 1010: Bank", "2024-01-01 til 2024-12-31 Bog"}));
  EXPECT_EQ(p.table()->rows(), 3);
  EXPECT_EQ(p.table()->columns(), 10);
  EXPECT_EQ(context.account, Account_number{1010});
  EXPECT_EQ(context.to_date, Simple_date(2024, 12, 31));
  EXPECT_EQ(Fl::focus(), p.table()) << "the sheet has the keyboard";

  // A year that runs past today ends the period today; a sum account gives
  // way to the next regular account.
  Simple_date first = Simple_date::today();
  // Today lies inside this 340-day year, so the period must stop at today, not at the year's last
  // day.
  first.add_days(-40);
  Simple_date last = Simple_date::today();
  last.add_days(300);
  Book_test_access::set_dates(book, first, last);
  // The first open() stored 1010 and the 2024 dates in the context; resetting it lets the defaults
  // be worked out again.
  context = Account_sheet_panel_context{};
  context.account = Account_number{1005};
  open();
  // Checked through the member, because p refers to the panel that the second open() destroyed.
  EXPECT_EQ(panel->to_field()->get_text(), Simple_date::today().to_string());
  EXPECT_EQ(panel->from_field()->get_text(), first.to_string());
  EXPECT_EQ(panel->account_field()->get_text(), "1010");
}

TEST_F(Account_sheet_panel_test, AnEmptiedDateEmptiesTheSheetUntilItIsValidAgain) {
  Account_sheet_panel& p = open();
  retype(*p.from_field()->input_, "");
  EXPECT_EQ(p.table()->rows(), 0);
  EXPECT_EQ(title(), "Kolvaro - Bog - Kontokort");
  // The context is reset although the field still shows 1010, so correcting the date alone is
  // enough to bring the account back.
  EXPECT_EQ(context, Account_sheet_panel_context{});
  EXPECT_EQ(p.account_field()->get_text(), "1010") << "the fields keep what they show";

  // Read as day, month, year and rewritten in the field's own form, 2024-02-01.
  retype(*p.from_field()->input_, "1.2.2024");
  EXPECT_EQ(p.from_field()->get_text(), "2024-02-01");
  EXPECT_EQ(title(), "Kolvaro - Bog - Konto 1010: Bank");
  ASSERT_EQ(p.table()->rows(), 3);
  // With a February start, row 0 is the opening row carrying the earlier balance of 1.000,00.
  EXPECT_EQ(p.table()->get_display_text(0, p.table()->balance_debit_column, true), "1.000,00");

  // A sum or text account names no sheet.
  retype(*p.account_field()->field_->input_, "1099");
  EXPECT_EQ(p.table()->rows(), 0);
  EXPECT_EQ(title(), "Kolvaro - Bog - Kontokort");
}

TEST_F(Account_sheet_panel_test, ComparisonForcesSignedAmountsAndRestoresThemAfterwards) {
  Account_sheet_panel& p = open();
  // An account name is accepted in place of a number, here in lower case, and resolves to 1030.
  retype(*p.compare_field()->field_->input_, "husleje");
  EXPECT_EQ(p.compare_field()->get_text(), "1030");
  EXPECT_EQ(std::string(p.compare_name_label()->label()), "Husleje");
  EXPECT_EQ(p.compare_field()->field_->input_->color(), to_fl_color(unused_field_colours().background))
      << "not in use while the comparison is off";
  EXPECT_EQ(p.table()->columns(), 10);

  gui_test::click(*p.compare_box());
  EXPECT_EQ(p.signed_box()->value(), 1);
  EXPECT_TRUE(context.signed_amounts);
  // The signed form has 8 columns and the comparison adds one, against 10 in the debit and credit
  // form.
  ASSERT_EQ(p.table()->columns(), 9);
  EXPECT_EQ(p.table()->get_display_text(2, p.table()->compare_account_column, true), "300,00");

  gui_test::click(*p.compare_box());
  // Signed amounts were off before the comparison was switched on, so switching it off clears them
  // again.
  EXPECT_EQ(p.signed_box()->value(), 0);
  EXPECT_FALSE(context.signed_amounts);
  EXPECT_EQ(p.table()->columns(), 10);

  // F12 switches the amount form on its own.
  gui_test::press_key(*window, FL_F + 12);
  EXPECT_EQ(p.signed_box()->value(), 1);
  EXPECT_EQ(p.table()->columns(), 8);
  EXPECT_EQ(p.table()->get_display_text(2, p.table()->signed_amount_column, true), "-300,00");
  EXPECT_EQ(Fl::focus(), p.table());
}

TEST_F(Account_sheet_panel_test, PlusAndMinusStepAmongAccountsWithLinesAndStopAtTheEnds) {
  Account_sheet_panel& p = open();
  std::vector<std::string> seen;
  // Six presses for four steps: the two extra ones show that the last account stays put instead of
  // wrapping round.
  for (int i = 0; i < 6; ++i) {
    gui_test::press_key(*window, '+');
    seen.push_back(p.account_field()->get_text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1020", "1030", "1040", "2000", "2000", "2000"}));
  EXPECT_EQ(title(), "Kolvaro - Bog - Konto 2000: Egenkapital");
  seen.clear();
  for (int i = 0; i < 6; ++i) {
    gui_test::press_key(*window, '-');
    seen.push_back(p.account_field()->get_text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1040", "1030", "1020", "1010", "1010", "1010"}));
  EXPECT_EQ(context.from_date, Simple_date(2024, 1, 1)) << "the period stays";
}

TEST_F(Account_sheet_panel_test, TheCursorSurvivesANewPanel) {
  context.account = Account_number{1010};
  open();
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, FL_Right);
  EXPECT_EQ(context.row, 2);
  EXPECT_EQ(context.column, 1);
  // The first panel is gone by now, so row 2 and column 1 can only come from the context.
  Account_sheet_panel& again = open();
  const Table_selection s = again.table()->internal_get_selection();
  EXPECT_EQ(s.sr, 2);
  EXPECT_EQ(s.sc, 1);
  EXPECT_EQ(again.table()->cursor_voucher().to_string(), "3");
}

TEST_F(Account_sheet_panel_test, RowsAskForTheJournalAndTheVoucherFilesLater) {
  context.from_date = Simple_date(2024, 2, 1);
  Account_sheet_panel& p = open();
  Account_sheet_table& t = *p.table();
  // The opening row names no voucher.
  Table_rectangle r = t.cell_rectangle({0, 2, 3});
  gui_test::click_at(*window, r.x + 5, r.y + 5);
  gui_test::click_at(*window, r.x + 5, r.y + 5, FL_LEFT_MOUSE, 2);
  // Running the event loop here gives the check its force: a request posted by mistake would
  // otherwise still be waiting and go unnoticed.
  gui_test::pump();
  EXPECT_TRUE(requests.calls.empty());
  r = t.cell_rectangle({1, 2, 3});
  gui_test::click_at(*window, r.x + 5, r.y + 5);
  gui_test::click_at(*window, r.x + 5, r.y + 5, FL_LEFT_MOUSE, 2);
  EXPECT_TRUE(requests.calls.empty()) << "posted, not run";
  gui_test::pump_until([&] { return !requests.calls.empty(); });
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_journal(2)"}));

  // Moves from voucher 2's row to voucher 3's, which both of the following requests must name.
  gui_test::press_key(*window, FL_Down);
  EXPECT_EQ(t.internal_get_selection().sr, 2);
  gui_test::press_key(*window, 'p', FL_ALT);  // "Samhørende &posteringer"
  p.show_voucher_files();
  // One earlier request plus the two just posted; they are recorded in the order they were made.
  gui_test::pump_until([&] { return requests.calls.size() == 3; });
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_journal(2)", "show_journal(3)", "show_vouchers(3)"}));
}

}  // namespace
}  // namespace sarnik
