/*
 * Keeps table cells small: the formatted and display texts are stored apart from the plain text,
 * and just for cells where they differ from it. Reading a cell fills in the missing forms again.
 */
#include "kolvaro_gui/table_cells.hpp"

namespace sarnik {

Display_element Cell_store::get(std::size_t i) const {
  const Cell& cell = cells_[i];
  Display_element element;
  element.valid = cell.valid;
  element.blank = cell.blank;
  element.text = cell.text;
  if (cell.other) {
    element.formatted_text = cell.other->formatted_text;
    element.display_text = cell.other->display_text;
  } else {
    element.formatted_text = cell.text;
    element.display_text = cell.text;
  }
  return element;
}

void Cell_store::set(std::size_t i, const Display_element& element) {
  Cell& cell = cells_[i];
  cell.valid = element.valid;
  cell.blank = element.blank;
  cell.text = element.text;
  // If either form differs, both are stored: "1000" displayed as "1000, Kasse" keeps its formatted
  // "1000" as well.
  if (element.formatted_text == element.text && element.display_text == element.text) {
    cell.other.reset();
  } else {
    cell.other = std::make_unique<Other_forms>(Other_forms{element.formatted_text, element.display_text});
  }
}

// Removes the half-open range [first, last); later cells move down by last - first.
void Cell_store::erase(std::size_t first, std::size_t last) {
  cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(first),
               cells_.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace sarnik
