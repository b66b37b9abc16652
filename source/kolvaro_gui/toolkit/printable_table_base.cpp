/*
 * Holds a table's cells and column layouts and prints them without drawing anything. Text becomes
 * a Display_element through the column's editor in element_from, set_display_data stores it, and
 * print reads it back through the virtual get_display_data, so a derived table can supply its own
 * content. Cells lie row by row in one store, which makes the index depend on number_columns: in a
 * table of 4 columns, row 2 column 1 is cell 9.
 */
#include "kolvaro_gui/toolkit/printable_table_base.hpp"

#include <gsl/narrow>

#include <cstdlib>
#include <exception>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/table_printing.hpp"

namespace sarnik {

// A negative count gives no layouts; cast directly to size_t it would ask for an enormous vector.
Printable_table_base::Printable_table_base(std::int64_t columns)
    : number_columns(columns), column_layouts(static_cast<std::size_t>(columns < 0 ? 0 : columns)) {}

Printable_table_base::~Printable_table_base() = default;

Display_element Printable_table_base::get_display_data(std::int64_t r, std::int64_t c, bool) {
  PRECONDITION(0 <= r && r < number_rows && 0 <= c && c < number_columns);
  const std::size_t i = cell_index(r, c);
  // number_rows may run ahead of the store, so a position inside the table can lack a cell.
  // Reading it gives an empty element, while writing it in set_display_data is fatal.
  if (i >= display_data.size()) return {};
  return display_data.get(i);
}

std::string Printable_table_base::get_display_text(std::int64_t r, std::int64_t c, bool stored) {
  return get_display_data(r, c, stored).formatted_text;
}

void Printable_table_base::set_display_data(std::int64_t r, std::int64_t c, const Display_element& element) {
  PRECONDITION(0 <= c && c < number_columns && 0 <= r && r < number_rows);
  const std::size_t i = cell_index(r, c);
  if (i >= display_data.size()) fatal_internal_error("Printable_table_base::set_display_data index error");
  display_data.set(i, element);
  // The element is stored first, so an override that draws at once finds the new content.
  redraw_cell(r, c);
  changed = true;
}

Display_element Printable_table_base::element_from(std::int64_t column, const std::string& text, bool flagged) {
  check_precondition(0 <= column && column < number_columns, "make_display_element",
                     "0 <= column && column < number_columns");
  Display_element e;
  generic_input_field* editor = column_layouts[static_cast<std::size_t>(column)].editor;
  if (editor != nullptr) {
    // A flagged text is invalid whatever it holds, so the editor is not asked to judge it, but it
    // still supplies the other forms.
    e.valid = flagged ? false : editor->is_valid_text(text);
    e.text = editor->normalize(text);
    // Blank is judged on the normalized text: input that the editor reduces to nothing counts as
    // blank.
    e.blank = e.text.empty();
    e.formatted_text = editor->format(text);
    e.display_text = editor->display(text);
  } else {
    e.valid = !flagged;
    e.blank = text.empty();
    e.text = e.formatted_text = e.display_text = text;
  }
  return e;
}

Display_element Printable_table_base::make_display_element(std::int64_t column, const std::string& text) {
  try {
    return element_from(column, text, false);
  } catch (const std::exception& e) {
    // Nothing is returned on this path, so contract_violation must not return.
    contract_violation("Printable_table_base::make_display_element", e.what());
  }
}

Display_element Printable_table_base::make_flagged_display_element(std::int64_t column, const std::string& text) {
  return element_from(column, text, true);
}

const Column_layout& Printable_table_base::get_column_layout(std::int64_t c) const {
  PRECONDITION(0 <= c && c < gsl::narrow<gsl::index>(column_layouts.size()));
  return column_layouts[static_cast<std::size_t>(c)];
}

Column_layout Printable_table_base::make_column_layout(const std::string& heading1, const std::string& heading2,
                                                       std::int32_t alignment, std::int32_t width,
                                                       generic_input_field* editor, std::int32_t pixel_width) {
  Column_layout layout;
  layout.width = width;
  layout.heading1 = heading1;
  layout.heading2 = heading2;
  layout.two_line_heading = !heading1.empty() && !heading2.empty();
  if (layout.two_line_heading) {
    layout.heading = heading1 + "\n" + heading2;
    // A trailing hyphen marks a word split over the two lines, so it is dropped when they are
    // joined: "Vare-" and "nummer" give "Varenummer", while "Antal" and "solgt" give "Antal
    // solgt". heading1 is not empty here, which back() requires.
    if (heading1.back() == '-')
      layout.one_line_heading = heading1.substr(0, heading1.size() - 1) + heading2;
    else
      layout.one_line_heading = heading1 + " " + heading2;
  } else {
    layout.heading = heading1.empty() ? heading2 : heading1;
    layout.one_line_heading = layout.heading;
  }
  layout.alignment = alignment;
  layout.print_width = std::abs(width);
  layout.nominal_width = std::abs(width);
  // The sign of the width carries the elasticity: -30 means 30 characters wide and elastic, 30
  // means fixed.
  layout.elastic = width < 0;
  layout.editor = editor;
  layout.pixel_width = pixel_width > 10 ? pixel_width : 10;
  return layout;
}

std::int64_t Printable_table_base::set_column_data(std::int64_t column, const std::string& heading1,
                                                   const std::string& heading2, std::int32_t alignment,
                                                   std::int32_t width, generic_input_field* editor,
                                                   std::int32_t screen_width) {
  PRECONDITION(0 <= column && column < columns());
  if (screen_width == 0) screen_width = width;
  const int pixels = look_and_feel.text_width(std::abs(screen_width));
  // The whole layout is replaced, including the printed mark, so set_column_screen_only has to be
  // called after this method to last.
  column_layouts[static_cast<std::size_t>(column)] =
      make_column_layout(heading1, heading2, alignment, width, editor, pixels);
  return column;
}

void Printable_table_base::redraw_cell(std::int64_t, std::int64_t) {}

// Goes through the virtual overload, so a table that overrides only the version with a text
// changes both.
void Printable_table_base::print_with_dialogue() { print_with_dialogue(std::string()); }

void Printable_table_base::print_with_dialogue(const std::string& text) {
  run_printout(
      look_and_feel.print_line_width_, [&](std::ostream& printer) { print(printer, text); },
      "Expanding_table::print exception ");
}

void Printable_table_base::set_column_screen_only(std::int64_t column) {
  PRECONDITION(0 <= column && column < columns());
  column_layouts[static_cast<std::size_t>(column)].printed = false;
}

void Printable_table_base::print(std::ostream& printer, const std::string& text) {
  std::vector<Print_column> columns;
  // Translates the column numbers print_table uses into those of the table. With three columns and
  // the middle one screen-only it holds 0 and 2, so printed column 1 reads table column 2.
  std::vector<std::int64_t> table_column;  // of each printed column
  columns.reserve(column_layouts.size());
  for (std::size_t c = 0; c < column_layouts.size(); ++c) {
    const Column_layout& layout = column_layouts[c];
    if (!layout.printed) continue;
    columns.push_back(Print_column{layout.heading1, layout.heading2, layout.alignment, layout.nominal_width,
                                   layout.elastic, fit_printed_columns_to_content});
    table_column.push_back(static_cast<std::int64_t>(c));
  }
  print_table(
      printer, print_headings, columns, number_rows,
      [this, &table_column](std::int64_t r, std::int64_t c) {
        return get_display_data(r, table_column[static_cast<std::size_t>(c)], false).formatted_text;
      },
      text, look_and_feel.print_line_width_);
}

}  // namespace sarnik
