// The ERST account chooser over the program-wide ERST chart: where the
// cursor starts, how heading lines are drawn, that only account lines can be
// chosen, and the ERST-number field that opens it.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <vector>

#include "kolvaro_gui/books/erst_account_chooser.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// The tests put a small or empty chart in place of the program-wide one and then use the chooser's
// table alone, in its modal selection window, or through the number field. The chart is set first
// in each test, so that the widgets created afterwards work on it. Where the chooser runs modally,
// its driver is scripted before the call, key or click that opens it, and the result is checked
// once that has returned.
class ERST_chooser_test : public gui_test::Gui_test {};

// 1010 and 1100 are account lines, 1090 a sum line.
ERST_chart small_erst_chart() {
  ERST_chart chart;
  // The second value tells the lines apart: it is empty for the account lines and "Sum" for 1090.
  // The numbers give the rows 0, 1 and 2 that the tests count on.
  for (const ERST_account& a : {ERST_account{ERST_account_number{1010}, "", "Nettoomsætning"},
                                ERST_account{ERST_account_number{1090}, "Sum", "Bruttofortjeneste"},
                                ERST_account{ERST_account_number{1100}, "", "Personaleudgifter"}})
    chart.accounts[a.number] = a;
  return chart;
}

// The pixel is taken one below the cell's top edge, where the text is least likely to cover the
// background. The window must have been drawn before its pixels are read.
Rgb row_background(ERST_account_selection_table& table, const gui_test::Pixels& p, std::int64_t row) {
  const Table_rectangle r = table.cell_rectangle({row, 2, 3});
  return p.at(r.x + r.w / 2, r.y + 1);
}

TEST_F(ERST_chooser_test, HeadingLineCannotBeChosen) {
  gui_test::Scoped_erst_chart chart(small_erst_chart());
  ERST_account_number result;
  gui_test::Modal_driver driver;
  driver.expect_title("Vælg ERST-konto")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        auto* table = gui_test::find_widget<ERST_account_selection_table>(w);
        ASSERT_NE(table, nullptr);
        // The chooser was opened on 1050, which is not in the chart. The cursor goes to the next
        // higher number, 1090 in row 1, although that line cannot be chosen, so there is no valid
        // choice yet.
        EXPECT_EQ(table->cursor_row(), 1);
        EXPECT_FALSE(table->choice.is_valid());
        EXPECT_EQ(gui_test::column_texts(*table, 1), (std::vector<std::string>{"", "Sum", ""}));
        const gui_test::Pixels p = gui_test::read_pixels(w);
        // A heading line under the cursor has a colour of its own, different from the one an
        // account line gets there, which is checked after the cursor has moved on.
        EXPECT_EQ(row_background(*table, p, 1), (Rgb{203, 218, 254}));
        EXPECT_EQ(row_background(*table, p, 0), (Rgb{255, 255, 255}));
      })
      .key(FL_Enter)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        // The Enter before this step fell on the sum line, so the same chooser must still be open.
        EXPECT_EQ(s.title, "Vælg ERST-konto");
        gui_test::press_key(w, 'p', 0, "p");  // no typed-text jump
        auto* table = gui_test::find_widget<ERST_account_selection_table>(w);
        // A jump on "p" would have gone to "Personaleudgifter" in row 2.
        EXPECT_EQ(table->cursor_row(), 1);
      })
      .key(FL_Down)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        auto* table = gui_test::find_widget<ERST_account_selection_table>(w);
        const gui_test::Pixels p = gui_test::read_pixels(w);
        // The sum line stays grey without the cursor, while the account line in row 0 was white.
        // Row 2 now has the cursor and is an account line, so it is highlighted and becomes the
        // choice.
        EXPECT_EQ(row_background(*table, p, 1), (Rgb{243, 243, 243}));
        EXPECT_EQ(row_background(*table, p, 2), (Rgb{250, 255, 100}));
        EXPECT_EQ(table->choice, ERST_account_number{1100});
      })
      .key(FL_Enter);
  // The call returns when the chooser is closed, and by then the chosen number has been written to
  // result.
  run_selection_window<ERST_account_selection_table>("Vælg ERST-konto", &result, Selection_print_options{},
                                                     ERST_account_number{1050});
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(result, ERST_account_number{1100});
}

// The start row and the choice that OK takes at once, without any event.
TEST_F(ERST_chooser_test, StartRowAndChoice) {
  gui_test::Scoped_erst_chart chart(small_erst_chart());
  // In this table 0 stands for an invalid number: as initial, no starting number is given, and as
  // choice, nothing is chosen.
  struct Case {
    int initial;
    std::int64_t row;
    int choice;
  };
  // 1001 is missing and leads to the next higher line, 1010. 9999 has no higher line, so the
  // cursor falls back to row 0. 1090 is found but is a sum line, which leaves the cursor on row 1
  // with no choice.
  for (const Case c : {Case{1100, 2, 1100}, Case{1090, 1, 0}, Case{0, 0, 1010}, Case{1001, 0, 1010},
                       Case{9999, 0, 1010}}) {
    SCOPED_TRACE(c.initial);
    Window window(500, 200, "ERST");
    ERST_account_selection_table table(10, 10, 480, 180,
                                       c.initial == 0 ? ERST_account_number{} : ERST_account_number{c.initial});
    // end() stops FLTK from adding widgets created later to this window.
    window.end();
    EXPECT_EQ(table.cursor_row(), c.row);
    EXPECT_EQ(table.get_result(), c.choice == 0 ? ERST_account_number{} : ERST_account_number{c.choice});
    EXPECT_EQ(table.has_selection(), c.choice != 0);
  }
}

TEST_F(ERST_chooser_test, EmptyChartHasNoChoice) {
  gui_test::Scoped_erst_chart chart(ERST_chart{});
  Window window(500, 200, "ERST");
  ERST_account_selection_table table(10, 10, 480, 180, ERST_account_number{1000});
  window.end();
  // The starting number 1000 has no row to go to, and the table must cope with that instead of
  // choosing something.
  EXPECT_EQ(table.number_rows, 0);
  EXPECT_FALSE(table.has_selection());
}

TEST_F(ERST_chooser_test, FieldTakesNumbersOfAccountLines) {
  gui_test::Scoped_erst_chart chart(small_erst_chart());
  Window window(400, 100, "ERST");
  auto* field = add_widget<erst_account_number_input_field>(10, 10, 200, 25);
  window.end();
  struct Row {
    const char* text;
    bool valid;
    const char* format;
    const char* display;
  };
  const Row rows[] = {
      {"01010", true, "1010", "1010, Nettoomsætning"},
      {" +1100 kr", true, "1100", "1100, Personaleudgifter"},
      {"1090", false, "1090", "1090, Sum, Bruttofortjeneste"},  // a sum line
      {"x12", false, "x12", "x12"},
      {"", false, "", ""},
      {"1050", false, "1050", "1050"},  // not in the chart
      {"10000", false, "10000", "10000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(field->is_valid_text(row.text), row.valid);
    EXPECT_EQ(field->format(row.text), row.format);
    EXPECT_EQ(field->display(row.text), row.display);
  }
  // Looking up a number that is not in the chart gives an account with an empty display text and
  // does not throw.
  EXPECT_EQ(program_erst_chart.get(ERST_account_number{1050}).display_text(), "");
}

// F2 opens the chooser on the typed number; a chosen account line becomes
// the text and the owner hears of it once; a cancelled chooser changes
// nothing.
TEST_F(ERST_chooser_test, FieldOpensTheChooser) {
  gui_test::Scoped_erst_chart chart(small_erst_chart());
  // Declared before the window, the counter is destroyed after it, so the field's pointer to the
  // handler stays valid for as long as the field exists.
  gui_test::Change_counter changes;
  Window window(400, 100, "ERST");
  auto* field = add_widget<erst_account_number_input_field>(10, 10, 200, 25, &changes.handler);
  window.end();
  gui_test::show_and_draw(window);
  // Setting the text from code does not count as a change; the count is still 0 after the
  // cancelled chooser.
  field->set_text("1090");
  field->take_focus();
  {
    // The block ends this driver's life before the second one is created for the next opening.
    gui_test::Modal_driver driver;
    driver.expect_title("Vælg ERST-konto").key(FL_Escape);
    gui_test::press_key(window, FL_F + 2);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(field->get_text(), "1090");
  EXPECT_EQ(changes.count, 0);
  {
    gui_test::Modal_driver driver;
    driver
        .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          EXPECT_EQ(gui_test::find_widget<ERST_account_selection_table>(w)->cursor_row(), 1);
        })
        .key(FL_Enter)  // a sum line: nothing happens
        .key(FL_Down)
        .key(FL_Enter);
    // The second opening uses the field's button, so both ways in are covered. It starts on the
    // 1090 that the cancelled chooser left in the field.
    gui_test::click(*field->button_);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(field->get_text(), "1100");
  // The count covers the whole test: one choice, one notice, even though the chooser was opened
  // twice.
  EXPECT_EQ(changes.count, 1);
  // The click went to the button, but the focus must be back in the field afterwards.
  EXPECT_TRUE(field->contains(Fl::focus()));
}

// The main window loads the installation's chart; a chart that cannot be read
// leaves the loaded one.
TEST_F(ERST_chooser_test, ProgramChartIsLoadedFromTheInstallation) {
  gui_test::Scoped_erst_chart chart(small_erst_chart());
  load_program_erst_chart(KOLVARO_SOURCE_DIR "/installation/ERST_kontoplan.csv");
  // More than 100 accounts cannot be the three-line chart set above, so the file's content has
  // really replaced it.
  EXPECT_GT(program_erst_chart.accounts.size(), 100u);
  EXPECT_TRUE(program_erst_chart.rounding_account().is_valid());
  // This has to be a copy: a reference would compare the program's chart with itself and hide any
  // damage done by the failed load.
  const ERST_chart loaded = program_erst_chart;
  EXPECT_THROW(load_program_erst_chart(KOLVARO_FIXTURES "/installation/none.csv"), std::exception);
  EXPECT_EQ(program_erst_chart.accounts, loaded.accounts);
}

}  // namespace
}  // namespace sarnik
