#pragma once
// The program-wide ERST chart (program_erst_chart.hpp) as a selection table:
// "konto", "type", "navn", one row per ERST account in ascending number. Only
// rows without a type text (the account lines, not headings and sums) can be
// chosen; the others are drawn in the muted colours. `choice` is the ERST
// account under the cursor when its row can be chosen, else invalid; it is
// set when the table is filled and after every event the table handles.
// No typed-text jump. User-interface thread only.
#include <cstdint>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"

namespace sarnik {

class ERST_account_selection_table_base : public Selection_table_base {
 public:
  // Table style 3, filled with the cursor on the first ERST account numbered
  // at least `initial` (when valid), else on the top-left cell.
  ERST_account_selection_table_base(int x, int y, int w, int h, ERST_account_number initial);

  // Refills the rows from the chart and places the cursor as the constructor
  // does; `choice` follows the cursor row.
  void populate(ERST_account_number initial);

  // choice = the row's ERST number when its type text is empty, else invalid.
  void cursor_moved(std::int64_t row, std::int64_t column) override;
  // Rows with a type text muted, the others in the table's colours.
  void draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h) override;

  std::int64_t account_column = 0;
  std::int64_t type_column = 1;
  std::int64_t name_column = 2;
  const ERST_chart* erst_chart;
  ERST_account_number choice;
};

}  // namespace sarnik
