/*
 * Lets the user pick a contiguous range of accounts from a chart and returns their descriptions.
 * select_accounts runs the table in a selection window, which delivers the table's get_result into
 * the local vector; a cancelled window leaves that vector empty.
 */
#include "kolvaro_gui/books/multi_account_chooser.hpp"

#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {

Multi_account_selection_table::Multi_account_selection_table(int x, int y, int w, int h,
                                                             const Account_selection_parameters& parameters)
    : Account_selection_table_base(x, y, w, h, parameters, 4) {}

bool Multi_account_selection_table::has_selection() { return !get_result().empty(); }

std::vector<Account_description> Multi_account_selection_table::get_result() {
  std::vector<Account_description> result;
  // With no rows there is no range to ask for, so the table's selection is not read.
  if (number_rows == 0) return result;
  const Table_selection s = internal_get_selection();
  for (std::int64_t row = s.row_begin; row < s.row_end; ++row) {
    // The row gives only an account number; the description comes from the chart, and a row whose
    // number is not found there is skipped.
    const Layout::const_iterator found = layout->find(row_account(row));
    if (found != layout->end() && choosable(found->second)) result.push_back(found->second);
  }
  return result;
}

std::vector<Account_description> select_accounts(const Layout& chart, const std::string& title,
                                                 const std::string& description, Account_number focus) {
  Account_selection_parameters parameters;
  parameters.layout = &chart;
  parameters.style = Account_selection_parameters::Style::select_any_account;
  // The parameters hold pointers to the chart and to this function's own copy of `focus`; both
  // live until the window has closed.
  parameters.focus_account = &focus;
  std::vector<Account_description> result;
  run_selection_window<Multi_account_selection_table>(title, &result, Selection_print_options{true, {description}},
                                                      parameters);
  return result;
}

}  // namespace sarnik
