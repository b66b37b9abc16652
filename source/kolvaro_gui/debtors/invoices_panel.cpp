/*
 * Lists a book's invoices in a table above a row with the sort choice, the settled switch and
 * three action buttons. A change of either setting runs refresh, which stores both in the shared
 * context, builds rows_ anew and lets the table read them again. The actions take the chosen row
 * from the table and post a request to the main window instead of calling it directly. The context
 * outlives the view, so a later view can start with the same order, switch and invoice.
 */
#include "kolvaro_gui/debtors/invoices_panel.hpp"

#include <exception>
#include <string>
#include <utility>

#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

}  // namespace

Invoices_panel::Invoices_panel(Main_window_requests& main_window, const Book& book, Invoices_panel_context& context,
                               Today_clock today)
    : main_window_(main_window), book_(book), context_(context), today_(std::move(today)) {
  // The callbacks are members because the widgets below are given their addresses: they must exist
  // before the widgets are made and stay in place as long as those live.
  refresh_call_ = [this] { refresh(); };
  show_voucher_files_call_ = [this] { show_voucher_files(); };
  show_customer_account_call_ = [this] { show_customer_account(); };
  show_customer_call_ = [this] { show_customer(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  Invoice_selection_callbacks callbacks;
  // The table keeps working on this vector by address, so refresh replaces the contents of rows_
  // and never the vector itself. It is still empty here; the refresh at the end of the constructor
  // fills it.
  callbacks.rows = &rows_;
  callbacks.context = &context_;
  callbacks.show_voucher_files = show_voucher_files_call_;
  callbacks.show_customer = show_customer_call_;
  callbacks.show_customer_account = show_customer_account_call_;
  callbacks.update_now = false;
  table_ = add_widget<Invoice_selection_table>(work_area.x, work_area.y, work_area.w, table_h, callbacks);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int h = laf.widget_height_;
  order_choice_ = Widget_factory::create<Dropdown_selector<Sort_order>>(&place, laf.width_25_, h);
  order_choice_->textfont(laf.font_);
  order_choice_->textsize(laf.label_size_);
  for (const Sort_order order : invoice_orders) order_choice_->add_item(invoice_order_label(order), order);
  // An order that the list does not offer falls back to its first entry, so that the selector
  // shows a choice.
  if (!order_choice_->select(context_.sort_order)) order_choice_->value(0);
  order_choice_->callback(run_std_function_callback, &refresh_call_);
  // Alt+O here and Alt+N for "Vis ku&nde": Alt+U opens the menu "F&unktioner".
  settled_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, laf.width_50_, h,
                                                                    "Vis &også udlignede fakturaer/kreditnotaer");
  settled_box_->value(context_.show_settled ? 1 : 0);
  settled_box_->callback_ = refresh_call_;
  finish_table_view(*this, *table_, *buttons, place, laf.button_width_,
                    {{"Vis &bilag", &show_voucher_files_call_},
                     {"Vis &kundekonto", &show_customer_account_call_},
                     {"Vis ku&nde", &show_customer_call_}});
  refresh();
}

Invoices_panel::~Invoices_panel() {
  // An exception that left a destructor would end the program, so it is caught here.
  try {
    context_.invoice = table_->get_result().number;
  } catch (const std::exception&) {
    // The context keeps the invoice it had.
  }
}

void Invoices_panel::refresh() {
  // The context is brought up to date first, since the listing and the heading below both take
  // their settings from it.
  context_.sort_order = order_choice_->selected(Sort_order::priority);
  context_.show_settled = settled_box_->value() != 0;
  rows_ = invoices_to_list(book_.get_invoices_with_balance(), context_, today_());
  // The table may only update once rows_ holds the new list.
  table_->update();
  table_->print_headings = {std::string(invoice_order_title(context_.sort_order)), book_.get_name()};
  table_->redraw();
}

void Invoices_panel::show_voucher_files() {
  // The number is read now, while the row is still chosen, and travels by value in the posted
  // call.
  const Invoice_number number = table_->get_result().number;
  post_deferred_call(make_show_journal_call(&Main_window_requests::show_vouchers, main_window_,
                                            Transaction_or_invoice_number(number)));
}

void Invoices_panel::show_customer_account() {
  Main_window_requests& main_window = main_window_;
  // The lambda holds the main window's reference and its own copy of the uuid but not `this`,
  // because the view may be destroyed before the call runs.
  post_deferred_call([&main_window, uuid = table_->get_result().customer_uuid] {
    main_window.show_specific_customer_account_sheet(uuid);
  });
}

void Invoices_panel::show_customer() {
  Main_window_requests& main_window = main_window_;
  post_deferred_call([&main_window, uuid = table_->get_result().customer_uuid] { main_window.show_customer(uuid); });
}

void Invoices_panel::print() { table_->print_with_dialogue(); }

}  // namespace sarnik
