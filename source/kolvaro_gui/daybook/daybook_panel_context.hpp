#pragma once
// What the daybook view keeps between visits: the main window holds one
// record for the whole run and hands it to every daybook view it builds; the
// view shares it with its table, which writes the cursor cell into it on
// every move and starts there when it is filled again.
#include <cstdint>

namespace sarnik {

struct Daybook_panel_context {
  std::int64_t cursor_row = 0;
  std::int64_t cursor_column = 0;
  // A new daybook line gets the bank/cash account of the line above.
  bool propose_same_account = false;
};

}  // namespace sarnik
