#pragma once
// The table of invoices and credit notes with their dates, totals and open
// balances, from which the user picks one. It lists the rows its owner hands
// it, in that order, and neither sorts nor filters; its cursor starts on the
// invoice the owner's view state names. The invoices view gives it the row
// actions, which its context menu offers; the account-or-invoice chooser
// gives none.
//
// Columns: "nummer" ("F17"), "kunde" (takes the spare width), "dato",
// "forfalds-"/"dato", "total", "saldo"; an unset date or amount, an invalid
// number and an unknown customer show as empty cells. Typed letters do not
// move the cursor.
//
// User-interface thread only.
#include <string>
#include <vector>

#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/invoice_with_balance.hpp"
#include "kolvaro_gui/debtors/invoice_list_order.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

struct Invoice_selection_callbacks {
  // The owner's rows; kept alive for the table's life and changed only
  // before the next update. Null: no rows.
  const std::vector<Invoice_with_balance>* rows = nullptr;
  // Names the row for the cursor. Null: the first row.
  const Invoices_panel_context* context = nullptr;
  // Row actions of the invoices view; empty in a chooser.
  Callback show_voucher_files;
  Callback show_customer;
  Callback show_customer_account;
  // Fill the table at once.
  bool update_now = true;
};

class Invoice_selection_table : public Selection_table_base {
 public:
  using Result = Invoice_with_balance;

  Invoice_selection_table(int x, int y, int w, int h, const Invoice_selection_callbacks& callbacks);

  // Refills the rows from the owner's list; the cursor goes to the (last) row
  // of the context's invoice, else to the first row.
  void update();
  // A copy of the owner's row when exactly one row is selected; otherwise
  // logs "Invoice_selection_table::get_result, unexpected selection ..." at
  // error severity and returns an empty row (invalid invoice number).
  Invoice_with_balance get_result();
  // "Vis &bilag", "Vis &kundekonto", "Vis ku&nde" for the actions that are
  // set (a divider after the last), then "Kopiér" and "Kopiér alt" only.
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

  Invoice_selection_callbacks callbacks;

 private:
  Fl_Menu_Item show_voucher_files_item_;
  Fl_Menu_Item show_customer_account_item_;
  Fl_Menu_Item show_customer_item_;
};

// The text as a string, written through an output string stream (an
// exception's what() into a message). Null gives the empty text.
std::string stream_text(const char* text);

}  // namespace sarnik
