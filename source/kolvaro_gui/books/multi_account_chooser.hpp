#pragma once
// The chooser of several accounts of a chart at once (accounts taken over from
// a standard chart): every account listed and choosable (style
// select_any_account), whole rows, a contiguous range of rows selectable,
// and "Udskriv (ctrl+P)" printing the list under one heading line. The
// chart-of-accounts screens complete it.
// User-interface thread only.
#include <string>
#include <vector>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"

namespace sarnik {

class Multi_account_selection_table : public Account_selection_table_base {
 public:
  using Result = std::vector<Account_description>;

  // Table style 4 over the parameters.
  Multi_account_selection_table(int x, int y, int w, int h, const Account_selection_parameters& parameters);

  // get_result is not empty.
  bool has_selection() override;
  // The chart's accounts of the selected rows, in row order (in
  // select_regular_account only the ordinary types).
  std::vector<Account_description> get_result();
};

// The accounts chosen from `chart`, in chart order; empty when the user
// cancelled. The cursor starts on the first account numbered at least
// `focus`; `description` is the printout's heading.
std::vector<Account_description> select_accounts(const Layout& chart, const std::string& title,
                                                 const std::string& description, Account_number focus);

}  // namespace sarnik
