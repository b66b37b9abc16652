#pragma once
// The read-only table of the balance view (balance.hpp gives its rows). Its
// columns follow the context's signed_amounts and hide_movement when it is
// made, and stay, so the owner makes a new table when either changes:
//
//   signed, with movement      4: konto kontonavn bevægelse saldo
//   signed, without movement   3: konto kontonavn saldo
//   debit/credit, movement     6: konto kontonavn bevægelse debet/kredit saldo debet/kredit
//   debit/credit, no movement  4: konto kontonavn saldo debet/kredit
//
// The cursor's account, row and column are written to the context as the
// cursor moves, and the cursor finds its account again after each refill.
// User-interface thread only.
#include <cstdint>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/balance.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

class Balance_table : public General_display_table {
 public:
  // An empty table; display fills it. `show_account` runs for the
  // context-menu entry "Vis &konto". The book and the context must outlive
  // the table.
  Balance_table(int x, int y, int w, int h, const Book& book, Balance_panel_context& context,
                Callback show_account);

  // Refills the table for the context as it is now (balance_rows), fits the
  // columns and puts the cursor on the context's account (or row), in the
  // context's column when that is one of the amount or name columns.
  void display();

  Account_number cursor_account() const { return context_.cursor_account; }
  // Whether the table's columns are those of the context's layout options.
  bool fits(const Balance_panel_context& context) const;

  // "Vis &konto" and a divider on a row of a regular account; then "Kopiér"
  // and "Kopiér alt".
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Keeps the cursor's account (invalid on heading, sum and blank rows), row
  // and column in the context.
  void cursor_moved(std::int64_t row, std::int64_t column) override;

  const std::vector<Balance_column>& layout_columns() const { return columns_; }

 private:
  const Book& book_;
  Balance_panel_context& context_;
  Callback show_account_;
  std::vector<Balance_column> columns_;
};

}  // namespace sarnik
