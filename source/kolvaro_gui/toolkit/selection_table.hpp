#pragma once
// The tables from which the user picks a value: read-only tables whose cursor
// is a whole row (style 3) or several whole rows (style 4). Every chooser of
// the program (accounts, ERST accounts, customers, invoices, products, books,
// charts) is one of them, shown in a Selection_window (selection_window.hpp).
//
// A selection table gives the window two things: has_selection (whether the
// row under the cursor is an acceptable choice) and, in each concrete class,
// a `Result` type with a `Result get_result()` that the window copies into
// the caller's result object on OK.
//
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {

class Selection_table_base : public Expanding_input_table {
 public:
  // A table of `number_columns` columns in `style` (3 or 4), without a
  // search column; column headings, no row headings, columns resizable by
  // the user (at least 20 pixels), rows not. Made under the current FLTK
  // group, like every table.
  Selection_table_base(int x, int y, int w, int h, std::int64_t number_columns, int style);

  // The typed-text jump: a text whose first byte is above the blank moves the
  // cursor to the first row (from the top) whose search-column text begins
  // with the same character in Danish lower case, and takes the focus; true
  // then. Otherwise the table's own handling (which edits nothing in a
  // selection table). Without a search column nothing jumps.
  int handle_typed_text(const std::string& text) override;

  // Whether the table holds an acceptable choice; the base answers true.
  virtual bool has_selection();

  // The row under the cursor, -1 when the table has no row there.
  std::int64_t cursor_row() const;

  // The column searched by the typed-text jump; -1: no jump.
  std::int64_t search_column = -1;

 protected:
  // FLTK's cursor moved by -99999 rows and columns without extending the
  // selection: cursor and selection collapse onto the top-left cell.
  void collapse_cursor();
  // Paints a cell as the choosers draw them: at the cursor (the whole cursor
  // row in a whole-row table), in the selection, or neither; in the table's
  // colours, or in the muted ones for a row that cannot be chosen. A flat box
  // in the background, the box type over it, the text clipped inside with the
  // column's alignment (a figure too wide as fitted_cell_text shows it);
  // never the error colours.
  void paint_choice_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h, bool muted,
                         const std::string& text);
};

// What a one-column list of texts shows.
struct Simple_selection_spec {
  // The texts, one row each in this order; copied by the table, so the
  // caller's list need not outlive it. Null: no rows.
  const std::vector<std::string>* items = nullptr;
  // The row the cursor starts on; a row outside the list means row 0.
  std::int64_t initial_row = 0;
  // A typed letter jumps to the first text beginning with it.
  bool typed_search = false;
};

// A one-column list of texts without headings.
class Simple_selection_table : public Selection_table_base {
 public:
  using Result = std::string;

  Simple_selection_table(int x, int y, int w, int h, const Simple_selection_spec& spec);

  // The cursor row is a row of the list (false for an empty list).
  bool has_selection() override;
  // The text of the cursor row; empty when there is none.
  std::string get_result();

  std::vector<std::string> items;
};

}  // namespace sarnik
