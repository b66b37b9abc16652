#pragma once
// The chart of accounts as a selection table, one row per account in
// ascending number, and the modal account chooser built on it.
//
// Three styles:
//   select_regular_account           5 columns; only Indtægt, Omkostning, Aktiv
//                                    and Passiv may be chosen; sum accounts are
//                                    drawn as a muted band without text, text
//                                    accounts show only their name
//   select_any_account               8 columns; every account may be chosen
//   select_any_account_with_balance  9 columns (with "saldo"); needs the book
//
// The table reports the account under its cursor into the caller's focus
// account: when it is filled (the cursor row, the top-left row when no row
// was asked for) and after every event it handles. An account the chart does
// not hold is never a result, in any style.
//
// User-interface thread only; the chart (and the book) must outlive the table
// and must not change while it is shown unless the owner calls populate.
#include <cstdint>
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"

namespace sarnik {

struct Account_selection_parameters {
  enum class Style { select_regular_account = 0, select_any_account = 1, select_any_account_with_balance = 2 };

  // The accounts to list. Required.
  const Layout* layout = nullptr;
  Style style = Style::select_regular_account;
  // When valid, the cursor starts on the first account numbered at least this.
  Account_number highlight;
  // The caller's account that follows the cursor; when no highlight is given
  // the cursor starts on the first account numbered at least this. Null: the
  // table keeps its own.
  Account_number* focus_account = nullptr;
  // The open book, source of the balances; required by the balance style.
  const Book* bookptr = nullptr;
};

class Account_selection_table_base : public Selection_table_base {
 public:
  using Style = Account_selection_parameters::Style;

  // Builds the columns of the style and fills the rows (populate with the
  // highlight). The balance style without a book is a fatal contract failure.
  Account_selection_table_base(int x, int y, int w, int h, const Account_selection_parameters& parameters,
                               int table_style);

  // Refills every row from the chart; the cursor goes to the first account
  // numbered at least `highlight` (when valid), else at least the focus
  // account (when valid), else stays on the top-left cell; the focus account
  // becomes the account of the cursor row (invalid for an empty chart).
  void populate(Account_number highlight);

  // The account of a row, read from its "konto" cell; invalid for a row
  // outside the table.
  Account_number row_account(std::int64_t row);

  // Writes the account of the cursor row into the focus account.
  void cursor_moved(std::int64_t row, std::int64_t column) override;
  // Ordinary rows in the table's colours; in select_regular_account the rows
  // that cannot be chosen muted, sums without text, text accounts with their
  // name only. Never the error colours.
  void draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h) override;

  // The column numbers, -1 for a column the style does not show.
  std::int64_t account_column = -1;
  std::int64_t name_column = -1;
  std::int64_t type_column = -1;
  std::int64_t shortcuts_column = -1;
  std::int64_t vat_code_column = -1;
  std::int64_t sum_from_column = -1;
  std::int64_t balance_display_column = -1;
  std::int64_t erst_column = -1;
  std::int64_t balance_column = -1;

  const Layout* layout;
  const Book* bookptr;
  Style style;
  Account_number* focus_account;

 protected:
  // Whether the style lets the account be chosen (ordinary rows).
  bool choosable(const Account_description& account) const;

 private:
  Account_number own_focus_account_;
};

// The table of the single-account chooser (table style 3).
class Account_selection_table : public Account_selection_table_base {
 public:
  using Result = Account_number;

  Account_selection_table(int x, int y, int w, int h, const Account_selection_parameters& parameters);

  // get_result is valid.
  bool has_selection() override;
  // The focus account when the chart holds it and the style lets it be
  // chosen; else an invalid number.
  Account_number get_result();
};

// Runs the account chooser modally (without a print button). OK writes the
// chosen account into `result`; cancelling leaves it as the caller made it.
void run_account_selection(const std::string& title, const Account_selection_parameters& parameters,
                           Account_number* result);

}  // namespace sarnik
