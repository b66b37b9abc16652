// The table's cursor and selection, in-cell editing, the key map, the mouse,
// the context menu and inserting and removing rows.
#include <FL/Fl.H>
#include <FL/names.h>

#include <gsl/narrow>

#include <algorithm>
#include <exception>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {
namespace {

// The bound check keeps an event number beyond FLTK's name table from reading past it; handle uses
// the name in its error text.
const char* event_name(int event) {
  if (event >= 0 && static_cast<std::size_t>(event) < std::size(fl_eventnames)) return fl_eventnames[event];
  return "?";
}

// One range of the selection: [begin, end) from the two corners a and b.
void selected_range(std::int64_t a, std::int64_t b, std::int64_t count, std::int64_t& begin, std::int64_t& end) {
  // The corners may come in either order and may lie outside the table. With count 4, corners 2
  // and 5 give [2, 4), and corners 5 and 7 give the last row, [3, 4). Corners -1 and -1, meaning
  // no selection, give the empty range [0, 0).
  const std::int64_t low = std::min(a, b);
  const std::int64_t high = std::max(a, b);
  begin = low;
  if (low < 0 || count == 0) begin = 0;
  else if (low >= count) begin = count - 1;
  end = high >= begin ? std::min(high + 1, count) : begin;
  if (end < begin) end = begin;
}

// In an empty table this still gives 0, so a corner in a Table_selection need not name an existing
// cell; callers check the ranges or the counts.
std::int64_t inside_or_zero(std::int64_t v, std::int64_t count) { return v >= 0 && v < count ? v : 0; }

// Tests for U+E000 to U+F8FF, the private use area of the basic plane. handle_text_event turns
// such input down, so it does not open an editor.
bool holds_private_use_character(const std::string& text) {
  for (char32_t c : utf_convert::utf8_to_utf32(text))
    if (c >= 0xE000 && c <= 0xF8FF) return true;
  return false;
}

}  // namespace

// ---- selection ----

Table_selection Expanding_input_table::internal_get_selection() {
  // FLTK's four corner fields become ranges and corners that lie inside the table. With nothing
  // selected the ranges are empty while the corners are (0, 0), so the key map always has a place
  // to move from. The postconditions compare with FLTK's own rows() and columns(), so number_rows
  // and number_columns must not run ahead of them.
  Table_selection s;
  selected_range(current_row, select_row, number_rows, s.row_begin, s.row_end);
  selected_range(current_col, select_col, number_columns, s.column_begin, s.column_end);
  s.cr = inside_or_zero(current_row, number_rows);
  s.cc = inside_or_zero(current_col, number_columns);
  s.sr = inside_or_zero(select_row, number_rows);
  s.sc = inside_or_zero(select_col, number_columns);
  check_postcondition(0 <= s.row_begin && s.row_begin <= s.row_end && s.row_end <= rows(), "internal_get_selection",
                      "0 <= row_begin && row_begin <= row_end && row_end <= rows()");
  check_postcondition(0 <= s.column_begin && s.column_begin <= s.column_end && s.column_end <= columns(),
                      "internal_get_selection", "0 <= column_begin && column_begin <= column_end && column_end <= columns()");
  return s;
}

void Expanding_input_table::set_selection(std::int64_t cr, std::int64_t cc, std::int64_t sr, std::int64_t sc) {
  // An unchanged selection costs no redraw, so callers may set it freely.
  if (cr == current_row && cc == current_col && sr == select_row && sc == select_col) return;
  // All four numbers are narrowed before a field is written, so a value too large for int throws
  // and leaves the old selection whole.
  const int ncr = gsl::narrow<int>(cr), ncc = gsl::narrow<int>(cc);
  const int nsr = gsl::narrow<int>(sr), nsc = gsl::narrow<int>(sc);
  // The old area is redrawn as well as the new one, or cells that leave the selection would stay
  // drawn as selected. A corner of -1 means there was none to redraw.
  if (current_row >= 0 && select_row >= 0 && current_col >= 0 && select_col >= 0)
    redraw_range(std::min(current_row, select_row), std::max(current_row, select_row),
                 std::min(current_col, select_col), std::max(current_col, select_col));
  current_row = ncr;
  current_col = ncc;
  select_row = nsr;
  select_col = nsc;
  if (ncr >= 0 && nsr >= 0 && ncc >= 0 && nsc >= 0)
    redraw_range(std::min(ncr, nsr), std::max(ncr, nsr), std::min(ncc, nsc), std::max(ncc, nsc));
}

// Brings the place inside the table, selects it and scrolls only when it is out of view. Row 7 in
// a table of 5 rows becomes row 4 and is logged.
void Expanding_input_table::cursor_to(std::int64_t row, std::int64_t column) {
  if (row < 0) {
    logging::log_error() << "cursor_to: invalid row " << static_cast<long long>(row) << ", set row to 0";
    row = 0;
  } else if (row >= number_rows) {
    const std::int64_t last = number_rows > 0 ? number_rows - 1 : 0;
    // Row 0 of an empty table is an ordinary request, for instance after the last row was removed,
    // and is not logged.
    if (row >= 1)
      logging::log_error() << "cursor_to: invalid row " << static_cast<long long>(row) << ", number or rows is "
                           << static_cast<long long>(number_rows) << ", set row to " << static_cast<long long>(last);
    row = last;
  }
  if (column < 0) {
    logging::log_error() << "cursor_to: invalid column " << static_cast<long long>(column) << ", set to 0";
    column = 0;
  } else if (column >= number_columns) {
    logging::log_error() << "cursor_to: invalid column " << static_cast<long long>(column) << ", set to "
                         << static_cast<long long>(number_columns - 1);
    column = number_columns - 1;
  }
  // With whole_rows the selection runs from the first column to the last, so the column asked for
  // has no effect on it.
  const std::int64_t left = whole_rows ? 0 : column;
  const std::int64_t right = whole_rows ? number_columns - 1 : column;
  set_selection(row, left, row, right);
  if (number_rows > 0 && (row < toprow || row > botrow)) row_position(gsl::narrow<int>(row));
  if (left < leftcol || left > rightcol) col_position(gsl::narrow<int>(left));
}

void Expanding_input_table::select_all() {
  const std::int64_t last_row = number_rows > 0 ? number_rows - 1 : 0;
  const std::int64_t last_column = number_columns > 0 ? number_columns - 1 : 0;
  set_selection(0, 0, last_row, last_column);
  // Scrolls only when the last row is not yet in view, and the same goes for the last column
  // below. In an empty table both are 0 and the selection is the corner (0, 0).
  if (botrow < last_row) row_position(gsl::narrow<int>(last_row));
  if (rightcol < last_column) col_position(gsl::narrow<int>(last_column));
}

void Expanding_input_table::select_to_end() {
  const Table_selection s = internal_get_selection();
  const std::int64_t last_row = number_rows > 0 ? number_rows - 1 : 0;
  const std::int64_t last_column = number_columns > 0 ? number_columns - 1 : 0;
  // The anchor stays and only the cursor corner moves to the last cell. insert_row relies on this
  // to take in all rows from the cursor's row down.
  set_selection(s.cr, s.cc, last_row, last_column);
  if (botrow < last_row) row_position(gsl::narrow<int>(last_row));
  if (rightcol < last_column) col_position(gsl::narrow<int>(last_column));
}

void Expanding_input_table::go_to(std::int64_t row, std::int64_t column) {
  // move_cursor takes steps, not a place, so the target is turned into a distance from the cursor
  // corner, and an unset corner counts as 0. From (2, 3), going to (5, 0) is 3 rows down and 3
  // columns back. The last argument, 0, keeps the selection from being extended.
  const int base_row = select_row < 0 ? 0 : select_row;
  const int base_column = select_col < 0 ? 0 : select_col;
  move_cursor(gsl::narrow<int>(row) - base_row, gsl::narrow<int>(column) - base_column, 0);
}

Table_position Expanding_input_table::mouse_cell() {
  int r = -1, c = -1;
  ResizeFlag resize_flag = RESIZE_NONE;
  // Works from the mouse position of the current event, so it has meaning only while a mouse event
  // is handled.
  const TableContext context = cursor2rowcol(r, c, resize_flag);
  Table_position p;
  p.row = r < 0 ? -1 : r;
  p.column = c < 0 ? -1 : c;
  switch (context) {
    case CONTEXT_ROW_HEADER: p.kind = 1; break;
    case CONTEXT_COL_HEADER: p.kind = 2; break;
    // A cell counts only when both its row and its column were found; otherwise the kind is 0,
    // nowhere.
    case CONTEXT_CELL: p.kind = r >= 0 && c >= 0 ? 3 : 0; break;
    default: p.kind = 0; break;
  }
  return p;
}

Table_rectangle Expanding_input_table::cell_rectangle(const Table_position& position) {
  const int r = gsl::narrow<int>(position.row);
  const int c = gsl::narrow<int>(position.column);
  TableContext context = CONTEXT_CELL;
  if (position.kind == 1 && r >= 0) context = CONTEXT_ROW_HEADER;
  else if (position.kind == 2 && c >= 0) context = CONTEXT_COL_HEADER;
  Table_rectangle rect;
  // find_cell gives nonzero when it finds no such cell, and the rectangle is then all zeros
  // instead of half filled.
  if (find_cell(context, r, c, rect.x, rect.y, rect.w, rect.h) != 0) rect = {};
  return rect;
}

// ---- editing ----

// An editor holds text only while it edits a cell: it is given the cell's
// text before it is shown and takes the focus, and it is emptied before it
// is hidden and gives the focus back; the cell takes the text in after that.
// Showing, hiding and moving the focus send events (focus, unfocus) to this
// table in the middle of the change: FLTK alone handles them, so no hook
// (cursor_moved, updated) acts on a half-made edit, such as a proposal
// written into the other cells of a line whose first cell is being taken
// in, or a reader taking an editor's old text for the cell.

int Expanding_input_table::start_editing(std::int64_t row, std::int64_t column, const std::string& initial_text) {
  // An edit still open is stored first. That can run cell_changed, so the bounds below are checked
  // only afterwards.
  end_editing(false);
  if (row < 0 || row >= number_rows || column < 0 || column >= number_columns) return 0;
  if (!rows_editable && !cells_editable) return 0;
  generic_input_field* editor = column_layouts[static_cast<std::size_t>(column)].editor;
  if (editor == nullptr) return 0;
  // An empty initial text means editing what the cell holds; any other text replaces it, which is
  // how typing over a cell works. The cell is read before current_input_field is set, while it
  // still reports its stored text.
  editor->set_text(initial_text.empty() ? get_display_text(row, column, true) : initial_text);
  current_input_field = editor;
  edit_position = {row, column, 3};
  editor_rectangle = cell_rectangle(edit_position);
  editor->resize(editor_rectangle.x, editor_rectangle.y, editor_rectangle.w, editor_rectangle.h);
  // A counter, so that handle leaves events to FLTK until the outermost showing or hiding is done.
  ++settling_edit_;
  editor->show();
  editor->take_focus();
  --settling_edit_;
  return 1;
}

// Closes the open edit and, unless cancelled, stores its text. False means that there was no edit;
// a cancelled one still gives true. Callers such as end_edit in the key map use this to decide
// whether the cursor has to be put back.
bool Expanding_input_table::end_editing(bool cancel) {
  try {
    if (edit_position.row < 0 || edit_position.column < 0 || edit_position.kind != 3) return false;
    // The place and the editor are copied and the fields cleared before anything else happens, so
    // a call that comes back in here finds no edit and returns false.
    const Table_position position = edit_position;
    generic_input_field* editor = current_input_field;
    edit_position = {-1, -1, 3};
    editor_rectangle = {};
    current_input_field = nullptr;  // the cell reports its stored text again
    bool cell_changed_now = false;
    if (editor != nullptr) {
      const std::string typed = editor->get_text();
      editor->clear_text();
      // The focus comes back to the table, so the keys keep working. The
      // events this sends find no edit and the cell as it was.
      const bool had_focus = Fl::focus() != nullptr && editor->contains(Fl::focus());
      ++settling_edit_;
      editor->hide();
      if (had_focus) take_focus();
      --settling_edit_;
      if (!cancel) {
        const std::string old_text = get_display_text(position.row, position.column, true);
        const std::string new_text = edited_text(position, old_text, typed);
        set_display_data(position.row, position.column, make_display_element(position.column, new_text));
        // Compares what the cell reports after storing, not what was typed, so text that ends up
        // as the same stored value does not count as a change.
        cell_changed_now = get_display_text(position.row, position.column, true) != old_text;
      }
    } else {
      logging::log_error() << "Expanding_input_table::end_editing: current_input_field is nullptr!";
    }
    // Comes after the editor is hidden and the cell stored, so the hook sees a finished edit and
    // may read or change cells.
    if (cell_changed_now) cell_changed(position.row, position.column);
    // Set for a cancelled edit too, so updated runs after each ended edit, while cell_changed runs
    // only for a new text.
    changed = true;
    redraw_cell(position.row, position.column);
    return true;
  } catch (const std::exception& e) {
    contract_violation("Expanding_input_table::end_editing", e.what());
  }
}

bool Expanding_input_table::store_edit() {
  // For callers that need the value now: the owner is told at once, not at the end of the current
  // event. A change that was already waiting is reported as well, even when no edit was open.
  const bool ended = end_editing(false);
  report_change();
  return ended;
}

void Expanding_input_table::report_change() {
  // in_updated stops updated from being entered again when the hook itself leads back here, for
  // instance through store_edit.
  if (!changed || in_updated) return;
  in_updated = true;
  updated();
  // Cleared after the hook, so changes that updated makes itself do not start another round.
  changed = false;
  in_updated = false;
}

// ---- typing and keys ----

int Expanding_input_table::handle_text_event() {
  try {
    const char* text = Fl::event_text();
    const int length = Fl::event_length();
    if (text == nullptr || length <= 0) return 0;
    // The input may hold broken UTF-8, so it is repaired before it is decoded or given to an
    // editor.
    const std::string repaired = utf_convert::repair_utf8(std::string_view(text, static_cast<std::size_t>(length)),
                                                          utf_convert::no_limit);
    if (holds_private_use_character(repaired)) return 0;
    return handle_typed_text(repaired);
  } catch (const std::exception& e) {
    std::ostringstream os;
    // An exception here is reported and the key counts as unused, whereas one from the rest of the
    // key map goes to contract_violation.
    os << "Fejl detekteret i " << "Expanding_input_table::handle_text_event" << ": " << e.what();
    report_internal_error(os.str());
    return 0;
  }
}

int Expanding_input_table::handle_typed_text(const std::string& text) {
  if (text.empty()) return 0;
  const auto first = static_cast<unsigned char>(text[0]);
  // Control characters open no editor, except 8 (backspace) and 13 (return). Tab (9) and Escape
  // (27) are thus refused, which lets the key map offer them here first without harm.
  if (first < 32 && first != 8 && first != 13) return 0;
  if (select_row < 0 || select_col < 0) return 0;
  const Table_selection s = internal_get_selection();
  // These two open the editor with the cell's present text; any other character starts a new text
  // that replaces it.
  if (first == 8 || first == 13) return start_editing(s.sr, s.sc, {});
  return start_editing(s.sr, s.sc, text);
}

int Expanding_input_table::handle_keyboard_event() {
  try {
    return key_map();
  } catch (const std::exception& e) {
    contract_violation("Expanding_input_table::handle_keyboard_event", e.what());
  }
}

// Gives 1 when the key was used here. With 0, dispatch passes it to Fl_Table::handle, which does
// its own moving and extending of the selection.
int Expanding_input_table::key_map() {
  const int state = Fl::event_state();
  // Keys with Alt or Meta are left alone, so menu shortcuts are not typed into a cell.
  if ((state & (FL_ALT | FL_META)) != 0) return 0;
  const bool ctrl = (state & FL_CTRL) != 0;
  const bool shift = (state & FL_SHIFT) != 0;
  const int key = Fl::event_key();
  // A key held with Ctrl is not taken as text, so an unknown Ctrl combination opens no editor.
  auto pass_on = [&] { return ctrl ? 0 : handle_text_event(); };
  auto end_edit = [&] {
    // The place is copied because end_editing clears it. The cursor returns to the edited cell, so
    // the move that follows counts from there.
    const Table_position p = edit_position;
    if (end_editing(false)) cursor_to(p.row, p.column);
  };
  const std::int64_t last_row = number_rows - 1;
  const std::int64_t last_column = number_columns - 1;
  const bool editable = rows_editable || cells_editable;

  // Past the last column: the next row's first cell, a new row in a growing
  // table, the first cell of the table otherwise.
  auto next_row_start = [&](const Table_selection& s) {
    if (s.sr >= last_row) {
      if (appends_rows) {
        add_empty_row();
        // add_empty_row has raised number_rows by now, so this is the new row: 5 in a table that
        // had rows 0 to 4.
        go_to(number_rows - 1, 0);
      } else {
        go_to(0, 0);
      }
    } else {
      go_to(s.sr + 1, 0);
    }
  };

  // Keys that change rows return 0 unless rows_editable is set; cells_editable alone is not
  // enough. A Ctrl key without a case here, such as Ctrl+Home, goes on to the switch below.
  if (ctrl) {
    switch (key) {
      case 'a': select_all(); return 1;
      case 'c': copy_selection(); return 1;
      case 'f': if (!rows_editable) return 0; remove_selected_rows(); return 1;
      case 'i': if (!rows_editable) return 0; insert_row(); return 1;
      case 'k': copy_all(); return 1;
      case 'p': return handle_print_key() ? 1 : 0;
      case 'v': if (!rows_editable) return 0; paste_from_clipboard(); return 1;
      case 'x':
        if (!rows_editable) return 0;
        // Copied before it is erased, or the clipboard would get empty cells.
        copy_selection();
        erase_selected_cells();
        return 1;
      default: break;
    }
  }

  switch (key) {
    case FL_Tab: {
      // The edit is stored even when Tab does not move between cells in this table.
      end_edit();
      if (!tab_navigation) return pass_on();
      const Table_selection s = internal_get_selection();
      if (!shift && s.sc >= last_column) {
        next_row_start(s);
        return 1;
      }
      // Shift+Tab in the first column goes to the end of the row above. In the first row there is
      // none, and the return 0 below leaves the key to FLTK, which can move the focus out of the
      // table.
      if (shift && s.sc == 0 && s.sr > 0) {
        go_to(s.sr - 1, last_column);
        return 1;
      }
      if (pass_on() != 0) return 1;
      // One cell right, or left with Shift, within the row.
      if (shift && s.sc == 0) return 0;
      go_to(s.sr, shift ? s.sc - 1 : s.sc + 1);
      return 1;
    }
    case FL_Enter:
    case FL_KP_Enter: {
      // In a table that cannot be edited Enter does not move the cursor; start_editing refuses as
      // well, so the key goes on to FLTK.
      if (!editable) return pass_on();
      end_edit();
      const Table_selection s = internal_get_selection();
      // Enter moves right like Tab, and from the last column to the next row, so a line can be
      // filled in with Enter alone.
      if (s.sc >= last_column)
        next_row_start(s);
      else
        go_to(s.sr, s.sc + 1);
      return 1;
    }
    case FL_Escape:
      // Escape is used up only while a cell is edited, and drops the typed text. Otherwise it
      // stays unused, so the surrounding window can act on it.
      if (edit_position.kind == 3 && edit_position.row >= 0 && edit_position.column >= 0) {
        end_editing(true);
        return 1;
      }
      return pass_on();
    case FL_Home:
    case FL_End:
      end_edit();
      // Without Ctrl the key is left to Fl_Table; with it, the cursor goes to the first or last
      // cell of the table, and Shift keeps the anchor and extends the selection there.
      if (!ctrl) return pass_on();
      if (key == FL_Home) {
        if (!shift) {
          go_to(0, 0);
        } else {
          const Table_selection s = internal_get_selection();
          set_selection(s.cr, s.cc, 0, 0);
          row_position(0);
          col_position(0);
        }
      } else {
        if (!shift)
          go_to(last_row, last_column);
        else
          select_to_end();
      }
      return 1;
    case FL_Left:
    case FL_Up:
    case FL_Right:
    case FL_Down: {
      end_edit();
      const Table_selection s = internal_get_selection();
      // At an edge the key counts as used, or FLTK would take the unused arrow as a wish to move
      // the focus to another widget. Elsewhere it is passed on and Fl_Table moves the cursor.
      if ((key == FL_Left && s.sc == 0) || (key == FL_Up && s.sr == 0) || (key == FL_Right && s.sc >= last_column) ||
          (key == FL_Down && s.sr >= last_row))
        return 1;
      return pass_on();
    }
    case FL_Page_Up:
    case FL_Page_Down: {
      const Table_selection s = internal_get_selection();
      // Less than a full view, so some rows stay in sight. With rows 10 to 29 visible the step is
      // 29 - 10 - 1 = 18: from row 15, Page Down aims at 33 and Page Up at 0.
      const std::int64_t page = botrow - toprow - 1;
      std::int64_t target;
      // A cursor that was scrolled out of view first comes back to the nearest visible row, and
      // only the next press moves by a page.
      if (s.sr < toprow)
        target = toprow;
      else if (s.sr > botrow)
        target = botrow;
      else if (key == FL_Page_Up)
        target = std::max<std::int64_t>(s.sr - page, 0);
      else
        target = s.sr + page;
      cursor_to(target, s.sc);
      // cursor_to scrolls only when it must; this puts the target row at the top. The target may
      // lie past the end, hence the limit.
      if (number_rows > 0) row_position(gsl::narrow<int>(std::min(target, last_row)));
      return 1;
    }
    case FL_Menu: {
      const Table_selection s = internal_get_selection();
      // From the keyboard the menu belongs to the cursor cell and opens at its middle, not at the
      // mouse.
      return open_context_menu({s.sr, s.sc, 3}, false);
    }
    case FL_F + 10:
      if (shift) {
        const Table_selection s = internal_get_selection();
        return open_context_menu({s.sr, s.sc, 3}, false);
      }
      return pass_on();
    case FL_F + 2:
      // F2 works as a switch: it stores an open edit, or opens one with the cell's present text.
      if (edit_position.kind == 3 && edit_position.row >= 0 && edit_position.column >= 0) {
        end_editing(false);
        return 1;
      } else {
        const Table_selection s = internal_get_selection();
        if (start_editing(s.sr, s.sc, {}) != 0) return 1;
        return pass_on();
      }
    case FL_Delete:
      // A refusal, because the table is not editable or a selected column has no editor, lets the
      // key go on.
      if (erase_selected_cells()) return 1;
      return pass_on();
    default: return pass_on();
  }
}

// ---- events ----

int Expanding_input_table::handle(int event) {
  try {
    // start_editing and end_editing send focus events while their fields are half set; these go
    // past all hooks, straight to FLTK.
    if (settling_edit_ > 0) return Fl_Table::handle(event);
    bool double_click = false;
    int used = dispatch(event, double_click);
    // The selection is widened to whole rows before the owner is told of changes, so updated finds
    // the selection in its final form.
    if (used != 0) finish_event_selection();
    report_change();
    // Acts on a double click only now, when the click's own selection and reports are done, so the
    // action or the new edit starts from a settled table.
    if (double_click) {
      if (double_click_action) {
        double_click_action();
        used = 1;
      } else {
        const Table_selection s = internal_get_selection();
        if (start_editing(s.sr, s.sc, {}) != 0) used = 1;
      }
    }
    if (used == 0) return 0;
    // Called after each used event with the cursor inside the table, whether or not it moved, so
    // the hook must bear being told the same cell again.
    if (select_row >= 0 && select_row < number_rows && select_col >= 0 && select_col < number_columns)
      cursor_moved(select_row, select_col);
    return 1;
  } catch (const std::exception& e) {
    std::ostringstream name;
    name << "Expanding_input_table::handle(), event was " << event_name(event) << "(" << event << ")";
    contract_violation(name.str(), e.what());
  }
}

int Expanding_input_table::dispatch(int event, bool& double_click) {
  switch (event) {
    case FL_PUSH: {
      // Taken before the edit is looked at, so the keys reach the table after a click.
      take_focus();
      if (edit_position.kind == 3 && edit_position.row >= 0) {
        const Table_position p = mouse_cell();
        // A click on the edited cell itself leaves the edit open; one elsewhere stores it before
        // Fl_Table moves the selection.
        if (p.kind != 3 || p.row != edit_position.row || p.column != edit_position.column) end_editing(false);
      }
      return Fl_Table::handle(event);
    }
    case FL_RELEASE: {
      // The menu opens on release, not on press. Where it does not apply, such as on a column
      // header, open_context_menu gives 0 and FLTK gets the event.
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        const int used = open_context_menu(mouse_cell(), true);
        return used != 0 ? used : Fl_Table::handle(event);
      }
      // event_clicks is 0 for a single click and 1 for a double one. Headers do not count, and
      // handle performs the action later.
      if (Fl::event_button() == FL_LEFT_MOUSE && mouse_cell().kind == 3 && Fl::event_clicks() > 0)
        double_click = true;
      return Fl_Table::handle(event);
    }
    case FL_KEYBOARD: {
      const int used = handle_keyboard_event();
      return used != 0 ? used : Fl_Table::handle(event);
    }
    case FL_PASTE:
      // Dropped files and clipboard text both arrive as FL_PASTE. The flag set at FL_DND_RELEASE
      // tells them apart and must be cleared afterwards, or the next ordinary paste would be read
      // as a list of files.
      if (file_drop_pending) {
        logging::log_debug() << "FL_PASTE file drop";
        received_file_drop();
        file_drop_pending = false;
      } else if (rows_editable) {
        const char* text = Fl::event_text();
        const int length = Fl::event_length();
        paste(utf_convert::repair_utf8(
            std::string_view(text != nullptr ? text : "", text != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0),
            utf_convert::no_limit));
      }
      return 1;
    case FL_DND_ENTER:
      // While a modal window other than this table's own is open, drops are not taken here.
      if (accepts_file_drops && (Fl::modal() == nullptr || Fl::modal() == window())) return 1;
      return Fl_Table::handle(event);
    // FLTK asks again on each move of the drag; 1 keeps the drop allowed.
    case FL_DND_DRAG: return 1;
    case FL_DND_RELEASE:
      file_drop_pending = true;
      return 1;
    default: return Fl_Table::handle(event);
  }
}

void Expanding_input_table::finish_event_selection() {
  if (!whole_rows) return;
  const Table_selection s = internal_get_selection();
  // An empty range has no row to widen, so the corners are left alone.
  if (s.row_begin == s.row_end || s.column_begin == s.column_end) return;
  const std::int64_t last_column = number_columns - 1;
  if (multi_row)
    set_selection(s.cr, 0, s.sr, last_column);
  else
    set_selection(s.sr, last_column, s.sr, 0);
}

// ---- context menu ----

std::vector<Fl_Menu_Item> Expanding_input_table::context_menu_items(const Table_position&,
                                                                    const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  if (rows_editable || cells_editable) {
    items.push_back(menu_items[insert_item]);
    // A copy of the menu's entry, so the divider added below does not change the shared
    // menu_items. The text for one row is used only when exactly one row is selected.
    Fl_Menu_Item remove = menu_items[selection.row_end - selection.row_begin == 1 ? remove_item : remove_items_item];
    remove.flags |= FL_MENU_DIVIDER;
    items.push_back(remove);
    items.push_back(menu_items[select_all_item]);
    items.push_back(menu_items[copy_item]);
    items.push_back(menu_items[copy_all_item]);
    items.push_back(menu_items[paste_item]);
  } else if (whole_rows) {
    // Rows are selected whole here, so a read-only table of this kind offers copying but no item
    // for selecting all.
    items.push_back(menu_items[copy_item]);
    items.push_back(menu_items[copy_all_item]);
  } else {
    items.push_back(menu_items[select_all_item]);
    items.push_back(menu_items[copy_item]);
    items.push_back(menu_items[copy_all_item]);
  }
  return items;
}

namespace {
// A function-local static, made at first use, so the replacement can be set from any place without
// depending on the order of static objects.
Context_menu_popup& context_menu_popup() {
  static Context_menu_popup popup;
  return popup;
}
}  // namespace

void set_context_menu_popup(Context_menu_popup popup) { context_menu_popup() = std::move(popup); }

const Fl_Menu_Item* Expanding_input_table::popup_menu(const Fl_Menu_Item* items, int x, int y) {
  // An empty function means FLTK's own popup, so setting one restores the normal menu. A
  // replacement gives back the chosen item, or null for none.
  if (context_menu_popup()) return context_menu_popup()(items, x, y);
  return items->popup(x, y, nullptr, items, nullptr);
}

int Expanding_input_table::open_context_menu(const Table_position& position, bool at_mouse) {
  const bool cell = position.kind == 3 && position.row >= 0 && position.column >= 0;
  const bool row_header = position.kind == 1 && position.row >= 0;
  // Only cells and row headers have a menu; 0 tells the caller that the event is still free.
  if (!cell && !row_header) return 0;
  const Table_selection s = internal_get_selection();
  const bool row_inside = position.row >= s.row_begin && position.row < s.row_end;
  // A click inside the selection keeps it, so the menu can act on many rows. On a row header only
  // the row is compared.
  const bool inside = cell ? row_inside && position.column >= s.column_begin && position.column < s.column_end
                           : row_inside;
  if (!inside) {
    if (row_header) {
      cursor_to(position.row, 0);
      // A click on a row header selects the whole row even where whole_rows is off, with the
      // cursor in column 0.
      set_selection(position.row, number_columns - 1, position.row, 0);
    } else {
      cursor_to(position.row, position.column);
    }
    // An item of the menu acts on the row the owner keeps: the owner learns
    // of the move now, not only after the event that the menu runs inside.
    if (select_row >= 0 && select_row < number_rows && select_col >= 0 && select_col < number_columns)
      cursor_moved(select_row, select_col);
  }
  if (at_mouse) {
    menu_position_x = Fl::event_x();
    menu_position_y = Fl::event_y();
  } else {
    const Table_rectangle r = cell_rectangle(position);
    menu_position_x = r.x + r.w / 2;
    menu_position_y = r.y + r.h / 2;
  }
  // The selection is read again, since it may just have moved, and the wording of the remove item
  // depends on its row count.
  std::vector<Fl_Menu_Item> items = context_menu_items(position, internal_get_selection());
  const bool any = !items.empty();
  // FLTK reads a menu up to an empty item, so the list must end with one. Whether there is
  // anything to show was noted before it was added.
  items.push_back(Fl_Menu_Item{});
  if (any) {
    const Fl_Menu_Item* chosen = popup_menu(items.data(), menu_position_x, menu_position_y);
    // The chosen item lies in the items vector, which lives until the callback has returned. The
    // callback gets this table as its widget.
    if (chosen != nullptr && chosen->callback() != nullptr) chosen->do_callback(this, chosen->user_data());
  }
  return 1;
}

// ---- rows ----

void Expanding_input_table::insert_row() {
  {
    // Makes room by moving text, not cells: the rows from the cursor's row down are taken as text,
    // erased, and pasted one row lower. In a table of 4 rows with the cursor on row 1, rows 1 to 3
    // are taken, a fifth row is added, the text goes to rows 2 to 4, and row 1 is left empty. The
    // moved cells are made anew from their formatted texts.
    const Table_selection s = internal_get_selection();
    go_to(s.sr, 0);
  }
  std::int64_t r = internal_get_selection().sr;
  select_to_end();
  const std::string text = selection_text();
  erase_selected_cells();
  // An empty table has no row at the cursor, so one is made first to be the inserted row.
  if (r >= number_rows) {
    add_empty_row();
    r = number_rows - 1;
  }
  cursor_to(r, 0);
  add_empty_row();
  // paste needs a single selected cell with room below it, and the row just added gives that room.
  go_to(r + 1, 0);
  paste(text);
  go_to(r, 0);
}

void Expanding_input_table::remove_rows(std::int64_t first, std::int64_t end) {
  // The range is half-open and cut to the table, so a range outside it removes nothing and reports
  // nothing.
  first = std::max<std::int64_t>(first, 0);
  end = std::min(end, number_rows);
  if (first >= end) return;
  // Must come before the count changes. When the cells are not in the store, rows_removed below is
  // where their owner can drop them.
  if (cells_in_store) display_data.erase(cell_index(first, 0), cell_index(end, 0));
  number_rows -= end - first;
  // The hook gets the row numbers as they were before the removal, while number_rows already holds
  // the new count.
  rows_removed(first, end);
  changed = true;
  set_number_rows(number_rows);
  redraw();
  // A table with editable rows keeps at least one row, so there is still a place to type.
  if (number_rows == 0 && rows_editable) set_number_rows(1);
  // The cursor goes to the row that moved up into the gap, or to the last one: removing [3, 5)
  // from 5 rows leaves 3, and min(3, 2) puts it on row 2.
  cursor_to(std::min(first, number_rows > 0 ? number_rows - 1 : 0), 0);
}

void Expanding_input_table::remove_selected_rows() {
  // Each row the selection touches goes, whichever columns are selected.
  const Table_selection s = internal_get_selection();
  remove_rows(s.row_begin, s.row_end);
}

bool Expanding_input_table::erase_selected_cells() {
  if (!rows_editable && !cells_editable) return false;
  const Table_selection s = internal_get_selection();
  // All columns are checked before a cell is touched, so one column without an editor means that
  // nothing is erased.
  for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
    if (column_layouts[static_cast<std::size_t>(c)].editor == nullptr) return false;
  // The cells become empty elements, blank and not valid, as if nobody had set them; this differs
  // from storing an empty text, which set_text marks as valid.
  for (std::int64_t r = s.row_begin; r < s.row_end; ++r)
    for (std::int64_t c = s.column_begin; c < s.column_end; ++c) set_display_data(r, c, Display_element{});
  return true;
}

}  // namespace sarnik
