/*
 * Lists the chart's accounts in a selection table and reports the chosen one through the focus
 * account. The constructor builds the columns of the style and then calls populate; cursor moves
 * rewrite the focus account, and get_result tests it against the chart and the style. A row is
 * tied to its account by the number text in its "konto" cell, so there is no separate list of keys
 * to keep in step.
 */
#include "kolvaro_gui/toolkit/account_selection_table.hpp"

#include <FL/Enumerations.H>

#include <vector>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {
namespace {

using Style = Account_selection_parameters::Style;

// Must agree with the columns the constructor sets: five common ones, three more for both
// any-account styles (8), and the balance (9).
std::int64_t column_count(Style style) {
  switch (style) {
    case Style::select_any_account_with_balance: return 9;
    case Style::select_any_account: return 8;
    default: return 5;
  }
}

// The static object outlives the call, so a reference to it can stand in for an account that was
// not found.
const Account_description& no_account() {
  static const Account_description empty;
  return empty;
}

}  // namespace

// The column count is taken from parameters because the base is built before the style member.
// Without a caller's focus account the pointer aims at the table's own, so later code writes
// through it without a null test.
Account_selection_table_base::Account_selection_table_base(int x, int y, int w, int h,
                                                           const Account_selection_parameters& parameters,
                                                           int table_style)
    : Selection_table_base(x, y, w, h, column_count(parameters.style), table_style),
      layout(parameters.layout),
      bookptr(parameters.bookptr),
      style(parameters.style),
      focus_account(parameters.focus_account != nullptr ? parameters.focus_account : &own_focus_account_) {
  // These checks must precede populate, which dereferences the chart in every style and the book
  // in the balance style.
  check_precondition(layout != nullptr, "Account_selection_table_base", "layout != nullptr");
  check_precondition(!(style == Style::select_any_account_with_balance && bookptr == nullptr),
                     "Account_selection_table_base",
                     "! ( style == Style::select_any_account_with_balance && bookptr == nullptr )");
  logging::log_debug() << "Account_selection_table_base" << " ctor entry, focus_account " << *focus_account
                       << ", highlight " << parameters.highlight;
  const Look_and_feel& laf = look_and_feel;
  account_column = set_column_data(0, "", "konto", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  name_column = set_column_data(1, "", "navn", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  type_column = set_column_data(2, "", "type", FL_ALIGN_LEFT, laf.account_type_column_, nullptr);
  shortcuts_column = set_column_data(3, "", "genvej(e)", FL_ALIGN_LEFT, laf.shortcut_column_, nullptr);
  vat_code_column = set_column_data(4, "moms-", "kode", FL_ALIGN_LEFT, laf.vat_code_column_, nullptr);
  // On screen the numbers and balances take the room their texts need (a
  // negative screen width), so a narrow screen keeps the names whole;
  // printed, they keep their widths.
  if (style != Style::select_regular_account) {
    sum_from_column =
        set_column_data(5, "sum-", "fra", FL_ALIGN_RIGHT, laf.account_column_, nullptr, -laf.account_column_);
    balance_display_column =
        set_column_data(6, "saldo-", "visning", FL_ALIGN_CENTER, laf.balance_display_column_, nullptr);
    erst_column =
        set_column_data(7, "ERST-", "konto", FL_ALIGN_RIGHT, laf.account_column_, nullptr, -laf.account_column_);
  }
  if (style == Style::select_any_account_with_balance)
    balance_column =
        set_column_data(8, "saldo", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr, -laf.balance_column_);
  set_auto_fit_column(name_column);
  // Comes after the columns are set, since populate reads account numbers back through
  // account_column.
  populate(parameters.highlight);
  logging::log_debug() << "Account_selection_table_base" << " ctor exit";
}

void Account_selection_table_base::populate(Account_number highlight) {
  logging::log_debug() << "Account_selection_table::populate( " << highlight << " ), focus_account "
                       << *focus_account;
  // Copied before the rows are cleared: a cursor_moved call while the table is empty would make
  // the focus account invalid and lose the position to return to.
  const Account_number remembered = *focus_account;
  set_number_rows(0);
  collapse_cursor();
  std::int64_t cursor = -1;
  std::vector<std::string> texts;
  for (const auto& [number, account] : *layout) {
    texts.clear();
    texts.push_back(number.to_string());
    texts.push_back(account.name);
    texts.push_back(account_type_table(account.type, true));
    texts.push_back(account.shortcuts_text());
    texts.push_back(account.vat_code);
    // Texts are pushed in column order, and these two conditions must match those that set the
    // columns in the constructor.
    if (style != Style::select_regular_account) {
      texts.push_back(account.is_sum_account() ? account.sum_from().to_string() : std::string{});
      texts.push_back(account.show_balance_in_daybook ? "Ja" : "");
      texts.push_back(account.erst_number().to_string());
    }
    // The balance is worked out as the row is filled, so a later posting shows after the next
    // populate.
    if (style == Style::select_any_account_with_balance)
      texts.push_back(money_text(bookptr->get_journal().account_balance(*bookptr, number)));
    add_row(texts);
    // The first match wins, as the numbers ascend. With accounts 1000, 2000 and 3000, a highlight
    // of 1500 picks row 1, account 2000. A highlight of 3500 matches nothing and leaves the cursor
    // at the top; the remembered account is not tried while the highlight is valid.
    if (cursor < 0) {
      if (highlight.is_valid() ? number.value() >= highlight.value()
                               : remembered.is_valid() && number.value() >= remembered.value())
        cursor = number_rows - 1;
    }
  }
  // Needs the rows in place, because some columns take their width from the texts.
  fit_columns();
  collapse_cursor();
  if (cursor >= 0) cursor_to(cursor, 0);
  // What OK takes is the row the user sees under the cursor, from the start.
  *focus_account = row_account(cursor_row());
}

// The range check also covers an empty table, where no row number passes.
Account_number Account_selection_table_base::row_account(std::int64_t row) {
  if (row < 0 || row >= number_rows) return {};
  // Parses what populate wrote with to_string, so the cell must hold the bare number.
  return Account_number{get_display_text(row, account_column, false)};
}

void Account_selection_table_base::cursor_moved(std::int64_t row, std::int64_t) {
  *focus_account = row_account(row);
}

// Drawing and get_result share this rule, so a muted row is also one that cannot be returned.
bool Account_selection_table_base::choosable(const Account_description& account) const {
  return style != Style::select_regular_account || account.is_regular_account();
}

void Account_selection_table_base::draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y, int w,
                                                      int h) {
  // The chart may no longer hold the row's account if it changed after populate; the empty
  // description avoids dereferencing end().
  const Layout::const_iterator found = layout->find(row_account(row));
  const Account_description& account = found != layout->end() ? found->second : no_account();
  // Can be true in select_regular_account alone, since the other styles accept every account.
  const bool muted = !choosable(account);
  // A muted row shows no text but the name of a text account.
  const bool shown = !muted || (column == name_column && account.is_text_account());
  paint_choice_cell(row, column, x, y, w, h, muted,
                    shown ? get_display_data(row, column, false).formatted_text : std::string{});
}

Account_selection_table::Account_selection_table(int x, int y, int w, int h,
                                                 const Account_selection_parameters& parameters)
    : Account_selection_table_base(x, y, w, h, parameters, 3) {}

bool Account_selection_table::has_selection() { return get_result().is_valid(); }

// The cursor may rest on a row that cannot be chosen, such as a sum account in
// select_regular_account. The focus account then still holds that number, while the result is
// invalid.
Account_number Account_selection_table::get_result() {
  const Layout::const_iterator found = layout->find(*focus_account);
  if (found == layout->end() || !choosable(found->second)) return {};
  return *focus_account;
}

void run_account_selection(const std::string& title, const Account_selection_parameters& parameters,
                           Account_number* result) {
  // The caller's focus account follows the cursor while the window is open, so it may have moved
  // even when the user cancels and the result is left alone.
  run_selection_window<Account_selection_table>(title, result, Selection_print_options{}, parameters);
}

}  // namespace sarnik
