/*
 * Lets the user pick an account or an invoice number in one modal window, or only an account when
 * there are no invoices to offer. Both lists occupy the same rectangle, and shown_table_ tells
 * which one is visible and thereby which kind of number OK returns. The answer is written through
 * a pointer to the caller's variable. The constructor first sets it to an empty account number, so
 * cancelling only has to hide the window.
 */
#include "kolvaro_gui/debtors/account_or_invoice_chooser.hpp"

#include <vector>

#include "kolvaro_gui/debtors/invoice_selection_table.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Account_or_invoice_selection_window : public Dialogue_window {
 public:
  Account_or_invoice_selection_window(const Book* book, Account_or_invoice_number* result);

 private:
  void show_table(Selection_table_base* table);
  void ok_handler();

  const Book* book_;
  Account_or_invoice_number* result_;
  // Read from the book once, in the constructor. The invoice table gets the address of these rows
  // and of the context below.
  std::vector<Invoice_with_balance> invoices_;
  Invoices_panel_context invoices_context_;
  Account_selection_table* account_table_ = nullptr;
  Invoice_selection_table* invoice_table_ = nullptr;
  Selection_table_base* shown_table_ = nullptr;
  Account_number focus_account_;
  Callback show_accounts_call;
  Callback show_invoices_call;
  Callback cancel_call;
  Callback ok_call;
};

Account_or_invoice_selection_window::Account_or_invoice_selection_window(const Book* book,
                                                                         Account_or_invoice_number* result)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_,
                      "Vælg konto eller fakturanummer", -1.0),
      book_(book),
      result_(result),
      invoices_(book->get_invoices_with_balance()) {
  const Look_and_feel& laf = look_and_feel;
  // The callbacks look up the table pointers when they run, not here, so they can be assigned
  // before the tables exist.
  show_accounts_call = [this] { show_table(account_table_); };
  show_invoices_call = [this] { show_table(invoice_table_); };
  cancel_call = [this] { hide(); };
  ok_call = [this] { ok_handler(); };
  *result_ = Account_or_invoice_number{Account_number{}};

  Place p;
  const int table_height = work_area.h - laf.button_area_height_;
  Invoice_selection_callbacks callbacks;
  callbacks.rows = &invoices_;
  callbacks.context = &invoices_context_;
  callbacks.update_now = true;
  invoice_table_ = add_widget<Invoice_selection_table>(p.x, p.y, work_area.w, table_height, callbacks);
  invoice_table_->double_click_action = ok_call;
  // The account list is shown first, so shown_table_ starts with it below.
  invoice_table_->hide();

  Account_selection_parameters parameters;
  parameters.layout = &book->get_layout();
  parameters.style = Account_selection_parameters::Style::select_regular_account;
  parameters.focus_account = &focus_account_;
  account_table_ = add_widget<Account_selection_table>(p.x, p.y, work_area.w, table_height, parameters);
  account_table_->double_click_action = ok_call;
  shown_table_ = account_table_;

  auto* buttons = add_widget<Button_group>(p.x, p.y + table_height, work_area.w, laf.button_area_height_);
  Place b;
  b.y += b.dy;
  Widget_factory::create<Button>(&b, laf.button_width_, laf.widget_height_, "Vis &Konti", &show_accounts_call);
  Widget_factory::create<Button>(&b, laf.button_width_, laf.widget_height_, "Vis &Fakturaer", &show_invoices_call);
  b.new_row();
  Widget_factory::create<Cancel_button>(&b, laf.button_width_, laf.widget_height_, "Fortryd (Esc)", &cancel_call);
  Widget_factory::create<OK_button>(&b, laf.button_width_, laf.widget_height_, &ok_call);
  buttons->end();
  resizable(account_table_);
  end();
  account_table_->take_focus();
}

void Account_or_invoice_selection_window::show_table(Selection_table_base* table) {
  // The button for the list already shown only moves the focus from the button back to the list.
  if (table == shown_table_) {
    table->take_focus();
    return;
  }
  // The incoming list takes the present rectangle of the outgoing one, so the switch also fits
  // after the window has been resized. The resizable role moves along, so that further growth goes
  // to the visible list.
  table->resize(shown_table_->x(), shown_table_->y(), shown_table_->w(), shown_table_->h());
  shown_table_->hide();
  table->show();
  resizable(table);
  shown_table_ = table;
  table->take_focus();
}

// The kind of the answer follows the visible list, even if a row is marked in the other one. The
// result is not tested here, so callers must check that the number is valid.
void Account_or_invoice_selection_window::ok_handler() {
  if (shown_table_ == invoice_table_)
    *result_ = Account_or_invoice_number{invoice_table_->get_result().number};
  else
    *result_ = Account_or_invoice_number{account_table_->get_result()};
  hide();
}

}  // namespace

Account_or_invoice_number select_account_or_invoice(const Book& book) {
  // Both conditions are needed: without any invoice the second list would have nothing to choose
  // from.
  if (book.debtor_accounting_is_used() && !book.get_invoices().empty()) {
    Account_or_invoice_number result;
    // `result` is filled through the pointer while the dialogue runs, so the function passed for
    // the window has nothing to do.
    run_dialogue<Account_or_invoice_selection_window>([](Account_or_invoice_selection_window&) {}, &book, &result);
    return result;
  }
  return Account_or_invoice_number{Select_account(book.get_layout(), "Vælg konto",
                                                  Account_selection_parameters::Style::select_regular_account)};
}

}  // namespace sarnik
