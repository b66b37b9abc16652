/*
 * Shows a book's journal in a table above a row with the order choice, the amount form box and the
 * action buttons. Everything that changes the picture goes through update(), which copies the two
 * controls into the shared context, fills the table from it and sets the title. The constructor
 * calls it once, and both controls call it on a change. The row actions work the other way: they
 * read a number back from the text the table displays and post a request to the main window.
 */
#include "kolvaro_gui/accounts/journal_panel.hpp"

#include <sstream>
#include <string>

#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

using Sort_order = Journal_panel_context::Sort_order;

}  // namespace

Journal_panel::Journal_panel(Main_window_requests& main_window, const Book& book, Journal_panel_context& context)
    : main_window_(main_window), book_(book), journal_(book.get_journal()), context_(context) {
  // Set before any widget is made: the buttons and the order choice are given the addresses of
  // these members, and make_table copies three of them into the table's actions.
  update_call_ = [this] { update(); };
  show_voucher_files_call_ = [this] { show_voucher_files_handler(); };
  show_account_call_ = [this] { show_account_handler(); };
  show_invoice_call_ = [this] { show_invoice_handler(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  table_ = make_table(work_area.x, work_area.y, work_area.w, table_h);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int h = laf.widget_height_;
  order_choice_ = Widget_factory::create<Dropdown_selector<Sort_order>>(&place, laf.width_25_, h);
  order_choice_->textfont(static_cast<Fl_Font>(laf.font_));
  order_choice_->textsize(static_cast<Fl_Fontsize>(laf.label_size_));
  order_choice_->add_item("bilagsorden", Sort_order::by_voucher);
  order_choice_->add_item("posteringsorden", Sort_order::by_posting);
  order_choice_->add_item("datoorden", Sort_order::by_date);
  order_choice_->add_item("efter beløb", Sort_order::by_amount);
  order_choice_->add_item("efter kontonummer", Sort_order::by_account);
  // Both controls start from the context, because the update() at the end of the constructor
  // writes their values back into it; otherwise the kept choice would be lost.
  order_choice_->select(context_.sort_order);
  order_choice_->callback(run_std_function_callback, &update_call_);
  signed_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, laf.width_25_, h, "beløb med fortegn (F12)");
  signed_box_->shortcut(FL_F + 12);
  signed_box_->value(context_.signed_amounts ? 1 : 0);
  signed_box_->callback_ = update_call_;
  finish_table_view(*this, *table_, *buttons, place, laf.width_25_,
                    {{"&Bilagsfiler", &show_voucher_files_call_},
                     {"Vis f&aktura", &show_invoice_call_},
                     {"Vis &konto", &show_account_call_}});
  update();
}

// The table fixes its columns from context_.signed_amounts while it is constructed, so the context
// must hold the wanted amount form before this is called.
Journal_table* Journal_panel::make_table(int x, int y, int w, int h) {
  return add_widget<Journal_table>(x, y, w, h, book_.get_layout(), book_.get_vouchers(), context_,
                                     Journal_table_actions{show_voucher_files_call_, show_account_call_,
                                                           show_invoice_call_});
}

void Journal_panel::print() { table_->print_with_dialogue(); }

void Journal_panel::update() {
  const Hourglass_cursor wait;
  // The context is written first, since both the comparison below and make_table go by it.
  context_.sort_order = order_choice_->selected(Sort_order::by_posting);
  context_.signed_amounts = signed_box_->value() != 0;
  // A table cannot change its columns, so a new one takes its place only when the amount form
  // differs; a mere change of order refills the existing table.
  if (table_->signed_amounts() != context_.signed_amounts)
    replace_widget(this, &table_, [this](int x, int y, int w, int h) { return make_table(x, y, w, h); });
  if (context_.sort_order == Sort_order::by_posting) {
    // Null stands for the journal's own order and saves building a list of positions.
    table_->set_postings(journal_, nullptr);
  } else {
    const std::vector<std::uint32_t> order = journal_order(journal_, context_.sort_order);
    // The table uses the list only during the call, so a local vector is enough.
    table_->set_postings(journal_, &order);
  }
  std::ostringstream title;
  title << "Kolvaro - " << book_.get_name() << " - Posteringsjournal - " << sort_order_title(context_.sort_order);
  // The printout carries the same text as the window title, so it names the order its rows are in.
  table_->print_headings = {title.str()};
  set_window_title_from_stream(this, title);
  table_->take_focus();
  redraw();
}

void Journal_panel::show_voucher_files_handler() {
  // An empty table has no row to read a number from.
  if (table_->rows() > 0) {
    const Table_selection s = table_->internal_get_selection();
    const Transaction_or_invoice_number voucher(table_->get_display_text(s.row_begin, table_->voucher_column, true));
    if (voucher.is_valid())
      post_deferred_call(make_show_journal_call(&Main_window_requests::show_vouchers, main_window_, voucher));
  }
  table_->take_focus();
}

void Journal_panel::show_account_handler() {
  if (table_->rows() > 0) {
    const Table_selection s = table_->internal_get_selection();
    const Account_or_invoice_number key(table_->get_display_text(s.cr, table_->account_column, true));
    // The posted calls capture the main window and the number, not this panel, so they do not
    // depend on the panel still existing when they run.
    Main_window_requests& main_window = main_window_;
    if (key.is_account() && key.is_valid()) {
      post_deferred_call([&main_window, account = key.account()] { main_window.show_account_number(account); });
    } else if (key.is_invoice() && key.is_valid()) {
      post_deferred_call([&main_window, invoice = key.invoice()] { main_window.show_invoice_number(invoice); });
    }
  }
  table_->take_focus();
}

// The voucher goes before the account: on a row where bilagsnr names one invoice and konto
// another, the one in bilagsnr is shown. If neither names a valid invoice, nothing is posted and
// the table just takes the focus.
void Journal_panel::show_invoice_handler() {
  if (table_->rows() > 0) {
    const Table_selection s = table_->internal_get_selection();
    const Transaction_or_invoice_number voucher(table_->get_display_text(s.cr, table_->voucher_column, true));
    const Account_or_invoice_number key(table_->get_display_text(s.cr, table_->account_column, true));
    Invoice_number invoice;
    if (voucher.is_invoice() && voucher.is_valid())
      invoice = voucher.invoice();
    else if (key.is_invoice() && key.is_valid())
      invoice = key.invoice();
    Main_window_requests& main_window = main_window_;
    if (invoice.is_valid())
      post_deferred_call([&main_window, invoice] { main_window.show_invoice_number(invoice); });
  }
  table_->take_focus();
}

}  // namespace sarnik
