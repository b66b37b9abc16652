/*
 * Checks what the table shows and how it is laid out: the state and texts of cells, the compact
 * store behind them, row counts kept in step with FLTK, headings, column widths and colours on
 * screen. A text becomes a Display_element through make_display_element or its flagged variant,
 * goes in with set_display_data, and is read back as data or as pixels. Expected colours and row
 * heights come from the global look_and_feel, so the checks follow its settings. Tests that read
 * pixels or scroll bars show and draw the window first.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "kolvaro_gui/table_test_support.hpp"

namespace sarnik {
namespace {

using gui_test::Recording_table;
using gui_test::Table_window;

class Table_display_test : public gui_test::Gui_test {};

TEST_F(Table_display_test, CellsThroughTheColumnsField) {
  Window window(600, 300, "Tabel");
  auto* table = new Recording_table(0, 0, 600, 300, 3, 2);
  // Ending the table makes the window the current group again, so the amount field created next
  // becomes a child of the window and not of the table.
  table->end();
  auto* amount = new money_input_field(0, 0, 50, 20, nullptr);
  window.end();
  table->set_column_data(0, "beløb", "", FL_ALIGN_RIGHT, 13, amount);
  table->set_column_data(1, "tekst", "", FL_ALIGN_LEFT, 25, nullptr);

  struct Case {
    const char* name;
    int column;
    const char* text;
    bool flagged;
    // The two flags are valid and blank, in that order, followed by the text as typed and two
    // formatted forms of it.
    Display_element expected;
  };
  // The column's field decides both validity and format: "1234,5" becomes "1.234,50", while "abc"
  // is not valid and keeps its text. An empty amount is not valid, but an empty text in a column
  // without a field is. Flagging overrides validity alone: "12" is still formatted as "12,00".
  const Case cases[] = {
      {"amount typed", 0, "1234,5", false, {true, false, "1234,5", "1.234,50", "1.234,50"}},
      {"amount not valid", 0, "abc", false, {false, false, "abc", "abc", "abc"}},
      {"amount empty", 0, "", false, {false, true, "", "", ""}},
      {"no editor: always valid", 1, "abc", false, {true, false, "abc", "abc", "abc"}},
      {"no editor: empty is valid and blank", 1, "", false, {true, true, "", "", ""}},
      {"flagged without editor", 1, "--", true, {false, false, "--", "--", "--"}},
      {"flagged with editor", 0, "12", true, {false, false, "12", "12,00", "12,00"}},
      {"column never set", 2, "x", false, {true, false, "x", "x", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Display_element e = c.flagged ? table->make_flagged_display_element(c.column, c.text)
                                        : table->make_display_element(c.column, c.text);
    EXPECT_EQ(e, c.expected);
  }
}

// The compact cell store gives back exactly what was put in, also across
// shrinking, erasing and overwriting.
TEST_F(Table_display_test, CellStoreKeepsEveryForm) {
  const std::string long_text(40, 'x');
  // The mix covers short and long texts, one text shared by all three forms, three different
  // forms, and a blank cell.
  const std::vector<Display_element> elements = {
      {true, false, "kort", "kort", "kort"},
      {true, false, long_text, long_text, long_text},
      {false, false, "1234,5", "1.234,50", "1.234,50 kr"},
      {false, true, "", "", ""},
      {true, false, "123456789012", "x" + long_text, "y"},
      {true, false, "1234567890123", "1234567890123", "1234567890123"},
  };
  Cell_store store;
  // Eight slots for six elements: they go into slots 1 to 6, so slots 0 and 7 are never set and
  // must read as a default element.
  store.resize(8);
  for (std::size_t i = 0; i < elements.size(); ++i) store.set(i + 1, elements[i]);
  EXPECT_EQ(store.get(0), Display_element{});
  for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(store.get(i + 1), elements[i]) << i;
  EXPECT_EQ(store.text(2), long_text);

  // The end is exclusive: slots 1 and 2 go and 8 slots become 6. The rest move down by two, so
  // elements[2] goes from slot 3 to 1, elements[5] from 6 to 4, and the unset slot 7 to 5.
  store.erase(1, 3);  // drops the first two elements
  ASSERT_EQ(store.size(), 6u);
  EXPECT_EQ(store.get(1), elements[2]);
  EXPECT_EQ(store.get(3), elements[4]);
  EXPECT_EQ(store.get(4), elements[5]);
  EXPECT_EQ(store.get(5), Display_element{});

  // Slot 1 held three different texts. Had any of the old forms stayed behind, get would mix them
  // with the new text.
  store.set(1, elements[0]);  // the side forms go with the overwrite
  EXPECT_EQ(store.get(1), elements[0]);
  // Shrinking to 4 drops slot 4 with elements[5]. Growing again must give an unset slot and not
  // bring the old content back, while slot 3 keeps its three forms.
  store.resize(4);
  store.resize(6);
  EXPECT_EQ(store.get(3), elements[4]);
  EXPECT_EQ(store.get(4), Display_element{});

  // A text alone: a valid cell of one form, blank when empty.
  store.set_text(3, long_text);
  EXPECT_EQ(store.get(3), elements[1]) << "the side forms go";
  store.set_text(3, "");
  EXPECT_EQ(store.get(3), (Display_element{true, true, "", "", ""}));
  store.set_text(4, "kort");
  EXPECT_EQ(store.get(4), elements[0]);
}

TEST_F(Table_display_test, RowCountKeepsCellsInPlace) {
  Table_window w(2, 3, false);
  w.fill(4);
  // Filling may have set the flag already, so it is cleared to show that the new row count sets it
  // by itself.
  w.table->changed = false;
  w.table->set_number_rows(6);
  EXPECT_TRUE(w.table->changed);
  // The store has one slot for each cell: 6 rows of 3 columns make 18, and 2 rows make 6.
  EXPECT_EQ(w.table->display_data.size(), 18u);
  EXPECT_EQ(w.text(3, 2), "r3c2");
  EXPECT_EQ(w.table->get_display_data(5, 1, false), Display_element{});
  w.table->set_number_rows(2);
  EXPECT_EQ(w.table->display_data.size(), 6u);
  EXPECT_EQ(w.text(1, 2), "r1c2");
  // Row 2 was filled once and then cut off; when it returns it must be empty, without its old
  // r2c0.
  w.table->set_number_rows(3);
  EXPECT_EQ(w.table->get_display_data(2, 0, false), Display_element{});
  EXPECT_TRUE(w.table->row_is_blank(2));
  EXPECT_FALSE(w.table->row_is_blank(1));
  // FLTK knows the count at once, and every row has the table's row height.
  EXPECT_EQ(w.table->fltk_rows(), 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(w.table->row_height(r), look_and_feel.row_height_);
}

TEST_F(Table_display_test, FltkKnowsAddedRowsAtOnce) {
  // FLTK's own row count is not virtual: what FLTK computes from it (row
  // heights, cell places, scrolling) must be right straight after rows are
  // added, before any event or draw.
  Table_window w(2, 2, false, 300, 200);
  gui_test::show_and_draw(w.window);
  const int height = look_and_feel.row_height_;
  for (int r = 0; r < 40; ++r) w.table->add_row({"r" + std::to_string(r), "x"});
  EXPECT_EQ(w.table->fltk_rows(), 40);
  EXPECT_EQ(w.table->row_height(39), height);
  Table_rectangle first, fifth;
  // A result of 0 means the cell was found and the rectangle filled in.
  ASSERT_EQ(w.table->fltk_find_cell(0, 0, first), 0);
  ASSERT_EQ(w.table->fltk_find_cell(4, 0, fifth), 0);
  // Row 4 starts four row heights below row 0, which holds only if FLTK has the right height for
  // the rows in between.
  EXPECT_EQ(fifth.y - first.y, 4 * height);
  EXPECT_EQ(w.table->fltk_find_cell(39, 1, fifth), 0) << "the last row is a cell FLTK knows";
  // FLTK limits the scroll position by its own row count and heights, so row 30 can come to the
  // top only if the 40 rows are known to it.
  w.table->top_row(30);
  EXPECT_EQ(w.table->top_row(), 30);
  EXPECT_TRUE(w.table->vscrollbar_visible());

  // Rows removed and added again while scrolled down, and the count set in
  // one go: FLTK follows each change.
  w.table->set_number_rows(35);
  EXPECT_EQ(w.table->fltk_rows(), 35);
  w.table->add_empty_row();
  EXPECT_EQ(w.table->fltk_rows(), 36);
  w.table->set_number_rows(1000);
  EXPECT_EQ(w.table->fltk_rows(), 1000);
  EXPECT_EQ(w.table->row_height(999), height);
  // FLTK stops scrolling once the last row is in view, so the top row may end up above 990. The
  // position is therefore read back and checked only to be near the end.
  w.table->top_row(990);
  const int top = w.table->top_row();
  EXPECT_GT(top, 950);
  // Emptying the table while it is scrolled far down must also take the scroll bar away.
  w.table->set_number_rows(0);
  EXPECT_EQ(w.table->fltk_rows(), 0);
  EXPECT_FALSE(w.table->vscrollbar_visible());
  // The heights FLTK sums for scrolling stay those of the rows: scrolled to
  // the end of a refilled table, the last row ends at the bottom.
  for (int r = 0; r < 100; ++r) w.table->add_row({std::to_string(r)});
  // Moving the cursor to the last row scrolls the table to its end.
  w.table->cursor_to(99, 0);
  gui_test::pump();
  Table_rectangle last;
  ASSERT_EQ(w.table->fltk_find_cell(99, 0, last), 0);
  EXPECT_LE(last.y + last.h, w.table->y() + w.table->h());
  // The lower bound shows that the row ends close to the bottom edge and not merely somewhere on
  // screen.
  EXPECT_GT(last.y + last.h, w.table->y() + w.table->h() - height - 20);
}

TEST_F(Table_display_test, AddRowFillsWhatItIsGiven) {
  Table_window w(0, 3);
  // The table has three columns, so the fourth text is dropped. In the next row the two missing
  // texts leave their cells never set, which is compared with a default element.
  w.table->add_row({"a", "b", "c", "surplus"});
  w.table->add_row({"x"});
  EXPECT_EQ(w.table->number_rows, 2);
  EXPECT_EQ(w.text(0, 2), "c");
  EXPECT_EQ(w.text(1, 0), "x");
  EXPECT_EQ(w.table->get_display_data(1, 1, true), Display_element{});
  EXPECT_EQ(w.table->get_display_data(1, 2, true), Display_element{});
}

TEST_F(Table_display_test, ColumnLayouts) {
  Window window(300, 200, "Tabel");
  auto* table = new Recording_table(0, 0, 300, 200, 2, 2);
  table->end();
  window.end();
  // A layout never set keeps its defaults; FLTK's column keeps 80 pixels.
  const Column_layout& fresh = table->get_column_layout(1);
  EXPECT_EQ(fresh.width, 132);
  EXPECT_EQ(fresh.print_width, 17);
  EXPECT_EQ(fresh.nominal_width, 17);
  EXPECT_EQ(fresh.pixel_width, 117);
  EXPECT_EQ(fresh.alignment, 0);
  // The layout's default of 117 pixels is not passed on to FLTK, which learns a width when the
  // column is set.
  EXPECT_EQ(table->col_width(1), 80);

  struct Case {
    const char* name;
    const char* heading1;
    const char* heading2;
    int width;
    const char* heading;
    const char* one_line;
    bool two_lines;
  };
  // The two-line heading keeps its hyphen while the one-line form drops it. A single line gives
  // the same heading whether it was passed first or second. The sign of the width is a mark for an
  // elastic column: -25 gives 25 characters.
  const Case cases[] = {
      {"hyphen joins", "forfalds-", "dato", 10, "forfalds-\ndato", "forfaldsdato", true},
      {"blank joins", "ERST", "konto", 9, "ERST\nkonto", "ERST konto", true},
      {"first line only", "tekst", "", -25, "tekst", "tekst", false},
      {"second line only", "", "saldo", 13, "saldo", "saldo", false},
      {"none", "", "", 5, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same column is set again for every case, so this also checks that nothing is left of the
    // previous heading; the two_lines flag, for one, must go back to false.
    table->set_column_data(0, c.heading1, c.heading2, FL_ALIGN_RIGHT, c.width, nullptr);
    const Column_layout& layout = table->get_column_layout(0);
    EXPECT_EQ(layout.heading, c.heading);
    EXPECT_EQ(layout.one_line_heading, c.one_line);
    EXPECT_EQ(layout.two_line_heading, c.two_lines);
    EXPECT_EQ(layout.nominal_width, std::abs(c.width));
    EXPECT_EQ(layout.print_width, std::abs(c.width));
    EXPECT_EQ(layout.elastic, c.width < 0);
    EXPECT_EQ(layout.pixel_width, look_and_feel.text_width(std::abs(c.width)));
    EXPECT_EQ(layout.alignment, FL_ALIGN_RIGHT);
  }
  // A screen width of its own gives the pixels; the character width stays.
  table->set_column_data(1, "bilag", "", FL_ALIGN_LEFT, 8, nullptr, 20);
  EXPECT_EQ(table->get_column_layout(1).nominal_width, 8);
  EXPECT_EQ(table->get_column_layout(1).pixel_width, look_and_feel.text_width(20));
  if (look_and_feel.text_width(20) >= 20) {
    EXPECT_EQ(table->col_width(1), look_and_feel.text_width(20));
  }
}

TEST_F(Table_display_test, TwoLineHeadingsDoubleTheHeaderOnce) {
  Table_window w(2, 3, false);
  const int single = w.table->col_header_height();
  EXPECT_EQ(single, look_and_feel.row_height_);
  // Two columns in turn get a heading of two lines. The header may grow for the first of them
  // only, to twice the single height, and header_doubled remembers that this has happened.
  w.table->set_column_data(0, "forfalds-", "dato", FL_ALIGN_LEFT, 10, nullptr);
  w.table->set_column_data(1, "ERST", "konto", FL_ALIGN_LEFT, 9, nullptr);
  EXPECT_EQ(w.table->col_header_height(), 2 * single);
  EXPECT_TRUE(w.table->header_doubled);
}

TEST_F(Table_display_test, AutoFitSharesTheFreeWidth) {
  Table_window w(2, 4, false, 600, 300);
  gui_test::show_and_draw(w.window);
  const int inner = w.table->inner_width();
  // Three auto-fit columns of 5 characters and 100 pixels more than they
  // need: each its own width and 33 more, one pixel unused.
  const int own = look_and_feel.text_width(5);
  for (int c = 1; c <= 3; ++c) w.table->set_column_data(c, "k" + std::to_string(c), "", FL_ALIGN_LEFT, -5, nullptr);
  // Column 0 takes what is left after three times the own width and 100 pixels. The 100 are shared
  // in whole pixels: 100 / 3 gives 33 each, and 3 x 33 = 99. Column 0 is not auto-fit, so
  // fit_columns must leave its width alone.
  w.table->col_width(0, inner - 3 * own - 100);
  w.table->fit_columns();
  EXPECT_EQ(w.table->col_width(1), own + 33);
  EXPECT_EQ(w.table->col_width(2), own + 33);
  EXPECT_EQ(w.table->col_width(3), own + 33);
  EXPECT_EQ(w.table->col_width(0), inner - 3 * own - 100);

  // Fixed columns wider than the table: the table scrolls sideways, and each
  // auto-fit column keeps the narrowest layout, its heading.
  w.table->col_width(0, inner + 50);
  w.table->fit_columns();
  // fl_width measures in the current font, so the heading font has to be set before the expected
  // widths are computed.
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  for (int c = 1; c <= 3; ++c)
    EXPECT_EQ(w.table->col_width(c), std::max(static_cast<int>(fl_width(("k" + std::to_string(c)).c_str())) +
                                                  look_and_feel.text_width(0),
                                              w.table->col_resize_min()));
  gui_test::pump(0.05);
  EXPECT_TRUE(w.table->hscrollbar_visible());

  // A negative width makes the column auto-fit when it is set.
  Table_window v(2, 3, false, 600, 300);
  v.table->set_column_data(1, "tekst", "", FL_ALIGN_LEFT, -25, nullptr);
  // Columns are held by index. Column 1 fills what columns 0 and 2 leave over as soon as it is
  // set, without a call of fit_columns and before the window is shown.
  EXPECT_EQ(v.table->auto_fit_columns, (std::set<std::int64_t>{1}));
  EXPECT_EQ(v.table->col_width(1),
            v.table->inner_width() - v.table->col_width(0) - v.table->col_width(2));
}

// A column sized by its content gets its heading's and widest cell's width
// (at most the limit) as far as the table's width goes, never less than its
// own width; its window grows within the screen first, so nothing is cut.
TEST_F(Table_display_test, AutoFitColumnsGetTheirContentsWidth) {
  const Current_group_guard guard;
  Dialogue_window window(400, 300, "Tabel", -1.0);
  auto* table = new Recording_table(10, 10, 380, 280, 3, 2);
  table->end();
  // As the resizable part, the table takes up the window's change in size while the margins of 10
  // pixels stay. The later steps can therefore steer the table's width through the window's.
  window.resizable(table);
  window.end();
  table->set_column_data(0, "nr", "", FL_ALIGN_RIGHT, 4, nullptr);
  table->set_column_data(1, "navn", "", FL_ALIGN_LEFT, -8, nullptr);
  table->set_column_data(2, "note", "", FL_ALIGN_LEFT, -8, nullptr);
  const std::string name = "Andelsselskabet Bageriet på Ærø";
  table->add_row({"1", "Kort", ""});
  // The two long texts reach different bounds: the name stays below the content limit and gives
  // its own width, while 300 letters go beyond it and are cut to the limit. The assertion below on
  // name_width makes sure the name really is the shorter one.
  table->add_row({"2", name, std::string(300, 'x')});
  table->add_row({"3", "Mellemlang kunde", "kort note"});
  table->fit_columns();

  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  const int name_width = static_cast<int>(fl_width(name.c_str())) + look_and_feel.text_width(0);
  const int limit = Expanding_input_table::content_width_limit();
  ASSERT_LT(name_width, limit);
  // What the table needs besides its columns, so that the expected widths can be given as column
  // widths alone.
  const int frame = table->w() - table->inner_width();
  EXPECT_EQ(table->wanted_width(), frame + table->col_width(0) + name_width + limit);

  // Shown, the window grows until the table shows every column whole.
  gui_test::show_and_draw(window);
  // Column 0 keeps its fixed width, and the growth goes to the two auto-fit columns until both
  // have what their content asked for.
  EXPECT_EQ(table->w(), table->wanted_width());
  EXPECT_EQ(table->col_width(1), name_width);
  EXPECT_EQ(table->col_width(2), limit);
  EXPECT_FALSE(table->hscrollbar_visible());

  // Narrower: the columns give up what their content asked for, in
  // proportion, down to a readable width, also where their own width is
  // less; narrower still, they are cut to their headings, and below that
  // the table keeps them so and scrolls sideways.
  const int readable = look_and_feel.text_width(Expanding_input_table::readable_characters);
  // These order the widths as own, readable, name. Without that order the steps below would have
  // no range to shrink through, and the case where the own width is less than the readable one
  // would not be reached.
  ASSERT_GT(name_width, readable);
  ASSERT_GT(readable, look_and_feel.text_width(8));
  // Half of what both columns have above the readable width is taken away, so each must end
  // strictly between its bounds. With a name of 200, a limit of 400 and a readable width of 100,
  // the surplus is 100 + 300 and the window loses 200 pixels.
  window.size(window.w() - (name_width - readable + limit - readable) / 2, window.h());
  EXPECT_GT(table->col_width(1), readable);
  EXPECT_LT(table->col_width(1), name_width);
  EXPECT_GT(table->col_width(2), readable);
  EXPECT_LT(table->col_width(2), limit);
  // Leaves an inner width of exactly column 0 and two readable columns, the point at which nothing
  // above the readable width remains.
  window.size(window.w() - table->inner_width() + table->col_width(0) + 2 * readable, window.h());
  EXPECT_EQ(table->col_width(1), readable);
  EXPECT_EQ(table->col_width(2), readable);
  window.size(100, window.h());
  const int room = look_and_feel.text_width(0);
  // The font is set again because the drawing in between may have left another one current.
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  EXPECT_EQ(table->col_width(1), static_cast<int>(fl_width("navn")) + room);
  EXPECT_EQ(table->col_width(2), static_cast<int>(fl_width("note")) + room);
  EXPECT_TRUE(table->hscrollbar_visible());
  window.hide();
}

TEST_F(Table_display_test, AutoFitFollowsTheVerticalScrollBar) {
  Table_window w(2, 2, false, 400, 200);
  w.table->set_column_data(1, "tekst", "", FL_ALIGN_LEFT, -25, nullptr);
  gui_test::show_and_draw(w.window);
  // Taken while the table has no rows and so no vertical scroll bar.
  const int without_bar = w.table->col_width(1);
  // 100 rows do not fit into a height of 200 pixels. The scroll bar that appears narrows the inner
  // width, and the auto-fit column has to give up that much, or the table would need to scroll
  // sideways as well.
  w.fill(100);
  gui_test::show_and_draw(w.window);
  EXPECT_TRUE(w.table->vscrollbar_visible());
  EXPECT_LT(w.table->col_width(1), without_bar);
  EXPECT_EQ(w.table->col_width(1), w.table->inner_width() - w.table->col_width(0));
}

// The cell states drawn on screen: the colour in the middle of the right
// half of each cell (the texts are short and left-aligned).
TEST_F(Table_display_test, CellStatesAreDrawnInTheirColours) {
  Table_window w(0, 3, false, 500, 250);
  // The field must become a child of this window. The current group is cleared again right after,
  // so that widgets created later do not end up in it.
  Fl_Group::current(&w.window);
  auto* amount = new money_input_field(0, 0, 50, 20, nullptr);
  Fl_Group::current(nullptr);
  w.table->set_column_data(2, "beløb", "", FL_ALIGN_LEFT, 8, amount);
  w.table->set_number_rows(5);
  w.table->set_display_data(0, 0, w.table->make_display_element(0, "ok"));
  w.table->set_display_data(1, 0, w.table->make_flagged_display_element(0, "--"));
  w.table->set_display_data(1, 1, w.table->make_flagged_display_element(1, ""));
  w.table->set_display_data(2, 2, w.table->make_display_element(2, "abc"));
  w.table->set_display_data(3, 2, w.table->make_display_element(2, "12"));
  w.table->set_selection(4, 0, 4, 1);  // anchor (4,0), cursor (4,1)
  gui_test::show_and_draw(w.window);

  // Each call reads the window afresh, so the check at the end sees the cell as drawn after its
  // change.
  auto colour_of = [&](int r, int c) {
    const Table_rectangle rect = w.table->cell_rectangle({r, c, 3});
    return gui_test::read_pixels(w.window).at(rect.x + rect.w * 3 / 4, rect.y + rect.h / 2);
  };
  struct Case {
    const char* name;
    int r, c;
    Rgb expected;
  };
  // The error colour needs a text to draw attention to: a flagged cell that is blank keeps the
  // normal background. So does a cell never set in the amount column, although an empty amount
  // counts as not valid once it is entered.
  const Case cases[] = {
      {"valid", 0, 0, look_and_feel.normal_colours_.background},
      {"never set: blank", 0, 2, look_and_feel.normal_colours_.background},
      {"flagged text", 1, 0, look_and_feel.error_colours_.background},
      {"flagged but blank", 1, 1, look_and_feel.normal_colours_.background},
      {"amount not valid", 2, 2, look_and_feel.error_colours_.background},
      {"amount valid", 3, 2, look_and_feel.normal_colours_.background},
      {"selected", 4, 0, look_and_feel.selected_colours_.background},
      {"cursor", 4, 1, look_and_feel.cursor_colours_.background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colour_of(c.r, c.c), c.expected);
  }

  // A cell that was drawn as valid must change colour when it is replaced after the window has
  // been shown.
  w.table->set_display_data(0, 0, w.table->make_flagged_display_element(0, "nu fejl"));
  EXPECT_EQ(colour_of(0, 0), look_and_feel.error_colours_.background);
}

TEST_F(Table_display_test, OnlyCellsOnScreenAreMarkedForRedrawing) {
  Table_window w(2, 3, false, 400, 200);
  w.fill(1000);
  gui_test::show_and_draw(w.window);
  // Damage left over from showing the window would hide the effect of the next change, so the test
  // waits until none remains.
  ASSERT_TRUE(gui_test::pump_until([&] { return w.table->damage() == 0; }));
  // The next check means something only if row 900 is out of view.
  ASSERT_LT(w.table->bottom_visible_row(), 900);
  w.table->set_display_data(900, 1, w.table->make_display_element(1, "langt nede"));
  EXPECT_EQ(w.table->damage(), 0);
  w.table->set_display_data(0, 1, w.table->make_display_element(1, "synlig"));
  // A visible cell asks for a partial redraw. FL_DAMAGE_ALL would redraw the whole table for one
  // cell.
  EXPECT_NE(w.table->damage() & FL_DAMAGE_CHILD, 0);
  EXPECT_EQ(w.table->damage() & FL_DAMAGE_ALL, 0);
}

TEST_F(Table_display_test, WholeRowCursorIsDrawnAcrossTheRow) {
  Table_window w(3, 3, false, 500, 250);
  w.fill(3);
  // The cursor is put in the middle column, so the colour in columns 0 and 2 shows that style 3
  // marks the whole row. Row 2 shows that the marking ends there.
  w.table->cursor_to(1, 1);
  gui_test::show_and_draw(w.window);
  const gui_test::Pixels p = gui_test::read_pixels(w.window);
  for (int c = 0; c < 3; ++c) {
    const Table_rectangle rect = w.table->cell_rectangle({1, c, 3});
    EXPECT_EQ(p.at(rect.x + rect.w - 4, rect.y + rect.h / 2), look_and_feel.cursor_colours_.background) << c;
    const Table_rectangle other = w.table->cell_rectangle({2, c, 3});
    EXPECT_EQ(p.at(other.x + other.w - 4, other.y + other.h / 2), look_and_feel.normal_colours_.background) << c;
  }
}

TEST_F(Table_display_test, AnAtSignInACellIsShownAsText) {
  // FLTK would take "@hansen.dk" for a symbol and draw "post" alone.
  Table_window w(2, 1, false, 400, 200);
  // Wide enough for the longer text, since a cut text would end too early and spoil the
  // measurement.
  w.table->set_column_data(0, "k0", "", FL_ALIGN_LEFT, 30, nullptr);
  w.table->set_number_rows(2);
  w.table->set_display_data(0, 0, w.table->make_display_element(0, "post"));
  w.table->set_display_data(1, 0, w.table->make_display_element(0, "post@hansen.dk"));
  gui_test::show_and_draw(w.window);
  const gui_test::Pixels p = gui_test::read_pixels(w.window);
  // The rightmost dark (text) pixel of a cell.
  const auto text_end = [&](std::int64_t row) {
    const Table_rectangle r = w.table->cell_rectangle({row, 0, 3});
    int end = 0;
    for (int y = r.y + 2; y < r.y + r.h - 2; ++y)
      for (int x = r.x + 2; x < r.x + r.w - 2; ++x) {
        const Rgb c = p.at(x, y);
        if (c.red + c.green + c.blue < 3 * 100) end = std::max(end, x);
      }
    return end;
  };
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  // Both texts begin with "post", so the difference is the width of what follows. Were the rest
  // taken for a symbol, both would end at the same place. The measure leaves out the final "k" as
  // a margin for the space around letters.
  EXPECT_GT(text_end(1) - text_end(0), static_cast<int>(fl_width("@hansen.d")));
}

TEST_F(Table_display_test, HeadersShowHeadingsAndRowNumbers) {
  Table_window w(2, 2, false, 400, 200);
  // FLTK draws row headers only when they are switched on.
  w.table->row_header(1);
  w.fill(2);
  gui_test::show_and_draw(w.window);
  // The third value picks the part of the table: 2 for a column header, 1 for a row header, and 3
  // for an ordinary cell as in the tests above.
  const Table_rectangle header = w.table->cell_rectangle({0, 0, 2});
  const Table_rectangle row_header = w.table->cell_rectangle({1, 0, 1});
  EXPECT_GT(header.h, 0);
  EXPECT_GT(row_header.w, 0);
  // The header's background colour is drawn in its box (away from the text
  // and the engraved frame).
  const gui_test::Pixels p = gui_test::read_pixels(w.window);
  EXPECT_EQ(p.at(header.x + header.w - 5, header.y + header.h / 2), look_and_feel.header_colours_.background);
}

TEST_F(Table_display_test, ColumnCountIsFixed) {
  // In this style the test program is started again for each exit check, so the child does not
  // inherit the windows and display connection of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Even the count the table already has, 3, is refused. The call names the base class to reach
  // its own cols(int).
  EXPECT_EXIT(
      {
        Table_window w(2, 3, false);
        w.table->Expanding_input_table::cols(3);
      },
      ::testing::ExitedWithCode(1), "Fejl detekteret i cols: indgangsbetingelse ikke opfyldt:\nfalse");
  // Style 5 is one past the last known style, so the constructor ends the program.
  EXPECT_EXIT(
      {
        Window window(100, 100, "x");
        Expanding_input_table table(0, 0, 100, 100, 2, 5);
      },
      ::testing::ExitedWithCode(1), "Ukendt Style i Expanding_input_table");
  // With one row the only valid index is 0, so row 1 is the first one out of range.
  EXPECT_EXIT(
      {
        Table_window w(2, 3, false);
        w.table->set_number_rows(1);
        w.table->get_display_data(1, 0, false);
      },
      ::testing::ExitedWithCode(1), "Fejl detekteret i get_display_data");
}

TEST_F(Table_display_test, StyleFlags) {
  struct Case {
    int style;
    bool rows_editable, cells_editable, appends_rows, whole_rows, multi_row, tab;
  };
  // Style 0 alone adds rows, and style 1 edits cells within a fixed set of rows. Styles 2 to 4 are
  // read-only and leave the Tab key alone: 2 works by cell, 3 by whole row, and 4 by whole row
  // with several rows at a time.
  const Case cases[] = {
      {0, true, true, true, false, false, true},    {1, false, true, false, false, false, true},
      {2, false, false, false, false, false, false}, {3, false, false, false, true, false, false},
      {4, false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Table_window w(c.style, 2, false);
    EXPECT_EQ(w.table->rows_editable, c.rows_editable);
    EXPECT_EQ(w.table->cells_editable, c.cells_editable);
    EXPECT_EQ(w.table->appends_rows, c.appends_rows);
    EXPECT_EQ(w.table->whole_rows, c.whole_rows);
    EXPECT_EQ(w.table->multi_row, c.multi_row);
    EXPECT_EQ(w.table->tab_navigation, c.tab);
    EXPECT_EQ(w.table->cols(), 2);
  }
}

}  // namespace
}  // namespace sarnik
