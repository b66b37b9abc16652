#pragma once
// The table of the ERST account chooser that the account editor's ERST-number
// field opens: the program-wide ERST chart (erst_account_selection_table.hpp)
// in a Selection_window, OK taking the ERST account under the cursor when it
// is an account line. The account-editing screens complete the chooser and
// its field.
// User-interface thread only.
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_gui/toolkit/erst_account_selection_table.hpp"

namespace sarnik {

class ERST_account_selection_table : public ERST_account_selection_table_base {
 public:
  using Result = ERST_account_number;
  using ERST_account_selection_table_base::ERST_account_selection_table_base;

  // The ERST account under the cursor can be chosen.
  bool has_selection() override;
  // That ERST account; invalid when it cannot be chosen.
  ERST_account_number get_result();
};

}  // namespace sarnik
