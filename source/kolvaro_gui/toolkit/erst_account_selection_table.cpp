/*
 * Fills a three-column table from the program-wide chart and keeps choice in step with the cursor
 * row. populate() rebuilds the rows, places the cursor and then calls cursor_moved() to set
 * choice. Choosing and drawing both go by the type cell as the table holds it, not by the chart.
 */
#include "kolvaro_gui/toolkit/erst_account_selection_table.hpp"

#include <FL/Enumerations.H>

#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"

namespace sarnik {
namespace {

// The line is a parameter because __LINE__ in here would give this function's own line.
void trace_place(const char* function, int line) {
  logging::log_trace() << function << ", file " << __FILE__ << ", line " << line << " ";
}

}  // namespace

ERST_account_selection_table_base::ERST_account_selection_table_base(int x, int y, int w, int h,
                                                                     ERST_account_number initial)
    : Selection_table_base(x, y, w, h, 3, 3), erst_chart(&program_erst_chart) {
  trace_place("sarnik::ERST_account_selection_table_base::ERST_account_selection_table_base", __LINE__);
  const Look_and_feel& laf = look_and_feel;
  account_column = set_column_data(0, "", "konto", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  type_column = set_column_data(1, "", "type", FL_ALIGN_LEFT, laf.account_type_column_, nullptr);
  name_column = set_column_data(2, "", "navn", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_auto_fit_column(name_column);
  // Runs after the columns are set up, since it fills and fits them. During construction its call
  // to cursor_moved() reaches this class's version, not a derived one.
  populate(initial);
  trace_place("sarnik::ERST_account_selection_table_base::ERST_account_selection_table_base", __LINE__);
}

void ERST_account_selection_table_base::populate(ERST_account_number initial) {
  trace_place("sarnik::ERST_account_selection_table_base::populate", __LINE__);
  // Emptied first, as add_row() appends: a refill would otherwise follow the old rows.
  set_number_rows(0);
  collapse_cursor();
  std::int64_t cursor = -1;
  for (const auto& [number, account] : erst_chart->accounts) {
    add_row({number.to_string(), account.marker, account.text});
    // Takes the first match only. With accounts 1000, 1010 and 1050 and initial 1005, cursor
    // becomes 1; with initial 2000 it stays -1 and cursor_to() is skipped.
    if (cursor < 0 && initial.is_valid() && number.value() >= initial.value()) cursor = number_rows - 1;
  }
  fit_columns();
  collapse_cursor();
  if (cursor >= 0) cursor_to(cursor, 0);
  // What OK takes is the row the user sees under the cursor, from the start.
  const std::int64_t row = cursor_row();
  // A negative row gives no cell to read, so choice is cleared instead.
  if (row >= 0)
    cursor_moved(row, 0);
  else
    choice = ERST_account_number{};
}

void ERST_account_selection_table_base::cursor_moved(std::int64_t row, std::int64_t) {
  if (get_display_text(row, type_column, false).empty())
    choice = ERST_account_number{get_display_text(row, account_column, false)};
  else
    choice = ERST_account_number{};
}

void ERST_account_selection_table_base::draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y,
                                                           int w, int h) {
  const bool typed = !get_display_data(row, type_column, false).formatted_text.empty();
  paint_choice_cell(row, column, x, y, w, h, typed, get_display_data(row, column, false).formatted_text);
}

}  // namespace sarnik
