#pragma once
// The toolkit-free side of every table: its content as one display element
// per cell and one layout per column. Printing reads only this side. Every
// cell text passes through the column's input field, which decides its
// stored, canonical and shown forms and whether it is valid.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/table_cells.hpp"

namespace sarnik {

class Printable_table_base {
 public:
  // `number_columns` default layouts and no rows.
  explicit Printable_table_base(std::int64_t number_columns);
  Printable_table_base(const Printable_table_base&) = delete;
  Printable_table_base& operator=(const Printable_table_base&) = delete;
  virtual ~Printable_table_base();

  // A copy of the cell, or the empty element where no cell is stored.
  // Precondition: the position lies in the table. `stored` matters only to a
  // table that edits cells in place.
  virtual Display_element get_display_data(std::int64_t r, std::int64_t c, bool stored);
  // Asks for a printer (the print dialogue) and prints the table on it with
  // print(), then `text`; every failure is shown as "Fejl ved udskrift" and
  // leaves the table as it was.
  virtual void print_with_dialogue();
  virtual void print_with_dialogue(const std::string& text);
  // Prints the table on an open Text_printer: print_headings, the column
  // headings, one line per row with the printed columns fitted into
  // print_line_width_ characters, then `text`. Throws std::runtime_error
  // "Intern fejl: kan ikke reducere feltbredde tilstrækkeligt" when the
  // columns cannot be made to fit; a bad printer prints nothing.
  virtual void print(std::ostream& printer, const std::string& text);
  // Copies the element into the cell, redraws the cell and sets `changed`.
  // Precondition: the position lies in the table (fatal otherwise).
  virtual void set_display_data(std::int64_t r, std::int64_t c, const Display_element& element);
  // Replaces the column's layout (headings, alignment, width in characters,
  // editor, screen width: 0 means `width`); returns the column.
  // Precondition: 0 <= column < columns().
  virtual std::int64_t set_column_data(std::int64_t column, const std::string& heading1,
                                       const std::string& heading2, std::int32_t alignment,
                                       std::int32_t width, generic_input_field* editor,
                                       std::int32_t screen_width = 0);
  // Leaves the column off paper: print() prints the other columns only.
  // Precondition: 0 <= column < columns().
  void set_column_screen_only(std::int64_t column);
  // Marks one cell for redrawing; the base draws nothing.
  virtual void redraw_cell(std::int64_t r, std::int64_t c);

  // The formatted_text of get_display_data.
  std::string get_display_text(std::int64_t r, std::int64_t c, bool stored);
  // The element the column's editor makes of a text (without an editor: valid,
  // all forms the text). An exception of the editor is fatal.
  Display_element make_display_element(std::int64_t column, const std::string& text);
  // The same, but never valid, so a non-blank cell shows the error colours.
  // An exception of the editor passes to the caller.
  Display_element make_flagged_display_element(std::int64_t column, const std::string& text);
  // Precondition: 0 <= c < number of layouts.
  const Column_layout& get_column_layout(std::int64_t c) const;
  // A layout from its parts; pixel_width is at least 10.
  static Column_layout make_column_layout(const std::string& heading1, const std::string& heading2,
                                          std::int32_t alignment, std::int32_t width,
                                          generic_input_field* editor, std::int32_t pixel_width);

  std::int64_t columns() const { return number_columns; }

  bool changed = false;  // content changed since the owner was last told
  std::int64_t number_rows = 0;
  std::int64_t number_columns = 0;
  std::vector<Column_layout> column_layouts;
  Cell_store display_data;                  // row-major, number_rows × number_columns
  std::vector<std::string> print_headings;  // lines printed above the table
  // print() prints each fixed column as wide as its widest text, at most its
  // width, so the elastic columns (a text) get the rest of the line.
  bool fit_printed_columns_to_content = false;

 protected:
  // The cell index of a position inside the table.
  std::size_t cell_index(std::int64_t r, std::int64_t c) const {
    return static_cast<std::size_t>(r * number_columns + c);
  }
  Display_element element_from(std::int64_t column, const std::string& text, bool flagged);
};

}  // namespace sarnik
