#pragma once
// The table widget under every table of the program: an Fl_Table whose cells
// are held by Printable_table_base. The number of columns is fixed when the
// table is built; rows change freely. The style decides what the user may do:
//
//   style  rows_editable cells_editable appends_rows whole_rows multi_row  Tab moves between cells
//   0      yes           yes            yes          no         no         yes   (daybook being typed)
//   1      no            yes            no           no         no         yes   (daybook's voucher files)
//   2      no            no             no           no         no         no    (read-only cells)
//   3      no            no             no           yes        no         no    (one whole row)
//   4      no            no             no           yes        yes        no    (several whole rows)
//
// An owner builds the table, sets every column with set_column_data, fills it
// (set_number_rows once and then the cells, or add_row), and hears of the
// user's actions through the virtual hooks: updated (once per event after any
// change), cell_changed (an edit changed a cell's text) and cursor_moved
// (after every handled event, and before the context menu opened on another
// cell than the cursor's acts, so its items see the cell clicked). Owners call store_edit() before they read,
// save or leave the table, so a text being typed is not lost.
//
// Speed: cells live in one flat store; setting a cell marks only that cell
// for redrawing, and only when it is on screen; only visible cells are drawn.
// FLTK learns every new row count at once (its own rows() is not virtual, so
// a count it learnt later would be stale for a subclass meanwhile). FLTK 1.3
// re-sums the row heights from its top row on whenever the count changes; the
// table starts that sum at the first row that changed, so add_row costs the
// rows on screen, not the rows above.
//
// User-interface thread only.
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Table.H>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/printable_table_base.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/table_cells.hpp"

namespace sarnik {

struct Table_rectangle {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Table_rectangle&, const Table_rectangle&) = default;
};

class Expanding_input_table : public Fl_Table, public Printable_table_base {
 public:
  // A table with `number_columns` columns (default layouts) and no rows, under
  // the current FLTK group. Any style but 0..4 is fatal ("Ukendt Style i
  // Expanding_input_table"); a column count beyond int throws
  // gsl::narrowing_error.
  Expanding_input_table(int x, int y, int w, int h, std::int64_t number_columns, int style);
  ~Expanding_input_table() override;

  // ---- content (data model and display) ----

  // The column count is fixed: always fails the precondition "false".
  void cols(int n) override;
  using Fl_Table::cols;
  // The same as set_number_rows.
  void rows(int n) override;
  // The number of rows (the table's own count, also while FLTK's lags behind).
  int rows() const { return static_cast<int>(number_rows); }
  void resize(int x, int y, int w, int h) override;
  void draw() override;

  // n rows: existing cells keep their places, new rows are empty, cells of
  // dropped rows go. Sets `changed`. Throws gsl::narrowing_error when n does
  // not fit an int.
  void set_number_rows(std::int64_t n);
  // One more empty row.
  void add_empty_row();
  // One more row with the texts interpreted by their columns' fields (through
  // the virtual set_display_data); missing texts leave empty cells, surplus
  // texts are ignored.
  void add_row(const std::vector<std::string>& texts);
  // Every cell of the row has an empty stored text. Precondition: row exists.
  bool row_is_blank(std::int64_t r);
  // Makes the column share the table's free width with the other auto-fit
  // columns. Precondition: 0 <= column < columns().
  void set_auto_fit_column(std::int64_t column);
  // How a column that is not auto-fit gives way where the table is too
  // narrow for the layouts' widths (fit_columns).
  enum class Give_way {
    never,             // keeps its width
    to_widest_figure,  // short content (amounts, numbers, dates): down to the widest shown, at least its heading
    first,             // what is needed least (a posting stamp, a user): down to its heading, then off
  };
  // Precondition: 0 <= column < columns(), and the column is not auto-fit.
  void set_column_give_way(std::int64_t column, Give_way how);
  // Shows the row numbers in a row header `width` wide. With
  // Give_way::to_widest_figure the header narrows with the columns of
  // figures to the widest row number. Precondition: how is not first.
  void show_row_numbers(int width, Give_way how);
  // Measures what the auto-fit columns and the columns of figures hold
  // (owners call it after filling the table), then shares the table's width.
  // Every right-aligned column that is neither auto-fit nor gives way first
  // is a column of figures (amounts, numbers, dates). With room enough every
  // column has its layout's width, an auto-fit one that of its content where
  // that is wider (at most content_width_limit), a column of figures that of
  // its widest figure where that is wider, and the auto-fit columns share the
  // rest in equal shares (the remainder stays unused at the right).
  // Narrower, the columns give way in this order, each step in proportion
  // and only as far as needed:
  //   1. auto-fit columns give up their layout's room beyond their content,
  //   2. and their content beyond their layout's width or a readable width
  //      (readable_characters), whichever is more;
  //   3. columns of figures and row numbers that give way narrow to their
  //      widest figure (nothing is cut);
  //   4. the columns that give way first are cut down to their headings;
  //   5. auto-fit columns are cut to a readable width (readable_characters),
  //      and columns of figures wider than their layouts go back to their
  //      layouts' widths (a figure that no longer fits shows as a marker,
  //      fitted_cell_text);
  //   6. the columns that give way first, where they end the table, go off
  //      to the right whole (the table scrolls sideways with only them out
  //      of sight), and the others share the width by steps 1, 2, 3 and 5;
  //   7. auto-fit columns are cut to their headings,
  // so every other column stays on screen. When even that does not fit, the
  // columns keep the narrowest of these layouts and the table scrolls
  // sideways: what showed at the narrowest stays where it was. A table
  // whose cells are not in the store is measured through stored_text_length;
  // one that does not override it is not measured: its layouts' widths count.
  void fit_columns();
  // The characters (as wide as digits) an auto-fit column keeps before any
  // column goes off or is cut to its heading.
  static constexpr int readable_characters = 15;
  // The width of a column that its content may ask for.
  static int content_width_limit();
  // The table's width that shows every column as fit_columns would make it
  // with room enough: the fixed columns, each column that gives way at its
  // layout's width, and each auto-fit one at the larger of its layout's and
  // its content's width; the row numbers at their own width.
  int wanted_width();
  // Whether cells of the FLTK `alignment` hold figures: right-aligned.
  static bool aligned_as_figures(int alignment);
  // What a cell whose inside is `room` pixels wide shows of `text` with the
  // FLTK `alignment`, in the table's font: the text itself where it fits or
  // is no figure (aligned_as_figures); a figure too wide for the cell shows
  // as "$" signs filling it, as the printouts do, never with digits cut off.
  // The clipboard keeps the whole figure.
  static std::string fitted_cell_text(const std::string& text, int alignment, int room);
  // What the cell shows at its column's present width: fitted_cell_text of
  // its shown text (the editor's while it is edited). A position outside the
  // table is fatal.
  std::string drawn_cell_text(std::int64_t row, std::int64_t column);
  // As the base, and while a cell is edited, that cell reports the editor's
  // text unless `stored`. A position outside the table is logged and fatal.
  Display_element get_display_data(std::int64_t r, std::int64_t c, bool stored) override;
  // The base part, then the FLTK column width, the editor made a hidden child
  // of the table, a doubled header for the first two-line heading, and
  // auto-fit for a negative width or screen width.
  std::int64_t set_column_data(std::int64_t column, const std::string& heading1, const std::string& heading2,
                               std::int32_t alignment, std::int32_t width, generic_input_field* editor,
                               std::int32_t screen_width = 0) override;
  // Marks the cell for redrawing when it is on screen (an off-screen cell is
  // drawn when it scrolls in).
  void redraw_cell(std::int64_t r, std::int64_t c) override;

  // ---- cursor, selection, editing, keyboard ----

  Table_selection internal_get_selection();
  // Sets the anchor (cr, cc) and the cursor (sr, sc); redraws both rectangles.
  void set_selection(std::int64_t cr, std::int64_t cc, std::int64_t sr, std::int64_t sc);
  // Puts cursor and anchor on one cell (the whole row with whole_rows) and
  // scrolls it into view; a position outside the table is repaired and logged.
  void cursor_to(std::int64_t row, std::int64_t column);
  void select_all();
  void select_to_end();
  Table_position mouse_cell();
  Table_rectangle cell_rectangle(const Table_position& position);
  // Opens the column's editor over the cell with `initial_text` (empty: the
  // cell's stored canonical text); 1 when it opened, 0 when the position,
  // style or column does not allow editing.
  int start_editing(std::int64_t row, std::int64_t column, const std::string& initial_text);
  // Ends an edit: stores the editor's text unless `cancel`; true when a cell
  // was being edited.
  bool end_editing(bool cancel);
  // Ends an edit in progress and stores what is typed as Enter would, then
  // tells the owner at once (updated), as after an event of the table: for
  // owners that read, save or leave the table outside its own events. True
  // when a cell was being edited.
  bool store_edit();
  int handle_text_event();
  int handle(int event) override;
  // Pops up the context menu for a cell or row header; 0 for anything else.
  // A position outside the selection first takes the cursor (cursor_moved).
  int open_context_menu(const Table_position& position, bool at_mouse);
  void insert_row();
  // Removes the rows first <= r < end; an editable table keeps one row.
  void remove_rows(std::int64_t first, std::int64_t end);
  void remove_selected_rows();

  // ---- clipboard, paste, file drop ----

  // TAB-separated records of the selected rectangle's canonical texts,
  // non-empty fields quoted; no heading record.
  std::string selection_text();
  // The whole table the same way, headed by the one-line headings.
  std::string table_text();
  // Put those texts on the clipboard and the selection buffer.
  void copy_selection();
  void copy_all();
  // Asks FLTK for the clipboard text; it arrives as a paste event.
  void paste_from_clipboard();
  // Puts a block of such text into the table at the selection; a block that
  // does not fit, or any failure, is shown as "Sæt ind mislykkedes".
  void paste(const std::string& text);
  // Reads the file list of a drop and hands the readable files to
  // handle_file_drop.
  void received_file_drop();

  // ---- virtual hooks ----

  // Empties the selected cells when the style allows editing and every
  // selected column has an editor; false (nothing changed) otherwise.
  virtual bool erase_selected_cells();
  virtual void handle_file_drop(const std::vector<std::string>& paths);
  // The rows [first, end) went: remove_rows took them out (later rows moved
  // up), or set_number_rows dropped them at the end. (Rows appended are seen
  // in rows() alone.)
  virtual void rows_removed(std::int64_t first, std::int64_t end);
  virtual void cell_changed(std::int64_t row, std::int64_t column);
  // cursor, selected, valid or blank, error: the look and feel's pairs.
  virtual Colour_pair cell_colours(std::int64_t row, std::int64_t column, bool is_cursor, bool is_selected,
                                   const Display_element& element);
  virtual void draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h);
  virtual void draw_column_header(std::int64_t column, int x, int y, int w, int h);
  virtual void draw_row_header(std::int64_t row, int x, int y, int w, int h);
  virtual void draw_page_start();
  virtual void draw_page_end();
  // The text an edit stores; the editor's text unchanged.
  virtual std::string edited_text(const Table_position& position, const std::string& stored_formatted_text,
                                  const std::string& editor_text);
  // The standard items for the style; the caller appends the end mark.
  virtual std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                                       const Table_selection& selection);
  // Starts editing the cursor cell with the typed text (Backspace and Enter:
  // with the cell's text).
  virtual int handle_typed_text(const std::string& text);
  // The key map; non-zero when the key was used.
  virtual int handle_keyboard_event();
  virtual void updated();
  virtual void cursor_moved(std::int64_t row, std::int64_t column);
  // Ctrl+P; used when it returns true.
  virtual bool handle_print_key();
  // The lengths in bytes of the row's stored texts in `columns`, into
  // `lengths` (as many): fit_columns measures only the longest texts of a
  // column as drawn. A table whose cells are not in the store overrides it
  // to be measured; the default gives 0 there.
  virtual void stored_text_lengths(std::int64_t row, const std::vector<std::int64_t>& columns,
                                   std::vector<std::size_t>& lengths);

  // ---- fields ----

  // The content flag of Printable_table_base (not Fl_Widget's changed()).
  using Printable_table_base::changed;

  int style;
  bool rows_editable = false;
  bool cells_editable = false;
  bool appends_rows = false;
  bool whole_rows = false;
  bool multi_row = false;
  // Tab and Shift+Tab move between cells (styles 0 and 1). FLTK 1.3 as built
  // here lacks Fl_Table's tab cell navigation, so the table moves itself.
  bool tab_navigation = false;

  // False for a display table whose subclass serves every cell from data of
  // its own (get_display_data): its rows then take no room in the cell store,
  // and set_display_data must not be called.
  bool cells_in_store = true;

  generic_input_field* current_input_field = nullptr;
  Table_position edit_position{-1, -1, 3};
  Table_rectangle editor_rectangle;

  std::set<std::int64_t> auto_fit_columns;
  // The columns that give way otherwise than never (set_column_give_way).
  std::map<std::int64_t, Give_way> give_way_columns;
  // What each auto-fit column's and each column of figures' content asked
  // for when fit_columns last measured it (0: not measured).
  std::map<std::int64_t, int> content_widths;
  // The columns of figures whose widest figure was wider than their layout
  // when fit_columns last measured them: they widen where there is room.
  std::set<std::int64_t> wide_figure_columns;
  // The row header's width as show_row_numbers set it, and whether it
  // narrows to the widest row number.
  int row_numbers_width = 0;
  bool row_numbers_give_way = false;
  std::function<void()> double_click_action;
  bool accepts_file_drops = false;
  bool header_doubled = false;
  bool file_drop_pending = false;
  bool in_updated = false;
  int menu_position_x = 0;
  int menu_position_y = 0;

  Callback insert_row_action;
  Callback remove_rows_action;
  Callback select_all_action;
  Callback copy_selection_action;
  Callback copy_all_action;
  Callback paste_action;
  // "Indsæt linje", "Fjern linje", "Fjern linjer", "Vælg alt", "Kopiér",
  // "Kopiér alt", "Sæt ind".
  enum Menu_item_index { insert_item, remove_item, remove_items_item, select_all_item, copy_item,
                         copy_all_item, paste_item };
  std::array<Fl_Menu_Item, 7> menu_items{};

 protected:
  // FLTK's drawing hook: page start and end, headers, cells (the edited cell
  // is covered by its editor) and moving the editor with a resized cell.
  void draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) override;
  // FLTK's relative cursor move to (row, column) without extending the
  // selection; scrolls the cursor into view.
  void go_to(std::int64_t row, std::int64_t column);
  // The popup itself; a seam for tests, which cannot drive a real popup.
  virtual const Fl_Menu_Item* popup_menu(const Fl_Menu_Item* items, int x, int y);

 private:
  int dispatch(int event, bool& double_click);
  // Calls updated() once when a change waits to be told (and updated is not
  // running already).
  void report_change();
  // Non-zero while an editor is shown or hidden and the focus moves: the
  // events that sends to the table are FLTK's alone, none of the table's
  // hooks runs on a half-made edit.
  int settling_edit_ = 0;
  // The width an auto-fit column asks for: its layout's, or its content's
  // when that is wider.
  int wanted_column_width(std::int64_t column);
  // Shares the table's width by the widths measured last (fit_columns).
  void share_free_width();
  // Whether some column or the row header gives way where the table is
  // narrow, or a column of figures widens.
  bool shares_width() const;
  // Right-aligned, neither auto-fit nor giving way first (fit_columns).
  bool is_figure_column(std::int64_t column) const;
  // The column's layout width, at least FLTK's least width.
  int layout_width(std::int64_t column);
  // For each column, the widest of its heading and cells (the longest stored
  // texts measured), plus the room a cell leaves; at most
  // content_width_limit. 0 for a table whose cells are not in the store when
  // no cell of the column has a length.
  std::vector<int> measure_content_widths(const std::vector<std::int64_t>& columns);
  // The wider line of the column's heading as drawn.
  int heading_width(std::int64_t column);
  int key_map();
  void finish_event_selection();
  // Hands the row count to FLTK, refitting the columns when the vertical
  // scroll bar came or went.
  void hand_rows_to_fltk();
};

// Replaces the popup of every table's context menu, so tests can answer it as
// a user would: it gets the items (ended by an item without text) and the
// place, and returns the chosen item or null. Empty: FLTK's popup.
using Context_menu_popup = std::function<const Fl_Menu_Item*(const Fl_Menu_Item* items, int x, int y)>;
void set_context_menu_popup(Context_menu_popup popup);

// A read-only display table of the screens; it adds nothing.
class General_display_table : public Expanding_input_table {
 public:
  using Expanding_input_table::Expanding_input_table;
};

// The entries of `rows` (one per table row, from the first row on) at the
// rows the table's selection covers, inserted into a Set (a set, or a vector
// that keeps them top to bottom) in row order; selected rows past the end of
// `rows` are left out.
template <class Set, class Row>
Set selected_rows_of(Expanding_input_table& table, const std::vector<Row>& rows) {
  Set selected;
  if (rows.empty()) return selected;
  const Table_selection s = table.internal_get_selection();
  const std::int64_t last = std::min<std::int64_t>(s.row_end, static_cast<std::int64_t>(rows.size()));
  for (std::int64_t r = std::max<std::int64_t>(s.row_begin, 0); r < last; ++r)
    selected.insert(selected.end(), rows[static_cast<std::size_t>(r)]);
  return selected;
}

}  // namespace sarnik
