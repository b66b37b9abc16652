/*
 * Runs the modal list window for a row number and builds the text choosers on top of that, so that
 * cancelling shows as no row or as an empty text.
 */
#include "kolvaro_gui/books/list_chooser.hpp"

#include <cstdint>

#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {
namespace {

// The list that gives back the row under the cursor rather than its text.
class Row_selection_table final : public Simple_selection_table {
 public:
  using Result = std::int64_t;
  using Simple_selection_table::Simple_selection_table;
  Result get_result() { return cursor_row(); }
};

}  // namespace

std::optional<std::size_t> select_row_from_list(const std::string& title, const Simple_selection_spec& spec) {
  // Rows count from 0, so -1 remains as the sign that nothing was chosen.
  std::int64_t row = -1;
  run_selection_window<Row_selection_table>(title, &row, Selection_print_options{}, spec);
  if (row < 0) return std::nullopt;
  return static_cast<std::size_t>(row);
}

std::string select_from_list(const std::string& title, const Simple_selection_spec& spec) {
  const std::optional<std::size_t> row = select_row_from_list(title, spec);
  // The row indexes the caller's own list, which must stay alive and unchanged while the window is
  // open.
  return row ? (*spec.items)[*row] : std::string{};
}

std::string select_from_list(const std::string& title, const std::vector<std::string>& items) {
  return select_from_list(title, Simple_selection_spec{&items, 0, false});
}

}  // namespace sarnik
