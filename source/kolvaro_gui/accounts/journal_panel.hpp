#pragma once
// The journal view ("Posteringsjournal"): every entry of the book's journal
// in one of five orders, with signed amounts or debit and credit columns. From
// a row the user asks the main window for the voucher's files, the account's
// sheet or the invoice; the requests are posted, so they run after the
// current event. Order, amount form and the posting under the cursor live in
// the main window's Journal_panel_context.
//
// Never changes the book. User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/journal_order.hpp"
#include "kolvaro_gui/accounts/journal_table.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

class Journal_panel : public Panel {
 public:
  // Built under the current group; fills the table at once.
  Journal_panel(Main_window_requests& main_window, const Book& book, Journal_panel_context& context);

  // The table through the print dialogue under the window title.
  void print() override;

  // Reads the order and the amount form, rebuilds the table when the amount
  // form changed, refills it, retitles the window ("Kolvaro - <book> -
  // Posteringsjournal - <order>") and gives the table the focus.
  void update();

  // The row actions; each gives the focus back to the table and does nothing
  // without a usable number.
  void show_voucher_files_handler();  // bilagsnr of the selection's first row
  void show_account_handler();        // konto of the row where the selection began: account or invoice
  // bilagsnr of that row when it names an invoice, else its konto when that
  // names one.
  void show_invoice_handler();

  Journal_table* table() const { return table_; }
  Dropdown_selector<Journal_panel_context::Sort_order>* order_choice() const { return order_choice_; }
  Fl_Check_Button* signed_box() const { return signed_box_; }

 private:
  Journal_table* make_table(int x, int y, int w, int h);

  Main_window_requests& main_window_;
  const Book& book_;
  const Journal& journal_;
  Journal_panel_context& context_;

  Callback update_call_;
  Callback show_voucher_files_call_;
  Callback show_account_call_;
  Callback show_invoice_call_;

  Journal_table* table_ = nullptr;
  Dropdown_selector<Journal_panel_context::Sort_order>* order_choice_ = nullptr;
  FLButton<Fl_Check_Button>* signed_box_ = nullptr;
};

}  // namespace sarnik
