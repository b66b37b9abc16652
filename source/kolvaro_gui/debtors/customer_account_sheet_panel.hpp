#pragma once
// The customer account sheet view ("Kundekonto"): one customer's lines on
// the debtor account with the running balance, the customer typed by name or
// shortcut, or picked in the customer chooser, in the field under the table.
// "Vis samhørende &posteringer" and "Vis &bilagsfiler" (buttons and context
// menu) ask the main window for the journal or the voucher files at the
// cursor row's voucher. The customer shown is the main window's remembered
// one, so the next sheet opens on it. Never changes the book.
//
// User-interface thread only.
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {

// The sheet: "dato", "bilagsnr" (a voucher number, or "F" and an invoice
// number), "tekst", "beløb" and "saldo" (signed), whole rows marked.
class Customer_account_sheet_table : public General_display_table {
 public:
  // The actions may be empty (no menu item then).
  Customer_account_sheet_table(int x, int y, int w, int h, const Book& book, Callback show_related_entries,
                               Callback show_voucher_files);

  // Refills the sheet with the customer's lines, the cursor on the first row.
  void update(const std::string& uuid);
  // The voucher of the cursor row; invalid when the cursor is outside the
  // table.
  Transaction_or_invoice_number cursor_voucher();
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

 private:
  const Book& book_;
  Callback show_related_entries_;
  Callback show_voucher_files_;
};

class Customer_account_sheet_panel : public Panel {
 public:
  // Built under the current group: a remembered customer that is empty
  // becomes the first customer in uuid order; the field shows the
  // remembered customer's name (empty when it is gone) and the sheet is
  // filled.
  Customer_account_sheet_panel(Main_window_requests& main_window, const Book& book,
                               std::string& remembered_customer);

  // The sheet through the print dialogue, headed "Kundekonto: <name>" and the
  // book's name.
  void print() override;

  // Shows the sheet of the customer the field names (Enter does it too) and
  // remembers it; a text that names nobody empties the sheet and the
  // remembered customer.
  void update();
  void show_related_entries();
  void show_voucher_files();

  Customer_account_sheet_table* table() const { return table_; }
  Customer_display_and_input* customer_field() const { return customer_field_; }

 private:
  Main_window_requests& main_window_;
  const Book& book_;
  std::string& remembered_customer_;
  Callback update_call_;
  Callback show_related_entries_call_;
  Callback show_voucher_files_call_;
  Customer_account_sheet_table* table_ = nullptr;
  Customer_display_and_input* customer_field_ = nullptr;
};

}  // namespace sarnik
