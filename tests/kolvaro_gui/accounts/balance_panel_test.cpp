/*
 * Opens the balance panel on a small test book, works it with simulated clicks and typing, and
 * checks what the table, the context, the clipboard, the title and the printout then hold. The
 * fixture starts each test with case_book(), which a test may replace before it calls open(). The
 * panel writes the user's choices to the context, so a test can read them there or open a second
 * view and see them restored. Row numbers change with the layout, so row_of() has to be asked
 * again after a check box is clicked.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The balance view driven by clicks and keys: the rows each combination of
// check boxes gives, the example period with its signed rows, the cursor
// across layouts and views, F12 and "Kopiér alt" on the clipboard, "Vis
// konto", the period's date fields, the title and the printout.
#include <string>
#include <vector>

#include "kolvaro_gui/accounts/balance_test_support.hpp"

namespace sarnik {
namespace {

using namespace balance_test;
using Rows = std::vector<std::vector<std::string>>;

// The example chart with a second range whose accounts have no lines (3000
// "Finans" over 3100 "Renter" to 3999 "Finans i alt"), a heading that heads
// no range (5000 "Status"), and two accounts whose lines add up to zero
// (1200 "Rabat", income; 5700 "Kasse", asset).
Book case_book() {
  Book book;
  fill_example_chart(book);
  Layout& chart = Book_test_access::layout(book);
  using T = Account_type;
  // These accounts come in after the example chart's own, yet the expected tables list them in
  // number order.
  chart.add_account(account(1200, "Rabat", T::income, 1010));
  chart.add_account(account(3000, "Finans", T::text));
  chart.add_account(account(3100, "Renter", T::expense, 1210));
  chart.add_account(account(3999, "Finans i alt", T::sum_expenses, 0, 3000));
  chart.add_account(account(5000, "Status", T::text));
  chart.add_account(account(5700, "Kasse", T::asset, 5820));
  post_example_vouchers(book);
  // 100,00 one way and then back leaves 5700 and 1200 with lines that add up to zero. Such
  // accounts show 0,00, whereas 3100, without lines, is left out by default and has empty amount
  // cells when every account is shown.
  post(book, "3", Simple_date(2024, 5, 1), {{"5700", 10000}, {"1200", -10000}});
  post(book, "4", Simple_date(2024, 5, 2), {{"5700", -10000}, {"1200", 10000}});
  return book;
}

class Balance_panel_test : public Balance_view_test {
 protected:
  void SetUp() override {
    Balance_view_test::SetUp();
    // The tests call open() themselves, so the book can still be exchanged before a view is built
    // on it.
    book = case_book();
  }

  // Replaces a date field's text by typing, then presses Enter.
  void retype(date_input_field& field, const std::string& text) {
    field.input_->take_focus();
    gui_test::press_key(*window, FL_End);
    // The length is read once, before the first deletion, and gives one Backspace per byte, which
    // empties a field of plain ASCII such as a date.
    for (int i = field.input_->size(); i > 0; --i) gui_test::press_key(*window, FL_BackSpace);
    gui_test::type_text(*window, text);
    gui_test::press_key(*window, FL_Enter);
  }

  // Moves the table's cursor as the user does, with a click on the cell.
  void click_cell(std::int64_t row, std::int64_t column) {
    Balance_table& table = *panel->table();
    table.cursor_to(row, column);  // scrolls it into view
    gui_test::pump();
    // The rectangle has to be read after the scroll and the pending events, or the click would
    // land where the cell used to be.
    const Table_rectangle cell = table.cell_rectangle({row, column, 3});
    gui_test::click_at(*window, cell.x + cell.w / 2, cell.y + cell.h / 2);
  }

  std::int64_t row_of(const std::string& account) {
    Balance_table& table = *panel->table();
    // Column 0 is empty for a heading and "*" for a sum account, so row_of("*") gives the first
    // sum row.
    for (std::int64_t r = 0; r < table.rows(); ++r)
      if (table.get_display_text(r, 0, true) == account) return r;
    // This records a failure without ending the test. Row 0 is then only a usable index, and later
    // checks may fail because of it.
    ADD_FAILURE() << "no row of " << account;
    return 0;
  }

  std::pair<std::int64_t, std::int64_t> cursor() {
    const Table_selection s = panel->table()->internal_get_selection();
    return {s.sr, s.sc};
  }

};

// Two columns name the account. Signed amounts turn each debit and credit pair into one column,
// and hiding the movement drops its share, which gives 6, 4, 3 and 4 columns. The sum row follows
// from the rows above it: -1.000,50 + 0,00 + 400,40 = -600,10, which reads 600,10 in the credit
// column when amounts are unsigned.
TEST_F(Balance_panel_test, CheckBoxesChooseRowsAndColumns) {
  // The empty row after a sum account is as wide as the table, so each width needs its own.
  const std::vector<std::string> blank6(6, "");
  const std::vector<std::string> blank4(4, "");
  struct Case {
    const char* label;
    // A click toggles the default. "Blank linje efter sumkonti" starts out on, so clicking it
    // takes the blank rows away.
    std::vector<std::string> clicked;  // check boxes clicked, from the defaults
    Rows rows;
  } cases[] = {
      {"defaults: debit and credit columns, an empty heading number, the unused heading dropped",
       {},
       {{"", "Resultat", "", "", "", ""},
        {"1100", "Salg", "", "1.000,50", "", "1.000,50"},
        {"1200", "Rabat", "", "0,00", "", "0,00"},
        {"2100", "Varekøb", "400,40", "", "400,40", ""},
        {"*", "Resultat i alt", "", "600,10", "", "600,10"},
        blank6,
        {"", "Status", "", "", "", ""},
        {"5600", "Bank", "850,23", "", "850,23", ""},
        {"5700", "Kasse", "0,00", "", "0,00", ""},
        {"6910", "Salgsmoms", "", "250,13", "", "250,13"}}},
      {"signed amounts: four columns",
       {"Vis bevægelse og saldo med fortegn"},
       {{"", "Resultat", "", ""},
        {"1100", "Salg", "-1.000,50", "-1.000,50"},
        {"1200", "Rabat", "0,00", "0,00"},
        {"2100", "Varekøb", "400,40", "400,40"},
        {"*", "Resultat i alt", "-600,10", "-600,10"},
        blank4,
        {"", "Status", "", ""},
        {"5600", "Bank", "850,23", "850,23"},
        {"5700", "Kasse", "0,00", "0,00"},
        {"6910", "Salgsmoms", "-250,13", "-250,13"}}},
      {"signed without movement: three columns",
       {"Vis bevægelse og saldo med fortegn", "Vis ikke bevægelse", "Blank linje efter sumkonti"},
       {{"", "Resultat", ""},
        {"1100", "Salg", "-1.000,50"},
        {"1200", "Rabat", "0,00"},
        {"2100", "Varekøb", "400,40"},
        {"*", "Resultat i alt", "-600,10"},
        {"", "Status", ""},
        {"5600", "Bank", "850,23"},
        {"5700", "Kasse", "0,00"},
        {"6910", "Salgsmoms", "-250,13"}}},
      {"debit and credit without movement: four columns",
       {"Vis ikke bevægelse", "Vis ikke tekst- og sumkonti"},
       {{"1100", "Salg", "", "1.000,50"},
        {"1200", "Rabat", "", "0,00"},
        {"2100", "Varekøb", "400,40", ""},
        {"5600", "Bank", "850,23", ""},
        {"5700", "Kasse", "0,00", ""},
        {"6910", "Salgsmoms", "", "250,13"}}},
      {"every account: the heading of the shown empty sum is kept",
       {"Vis alle konti - også konti uden posteringer", "Vis bevægelse og saldo med fortegn"},
       {{"", "Resultat", "", ""},
        {"1100", "Salg", "-1.000,50", "-1.000,50"},
        {"1200", "Rabat", "0,00", "0,00"},
        {"2100", "Varekøb", "400,40", "400,40"},
        {"*", "Resultat i alt", "-600,10", "-600,10"},
        blank4,
        {"", "Finans", "", ""},
        {"3100", "Renter", "", ""},
        {"*", "Finans i alt", "", ""},
        blank4,
        {"", "Status", "", ""},
        {"5600", "Bank", "850,23", "850,23"},
        {"5700", "Kasse", "0,00", "0,00"},
        {"6910", "Salgsmoms", "-250,13", "-250,13"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The context carries the check boxes' state from view to view, so without this reset the
    // clicks of one case would count in the next.
    context = Balance_panel_context{};
    Balance_panel& p = open();
    for (const std::string& label : c.clicked) {
      Fl_Button* box = gui_test::find_button(p, label);
      // A label that matches no button ends the test here, before the null pointer is used.
      ASSERT_NE(box, nullptr) << label;
      gui_test::click(*box);
    }
    EXPECT_EQ(table_texts(*p.table()), c.rows);
    // The expected width is that of the first row, so a case must have at least one row.
    EXPECT_EQ(p.table()->columns(), static_cast<std::int64_t>(c.rows.front().size()));
    EXPECT_EQ(p.table()->col_header_height(), 2 * look_and_feel.row_height_) << "two heading lines";
  }
}

TEST_F(Balance_panel_test, ExamplePeriodShowsSignedMovementAndBalance) {
  // The plain example book, without the Status heading and the accounts that case_book() adds.
  book = example_book();
  context.signed_amounts = true;
  // The from date limits the movement but not the balance, which takes in earlier lines too. The
  // bank has 1.250,63 before April and -400,40 in the period, so it shows -400,40 and 850,23. The
  // sales lie before April and leave an empty movement beside -1.000,50.
  context.from = Simple_date(2024, 4, 1);
  context.to = Simple_date(2024, 12, 31);
  Balance_panel& p = open();
  EXPECT_EQ(table_texts(*p.table()), (Rows{{"", "Resultat", "", ""},
                                            {"1100", "Salg", "", "-1.000,50"},
                                            {"2100", "Varekøb", "400,40", "400,40"},
                                            {"*", "Resultat i alt", "400,40", "-600,10"},
                                            {"", "", "", ""},
                                            {"5600", "Bank", "-400,40", "850,23"},
                                            {"6910", "Salgsmoms", "", "-250,13"}}));
  EXPECT_EQ(std::string(window->label()), "Kolvaro - Min bog - Resultat og balance for perioden 2024-04-01 til 2024-12-31");
  EXPECT_EQ(p.table()->print_headings,
            (std::vector<std::string>{"Resultat og balance for perioden 2024-04-01 til 2024-12-31", "Min bog"}));
  EXPECT_EQ(Fl::focus(), p.table());
  // Empty cells leave no gap in the printed text: 6910 has no movement, so its balance follows
  // straight after its name.
  const std::string printed = printed_text([&] { p.print(); });
  for (const char* part : {"Resultat og balance for perioden 2024-04-01 til 2024-12-31", "Min bog",
                           "2100 Varekøb 400,40 400,40", "* Resultat i alt 400,40 -600,10", "6910 Salgsmoms -250,13"})
    EXPECT_NE(printed.find(part), std::string::npos) << part << " in:\n" << printed;

  // Lines after the period's end count nowhere; an unused account stays out.
  retype(*p.to_field(), "31.3.2024");
  // An accepted date is rewritten in the field's own form, whatever form it was typed in.
  EXPECT_EQ(p.to_field()->get_text(), "2024-03-31");
  // The only line of 2100 falls after March, so its row goes, and the bank is back at 1.250,63.
  // Six rows remain.
  EXPECT_EQ(table_texts(*p.table()), (Rows{{"", "Resultat", "", ""},
                                            {"1100", "Salg", "", "-1.000,50"},
                                            {"*", "Resultat i alt", "", "-1.000,50"},
                                            {"", "", "", ""},
                                            {"5600", "Bank", "", "1.250,63"},
                                            {"6910", "Salgsmoms", "", "-250,13"}}));
  EXPECT_EQ(context.to, Simple_date(2024, 3, 31));

  // A field without a valid date changes nothing; "hele året" mends it.
  retype(*p.from_field(), "2024-13-01");
  // There is no month 13, so the period and the six rows of the last valid entry stand.
  EXPECT_EQ(context.from, Simple_date(2024, 4, 1));
  EXPECT_EQ(p.table()->rows(), 6);
  // The button sets both ends to the book's financial year and so replaces the invalid text too.
  gui_test::click(*gui_test::find_button(p, "h&ele året"));
  EXPECT_EQ(p.from_field()->get_text(), "2024-01-01");
  EXPECT_EQ(p.to_field()->get_text(), "2024-12-31");
  EXPECT_EQ(context.from, Simple_date(2024, 1, 1));
  // Column 2 is the movement in this layout. Over the whole year it equals the balance: 1.250,63 -
  // 400,40 = 850,23.
  EXPECT_EQ(p.table()->get_display_text(row_of("5600"), 2, true), "850,23");
}

TEST_F(Balance_panel_test, CursorFindsItsAccountAfterALayoutChangeAndInANewView) {
  Balance_panel& p = open();
  click_cell(row_of("5700"), 3);
  EXPECT_EQ(context.cursor_account, Account_number{5700});
  EXPECT_EQ(context.cursor_column, 3);

  // Column 3 still exists among the four signed columns, so the cursor keeps both its account and
  // its column.
  gui_test::click(*p.signed_box());
  ASSERT_EQ(p.table()->columns(), 4);
  EXPECT_EQ(cursor(), std::make_pair(row_of("5700"), std::int64_t{3}));
  // Only columns 0 to 2 are left. The cursor keeps its account's row but goes to the first column,
  // not to the nearest one.
  gui_test::click(*p.hide_movement_box());
  ASSERT_EQ(p.table()->columns(), 3);
  EXPECT_EQ(cursor().first, row_of("5700"));
  EXPECT_EQ(cursor().second, 0) << "column 3 is gone";

  // A new view finds the first row not below the remembered account.
  context.cursor_account = Account_number{5650};
  // `p` stays bound to the view opened first, so the checks from here on go through `panel`.
  open();
  EXPECT_EQ(panel->table()->columns(), 3) << "the layout is kept";
  EXPECT_EQ(cursor().first, row_of("5700"));

  // A row of no account (the blank row) is found again by its row number.
  click_cell(5, 1);
  // Row 5 is the blank row after the sum in row 4. With no account to remember, the context holds
  // an invalid number and the row number serves instead.
  EXPECT_FALSE(context.cursor_account.is_valid());
  EXPECT_EQ(context.cursor_row, 5);
  open();
  EXPECT_EQ(cursor(), std::make_pair(std::int64_t{5}, std::int64_t{1}));
}

TEST_F(Balance_panel_test, F12SetsTheAuditorsLayoutAndCopiesTheTable) {
  Balance_panel& p = open();
  // One key press sets the five check boxes and the context and then copies the table in its new
  // layout, so the clipboard text below has three columns and no headings or sums.
  gui_test::press_key(*window, FL_F + 12);
  EXPECT_EQ(p.show_all_box()->value(), 1);
  EXPECT_EQ(p.signed_box()->value(), 1);
  EXPECT_EQ(p.hide_movement_box()->value(), 1);
  EXPECT_EQ(p.blank_line_box()->value(), 0);
  EXPECT_EQ(p.hide_text_and_sums_box()->value(), 1);
  // Filled cells are quoted and parted by tabs. The empty balance of 3100 is written without
  // quotes, so that line ends right after its tab.
  EXPECT_EQ(clipboard_text(*window),
            "\"konto\"\t\"kontonavn\"\t\"saldo\"\n"
            "\"1100\"\t\"Salg\"\t\"-1.000,50\"\n"
            "\"1200\"\t\"Rabat\"\t\"0,00\"\n"
            "\"2100\"\t\"Varekøb\"\t\"400,40\"\n"
            "\"3100\"\t\"Renter\"\t\n"
            "\"5600\"\t\"Bank\"\t\"850,23\"\n"
            "\"5700\"\t\"Kasse\"\t\"0,00\"\n"
            "\"6910\"\t\"Salgsmoms\"\t\"-250,13\"\n");
  // The context has to agree with the boxes, because the next view is built from it.
  EXPECT_TRUE(context.show_all_accounts && context.signed_amounts && context.hide_movement &&
              !context.blank_line_after_sum_accounts && context.hide_text_and_sum_accounts);
  EXPECT_EQ(Fl::focus(), p.table());

  // "Kopiér alt" copies the table as it stands.
  gui_test::click(*p.show_all_box());
  gui_test::click(*gui_test::find_button(p, "Kopiér &alt"));
  // Unticking the first box took 3100 out of the table. That its name is gone from the clipboard
  // shows the button replaced the text F12 had put there.
  EXPECT_EQ(clipboard_text(*window).find("Renter"), std::string::npos);
  EXPECT_EQ(Fl::focus(), p.table());
}

TEST_F(Balance_panel_test, ShowAccountAsksForTheSheetOfARegularAccountOnly) {
  Balance_panel& p = open();
  Fl_Button& show = *gui_test::find_button(p, "Vis &konto");
  // A sum row, a heading, then a regular account.
  for (const std::int64_t row : {row_of("*"), std::int64_t{0}, row_of("1100")}) {
    click_cell(row, 1);
    gui_test::click(show);
    gui_test::pump();
  }
  // One recorded call after three clicks shows that the sum row and the heading asked for nothing.
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_account_number(1100)"}));

  // The context menu offers it on a regular account's row only.
  auto labels = [&](std::int64_t row) {
    std::vector<std::string> result;
    for (const Fl_Menu_Item& item : p.table()->context_menu_items({row, 1, 3}, {})) result.push_back(item.text);
    return result;
  };
  EXPECT_EQ(labels(row_of("2100")), (std::vector<std::string>{"Vis &konto", "Kopiér", "Kopiér alt"}));
  // The cursor still stands on 1100 from the loop above, so the shorter menu shows that the choice
  // goes by the cell passed in and not by the cursor.
  EXPECT_EQ(labels(row_of("*")), (std::vector<std::string>{"Kopiér", "Kopiér alt"}));
  EXPECT_EQ(labels(0), (std::vector<std::string>{"Kopiér", "Kopiér alt"}));
}

}  // namespace
}  // namespace sarnik
