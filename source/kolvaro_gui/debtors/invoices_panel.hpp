#pragma once
// The invoices view ("Fakturaer/Kreditnotaer"): the book's invoices and
// credit notes with their open balances in one of five orders, the settled
// ones only on request. From the chosen row the user asks the main window
// for its voucher files, its customer's account sheet or its customer; the
// requests are posted, so they run after the current event, when this view
// may be gone. Order, settled switch and the invoice under the cursor live in
// the main window's Invoices_panel_context; the view stores the cursor's
// invoice there when it is destroyed.
//
// Never changes the book. User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include <functional>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/invoice_with_balance.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/debtors/invoice_list_order.hpp"
#include "kolvaro_gui/debtors/invoice_selection_table.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

// Where the view learns today's date (which invoices are overdue).
using Today_clock = std::function<Simple_date()>;

class Invoices_panel : public Panel {
 public:
  // Built under the current group (precondition of add_widget) for a valid
  // book, and filled at once. `today` is asked at every refresh.
  Invoices_panel(Main_window_requests& main_window, const Book& book, Invoices_panel_context& context,
                 Today_clock today = &Simple_date::today);
  // Stores the invoice of the table's chosen row in the context (an invalid
  // number when no single row is chosen); a failure there is ignored.
  ~Invoices_panel() override;

  // Reads the order and the settled switch into the context, lists the
  // book's invoices again in that order and puts the cursor on the
  // context's invoice (else the first row); the print headings become the
  // order's title and the book's name.
  void refresh();

  // The row actions: each posts the main window's request with the chosen
  // row's invoice number or customer uuid (empty when no single row is
  // chosen).
  void show_voucher_files();
  void show_customer_account();
  void show_customer();

  // The table through the print dialogue, under its print headings.
  void print() override;

  Invoice_selection_table* table() const { return table_; }
  Dropdown_selector<Invoices_panel_context::Sort_order>* order_choice() const { return order_choice_; }
  Fl_Check_Button* settled_box() const { return settled_box_; }
  const std::vector<Invoice_with_balance>& rows() const { return rows_; }

 private:
  Main_window_requests& main_window_;
  const Book& book_;
  Invoices_panel_context& context_;
  Today_clock today_;
  // The rows the table shows; refilled only before the table's update.
  std::vector<Invoice_with_balance> rows_;

  Callback refresh_call_;
  Callback show_voucher_files_call_;
  Callback show_customer_account_call_;
  Callback show_customer_call_;

  Invoice_selection_table* table_ = nullptr;
  Dropdown_selector<Invoices_panel_context::Sort_order>* order_choice_ = nullptr;
  FLButton<Fl_Check_Button>* settled_box_ = nullptr;
};

}  // namespace sarnik
