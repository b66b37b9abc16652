#pragma once
// The read-only table that shows an account sheet (account_sheet.hpp). Its
// columns follow the context's options when it is made, and stay:
//
//   neither option      10: bilagsnr dato tekst til(debet) fra(kredit) saldo-debet saldo-kredit post-nummer post-dato bruger
//   signed_amounts       8: bilagsnr dato tekst bevægelse saldo post-nummer post-dato bruger
//   use_compare_account  9: bilagsnr dato tekst bevægelse saldo konto(<compare>) post-nummer post-dato bruger
//
// "post-dato" is the posting's time in Danish local time and "bruger" the user
// who posted, both read from the stored stamp (shown_posting_stamp); "bruger"
// is shown on screen only, so a printed sheet keeps its width for the texts.
//
// so the owner makes a new table whenever signed_amounts, use_compare_account
// or compare_account changes. display refills it for the context's current
// account and period; the cursor cell is written back to the context as it
// moves, and put back after each refill. User-interface thread only.
#include <cstdint>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/accounts/account_sheet.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

class Account_sheet_table : public General_display_table {
 public:
  // Precondition (function "Account_sheet_table"):
  // "!(context.use_compare_account && !context.signed_amounts)". Either
  // callable may be empty; its menu entry is then left out. Does not fill the
  // table. The book and the context must outlive the table.
  Account_sheet_table(int x, int y, int w, int h, const Book& book, Callback show_related, Callback show_vouchers,
                      Account_sheet_panel_context& context);

  // Empties the table and fills it with the sheet for the context as it is
  // now, then puts the cursor on the context's cell when that lies in the
  // table, else on the first cell (none in an empty table). Preconditions
  // (function "display"): the table's layout matches the context's options.
  void display();

  // The voucher or invoice number of the cursor row; invalid outside the
  // table and on the opening-balance row.
  Transaction_or_invoice_number cursor_voucher();

  // "&Vis samhørende posteringer" and "Vis &bilagsfiler" (when their
  // callables are set), a divider, "Kopiér" and "Kopiér alt".
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Keeps the cursor cell in the context.
  void cursor_moved(std::int64_t row, std::int64_t column) override;

  // Column indices; -1 where the layout has no such column.
  std::int64_t transaction_number_column = -1;
  std::int64_t date_column = -1;
  std::int64_t text_column = -1;
  std::int64_t amount_to_column = -1;
  std::int64_t amount_from_column = -1;
  std::int64_t signed_amount_column = -1;
  std::int64_t balance_debit_column = -1;
  std::int64_t balance_credit_column = -1;
  std::int64_t signed_balance_column = -1;
  std::int64_t compare_account_column = -1;
  std::int64_t sequence_number_column = -1;
  std::int64_t posting_stamp_column = -1;
  std::int64_t posting_user_column = -1;

  // Whether the table was made for these options: signed amounts, the
  // comparison and its account.
  bool fits(const Account_sheet_panel_context& context) const;

 private:
  const Book& book_;
  Callback show_related_;
  Callback show_vouchers_;
  Account_sheet_panel_context& context_;
  Account_number compare_account_;  // the number in the "konto" heading
};

// The same table made hidden, for printing sheets that are never shown.
class Invisible_account_sheet_table : public Account_sheet_table {
 public:
  Invisible_account_sheet_table(int x, int y, int w, int h, const Book& book, Callback show_related,
                                Callback show_vouchers, Account_sheet_panel_context& context);
};

}  // namespace sarnik
