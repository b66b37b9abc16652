#pragma once
// Printing a table as text: one line per row, the columns fitted into the
// print line width (elastic columns grow or shrink to fill it exactly; fixed
// columns keep their width), under the table's heading lines and two lines of
// column headings, paginated by a Page_formatter. Toolkit-free: the table is
// given as its columns and a function that reads one cell.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sarnik {

// What printing reads of a column.
struct Print_column {
  std::string heading1;
  std::string heading2;
  int alignment = 4;  // FLTK alignment of the cells: 4 left, 0 centred, else right
  int nominal_width = 0;
  bool elastic = false;
  // A fixed column printed as wide as its widest text (heading lines
  // included), at most nominal_width, leaving the rest to the elastic columns.
  bool fit_to_content = false;
};

// The Text_field alignment printing gives an FLTK alignment: left for
// FL_ALIGN_LEFT (4), centred for FL_ALIGN_CENTER (0), right for any other.
int print_alignment(int fltk_alignment);

// The print width of each column in a line of `line_width` characters, two
// blanks between columns. With elastic columns the line is exactly
// `line_width` wide: the surplus is spread one character at a time from the
// first elastic column, a shortage taken the same way from elastic columns
// wider than 5. Throws std::runtime_error "Intern fejl: kan ikke reducere
// feltbredde tilstrækkeligt" when the fixed columns, the separators and 5
// characters per elastic column exceed the line.
std::vector<int> fit_print_widths(const std::vector<Print_column>& columns, int line_width);

// The formatted text of a cell.
using Cell_reader = std::function<std::string(std::int64_t row, std::int64_t column)>;

// Prints the table on an open Text_printer: the heading lines (padded with
// empty ones to two), the two column-heading lines, one line per row (elastic
// cells cut with "…", fixed ones shown as dollar signs when too long; the
// columns fitted to their content are read through once more first), then
// `text` without a line end. A bad printer stream prints nothing (debug log
// "Expanding_input_table::print: printer not open"); a table without rows
// makes no page. Throws what fit_print_widths throws.
void print_table(std::ostream& printer, const std::vector<std::string>& headings,
                 const std::vector<Print_column>& columns, std::int64_t rows, const Cell_reader& cell,
                 const std::string& text, int line_width);

}  // namespace sarnik
