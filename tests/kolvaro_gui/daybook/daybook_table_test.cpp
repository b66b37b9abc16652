// The daybook table driven as a user drives it: keys and clicks through
// FLTK's event handling, the context menu answered through its seam, files
// dropped as FLTK hands them over, colours read back as pixels.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Menu_Item.H>

#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/daybook/daybook_table.hpp"
#include "kolvaro_gui/daybook/daybook_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using daybook_test::fill_daybook_book;
using daybook_test::post_voucher;

// A line from its eight texts separated by '|'.
Daybook_entry L(const std::string& texts) {
  // One line of text needs seven separators. std::getline gives no field for nothing after the
  // last separator, so "1|2024-03-01|x|1000|H|10,00||" yields seven fields, not eight.
  std::vector<std::string> fields;
  std::stringstream in(texts);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(field);
  // Brings the count to the eight fields of a row: missing ones at the end become empty, and a
  // ninth or later one would be cut off without a word.
  fields.resize(8);
  return daybook_entry_from_row(fields);
}

// The reverse of L: the fields joined by '|', with the amounts and numbers as the entry writes
// them. A blank line gives "|||||||", seven separators and no text.
std::string row_text(const Daybook_entry& e) {
  const std::vector<std::string> fields = daybook_entry_to_row(e);
  std::string s = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) s += "|" + fields[i];
  return s;
}

// Lines are compared as texts rather than as entries, so a failed expectation prints both lists in
// the same notation the cases are written in.
std::vector<std::string> texts_of(const std::vector<Daybook_entry>& lines) {
  std::vector<std::string> texts;
  for (const Daybook_entry& e : lines) texts.push_back(row_text(e));
  return texts;
}

// The table with its context menu answered: the labels are recorded and the
// item named `menu_choice` is chosen (none when empty).
class Test_daybook_table : public Daybook_table {
 public:
  using Daybook_table::Daybook_table;
  // Stands in for the real popup, so no menu opens and no test waits for a click. The scan ends at
  // the first item with a null text, which is how FLTK closes a menu array. Labels are compared as
  // they stand, with the '&' of the shortcut, so `menu_choice` must contain it too. The result
  // points into the caller's own array, and null means that nothing was chosen.
  const Fl_Menu_Item* popup_menu(const Fl_Menu_Item* items, int, int) override {
    menu_labels.clear();
    const Fl_Menu_Item* chosen = nullptr;
    for (const Fl_Menu_Item* item = items; item->text != nullptr; ++item) {
      menu_labels.emplace_back(item->text);
      if (menu_choice == item->text) chosen = item;
    }
    return chosen;
  }
  // The cursor is the (sr, sc) end of the selection; (cr, cc) is the anchor it was stretched from.
  // For a single cell the two are equal.
  std::pair<std::int64_t, std::int64_t> cursor() {
    const Table_selection s = internal_get_selection();
    return {s.sr, s.sc};
  }
  // Cleared each time a menu is asked for, so it holds the labels of the latest menu and not a
  // history.
  std::vector<std::string> menu_labels;
  std::string menu_choice;
};

// Holds the book, the kept context and the recorder that the table under test works on. A test
// puts lines into the book with stored() and sets `context` if the start cell matters, then calls
// build(), sends keys or clicks, and reads the table back. Tests that run several cases drop the
// window before the next one, so each case starts with a new table.
class Daybook_table_test : public gui_test::Gui_test {
 protected:
  // The base class is set up first; then the book gets its chart of accounts and its settings,
  // before any table is built on it.
  void SetUp() override {
    Gui_test::SetUp();
    fill_daybook_book(book, true);
    general.old_voucher_days = 10000;  // the dates of 2024 are not old
    Book_test_access::set_settings(book, general, temporary);
  }

  // Replaces the book's daybook directly, without any table taking part. The table has its rows as
  // soon as it is constructed, so this has to come before build().
  void stored(const std::vector<Daybook_entry>& lines) { Book_test_access::daybook(book) = lines; }

  // The table in a window; shown, it has had events (and so maybe made a
  // proposal).
  void build(bool read_only = false, const Book* other = nullptr, bool show = true) {
    // An FLTK window is the current group from its constructor until end(), so the table created
    // in between becomes its child. That is also why nothing here deletes the table: the window
    // does.
    window = std::make_unique<Window>(1000, 420, "Kassekladde");
    table = new Test_daybook_table(5, 5, 990, 410, requests, other != nullptr ? *other : book, read_only, context);
    window->end();
    if (!show) return;
    // Keys go to the window and reach the table through the focus, so the table gets the focus
    // once the window is shown. With `show` false neither happens, and the table stays as its
    // constructor left it.
    gui_test::show_and_draw(*window);
    Fl::focus(table);
  }

  // Passes on what the key handling returned: nonzero when some widget used the key, which is how
  // a test sees that the table claimed it.
  int key(int keysym, int state = 0, const std::string& text = {}) {
    return gui_test::press_key(*window, keysym, state, text);
  }
  // Types the text into the cell and ends the edit with Enter.
  void type_in(std::int64_t row, std::int64_t column, const std::string& text) {
    // Moving the cursor this way is no event, so it does not itself bring up a proposal in the
    // cell it lands on.
    table->cursor_to(row, column);
    // Without a character there is no key that would open an editor, so the cell is emptied with
    // Delete, outside any edit.
    if (text.empty()) {
      key(FL_Delete);
      return;
    }
    // One key event for each byte, the first of which opens the editor. This suits ASCII texts; a
    // letter of two bytes in UTF-8 would arrive as two broken halves. The cast keeps the key code
    // from going negative where char is signed.
    for (char c : text) key(static_cast<unsigned char>(c), 0, std::string(1, c));
    key(FL_Enter);
  }
  std::string cell(std::int64_t row, std::int64_t column) { return table->get_display_text(row, column, true); }
  // Journal and daybook together: with 1000,00 posted on 5000 and a daybook line taking 125,00
  // from it, this gives "875,00". An account that is not among the balances makes at() throw, so a
  // wrong number fails the test instead of reading as zero.
  std::string balance(int account) {
    return table->account_balances().at(Account_number{account}).daybook_balance.to_string();
  }
  // Clicks the middle of the cell as a real mouse event. Unlike cursor_to, this runs the table's
  // event handling, proposals included.
  void click_cell(std::int64_t row, std::int64_t column) {
    const Table_rectangle r = table->cell_rectangle({row, column, 3});
    gui_test::click_at(*window, r.x + r.w / 2, r.y + r.h / 2);
  }

  General_settings general;
  Temporary_settings temporary;
  Book book;
  // Goes both ways: the table takes its start cell from here and writes its cursor back. A loop
  // that builds several tables therefore sets it anew wherever a case must not begin where the
  // previous one ended.
  Daybook_panel_context context;
  testing::Recorded_requests requests;
  // Declared after the book, the context and the recorder, so it is destroyed before them and the
  // table does not outlive what it was given.
  std::unique_ptr<Window> window;
  // Not owned here. It belongs to the window and dangles after window.reset() until build() sets
  // it again.
  Test_daybook_table* table = nullptr;
};

// A line typed fast into a new line, cell by cell, lands cell by cell: no
// editor's text from before (a voucher number typed and cancelled with
// Escape), no event sent while an editor opens or closes, and no focus-in
// of the window between two keys puts anything into another cell. The line
// is reached without an event (the cursor put there), so nothing was
// proposed on it before the typing.
TEST_F(Daybook_table_test, TypedTextLandsOnlyInTheCellItWasTypedInto) {
  // The four cases combine two disturbances, an edit cancelled before and a focus change in the
  // middle; the keys and the expected line are the same for all of them.
  struct Case {
    const char* name;
    bool cancelled_before;  // "77" typed into a voucher cell and cancelled
    bool focus_event;       // the window loses and gets the focus after the account's Enter
  };
  const Case cases[] = {{"plain", false, false},
                        {"after a cancelled voucher number", true, false},
                        {"with a focus event", false, true},
                        {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored({L("13|2024-03-01|Salg|1000|S|125,00||5000")});
    build();
    if (c.cancelled_before) {
      table->cursor_to(0, Daybook_table::voucher);
      key('7', 0, "7");
      key('7', 0, "7");
      key(FL_Escape);
      // Escape must have brought back the stored number. If it had not, the rest of the case would
      // start from a changed line and prove nothing.
      ASSERT_EQ(cell(0, Daybook_table::voucher), "13");
    }
    table->cursor_to(1, Daybook_table::voucher);
    // Enter steps one column to the right, so these four fill voucher, date, text and account in
    // turn. The empty text is a bare Enter that passes over the date cell and leaves it empty.
    for (const char* text : {"14", "", "Kontor", "1000"}) {
      for (const char* c = text; *c != 0; ++c) key(static_cast<unsigned char>(*c), 0, std::string(1, *c));
      key(FL_Enter);
    }
    // At this point the cursor stands in the VAT code cell and no editor is open. The window's
    // focus events must neither open one nor put text into the cell.
    if (c.focus_event) {
      Fl::handle(FL_UNFOCUS, window.get());
      Fl::handle(FL_FOCUS, window.get());
    }
    // Passes over the VAT code, which the account has already set to S, so that the 50 goes into
    // the debit column.
    key(FL_Enter);
    for (const char* c = "50"; *c != 0; ++c) key(static_cast<unsigned char>(*c), 0, std::string(1, *c));
    key(FL_Enter);
    // The date is still empty, which shows that no proposal slipped in between the keys. The 50
    // comes back as "50,00", and the Enter after it has moved the cursor from debit to credit.
    EXPECT_EQ(row_text(table->get_result(false).at(1)), "14||Kontor|1000|S|50,00||");
    EXPECT_EQ(table->cursor(), (std::pair<std::int64_t, std::int64_t>{1, Daybook_table::credit}));
    // Closes this case's table before the next round replaces the lines in the book.
    window.reset();
  }
}

// Checks what the constructor alone does: how many rows it makes, where it puts the cursor, and
// what it hands back unchanged. Rows are the stored lines plus one blank line to type into, unless
// the last stored line is blank already: three lines give four rows, while {a, blank} gives two.
TEST_F(Daybook_table_test, LoadsTheStoredLinesAndHandsThemBack) {
  const Daybook_entry a = L("1|2024-03-01|Salg|1000|S|125,00||5000");
  const Daybook_entry b = L("2|2024-03-02|Husleje|1200||||5000");
  const Daybook_entry c = L("3|2024-03-03|Kontant|1010|S||40,00|5200");
  const Daybook_entry proposed = L("4|2024-03-04||||||");
  const Daybook_entry blank{};
  struct Case {
    const char* name;
    std::vector<Daybook_entry> lines;
    // Row, column and the option to propose the bank account, in that order. The cell may be out
    // of range; the table then has to correct it.
    Daybook_panel_context kept;
    int rows;
    std::pair<std::int64_t, std::int64_t> cursor;
    std::vector<Daybook_entry> result;
    // With the flag set, lines at the end that hold just a number and a date are left out as well:
    // {a, proposed} comes back as {a}. Without it both lines come back, and the blank last row is
    // left out either way.
    std::vector<Daybook_entry> checked;  // get_result(true)
  };
  const Case cases[] = {
      {"three lines and a blank one", {a, b, c}, {}, 4, {0, 0}, {a, b, c}, {a, b, c}},
      {"an empty daybook is one blank row", {}, {}, 1, {0, 0}, {}, {}},
      {"a kept row beyond the rows: the last row, column 0", {a, b, c}, {9, 5, false}, 4, {3, 0}, {a, b, c}, {a, b, c}},
      {"a kept column 9: column 0", {a, b}, {1, 9, false}, 3, {1, 0}, {a, b}, {a, b}},
      {"a negative row: row 0, column 0", {a}, {-3, 4, false}, 2, {0, 0}, {a}, {a}},
      {"a kept cell inside stays", {a, b}, {1, 6, false}, 3, {1, 6}, {a, b}, {a, b}},
      {"number-and-date lines at the end go only with the flag", {a, proposed}, {}, 3, {0, 0}, {a, proposed}, {a}},
      {"a blank middle line stays", {a, blank, b}, {}, 4, {0, 0}, {a, blank, b}, {a, blank, b}},
      {"a stored VAT code other than the account's stays", {L("1|2024-03-01|x|1000|H|10,00||")}, {}, 2, {0, 0},
       {L("1|2024-03-01|x|1000|H|10,00||")}, {L("1|2024-03-01|x|1000|H|10,00||")}},
      {"a line ending in a blank line gets no second one", {a, blank}, {}, 2, {0, 0}, {a}, {a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored(c.lines);
    context = c.kept;
    // Built without being shown. With the cursor in the voucher cell of an empty daybook, the
    // first event would bring a proposal, and the result would no longer be empty.
    build(false, nullptr, false);
    EXPECT_EQ(table->rows(), c.rows);
    EXPECT_EQ(table->cursor(), c.cursor);
    // The corrected cell is written back at once: the kept {9, 5} becomes {3, 0} with four rows,
    // and the context says so before any event.
    EXPECT_EQ(std::make_pair(context.cursor_row, context.cursor_column), c.cursor);
    EXPECT_FALSE(table->dirty);
    EXPECT_EQ(texts_of(table->get_result(false)), texts_of(c.result));
    EXPECT_EQ(texts_of(table->get_result(true)), texts_of(c.checked));
    window.reset();
  }
}

TEST_F(Daybook_table_test, AStoredLineWithAnAccountTheChartLacksLosesItsVatCode) {
  stored({L("1|2024-03-01|x|9999|S|10,00||"), L("2|2024-03-01|y|1000||10,00||")});
  build();
  // The stored S goes because there is no account for it to belong to. With a known account a
  // stored code stays, even when it differs from the account's own.
  EXPECT_EQ(cell(0, 4), "");
  EXPECT_EQ(cell(1, 4), "S");  // an empty code takes the account's own
}

TEST_F(Daybook_table_test, TheAccountDecidesTheVatCode) {
  build();
  // An account can be typed by name, in any case: "salg" finds 1000, and its VAT code S follows
  // into the next cell.
  type_in(0, 3, "salg");
  EXPECT_EQ(cell(0, 3), "1000");
  EXPECT_EQ(cell(0, 4), "S");
  type_in(0, 4, "h");
  EXPECT_EQ(cell(0, 4), "H");
  type_in(0, 2, "tekst");
  EXPECT_EQ(cell(0, 4), "H") << "a changed code stays until konto is set again";
  // This step alone cannot tell a kept H from one taken from 1010. The return to 1000 just after
  // settles it, where S replaces H.
  type_in(0, 3, "1010");
  EXPECT_EQ(cell(0, 4), "H") << "1010's own code is H too";
  type_in(0, 3, "1000");
  EXPECT_EQ(cell(0, 4), "S");
  type_in(0, 3, "1200");
  EXPECT_EQ(cell(0, 4), "") << "an account without a code";
  type_in(0, 4, "S");
  type_in(0, 3, "");
  EXPECT_EQ(cell(0, 4), "") << "an emptied konto";
  type_in(0, 4, "S");
  EXPECT_EQ(cell(0, 4), "") << "no account, no code";
  type_in(0, 3, "9999");
  EXPECT_EQ(cell(0, 4), "");
}

// Tab while typing in konto or bank/kasse goes on to the next cell, as in
// every other column, not first to the field's "..." button.
TEST_F(Daybook_table_test, TabFromTheAccountFieldsGoesToTheNextCell) {
  const struct Case {
    const char* name;
    std::int64_t column;
    const char* typed;
    const char* stored;
    std::pair<std::int64_t, std::int64_t> next;
  } cases[] = {
      {"konto", 3, "salg", "1000", {0, 4}},
      {"bank/kasse", 7, "k", "5200", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored({L("1|2024-01-05|Husleje||||10,00|")});
    build();
    table->cursor_to(0, c.column);
    for (const char* t = c.typed; *t != '\0'; ++t) key(static_cast<unsigned char>(*t), 0, std::string(1, *t));
    // Without an open editor Tab would merely move the cursor, and the case would pass without
    // testing the field.
    ASSERT_NE(table->current_input_field, nullptr) << "the cell is being edited";
    key(FL_Tab);
    // From konto the next cell is in the same row; from bank/kasse, the last column, Tab goes on
    // to column 0 of the following row.
    EXPECT_EQ(table->cursor(), c.next);
    EXPECT_EQ(Fl::focus(), table) << "the focus stays with the table";
    EXPECT_EQ(cell(0, c.column), c.stored);
    window.reset();
  }
}

// One table is edited step by step, and after each step the sums are read again. They have to
// follow changes and removals, not just additions, so several cells are typed over or emptied.
TEST_F(Daybook_table_test, BalancesFollowEveryChange) {
  post_voucher(book, 1, Simple_date(2024, 2, 1), 5000, "1000,00");
  build();
  int told = 0;
  table->on_updated = [&] { ++told; };
  EXPECT_TRUE(table->imbalance().is_null());
  EXPECT_EQ(balance(5000), "1.000,00");

  // til 125,00 at 25 % with a bank account.
  type_in(0, 3, "1000");
  // The amount includes VAT: 125,00 at 25 % is 100,00 for account 1000 and 25,00 for the VAT
  // account 6000. Without a bank account nothing balances the line, so the whole 125,00 is the
  // imbalance.
  type_in(0, 5, "125");
  EXPECT_EQ(table->imbalance().to_string(), "125,00");
  EXPECT_EQ(balance(1000), "100,00");
  EXPECT_EQ(balance(6000), "25,00");
  // Asks only that listeners are told, not how often; one edit may well tell them more than once.
  EXPECT_GT(told, 0);
  EXPECT_TRUE(table->dirty);
  // "bank" finds 5000, which gives the 125,00: the line balances, and the account falls from
  // 1.000,00 to 875,00.
  type_in(0, 7, "bank");  // Enter goes on to a new line
  ASSERT_EQ(table->rows(), 2);
  EXPECT_TRUE(table->imbalance().is_null());
  EXPECT_EQ(balance(1000), "100,00");
  EXPECT_EQ(balance(6000), "25,00");
  EXPECT_EQ(balance(5000), "875,00");

  // til 100 alone counts; with fra 40 beside it posting refuses the line,
  // and it counts as typed, 100 less 40, as a line with errors.
  type_in(0, 2, "Salg");
  type_in(1, 2, "Husleje");
  type_in(1, 3, "1200");
  type_in(1, 5, "100");
  EXPECT_EQ(table->imbalance().to_string(), "100,00");
  EXPECT_EQ(table->lines_with_errors(), 0u);
  type_in(1, 6, "40");
  EXPECT_EQ(table->imbalance().to_string(), "60,00");
  EXPECT_EQ(table->lines_with_errors(), 1u);
  // With til emptied, fra stands alone and counts with a minus: 0 less 40 is -40,00.
  type_in(1, 5, "");
  EXPECT_EQ(table->imbalance().to_string(), "-40,00");
  type_in(1, 6, "");
  EXPECT_TRUE(table->imbalance().is_null());
  key(FL_Enter);  // from the last column to a new line

  // At 100 % the VAT is rounded as posting rounds it, halves away from zero:
  // 0,01 posts 0,01 and 0,03 posts 0,02.
  type_in(2, 3, "1010");
  // Half of 0,01 is 0,005, rounded up to 0,01, which comes on top of the 25,00 from the first
  // line.
  type_in(2, 5, "0,01");
  EXPECT_EQ(balance(6000), "25,01");
  // Typing over the cell replaces its share: half of 0,03 is 0,015, rounded to 0,02, so 6000 shows
  // 25,02. If the earlier 0,01 were still counted, it would show 25,03.
  type_in(2, 5, "0,03");
  EXPECT_EQ(balance(6000), "25,02");
  EXPECT_EQ(table->imbalance().to_string(), "0,03");
}

// The daybook's colours: unreadable text pink, a date after today white on
// black (today plain), the text of a line whose voucher has files green,
// under the cursor too.
TEST_F(Daybook_table_test, ColoursAsDrawn) {
  test::Stored_books books;
  Layout chart;
  chart.add_account(daybook_test::account(1000, "Salg", Account_type::income, "", false));
  Book stored_book = books.create("Farver", chart);
  const std::filesystem::path pdf = books.folder.path() / "kvittering.pdf";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the next one hands it to the book.
  std::ofstream(pdf) << "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
  stored_book.add_daybook_voucher(Transaction_or_invoice_number("7"), pdf);
  Simple_date tomorrow = Simple_date::today();
  tomorrow.add_days(1);
  const std::string today = Simple_date::today().to_string();
  stored_book.update_daybook({L("7|" + tomorrow.to_string() + "|Med bilag|1000||10,00||"),
                              L("8|" + today + "|Uden bilag|1000||10,00||"), L("9|32.13.2024|Dato ulæselig|||||")});
  // Starts the cursor on the text of the voucher with a file, the very cell that has to be green
  // even with the cursor on it.
  context = {0, 2, false};
  build(false, &stored_book);
  const gui_test::Pixels pixels = gui_test::read_pixels(*window);
  // Dates are drawn at the right, texts at the left of their cells.
  auto left = [&](std::int64_t r, std::int64_t c) {
    // Samples the background at half height, four pixels in from the left edge, clear of a date
    // drawn at the right. Both lambdas read the first picture, whatever the table shows later.
    const Table_rectangle rect = table->cell_rectangle({r, c, 3});
    return pixels.at(rect.x + 4, rect.y + rect.h / 2);
  };
  auto right = [&](std::int64_t r, std::int64_t c) {
    const Table_rectangle rect = table->cell_rectangle({r, c, 3});
    return pixels.at(rect.x + rect.w - 6, rect.y + rect.h / 2);
  };
  EXPECT_EQ(left(0, 1), (Rgb{0, 0, 0})) << "tomorrow";
  EXPECT_EQ(left(1, 1), (Rgb{255, 255, 255})) << "today";
  EXPECT_EQ(left(2, 1), (Rgb{255, 192, 192})) << "unreadable date";
  EXPECT_EQ(right(0, 2), (Rgb{181, 255, 185})) << "text of a voucher with files, the cursor cell";
  EXPECT_EQ(right(1, 2), (Rgb{255, 255, 255})) << "text of a voucher without files";
  EXPECT_EQ(right(1, 3), (Rgb{255, 255, 255})) << "a valid account";

  // Off the cursor the text stays green; the cursor cell is yellow.
  table->cursor_to(1, 1);
  // A new picture is needed here, since `pixels` still shows the cursor in its old place.
  const gui_test::Pixels moved = gui_test::read_pixels(*window);
  const Table_rectangle text0 = table->cell_rectangle({0, 2, 3});
  const Table_rectangle date1 = table->cell_rectangle({1, 1, 3});
  EXPECT_EQ(moved.at(text0.x + text0.w - 6, text0.y + text0.h / 2), (Rgb{181, 255, 185}));
  EXPECT_EQ(moved.at(date1.x + 4, date1.y + date1.h / 2), (Rgb{250, 255, 100}));
}

// Modifiers and text have defaults, so a function key is written as its code alone, while a typed
// character also brings its text.
struct Key {
  int keysym;
  int state = 0;
  std::string text = {};
};

// One row of the key tests: the lines to start from, where the selection stands, the keys to
// press, and the lines that must be left.
struct Key_case {
  const char* name;
  std::vector<Daybook_entry> lines;
  Table_selection selection;  // anchor (cr, cc), cursor (sr, sc)
  std::vector<Key> keys;
  std::vector<std::string> result;  // get_result(false)
  bool read_only = false;
};

// A selection of one cell, anchor and cursor alike. The first four values stay 0, as the tests
// hand just the last four on to set_selection.
Table_selection at(std::int64_t row, std::int64_t column) { return {0, 0, 0, 0, row, column, row, column}; }
Table_selection from_to(std::int64_t cr, std::int64_t cc, std::int64_t sr, std::int64_t sc) {
  return {0, 0, 0, 0, cr, cc, sr, sc};
}

// Each case gets a table of its own. F6 needs a source: with one line selected it is the line
// above, with several the topmost selected line, provided the cursor is at the bottom end.
// Shift+F6 swaps the sides: 100,00 in debit above becomes 100,00 in credit, and the line's own
// 5,00 and 7,00 go. The S in that result is the code account 1000 brings along.
TEST_F(Daybook_table_test, EditingKeys) {
  // Puts voucher 42 into the journal, so that F5 on 41 really does meet a used number. Stepping by
  // hand ignores that; a proposal would skip it.
  post_voucher(book, 42, Simple_date(2024, 1, 5), 1200, "1,00");
  const int shift = FL_SHIFT;
  const Key F5{FL_F + 5}, F6{FL_F + 6}, F7{FL_F + 7}, shift_F5{FL_F + 5, shift}, shift_F6{FL_F + 6, shift};
  // Everything after the date, starting with its separator. Placed directly behind "1|" it
  // therefore leaves the date empty.
  const std::string rent = "|Husleje|1200||10,00||";
  // At the limits dates and numbers behave differently. A date that would pass 2099-12-31 or go
  // below 1900-01-01 is left as it was, and an empty date under such a line stays empty. A voucher
  // number that would leave the range 1 to 99999999 empties its cell instead. An empty or
  // unreadable cell counts on from the line above: under 2024-05-10, F5 gives 2024-05-11, and on
  // the first line it does nothing.
  const Key_case cases[] = {
      {"F5 on 2024-02-28", {L("1|2024-02-28" + rent)}, at(0, 1), {F5}, {"1|2024-02-29" + rent}},
      {"shift+F5 on 2024-03-01", {L("1|2024-03-01" + rent)}, at(0, 1), {shift_F5}, {"1|2024-02-29" + rent}},
      {"F5 over a year's end", {L("1|2023-12-31" + rent)}, at(0, 1), {F5}, {"1|2024-01-01" + rent}},
      {"shift+F5 over a month's start", {L("1|2024-05-01" + rent)}, at(0, 1), {shift_F5}, {"1|2024-04-30" + rent}},
      {"F5 twice", {L("1|2024-05-30" + rent)}, at(0, 1), {F5, F5}, {"1|2024-06-01" + rent}},
      {"F5 on an empty date continues from the line above",
       {L("1|2024-05-10" + rent), L("2|" + rent)}, at(1, 1), {F5}, {"1|2024-05-10" + rent, "2|2024-05-11" + rent}},
      {"F5 on an unreadable date too",
       {L("1|2024-05-10" + rent), L("2|dato?" + rent)}, at(1, 1), {F5}, {"1|2024-05-10" + rent, "2|2024-05-11" + rent}},
      {"F5 on the first line's empty date", {L("1|" + rent)}, at(0, 1), {F5}, {"1|" + rent}},
      {"F5 on 2099-12-31 changes nothing", {L("1|2099-12-31" + rent)}, at(0, 1), {F5}, {"1|2099-12-31" + rent}},
      {"shift+F5 on 1900-01-01 changes nothing", {L("1|1900-01-01" + rent)}, at(0, 1), {shift_F5},
       {"1|1900-01-01" + rent}},
      {"F5 under 2099-12-31 changes nothing", {L("1|2099-12-31" + rent), L("2|" + rent)}, at(1, 1), {F5},
       {"1|2099-12-31" + rent, "2|" + rent}},
      {"shift+F5 under 1900-01-01 changes nothing", {L("1|1900-01-01" + rent), L("2|" + rent)}, at(1, 1),
       {shift_F5}, {"1|1900-01-01" + rent, "2|" + rent}},
      {"F5 on 41 gives 42, used or not", {L("41|2024-01-05" + rent)}, at(0, 0), {F5}, {"42|2024-01-05" + rent}},
      {"F5 on 99999999 empties the cell", {L("99999999|2024-01-05" + rent)}, at(0, 0), {F5}, {"|2024-01-05" + rent}},
      {"shift+F5 on 1 empties the cell", {L("1|2024-01-05" + rent)}, at(0, 0), {shift_F5}, {"|2024-01-05" + rent}},
      {"F5 on an empty voucher cell continues from above", {L("7|2024-01-05" + rent), L("|2024-01-05" + rent)},
       at(1, 0), {F5}, {"7|2024-01-05" + rent, "8|2024-01-05" + rent}},
      {"F5 in the text column changes nothing", {L("1|2024-01-05" + rent)}, at(0, 2), {F5}, {"1|2024-01-05" + rent}},
      {"F5 in an amount column changes nothing", {L("1|2024-01-05" + rent)}, at(0, 5), {F5}, {"1|2024-01-05" + rent}},
      {"alt+F5 is the base table's", {L("1|2024-02-28" + rent)}, at(0, 1), {{FL_F + 5, FL_ALT}},
       {"1|2024-02-28" + rent}},
      {"F6 copies konto and momskode; the momskode above wins",
       {L("1|2024-01-05|a|1000|H|10,00||"), L("2|2024-01-05|b|1200||20,00||")}, from_to(1, 3, 1, 4), {F6},
       {"1|2024-01-05|a|1000|H|10,00||", "2|2024-01-05|b|1000|H|20,00||"}},
      {"F6 copies the typed text, unreadable or not", {L("1|2024-01-05|a|1200||1,2,3||"), L("2|2024-01-05|b|1200|||")},
       at(1, 5), {F6}, {"1|2024-01-05|a|1200||1,2,3||", "2|2024-01-05|b|1200||1,2,3||"}},
      {"F6 on the first line changes nothing", {L("1|2024-01-05" + rent)}, at(0, 2), {F6}, {"1|2024-01-05" + rent}},
      {"F6 over lines 3 to 5 with the cursor on 5 copies line 3 down",
       {L("1|2024-01-05|a|||||"), L("2|2024-01-05|b|||||"), L("3|2024-01-05|c|||||"), L("4|2024-01-05|d|||||"),
        L("5|2024-01-05|e|||||")},
       from_to(2, 0, 4, 2), {F6},
       {"1|2024-01-05|a|||||", "2|2024-01-05|b|||||", "3|2024-01-05|c|||||", "3|2024-01-05|c|||||",
        "3|2024-01-05|c|||||"}},
      {"with the cursor on 3 nothing",
       {L("1|2024-01-05|a|||||"), L("2|2024-01-05|b|||||"), L("3|2024-01-05|c|||||"), L("4|2024-01-05|d|||||"),
        L("5|2024-01-05|e|||||")},
       from_to(4, 0, 2, 2), {F6},
       {"1|2024-01-05|a|||||", "2|2024-01-05|b|||||", "3|2024-01-05|c|||||", "4|2024-01-05|d|||||",
        "5|2024-01-05|e|||||"}},
      {"shift+F6 takes the amounts above reversed", {L("1|2024-01-05|a|1200||100,00||"), L("2|2024-01-05|b|1000||5,00|7,00|")},
       at(1, 2), {shift_F6}, {"1|2024-01-05|a|1200||100,00||", "2|2024-01-05|b|1000|S||100,00|"}},
      {"shift+F6 with two lines selected changes nothing",
       {L("1|2024-01-05|a|1200||100,00||"), L("2|2024-01-05|b|1200||5,00||"), L("3|2024-01-05|c|1200||6,00||")},
       from_to(1, 5, 2, 5), {shift_F6},
       {"1|2024-01-05|a|1200||100,00||", "2|2024-01-05|b|1200||5,00||", "3|2024-01-05|c|1200||6,00||"}},
      {"F7 moves a credit to debit", {L("1|2024-01-05|a|1200|||30,00|")}, at(0, 2), {F7},
       {"1|2024-01-05|a|1200||30,00||"}},
      {"shift+F7 is F7", {L("1|2024-01-05|a|1200||30,00|5,00|")}, at(0, 0), {{FL_F + 7, shift}},
       {"1|2024-01-05|a|1200||5,00|30,00|"}},
      {"ctrl+z drops what was typed", {L("1|2024-01-05" + rent)}, at(0, 2),
       {{'N', 0, "N"}, {'y', 0, "y"}, {FL_Enter}, {FL_F + 7}, {'z', FL_CTRL}}, {"1|2024-01-05" + rent}},
      {"ctrl+alt+z too", {L("1|2024-01-05" + rent)}, at(0, 2),
       {{'N', 0, "N"}, {FL_Enter}, {'z', FL_CTRL | FL_ALT}}, {"1|2024-01-05" + rent}},
      {"read-only: F5, F6, F7, ctrl+z do nothing", {L("1|2024-02-28|a|1200||10,00||"), L("2|2024-03-01|b|1200|||5,00|")},
       at(1, 1), {F5, shift_F5, F6, shift_F6, F7, {'z', FL_CTRL}},
       {"1|2024-02-28|a|1200||10,00||", "2|2024-03-01|b|1200|||5,00|"}, true},
  };
  for (const Key_case& c : cases) {
    SCOPED_TRACE(c.name);
    stored(c.lines);
    // Clears the cell the previous case's table wrote back, so every case is built with the same
    // start.
    context = {};
    build(c.read_only);
    // Anchor first, then cursor. F6 depends on which end is which, so the two pairs must not be
    // swapped.
    table->set_selection(c.selection.cr, c.selection.cc, c.selection.sr, c.selection.sc);
    for (const Key& k : c.keys) key(k.keysym, k.state, k.text);
    EXPECT_EQ(texts_of(table->get_result(false)), c.result);
    window.reset();
  }
}

// A key that no widget uses is offered elsewhere by FLTK, for instance as a shortcut. The table
// therefore has to report these keys as handled even where there is nothing to do: F5 in a text
// cell, F6 on the first line.
TEST_F(Daybook_table_test, FunctionKeysAreTheTablesEvenWhenTheyChangeNothing) {
  stored({L("1|2024-01-05|a|1200||10,00||")});
  build();
  table->cursor_to(0, 2);
  EXPECT_NE(key(FL_F + 5), 0);
  EXPECT_NE(key(FL_F + 6), 0);
  table->cursor_to(0, 0);
  EXPECT_NE(key(FL_F + 6, FL_SHIFT), 0);
}

TEST_F(Daybook_table_test, ErasingRemovesEmptyLinesAtTheEndButNeverTheFirst) {
  const std::vector<Daybook_entry> lines{L("1|2024-01-05|a|1200||1,00||"), L("2|2024-01-05|b|1200||2,00||"),
                                         L("3|2024-01-05|c|1200||3,00||"), L("4|2024-01-05|d|1200||4,00||")};
  stored(lines);
  build();
  // Four stored lines and the blank one to type into.
  ASSERT_EQ(table->rows(), 5);
  // A middle line's cells: that line stays empty; the blank line at the end
  // goes, and the cursor to column 0 of the new last line.
  table->set_selection(1, 0, 1, 7);
  key(FL_Delete);
  EXPECT_EQ(table->rows(), 4);
  EXPECT_EQ(table->cursor(), (std::pair<std::int64_t, std::int64_t>{3, 0}));
  EXPECT_EQ(texts_of(table->get_result(false))[1], "|||||||");
  // The last two filled lines go, and the empty line now above them.
  table->set_selection(2, 0, 3, 7);
  key(FL_Delete);
  EXPECT_EQ(table->rows(), 1);
  EXPECT_EQ(table->cursor(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(texts_of(table->get_result(false)), std::vector<std::string>{"1|2024-01-05|a|1200||1,00||"});
  // The one remaining line has 1,00 in debit and no bank account, so the erased lines have left
  // nothing behind in the sum.
  EXPECT_EQ(table->imbalance().to_string(), "1,00");
  // Everything: one line stays (the cursor in its voucher cell then gets a
  // proposal).
  key('a', FL_CTRL);
  key(FL_Delete);
  EXPECT_EQ(table->rows(), 1);
  // Asked with the flag, because the line may by now hold a proposed number and date, which
  // get_result(false) would return.
  EXPECT_TRUE(table->get_result(true).empty());
  EXPECT_TRUE(table->imbalance().is_null());
}

TEST_F(Daybook_table_test, ProposalsForTheFirstEmptyLine) {
  // The journal's last voucher is 17 of 2024-03-31.
  post_voucher(book, 16, Simple_date(2024, 3, 20), 1200, "5,00");
  post_voucher(book, 17, Simple_date(2024, 3, 31), 1200, "5,00");
  build();
  // The cursor is in column 0 already and cannot go further left; the key serves as an event and
  // nothing more. The proposal is 17 + 1 with the date of voucher 17.
  key(FL_Left);  // an event with the cursor in the first line's voucher cell
  EXPECT_EQ(cell(0, 0), "18");
  EXPECT_EQ(cell(0, 1), "2024-03-31");
  window.reset();

  // Voucher 18 has the earlier date and is posted before a further entry on 17. The proposal is
  // still 19, so the highest number decides, not the latest date or the last posting.
  post_voucher(book, 18, Simple_date(2024, 3, 1), 1200, "5,00");
  post_voucher(book, 17, Simple_date(2024, 3, 31), 1200, "5,00");
  build();
  key(FL_Left);
  EXPECT_EQ(cell(0, 0), "19");
  window.reset();

  // A book with no vouchers posted and no daybook lines: there is nothing to count on from, so the
  // numbering starts at 1.
  Book fresh;
  fill_daybook_book(fresh);
  build(false, &fresh);
  key(FL_Left);
  EXPECT_EQ(cell(0, 0), "1");
  EXPECT_EQ(cell(0, 1), "2024-01-01");
  // `fresh` is local to this test and goes before the fixture's window does, so the table built on
  // it has to be closed here.
  window.reset();
}

TEST_F(Daybook_table_test, AProposalFollowsTheLineAbove) {
  // Takes number 6 in the journal, so the step after voucher 5 has a gap to jump.
  post_voucher(book, 6, Simple_date(2024, 3, 1), 1200, "5,00");
  stored({L("5|2024-04-02|Husleje|1200||100,00||")});
  build();
  ASSERT_FALSE(table->imbalance().is_null());
  // Placed in the date cell first, so that the Left key brings the cursor into the voucher cell by
  // an event; cursor_to alone would propose nothing.
  table->cursor_to(1, 1);
  key(FL_Left);  // to the voucher cell of line 2
  EXPECT_EQ(cell(1, 0), "5") << "the voucher is not balanced yet";
  EXPECT_EQ(cell(1, 1), "2024-04-02");
  EXPECT_EQ(cell(1, 7), "");
  type_in(1, 3, "5000");
  // 100,00 in credit on 5000 against 100,00 in debit on 1200 leaves 0, which is what lets the next
  // line begin a new voucher.
  type_in(1, 6, "100");  // balances the voucher
  ASSERT_TRUE(table->imbalance().is_null());
  key(FL_Enter);  // from the last column to a new line
  ASSERT_EQ(table->rows(), 3);
  EXPECT_EQ(cell(2, 0), "7") << "6 is used by the journal";
  EXPECT_EQ(cell(2, 1), "2024-04-02");
}

TEST_F(Daybook_table_test, TheOptionProposesTheBankAccountAbove) {
  stored({L("1|2024-04-02|Husleje|1200||100,00||bank")});
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option);
    // The cursor starts in the date cell of the blank line below the stored one. The stored line
    // is balanced by its bank account, so the number proposed is the next one, 2, with the option
    // on or off.
    context = {1, 1, option};
    build();
    key(FL_Left);  // to the voucher cell
    EXPECT_EQ(cell(1, 0), "2");
    EXPECT_EQ(cell(1, 7), option ? "5000" : "");
    window.reset();
  }
}

TEST_F(Daybook_table_test, NoProposalElsewhere) {
  const Daybook_entry a = L("1|2024-04-02|Husleje|1200||100,00||5000");
  struct Case {
    const char* name;
    std::vector<Daybook_entry> lines;
    std::int64_t row, column;
    bool read_only;
  };
  const Case cases[] = {
      {"a click into the date cell of the first empty line", {a}, 1, 1, false},
      {"a click into an empty line between filled ones", {a, Daybook_entry{}, a}, 1, 0, false},
      {"a display-only table", {a}, 1, 0, true},
      {"a display-only table, empty daybook", {}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored(c.lines);
    context = {};
    build(c.read_only);
    // A real click, so the table gets an event in which it could propose something; the blank row
    // afterwards means that it chose not to.
    click_cell(c.row, c.column);
    // Stops the case if the click landed in another cell, since a blank row would then prove
    // nothing.
    ASSERT_EQ(table->cursor(), (std::pair<std::int64_t, std::int64_t>{c.row, c.column}));
    EXPECT_TRUE(table->row_is_blank(c.row));
    EXPECT_EQ(std::make_pair(context.cursor_row, context.cursor_column), std::make_pair(c.row, c.column));
    window.reset();
  }
}

TEST_F(Daybook_table_test, ShowAccountOnOneAccountCell) {
  // The second line has F5 in konto, an invoice number and not an account. The menu item is
  // offered there all the same, but choosing it sends no request.
  stored({L("1|2024-01-05|a|1000|S|10,00||5000"), L("2|2024-01-05|b|F5||10,00||5000")});
  build();
  table->menu_choice = "Vis &Konto";
  struct Case {
    const char* name;
    Table_selection selection;
    bool offered;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"konto", at(0, 3), true, {"show_account_number(1000)"}},
      {"bank/kasse", at(1, 7), true, {"show_account_number(5000)"}},
      {"an invoice number", at(1, 3), true, {}},
      {"tekst", at(0, 2), false, {}},
      {"two cells", from_to(0, 3, 0, 4), false, {}},
      {"two konto cells", from_to(0, 3, 1, 3), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one table and one recorder, so calls left from the case before are cleared
    // first.
    requests.calls.clear();
    table->set_selection(c.selection.cr, c.selection.cc, c.selection.sr, c.selection.sc);
    key(FL_Menu);
    ASSERT_FALSE(table->menu_labels.empty());
    // The item has to come first in the menu when it is offered. Where it is not, no label matches
    // `menu_choice` and the menu closes without a choice.
    EXPECT_EQ(table->menu_labels.front() == "Vis &Konto", c.offered);
    EXPECT_TRUE(requests.calls.empty()) << "the request runs after the event";
    // Waits up to five seconds for an expected request and stops as soon as it arrives. Where none
    // is expected the condition stays false, so the full 0,1 seconds pass and give a wrong request
    // time to show up.
    gui_test::pump_until([&] { return !requests.calls.empty(); }, c.calls.empty() ? 0.1 : 5.0);
    EXPECT_EQ(requests.calls, c.calls);
  }
}

TEST_F(Daybook_table_test, DroppedFilesCarryTheVoucherUnderThePointer) {
  testing::Temp_folder folder;
  const std::string file = (folder.path() / "kvittering.pdf").string();
  std::ofstream(file) << "%PDF-1.4\n";
  stored({L("17|2024-01-05|a|1000|S|10,00||5000"), L("|2024-01-05|b|1200||10,00||5000")});
  build();
  table->accepts_file_drops = true;
  int drops = 0;
  // Plays the two events FLTK sends for a drop: the release, with the pointer in Fl::e_x and
  // Fl::e_y, and then the paste, with the files as text in Fl::e_text.
  auto drop_at = [&](int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    table->handle(FL_DND_RELEASE);
    // Static because Fl::e_text keeps pointing into it after the lambda has returned; a local
    // string would leave that pointer dangling.
    static std::string text;
    text = "file://" + file + "\n";
    Fl::e_text = text.data();
    Fl::e_length = static_cast<int>(text.size());
    table->handle(FL_PASTE);
  };
  auto drop_on = [&](std::int64_t row, std::int64_t column) {
    const Table_rectangle r = table->cell_rectangle({row, column, 3});
    drop_at(r.x + r.w / 2, r.y + r.h / 2);
  };
  // At this point on_files_dropped is not set. The files must not be kept for later either, or the
  // first take after a listener is there would find them.
  drop_on(0, 4);
  EXPECT_TRUE(table->take_dropped_files().files.empty()) << "no one listens: the drop is ignored";

  table->on_files_dropped = [&] { ++drops; };
  drop_on(0, 2);
  EXPECT_EQ(drops, 1);
  Daybook_table::Dropped_files taken = table->take_dropped_files();
  EXPECT_EQ(taken.voucher.to_string(), "17");
  EXPECT_EQ(taken.files, std::vector<std::string>{file});
  // Taking hands over the files and empties the list, while the voucher of the last drop is still
  // reported.
  taken = table->take_dropped_files();
  EXPECT_EQ(taken.voucher.to_string(), "17");
  EXPECT_TRUE(taken.files.empty()) << "taken once";

  drop_on(1, 6);
  EXPECT_FALSE(table->take_dropped_files().voucher.is_valid()) << "an empty voucher cell";
  drop_on(0, 6);
  EXPECT_EQ(table->take_dropped_files().voucher.to_string(), "17");
  const Table_rectangle last = table->cell_rectangle({2, 2, 3});
  // Four row heights below the top of the blank last row, so the pointer is inside the table but
  // beneath its rows. The files still arrive, just without a voucher.
  drop_at(last.x + 5, last.y + 4 * last.h);
  // The drops on (0, 2), (1, 6) and (0, 6) and the one below the rows make four; the very first,
  // without a listener, is not counted.
  EXPECT_EQ(drops, 4);
  taken = table->take_dropped_files();
  EXPECT_FALSE(taken.voucher.is_valid()) << "below the rows";
  EXPECT_EQ(taken.files, std::vector<std::string>{file});
}

// After every edit the kept totals equal what a walk over all lines gives,
// and the lines a save takes now and then are the lines the table holds: a
// save shares every line it took before and that has not changed since, so a
// change the table failed to note would show as a stale line.
TEST_F(Daybook_table_test, RandomEditsKeepTotalsAndProposalsAsAWalkOverAllLinesGives) {
  std::vector<Daybook_entry> lines;
  // Twelve lines with different amounts, so a share kept for the wrong line changes a sum. For i =
  // 4 the line is "5|2024-03-05|t|1010||41,50||5000". The i % 9 keeps the day to one digit behind
  // the fixed 0.
  for (int i = 0; i < 12; ++i)
    lines.push_back(L(std::to_string(i + 1) + "|2024-03-0" + std::to_string(i % 9 + 1) + "|t|" +
                      (i % 3 == 0 ? "1000" : i % 3 == 1 ? "1010" : "F5") + "||" + std::to_string(10 * i + 1) + ",50||" +
                      (i % 2 == 0 ? "5000" : "")));
  stored(lines);
  build();
  // What may be typed, by column: good values, names to be looked up, unknown accounts, invoice
  // numbers, unreadable texts and the empty text, which erases. Refused lines and missing codes
  // thus come up as often as good ones.
  const std::vector<std::string> texts[8] = {
      {"1", "2", "", "x"},
      {"2024-03-01", "", "2025-02-01", "dato?"},
      {"a", ""},
      {"1000", "1010", "1200", "5000", "F5", "F9", "bank", "k", "9999", ""},
      {"S", "H", "L", "", "Q"},
      {"10", "125,00", "0,03", "-7,50", "abc", ""},
      {"40", "0,01", "", "1,2,3"},
      {"5000", "bank", "1000", "", "9999"},
  };
  // The seed is fixed, so a failure at some step comes back at the same step on the next run.
  std::mt19937 random(2706);
  // A generator of its own decides when a save is compared. Changing how often that happens thus
  // leaves the sequence of edits as it is.
  std::mt19937 take_random(64);
  int takes = 0;
  // A number from 0 to n - 1. n must not be 0; the table's row count qualifies because the first
  // row is never removed.
  auto pick = [&](std::size_t n) { return static_cast<std::int64_t>(random() % n); };
  auto compare = [&](int step) {
    // Starts from the book with no shares and works every one out again from the cells, so it
    // shares no kept state with the table it is held against.
    Daybook_balances full(book);
    full.resize(static_cast<std::size_t>(table->rows()));
    for (std::int64_t r = 0; r < table->rows(); ++r) {
      Display_element e[8];
      for (std::int64_t c = 0; c < 8; ++c) e[c] = table->get_display_data(r, c, true);
      const Daybook_line_cells cells{{e[0].formatted_text, e[0].valid}, {e[1].formatted_text, e[1].valid},
                                     {e[2].formatted_text, e[2].valid}, {e[3].formatted_text, e[3].valid},
                                     {e[4].formatted_text, e[4].valid}, {e[5].formatted_text, e[5].valid},
                                     {e[6].formatted_text, e[6].valid}, {e[7].formatted_text, e[7].valid}};
      // The table should have settled each VAT code when the line changed. If a code would still
      // be filled in or removed here, the table missed an account change.
      ASSERT_EQ(full.vat_code_fill(cells).kind, Vat_code_fill::Kind::keep) << "step " << step << ", line " << r;
      full.set_share(static_cast<std::size_t>(r), full.share_of(cells, Simple_date::today()));
    }
    ASSERT_EQ(table->imbalance(), full.imbalance()) << "step " << step;
    // The lines with errors: those refused among the lines posting takes.
    const std::size_t posted = table->lines_to_post().size();
    std::size_t refused = 0;
    for (std::size_t r = 0; r < posted; ++r) refused += full.refused(r) ? 1 : 0;
    ASSERT_EQ(table->lines_with_errors(), refused) << "step " << step;
    for (const auto& [number, record] : full.account_balances())
      ASSERT_EQ(table->account_balances().at(number).daybook_balance, record.daybook_balance)
          << "step " << step << ", account " << number;
    // Two steps in three end here, so several edits can pile up between two saves. That is what
    // puts the lines shared from the earlier save to the test.
    if (take_random() % 3 != 0) return;
    // The lines as the cells hold them; a save leaves out the lines at the
    // end that hold only the table's proposals (a number, a date and perhaps
    // a bank/cash account).
    const std::vector<const Daybook_entry*> taken = table->take_lines_to_save().lines;
    const std::vector<Daybook_entry> held = table->get_result(false);
    ASSERT_LE(taken.size(), held.size()) << "step " << step;
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(*taken[i], held[i]) << "step " << step << ", line " << i;
    for (std::size_t i = taken.size(); i < held.size(); ++i) {
      // Built from just the three fields a proposal can fill. If the line left out held anything
      // else, such as a text or an amount, it would differ, and the save would have lost it.
      Daybook_entry proposed;
      proposed.voucher = held[i].voucher;
      proposed.date = held[i].date;
      proposed.contra_account = held[i].contra_account;
      ASSERT_EQ(held[i], proposed) << "step " << step << ", line " << i << " left out";
    }
    ++takes;
  };
  int proposals = 0;
  for (int step = 0; step < 500; ++step) {
    std::int64_t row = pick(static_cast<std::size_t>(table->rows()));
    const std::int64_t column = pick(8);
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {
        const std::string& text = texts[column][static_cast<std::size_t>(pick(texts[column].size()))];
        // An empty text opens no editor, so it goes through type_in; so do about two in three of
        // the others. The rest stay in the open editor for the check below.
        if (text.empty() || pick(3) != 0) {
          type_in(row, column, text);
          break;
        }
        // Typed without Enter: a save takes the line as Enter then stores
        // it, its VAT code too.
        table->cursor_to(row, column);
        for (char c : text) key(static_cast<unsigned char>(c), 0, std::string(1, c));
        ASSERT_TRUE(table->editing()) << "step " << step;
        const std::vector<const Daybook_entry*> taken = table->take_lines_to_save().lines;
        // Copied before Enter, because Enter changes the very line the pointer leads to. A row
        // beyond the lines taken has nothing to compare and stays empty.
        const std::optional<Daybook_entry> edited =
            static_cast<std::size_t>(row) < taken.size() ? std::optional(*taken[static_cast<std::size_t>(row)])
                                                          : std::nullopt;
        key(FL_Enter);
        if (edited) ASSERT_EQ(*edited, table->get_result(false).at(static_cast<std::size_t>(row))) << "step " << step;
        break;
      }
      case 3:
        table->cursor_to(row, column);
        // F5, F6 or F7, with or without shift.
        key(FL_F + 5 + static_cast<int>(pick(3)), pick(2) == 0 ? FL_SHIFT : 0);
        break;
      case 4: {
        // Up to three rows by three columns, cut off at the last row and at column 7.
        const std::int64_t last = std::min<std::int64_t>(row + pick(3), table->rows() - 1);
        table->set_selection(row, column, last, std::min<std::int64_t>(column + pick(3), 7));
        key(pick(2) == 0 ? FL_Delete : static_cast<int>(FL_F + 6));
        break;
      }
      case 5:
        table->set_selection(row, 0, std::min<std::int64_t>(row + pick(2), table->rows() - 1), 7);
        key('f', FL_CTRL);
        break;
      case 6:
        table->cursor_to(row, column);
        key('i', FL_CTRL);
        break;
      case 7:
        // Enter in the very last cell adds a new line, which keeps the table growing against the
        // erasing steps.
        table->cursor_to(table->rows() - 1, 7);
        key(FL_Enter);
        break;
      case 8:
        // About one step in a hundred. Ctrl+z drops all that was typed, so doing it more often
        // would keep throwing the table back to its stored lines.
        if (pick(10) == 0) key('z', FL_CTRL);
        break;
      case 9: {
        // Into a voucher cell: a proposal exactly on the first empty line
        // after the filled ones. Now and then the empty lines in the middle
        // are filled first, so that there is such a line.
        if (pick(2) == 0) {
          row = table->rows() - 1;
          for (std::int64_t r = 0; r < row; ++r)
            if (table->row_is_blank(r)) type_in(r, 2, "a");
        }
        // True when this row is blank, every row above it is filled and every row below it is
        // blank. It is worked out before the cursor moves, since the proposal itself fills the
        // row.
        bool first_empty = table->row_is_blank(row);
        for (std::int64_t r = 0; r < table->rows() && first_empty; ++r)
          if (r != row) first_empty = r < row ? !table->row_is_blank(r) : table->row_is_blank(r);
        const bool was_blank = table->row_is_blank(row);
        table->cursor_to(row, 1);
        key(FL_Left);
        ASSERT_EQ(table->cursor(), (std::pair<std::int64_t, std::int64_t>{row, 0}));
        if (first_empty) {
          ++proposals;
          // The date cell is looked at because a proposal sets it along with the number. A row
          // that was blank but not the first empty one must instead stay blank.
          ASSERT_NE(cell(row, 1), "") << "step " << step << ": no proposal on line " << row;
        } else if (was_blank) {
          ASSERT_TRUE(table->row_is_blank(row)) << "step " << step << ": a proposal on line " << row;
        }
        break;
      }
    }
    compare(step);
    // A failed ASSERT inside `compare` leaves just the lambda. Without this the loop would go on
    // and report the same fault at every later step.
    if (HasFatalFailure()) return;
  }
  // Guards against an empty success: the proposal check and the save comparison each sit behind a
  // condition and must have run often enough to mean something.
  EXPECT_GT(proposals, 5);
  EXPECT_GT(takes, 100);
}

}  // namespace
}  // namespace sarnik
