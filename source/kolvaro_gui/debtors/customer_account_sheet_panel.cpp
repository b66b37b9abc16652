/*
 * Shows the journal lines of one customer with a running balance, below which a field chooses the
 * customer. The panel's update reads that field, stores the uuid in a string owned by the caller
 * and has the table refill itself. The menu entries and the buttons lead to the same two handlers,
 * which take the voucher number from the cursor row and post a request to the main window.
 */
#include "kolvaro_gui/debtors/customer_account_sheet_panel.hpp"

#include <FL/Enumerations.H>

#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The order must match the cells given to add_row in update; cursor_voucher also reads its cell by
// voucher_column.
enum Column : std::int64_t { date_column, voucher_column, text_column, amount_column, balance_column };

}  // namespace

Customer_account_sheet_table::Customer_account_sheet_table(int x, int y, int w, int h, const Book& book,
                                                           Callback show_related_entries, Callback show_voucher_files)
    : General_display_table(x, y, w, h, 5, 3),
      book_(book),
      show_related_entries_(std::move(show_related_entries)),
      show_voucher_files_(std::move(show_voucher_files)) {
  row_header(0);
  const Look_and_feel& laf = look_and_feel;
  set_column_data(date_column, "dato", "", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(voucher_column, "bilagsnr", "", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(text_column, "tekst", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(amount_column, "beløb", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  set_column_data(balance_column, "saldo", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
}

void Customer_account_sheet_table::update(const std::string& uuid) {
  // The old rows go first, so a customer without postings leaves an empty table and not the
  // previous customer's lines.
  set_number_rows(0);
  fit_columns();
  for (const Customer_account_sheet_row& row : make_customer_account_sheet(book_, uuid))
    add_row({row.line.date.to_string(), row.line.transaction_number.to_string(), row.line.text,
             money_text(row.line.amount), money_text(row.balance)});
  fit_columns();
  if (rows() > 0) cursor_to(0, 0);
}

// The voucher number is read back from the displayed text, so that column must keep showing the
// plain to_string() form. Without a cursor row the result is an invalid number, on which the
// panel's handlers do nothing.
Transaction_or_invoice_number Customer_account_sheet_table::cursor_voucher() {
  const std::int64_t row = internal_get_selection().sr;
  if (row < 0 || row >= rows()) return Transaction_or_invoice_number{};
  return Transaction_or_invoice_number(get_display_text(row, voucher_column, true));
}

std::vector<Fl_Menu_Item> Customer_account_sheet_table::context_menu_items(const Table_position&,
                                                                           const Table_selection&) {
  std::vector<Fl_Menu_Item> items;
  // An empty callback leaves its entry out of the menu, so the table can also be used without
  // these actions.
  if (show_related_entries_) items.push_back(context_menu_item("Vis samhørende &posteringer", &show_related_entries_));
  if (show_voucher_files_) items.push_back(context_menu_item("Vis &bilagsfiler", &show_voucher_files_));
  // The divider goes under the last action present: "Vis &bilagsfiler" when both are there. The
  // test is needed because back() must not be called on an empty vector.
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

Customer_account_sheet_panel::Customer_account_sheet_panel(Main_window_requests& main_window, const Book& book,
                                                           std::string& remembered_customer)
    : main_window_(main_window), book_(book), remembered_customer_(remembered_customer) {
  // The two show callbacks must be set before the table is built, as it takes copies of them; an
  // empty copy would remove the menu entry.
  update_call_ = [this] { update(); };
  show_related_entries_call_ = [this] { show_related_entries(); };
  show_voucher_files_call_ = [this] { show_voucher_files(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  table_ = add_widget<Customer_account_sheet_table>(work_area.x, work_area.y, work_area.w, table_h, book_,
                                                    show_related_entries_call_,
                                                    show_voucher_files_call_);
  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int h = laf.widget_height_;
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Kunde:");
  customer_field_ = Widget_factory::create<Customer_display_and_input>(
      &place, laf.width_40_, h, &book_, &update_call_, [](const Book& b) { return choose_customer(b); });
  // Enter re-reads the customer field; the catcher of the key has no size,
  // so its place in the rows does not show.
  Widget_factory::create<Active_label>(&place, 0, 0, std::string{}, &update_call_, FL_Enter);
  finish_table_view(*this, *table_, *buttons, place, laf.width_25_,
                    {{"Vis samhørende &posteringer", &show_related_entries_call_},
                     {"Vis &bilagsfiler", &show_voucher_files_call_}});

  const Customers& customers = book_.get_customers();
  // Without a remembered customer the first one in the map is taken. The size test keeps begin()
  // from being dereferenced when the book has no customers.
  if (remembered_customer_.empty() && customers.size() > 0)
    remembered_customer_ = customers.uuid_to_customer.begin()->first;
  // The field must be filled before update() is called, because update reads the customer from the
  // field and not from the remembered uuid.
  customer_field_->set_text(customers.get_name(remembered_customer_));
  customer_field_->take_focus();
  update();
}

void Customer_account_sheet_panel::print() { table_->print_with_dialogue(); }

void Customer_account_sheet_panel::update() {
  const Customer customer = customer_field_->customer();
  // Stored before the validity test, so the remembered uuid follows the field even when it holds
  // no valid customer.
  remembered_customer_ = customer.internal_uuid;
  refresh_input_field(*customer_field_);
  if (customer.is_valid()) {
    table_->print_headings = {"Kundekonto: " + customer.name, book_.get_name()};
    table_->update(customer.internal_uuid);
    table_->take_focus();
  } else {
    // Rows and print headings are cleared together, so nothing of the previous customer can be
    // printed. The focus goes to the field for a new try, whereas a valid customer moves it to the
    // table.
    table_->set_number_rows(0);
    table_->print_headings.clear();
    customer_field_->take_focus();
  }
}

// The request is posted, not carried out inside this panel's own callback. The voucher number is
// handed over with it, so the cursor may move before the request runs.
void Customer_account_sheet_panel::show_related_entries() {
  const Transaction_or_invoice_number voucher = table_->cursor_voucher();
  if (voucher.is_valid())
    post_deferred_call(make_show_journal_call(&Main_window_requests::show_journal, main_window_, voucher));
}

// Takes the same path as show_related_entries; only the main window method differs.
void Customer_account_sheet_panel::show_voucher_files() {
  const Transaction_or_invoice_number voucher = table_->cursor_voucher();
  if (voucher.is_valid())
    post_deferred_call(make_show_journal_call(&Main_window_requests::show_vouchers, main_window_, voucher));
}

}  // namespace sarnik
