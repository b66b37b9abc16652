#include "kolvaro_gui/debtors/invoice_selection_table.hpp"

#include <FL/Enumerations.H>

#include "foundation/logging.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

Invoice_selection_table::Invoice_selection_table(int x, int y, int w, int h,
                                                 const Invoice_selection_callbacks& callbacks_)
    : Selection_table_base(x, y, w, h, 6, 3),
      callbacks(callbacks_),
      show_voucher_files_item_(context_menu_item("Vis &bilag", &callbacks.show_voucher_files)),
      show_customer_account_item_(context_menu_item("Vis &kundekonto", &callbacks.show_customer_account)),
      show_customer_item_(context_menu_item("Vis k&unde", &callbacks.show_customer)) {
  logging::log_trace() << "Invoice_selection_table::Invoice_selection_table";
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "", "nummer", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(1, "", "kunde", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(2, "", "dato", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(3, "forfalds-", "dato", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(4, "", "total", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(5, "", "saldo", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  if (callbacks.update_now) update();
  logging::log_trace() << "Invoice_selection_table::Invoice_selection_table";
}

void Invoice_selection_table::update() {
  logging::log_trace() << "Invoice_selection_table::update";
  set_number_rows(0);
  std::int64_t cursor = -1;
  if (callbacks.rows != nullptr) {
    for (const Invoice_with_balance& row : *callbacks.rows) {
      // An invoice nothing was posted on has no balance in the journal yet.
      const Money balance = row.balance.is_valid() ? row.balance : Money(0.0);
      add_row({row.number.to_string(), row.customer_name, row.invoice_date.to_string(), row.due_date.to_string(),
               money_text(row.total), money_text(balance)});
      if (callbacks.context != nullptr && callbacks.context->invoice.is_valid() &&
          row.number == callbacks.context->invoice)
        cursor = number_rows - 1;
    }
  }
  fit_columns();
  collapse_cursor();
  if (number_rows > 0) cursor_to(cursor >= 0 ? cursor : 0, 0);
  logging::log_trace() << "Invoice_selection_table::update";
}

Invoice_with_balance Invoice_selection_table::get_result() {
  const Table_selection s = internal_get_selection();
  const bool one_row = s.row_end - s.row_begin == 1 && number_rows > 0;
  if (one_row && callbacks.rows != nullptr && s.cr < static_cast<std::int64_t>(callbacks.rows->size()))
    return (*callbacks.rows)[static_cast<std::size_t>(s.cr)];
  logging::log_error() << "Invoice_selection_table::get_result, unexpected selection " << describe_selection(s);
  return {};
}

std::vector<Fl_Menu_Item> Invoice_selection_table::context_menu_items(const Table_position& position,
                                                                      const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  if (callbacks.show_voucher_files) items.push_back(show_voucher_files_item_);
  if (callbacks.show_customer_account) items.push_back(show_customer_account_item_);
  if (callbacks.show_customer) items.push_back(show_customer_item_);
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  const std::vector<Fl_Menu_Item> base = Selection_table_base::context_menu_items(position, selection);
  items.insert(items.end(), base.begin(), base.end());
  return items;
}

}  // namespace sarnik
