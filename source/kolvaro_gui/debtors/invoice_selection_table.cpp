/*
 * Shows the owner's invoices in a six-column table and hands back the one selected. update copies
 * each element of the owner's vector into the table row with the same index, and get_result uses
 * that index to return to the vector, so the owner must call update after changing its list. The
 * row actions and the pointers to the rows and the view state all live in callbacks, which the
 * constructor copies.
 */
#include "kolvaro_gui/debtors/invoice_selection_table.hpp"

#include <FL/Enumerations.H>

#include <cstddef>
#include <sstream>

#include "foundation/logging.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

// The menu items are given addresses inside the member callbacks, not inside the parameter
// callbacks_, which may be gone by the time the menu opens.
Invoice_selection_table::Invoice_selection_table(int x, int y, int w, int h,
                                                 const Invoice_selection_callbacks& callbacks_)
    : Selection_table_base(x, y, w, h, 6, 3),
      callbacks(callbacks_),
      show_voucher_files_item_(context_menu_item("Vis &bilag", &callbacks.show_voucher_files)),
      show_customer_account_item_(context_menu_item("Vis &kundekonto", &callbacks.show_customer_account)),
      show_customer_item_(context_menu_item("Vis ku&nde", &callbacks.show_customer)) {
  entry_trace("Invoice_selection_table::Invoice_selection_table");
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "", "nummer", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  // A negative width makes the customer column take the spare width.
  set_column_data(1, "", "kunde", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(2, "", "dato", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(3, "forfalds-", "dato", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(4, "", "total", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(5, "", "saldo", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_auto_fit_column(1);
  search_column = -1;
  // Filling comes last because it needs the columns set up above. With update_now false the owner
  // has to call update itself.
  if (callbacks.update_now) update();
  entry_trace("Invoice_selection_table::Invoice_selection_table");
}

void Invoice_selection_table::update() {
  entry_trace("Invoice_selection_table::update");
  const std::size_t count = callbacks.rows != nullptr ? callbacks.rows->size() : 0;
  set_number_rows(0);
  set_number_rows(static_cast<std::int64_t>(count));
  // A big book's invoices are written straight into the cell store.
  Display_cell_writer cells(*this);
  // An invalid number in the context means no wish, so it is never compared and cannot match a row
  // whose own number is invalid.
  const bool has_target = callbacks.context != nullptr && callbacks.context->invoice.is_valid();
  // Stays -1 until a row matches. With rows F17, F18, F19, a context naming F18 gives 1, while F40
  // leaves -1 and the cursor goes to row 0.
  std::int64_t cursor = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const Invoice_with_balance& row = (*callbacks.rows)[i];
    const auto r = static_cast<std::int64_t>(i);
    cells.set(r, 0, row.number.to_string());
    cells.set(r, 1, row.customer_name);
    cells.set(r, 2, row.invoice_date.to_string());
    cells.set(r, 3, row.due_date.to_string());
    cells.set(r, 4, money_text(row.total));
    cells.set(r, 5, money_text(row.balance));
    if (has_target && row.number == callbacks.context->invoice) cursor = r;
  }
  redraw();
  fit_columns();
  collapse_cursor();
  // An empty table has no row 0 to go to, so the cursor is then left alone.
  if (number_rows > 0) cursor_to(cursor >= 0 ? cursor : 0, 0);
  entry_trace("Invoice_selection_table::update");
}

Invoice_with_balance Invoice_selection_table::get_result() {
  const Table_selection s = internal_get_selection();
  // row_end lies one past the last selected row: selecting row 4 alone gives 4 and 5.
  const bool one_row = s.row_end - s.row_begin == 1;
  // The index is checked against the owner's present list, not the table's row count, because the
  // list may have become shorter since the last update.
  if (one_row && callbacks.rows != nullptr && s.sr >= 0 && s.sr < static_cast<std::int64_t>(callbacks.rows->size()))
    return (*callbacks.rows)[static_cast<std::size_t>(s.sr)];
  logging::log_error() << "Invoice_selection_table::get_result, unexpected selection " << describe_selection(s);
  return {};
}

std::vector<Fl_Menu_Item> Invoice_selection_table::context_menu_items(const Table_position&,
                                                                      const Table_selection&) {
  std::vector<Fl_Menu_Item> items;
  if (callbacks.show_voucher_files) items.push_back(show_voucher_files_item_);
  if (callbacks.show_customer_account) items.push_back(show_customer_account_item_);
  if (callbacks.show_customer) items.push_back(show_customer_item_);
  // The flag goes on the copy in items, so the stored menu item stays unmarked and another action
  // can be last next time. Without any action no divider is set.
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

std::string stream_text(const char* text) {
  std::ostringstream out;
  // Streaming a null character pointer is not allowed, hence the test.
  if (text != nullptr) out << text;
  return out.str();
}

}  // namespace sarnik
