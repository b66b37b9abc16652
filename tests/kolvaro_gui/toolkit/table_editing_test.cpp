/*
 * Drives the table widget with keys, mouse clicks and direct calls, then compares its cursor,
 * selection, cell texts and editor state with what each of five table styles should give. A test
 * builds a fresh window, fills it with texts such as "r1c2" for row 1, column 2, and places the
 * cursor before it acts. The test table also keeps records (changed cells, cursor moves, update
 * calls, menus opened), which show what the table's owner was told and when. Tests that click, or
 * that send keys by way of the window, show and draw it first, while the key map calls the table's
 * handler directly.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <utility>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/table_test_support.hpp"

namespace sarnik {
namespace {

using gui_test::Table_window;
using Cell = std::pair<std::int64_t, std::int64_t>;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class Table_editing_test : public gui_test::Gui_test {};

// One key press straight to the table's handler, so its answer (used or
// not) is the table's own.
int send_key(Expanding_input_table& table, int key, int state = 0) {
  // Static because Fl::e_text keeps pointing at its characters after this function returns. A
  // local string would leave FLTK with a dangling pointer.
  static std::string text;
  text = gui_test::key_text(key);
  Fl::e_keysym = key;
  Fl::e_original_keysym = key;
  Fl::e_state = state;
  Fl::e_text = text.data();
  Fl::e_length = static_cast<int>(text.size());
  const int used = table.handle(FL_KEYBOARD);
  // Modifier and text length are cleared so that a Ctrl or Shift from this key is not still seen
  // as held by the next event. The answer is saved first, since the handler reads these globals.
  Fl::e_state = 0;
  Fl::e_length = 0;
  return used;
}

// The key map of every style: 3 rows of 3 columns, each with a free-text
// editor; the cursor placed, one key, then what the table did.
TEST_F(Table_editing_test, KeyMapOfEveryStyle) {
  // start and cursor are {row, column} before and after the key. rows is the row count afterwards,
  // so 4 means a row was appended or inserted and 2 that one was removed.
  struct Case {
    const char* name;
    int style;
    Cell start;
    int key;
    int state;
    bool used;
    Cell cursor;
    int rows;
    bool editing;
  };
  // Style decides the outcome for one and the same key: Tab at {2, 2} appends row 3 in style 0 but
  // wraps to {0, 0} in style 1, and is not used in style 2. In styles 3 and 4 a cursor placed at
  // {1, 0} is reported as {1, 2}, because the whole row is selected and the cursor stands at its
  // last column. Selecting all likewise leaves the cursor at the last cell, {2, 2}.
  const Case cases[] = {
      {"Tab moves right", 0, {0, 0}, FL_Tab, 0, true, {0, 1}, 3, false},
      {"Tab at the end of a row goes to the next row", 0, {1, 2}, FL_Tab, 0, true, {2, 0}, 3, false},
      {"Tab at the last cell appends a row", 0, {2, 2}, FL_Tab, 0, true, {3, 0}, 4, false},
      {"Tab at the last cell wraps", 1, {2, 2}, FL_Tab, 0, true, {0, 0}, 3, false},
      {"Shift+Tab moves left", 0, {1, 1}, FL_Tab, FL_SHIFT, true, {1, 0}, 3, false},
      {"Shift+Tab at a row start goes up", 1, {1, 0}, FL_Tab, FL_SHIFT, true, {0, 2}, 3, false},
      {"Tab in read-only cells is not the table's", 2, {0, 0}, FL_Tab, 0, false, {0, 0}, 3, false},
      {"Enter moves right", 0, {0, 0}, FL_Enter, 0, true, {0, 1}, 3, false},
      {"keypad Enter moves right", 1, {0, 1}, FL_KP_Enter, 0, true, {0, 2}, 3, false},
      {"Enter at the end of a row", 1, {0, 2}, FL_Enter, 0, true, {1, 0}, 3, false},
      {"Enter at the last cell appends a row", 0, {2, 2}, FL_Enter, 0, true, {3, 0}, 4, false},
      {"Enter at the last cell wraps", 1, {2, 2}, FL_Enter, 0, true, {0, 0}, 3, false},
      {"Enter in read-only cells is left to the dialogue", 2, {1, 1}, FL_Enter, 0, false, {1, 1}, 3, false},
      {"Enter in a row table is left to the dialogue", 3, {1, 0}, FL_Enter, 0, false, {1, 2}, 3, false},
      {"Enter in a multi-row table is left to the dialogue", 4, {1, 0}, FL_Enter, 0, false, {1, 2}, 3, false},
      {"Left at column 0 stays", 2, {1, 0}, FL_Left, 0, true, {1, 0}, 3, false},
      {"Up at row 0 stays", 2, {0, 1}, FL_Up, 0, true, {0, 1}, 3, false},
      {"Right at the last column stays", 0, {0, 2}, FL_Right, 0, true, {0, 2}, 3, false},
      {"Down at the last row stays, no new row", 0, {2, 1}, FL_Down, 0, true, {2, 1}, 3, false},
      {"Down moves", 2, {0, 1}, FL_Down, 0, true, {1, 1}, 3, false},
      {"Ctrl+Home goes to the first cell", 2, {2, 2}, FL_Home, FL_CTRL, true, {0, 0}, 3, false},
      {"Ctrl+End goes to the last cell", 1, {0, 0}, FL_End, FL_CTRL, true, {2, 2}, 3, false},
      {"Page Down stops on the last row", 2, {1, 1}, FL_Page_Down, 0, true, {2, 1}, 3, false},
      {"Page Up goes up a page less one row", 2, {2, 1}, FL_Page_Up, 0, true, {1, 1}, 3, false},
      {"Ctrl+I inserts a row", 0, {1, 1}, 'i', FL_CTRL, true, {1, 0}, 4, false},
      {"Ctrl+I needs editable rows", 1, {1, 1}, 'i', FL_CTRL, false, {1, 1}, 3, false},
      {"Ctrl+F removes the row", 0, {1, 1}, 'f', FL_CTRL, true, {1, 0}, 2, false},
      {"Ctrl+F needs editable rows", 2, {1, 1}, 'f', FL_CTRL, false, {1, 1}, 3, false},
      {"Ctrl+X needs editable rows", 1, {1, 1}, 'x', FL_CTRL, false, {1, 1}, 3, false},
      {"Ctrl+V needs editable rows", 3, {1, 0}, 'v', FL_CTRL, false, {1, 2}, 3, false},
      {"Ctrl+A selects all", 2, {1, 1}, 'a', FL_CTRL, true, {2, 2}, 3, false},
      {"Ctrl+P unused without a print hook", 2, {1, 1}, 'p', FL_CTRL, false, {1, 1}, 3, false},
      {"Ctrl with another letter", 0, {1, 1}, 'z', FL_CTRL, false, {1, 1}, 3, false},
      {"Alt is never the table's", 0, {1, 1}, 'a', FL_ALT, false, {1, 1}, 3, false},
      {"a letter starts editing", 0, {1, 1}, 'q', 0, true, {1, 1}, 3, true},
      {"a letter in read-only cells", 2, {1, 1}, 'q', 0, false, {1, 1}, 3, false},
      {"Backspace starts editing", 1, {1, 1}, FL_BackSpace, 0, true, {1, 1}, 3, true},
      {"F2 starts editing", 1, {0, 2}, FL_F + 2, 0, true, {0, 2}, 3, true},
      {"F2 in read-only cells", 2, {0, 2}, FL_F + 2, 0, false, {0, 2}, 3, false},
      {"Delete erases in editable cells", 1, {0, 0}, FL_Delete, 0, true, {0, 0}, 3, false},
      {"Delete in read-only cells", 2, {0, 0}, FL_Delete, 0, false, {0, 0}, 3, false},
      {"Escape without an edit", 0, {0, 0}, FL_Escape, 0, false, {0, 0}, 3, false},
  };
  // Each case gets its own window, so an added row or an open editor cannot carry over into the
  // next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys go straight to the table, so the window need not be shown.
    Table_window w(c.style, 3, true, 500, 250);
    w.fill(3);
    w.table->cursor_to(c.start.first, c.start.second);
    // FLTK's handle answers with an int, where any value but 0 means the event was used, hence the
    // comparison before matching it with the bool.
    EXPECT_EQ(send_key(*w.table, c.key, c.state) != 0, c.used);
    EXPECT_EQ(w.table->cursor(), c.cursor);
    EXPECT_EQ(w.table->number_rows, c.rows);
    EXPECT_EQ(w.table->editing(), c.editing);
  }
}

// Moves sideways and down in the two whole-row styles and checks that the selection spans all
// columns after each key, before a Shift+Up shows where the two styles differ.
TEST_F(Table_editing_test, WholeRowTablesKeepTheWholeRowSelected) {
  for (int style : {3, 4}) {
    SCOPED_TRACE(style);
    Table_window w(style, 3, false, 500, 250);
    w.fill(3);
    gui_test::show_and_draw(w.window);
    w.table->cursor_to(1, 1);
    for (int key : {FL_Right, FL_Left, FL_Down}) {
      send_key(*w.table, key);
      // The selection is half-open: column_end is one past the last column, so 3 columns give 0 to
      // 3, and one selected row gives a difference of 1.
      const Table_selection s = w.table->internal_get_selection();
      EXPECT_EQ(s.column_begin, 0);
      EXPECT_EQ(s.column_end, 3);
      EXPECT_EQ(s.row_end - s.row_begin, 1);
    }
    // Right and Left leave the cursor in row 1, and only Down moves it, to row 2. The Shift+Up
    // that follows relies on this, as it needs a row above to extend to.
    EXPECT_EQ(w.table->cursor().first, 2);
    // Shift+Up extends over several rows only in the multi-row style.
    send_key(*w.table, FL_Up, FL_SHIFT);
    // From row 2, Shift+Up covers rows 1 and 2 in style 4, a difference of 2. In style 3 it is
    // still a single row.
    const Table_selection s = w.table->internal_get_selection();
    EXPECT_EQ(s.row_end - s.row_begin, style == 4 ? 2 : 1);
    EXPECT_EQ(s.column_end - s.column_begin, 3);
  }
}

// Follows two edits in neighbouring cells: one begun by a letter, which discards the old text and
// is stored as a change, and one begun by Backspace, which keeps the text and is stored without
// counting as a change.
TEST_F(Table_editing_test, TypingReplacesTheTextBackspaceKeepsIt) {
  Table_window w(0, 3, true, 500, 250);
  w.fill(3);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(0, 0);
  // Keys are sent to the window from here on and not straight to the handler, so the table must
  // hold the focus to get them.
  w.table->take_focus();

  gui_test::type_text(w.window, "abc");
  ASSERT_TRUE(w.table->editing());
  // The text is "abc" and not "r0c0abc": the first letter opens the editor with the old text gone,
  // and the other two go into the open editor.
  EXPECT_EQ(w.table->current_input_field->get_text(), "abc");
  // Readers see what is being typed; the stored cell is still the old one.
  EXPECT_EQ(w.table->get_display_data(0, 0, false).text, "abc");
  EXPECT_EQ(w.text(0, 0), "r0c0");
  // Filling and moving the cursor may already have raised the counter, so only the difference
  // across the Enter is compared.
  const int updates_before = w.table->updated_count;
  // One Enter does two things, in this order: it stores the edit in {0, 0} and then moves right to
  // {0, 1}. The changed cell is therefore recorded at the old position, while the last cursor move
  // is the new one.
  gui_test::press_key(w.window, FL_Enter);
  EXPECT_FALSE(w.table->editing());
  EXPECT_EQ(w.text(0, 0), "abc");
  EXPECT_EQ(w.table->changed_cells, (std::vector<Cell>{{0, 0}}));
  EXPECT_EQ(w.table->updated_count, updates_before + 1);
  EXPECT_EQ(w.table->cursor(), (Cell{0, 1}));
  EXPECT_EQ(w.table->cursor_moves.back(), (Cell{0, 1}));

  gui_test::press_key(w.window, FL_BackSpace);
  ASSERT_TRUE(w.table->editing());
  // The key that opens the editor takes no character away: all four of "r0c1" are still there.
  EXPECT_EQ(w.table->current_input_field->get_text(), "r0c1");
  // The arrows move within the text being edited (the editor takes them).
  gui_test::press_key(w.window, FL_Down);
  EXPECT_TRUE(w.table->editing());
  // Tab stores; an unchanged text is no changed cell.
  gui_test::press_key(w.window, FL_Tab);
  EXPECT_FALSE(w.table->editing());
  EXPECT_EQ(w.text(0, 1), "r0c1");
  // The one entry is from the first edit; storing the same "r0c1" again added none.
  EXPECT_EQ(w.table->changed_cells.size(), 1u);
  EXPECT_EQ(w.table->cursor(), (Cell{0, 2}));
}

// Escape drops the typed text and records no changed cell, yet the update count still rises by
// one. An owner therefore cannot take an update as proof that a cell has changed; it has to look
// at the changed cells for that.
TEST_F(Table_editing_test, EscapeCancelsYetTheOwnerIsTold) {
  Table_window w(1, 2, true, 500, 250);
  w.fill(2);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(1, 1);
  w.table->take_focus();
  gui_test::type_text(w.window, "ny");
  ASSERT_TRUE(w.table->editing());
  const int updates_before = w.table->updated_count;
  gui_test::press_key(w.window, FL_Escape);
  EXPECT_FALSE(w.table->editing());
  EXPECT_EQ(w.text(1, 1), "r1c1");
  EXPECT_TRUE(w.table->changed_cells.empty());
  EXPECT_EQ(w.table->updated_count, updates_before + 1);
  // The window stays open: the table took Escape.
  EXPECT_TRUE(w.window.shown());
}

// An open editor is closed by a click elsewhere just as by Enter: its text goes to the cell where
// the edit began, and the cursor then goes to the cell clicked.
TEST_F(Table_editing_test, ClickingAnotherCellStoresTheEdit) {
  Table_window w(1, 3, true, 500, 250);
  w.fill(3);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(0, 0);
  w.table->take_focus();
  gui_test::type_text(w.window, "x");
  // The third number picks the part of the table: 3 is used for data cells, and 2 for a column
  // header in the mouse menu test below. The 5 pixels added to each coordinate put the click
  // inside the cell and off its border.
  const Table_rectangle other = w.table->cell_rectangle({2, 2, 3});
  gui_test::click_at(w.window, other.x + 5, other.y + 5);
  EXPECT_FALSE(w.table->editing());
  EXPECT_EQ(w.text(0, 0), "x");
  EXPECT_EQ(w.table->cursor(), (Cell{2, 2}));
}

TEST_F(Table_editing_test, DoubleClickRunsTheActionOrEdits) {
  Table_window w(1, 2, true, 500, 250);
  w.fill(2);
  gui_test::show_and_draw(w.window);
  const Table_rectangle cell = w.table->cell_rectangle({1, 0, 3});
  gui_test::click_at(w.window, cell.x + 5, cell.y + 5);
  // The last argument is the click count. A plain click comes first, as with a real mouse, where
  // the second press arrives with a count of 2.
  gui_test::click_at(w.window, cell.x + 5, cell.y + 5, FL_LEFT_MOUSE, 2);
  EXPECT_TRUE(w.table->editing());
  EXPECT_EQ(w.table->current_input_field->get_text(), "r1c0");
  // Closes the editor from the first half, so that the final check speaks only of the double click
  // made with an action set.
  w.table->end_editing(true);

  int runs = 0;
  // Once an action is set, a double click runs it and opens no editor, even though the cells can
  // be edited.
  w.table->double_click_action = [&] { ++runs; };
  gui_test::click_at(w.window, cell.x + 5, cell.y + 5, FL_LEFT_MOUSE, 2);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(w.table->editing());
}

TEST_F(Table_editing_test, InsertAndRemoveRows) {
  Table_window w(0, 2, true, 500, 250);
  w.fill(3);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(1, 1);
  // The new row goes in at the cursor's row and pushes the rest down: old rows 0, 1, 2 become rows
  // 0, 2, 3 with a blank row 1. The cursor stays in row 1 but goes to its first column.
  w.table->insert_row();
  ASSERT_EQ(w.table->number_rows, 4);
  EXPECT_EQ(w.text(0, 1), "r0c1");
  EXPECT_TRUE(w.table->row_is_blank(1));
  EXPECT_EQ(w.text(2, 0), "r1c0");
  EXPECT_EQ(w.text(3, 1), "r2c1");
  EXPECT_EQ(w.table->cursor(), (Cell{1, 0}));

  // The end is exclusive, so 2 to 3 removes row 2 alone, which holds the old "r1" texts. The old
  // row 2 moves up from index 3 into its place, under the cursor.
  w.table->remove_rows(2, 3);
  EXPECT_EQ(w.table->number_rows, 3);
  EXPECT_EQ(w.text(2, 0), "r2c0");
  EXPECT_EQ(w.table->cursor(), (Cell{2, 0}));

  // Removing every row of an editable table leaves one empty row.
  w.table->select_all();
  w.table->remove_selected_rows();
  EXPECT_EQ(w.table->number_rows, 1);
  EXPECT_TRUE(w.table->row_is_blank(0));
  EXPECT_EQ(w.table->cursor(), (Cell{0, 0}));

  // A read-only table may become empty.
  Table_window r(2, 2, false);
  r.fill(2);
  // The range is cut to the rows that exist: -5 to 10 on two rows removes rows 0 and 1.
  r.table->remove_rows(-5, 10);
  EXPECT_EQ(r.table->number_rows, 0);
}

// Compares the whole list of menu labels for each style. Style 1 keeps the row items and paste but
// inactive, style 2 leaves them out, and the whole-row styles also lack "Vælg alt". The remove
// item turns to the plural when two rows are selected.
TEST_F(Table_editing_test, ContextMenuItemsPerStyle) {
  struct Case {
    const char* name;
    int style;
    int selected_rows;
    std::vector<std::string> labels;  // "-" marks an inactive item
  };
  const Case cases[] = {
      {"growing table, one row", 0, 1, {"Indsæt linje", "Fjern linje", "Vælg alt", "Kopiér", "Kopiér alt", "Sæt ind"}},
      {"growing table, two rows", 0, 2, {"Indsæt linje", "Fjern linjer", "Vælg alt", "Kopiér", "Kopiér alt", "Sæt ind"}},
      {"editable cells", 1, 1, {"-Indsæt linje", "-Fjern linje", "Vælg alt", "Kopiér", "Kopiér alt", "-Sæt ind"}},
      {"read-only cells", 2, 1, {"Vælg alt", "Kopiér", "Kopiér alt"}},
      {"one whole row", 3, 1, {"Kopiér", "Kopiér alt"}},
      {"several whole rows", 4, 2, {"Kopiér", "Kopiér alt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table_window w(c.style, 3, true, 500, 250);
    w.fill(3);
    gui_test::show_and_draw(w.window);
    // set_selection takes the last row itself, not one past it, so two selected rows are given as
    // 0 to 1. internal_get_selection reports the same rows with an end of 2.
    w.table->set_selection(0, 0, c.selected_rows - 1, 0);
    w.table->open_context_menu({0, 0, 3}, false);
    EXPECT_EQ(w.table->menus_opened, 1);
    EXPECT_EQ(w.table->menu_labels, c.labels);
  }
}

TEST_F(Table_editing_test, ContextMenuByMouseAndKey) {
  Table_window w(0, 3, true, 500, 250);
  w.fill(4);
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  w.table->set_selection(0, 0, 1, 1);

  // Inside the selection: it stays, and two rows make "Fjern linjer".
  const Table_rectangle inside = w.table->cell_rectangle({1, 1, 3});
  gui_test::click_at(w.window, inside.x + 5, inside.y + 5, FL_RIGHT_MOUSE);
  EXPECT_EQ(w.table->menus_opened, 1);
  EXPECT_EQ(w.table->menu_labels.at(1), "Fjern linjer");
  EXPECT_EQ(w.table->menu_at, (std::pair<int, int>{inside.x + 5, inside.y + 5}));
  // An end of 2 shows that the click left rows 0 and 1 selected and did not shrink the selection
  // to the cell clicked.
  EXPECT_EQ(w.table->internal_get_selection().row_end, 2);

  // Outside it: the cursor moves there first.
  const Table_rectangle outside = w.table->cell_rectangle({3, 2, 3});
  gui_test::click_at(w.window, outside.x + 5, outside.y + 5, FL_RIGHT_MOUSE);
  EXPECT_EQ(w.table->menus_opened, 2);
  EXPECT_EQ(w.table->cursor(), (Cell{3, 2}));
  EXPECT_EQ(w.table->menu_labels.at(1), "Fjern linje");

  // A column header opens nothing.
  const Table_rectangle header = w.table->cell_rectangle({0, 1, 2});
  gui_test::click_at(w.window, header.x + 5, header.y + 5, FL_RIGHT_MOUSE);
  EXPECT_EQ(w.table->menus_opened, 2);

  // The menu key opens it at the cursor cell's centre; a chosen item runs.
  w.table->menu_choice = "Fjern linje";
  // Taken before the key, because the chosen item removes row 3 and this cell is then gone. The
  // row count falls from 4 to 3.
  const Table_rectangle cursor = w.table->cell_rectangle({3, 2, 3});
  gui_test::press_key(w.window, FL_Menu);
  EXPECT_EQ(w.table->menus_opened, 3);
  EXPECT_EQ(w.table->menu_at, (std::pair<int, int>{cursor.x + cursor.w / 2, cursor.y + cursor.h / 2}));
  EXPECT_EQ(w.table->number_rows, 3);
  w.table->menu_choice = "Indsæt linje";
  // Shift+F10 is the second way to the same menu. The insert item brings the row count back from 3
  // to 4, which shows that the new choice ran and not the earlier one.
  gui_test::press_key(w.window, FL_F + 10, FL_SHIFT);
  EXPECT_EQ(w.table->menus_opened, 4);
  EXPECT_EQ(w.table->number_rows, 4);
}

// A right click on another cell than the cursor's moves the cursor there, and
// the owner hears of it before the menu opens, so an item acts on the cell
// clicked and not on the one the owner kept from before.
TEST_F(Table_editing_test, ContextMenuOnAnotherCellTellsTheOwnerBeforeItOpens) {
  for (const int style : {0, 2, 3, 4}) {
    SCOPED_TRACE("style " + std::to_string(style));
    Table_window w(style, 3, style == 0, 500, 250);
    w.fill(4);
    gui_test::show_and_draw(w.window);
    w.table->take_focus();
    w.table->cursor_to(0, 0);
    // Drops the move to {0, 0} made just above, so that a move found later can only come from the
    // right click.
    w.table->cursor_moves.clear();
    const Table_rectangle target = w.table->cell_rectangle({2, 1, 3});
    gui_test::click_at(w.window, target.x + 5, target.y + 5, FL_RIGHT_MOUSE);
    ASSERT_EQ(w.table->menus_opened, 1);
    EXPECT_EQ(w.table->cursor().first, 2);
    // Whole-row tables put the cursor at the row's last column whichever cell is clicked, so the
    // clicked column is checked only in styles 0 and 2.
    if (style < 3) EXPECT_EQ(w.table->cursor().second, 1);
    // A fatal check, since back() on an empty vector in the lines below would be undefined
    // behaviour.
    ASSERT_FALSE(w.table->moves_told_at_menu.empty()) << "the owner was not told before the menu opened";
    EXPECT_EQ(w.table->moves_told_at_menu.back().first, 2);
    if (style < 3) EXPECT_EQ(w.table->moves_told_at_menu.back(), (Cell{2, 1}));
  }
}

// Cell positions outside the table are moved to the nearest valid one, row and column separately,
// with one error logged for each. With 3 rows and 3 columns, (-1, 7) becomes (0, 2) and (9, -2)
// becomes (2, 0). The row is repaired before the column, and the expected messages follow that
// order.
TEST_F(Table_editing_test, CursorToRepairsAndLogs) {
  gui_test::Log_capture log(logging::severity_level::error);
  Table_window w(2, 3, false, 500, 250);
  w.fill(3);
  w.table->cursor_to(-1, 7);
  EXPECT_EQ(w.table->cursor(), (Cell{0, 2}));
  w.table->cursor_to(9, -2);
  EXPECT_EQ(w.table->cursor(), (Cell{2, 0}));
  const std::vector<std::string> expected = {
      "cursor_to: invalid row -1, set row to 0", "cursor_to: invalid column 7, set to 2",
      "cursor_to: invalid row 9, number or rows is 3, set row to 2", "cursor_to: invalid column -2, set to 0"};
  std::vector<std::string> errors;
  // Only lines that begin with the function's name are kept, so an unrelated error in the log
  // cannot upset the exact comparison.
  for (const auto& line : log.lines())
    if (line.rfind("cursor_to", 0) == 0) errors.push_back(line);
  EXPECT_EQ(errors, expected);
}

// Page Down near the end asks for a row past the last one and leaves it to cursor_to to bring it
// back, which is why an error appears in the log. From row 25 of 30 the cursor stops at row 29.
TEST_F(Table_editing_test, PageDownAtTheEndLogs) {
  gui_test::Log_capture log(logging::severity_level::error);
  Table_window w(2, 2, false, 400, 200);
  w.fill(30);
  gui_test::show_and_draw(w.window);
  w.table->cursor_to(25, 1);
  send_key(*w.table, FL_Page_Down);
  EXPECT_EQ(w.table->cursor(), (Cell{29, 1}));
  bool logged = false;
  for (const auto& line : log.lines()) logged = logged || line.rfind("cursor_to: invalid row", 0) == 0;
  EXPECT_TRUE(logged);
  // Page Up from the bottom goes one page up and scrolls that row to the top.
  send_key(*w.table, FL_Page_Up);
  // How many rows fit depends on row height and window size, so the page is only required to be
  // more than one row and the cursor only to have left row 29.
  const std::int64_t page = w.table->bottom_visible_row() - w.table->top_visible_row();
  EXPECT_LT(w.table->cursor().first, 29);
  EXPECT_GT(page, 1);
}

// Before a first cursor_to there is no cursor cell: the selection is an empty range, its text is
// empty, and typed text has nowhere to go.
TEST_F(Table_editing_test, FreshTableHasNoSelection) {
  Table_window w(2, 2, false);
  w.fill(2);
  const Table_selection s = w.table->internal_get_selection();
  EXPECT_EQ(s.row_begin, s.row_end);
  EXPECT_EQ(s.sr, 0);
  EXPECT_EQ(s.sc, 0);
  EXPECT_EQ(w.table->selection_text(), "");
  // Typing needs a cursor cell.
  Table_window e(0, 2, true);
  e.fill(2);
  // The answer 0 means the text was not used, although this table is of the editable style and has
  // editors.
  EXPECT_EQ(e.table->handle_typed_text("a"), 0);
}

}  // namespace
}  // namespace sarnik
