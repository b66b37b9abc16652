/*
 * Shows customers in a table and runs the same table as a modal chooser. Rows are made from the
 * list the parameters point at, in its order, so a row number is also an index into that list, and
 * get_result turns marked rows into customers that way. Whoever changes or sorts the list must
 * therefore call update before the selection is read again. The row actions are callbacks held in
 * the parameters, started from the context menu or, for deletion, also by the Delete key.
 */
#include "kolvaro_gui/debtors/customer_table.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "foundation/logging.hpp"
#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/debtors/customer_list.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {

// The column count given to the base, 12 or 5, has to match the columns described in the body, and
// those are described before update adds the first rows.
Customer_table::Customer_table(int x, int y, int w, int h, const Customer_table_parameters& parameters_)
    : Selection_table_base(x, y, w, h, parameters_.all_fields ? 12 : 5, parameters_.table_style),
      parameters(parameters_) {
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "genvej", "", FL_ALIGN_LEFT, laf.shortcut_column_, nullptr);
  set_column_data(1, "navn", "", FL_ALIGN_LEFT, laf.customer_name_column_, nullptr);
  set_column_data(2, "email", "", FL_ALIGN_LEFT, laf.email_column_, nullptr);
  set_column_data(3, "telefon", "", FL_ALIGN_LEFT, laf.telephone_column_, nullptr);
  set_column_data(4, "saldo", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  if (parameters.all_fields) {
    set_column_data(5, "adresse1", "", FL_ALIGN_LEFT, laf.address_column_, nullptr);
    set_column_data(6, "adresse2", "", FL_ALIGN_LEFT, laf.address_column_, nullptr);
    set_column_data(7, "adresse3", "", FL_ALIGN_LEFT, laf.address_column_, nullptr);
    set_column_data(8, "adresse4", "", FL_ALIGN_LEFT, laf.address_column_, nullptr);
    set_column_data(9, "cvr", "", FL_ALIGN_LEFT, laf.cvr_column_, nullptr);
    set_column_data(10, "note1", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
    set_column_data(11, "note2", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  }
  search_column = 0;
  update(0);
}

void Customer_table::update(std::int64_t row) {
  set_number_rows(0);
  if (parameters.customers != nullptr) {
    // Found once for the whole list, so that the invoices are not walked again for each row.
    // Without a book the map stays empty and the balance column is left blank.
    const std::unordered_map<std::string, Money> balances =
        parameters.book != nullptr ? customer_balances(*parameters.book) : std::unordered_map<std::string, Money>{};
    for (const Customer& c : *parameters.customers) {
      std::vector<std::string> texts{c.shortcut, c.name, c.email, c.phone,
                                     parameters.book != nullptr ? money_text(balance_of(balances, c.internal_uuid))
                                                                : std::string{}};
      // The texts follow the column numbers set in the constructor; a new column has to be put at
      // the same place in both.
      if (parameters.all_fields)
        texts.insert(texts.end(), {c.address1, c.address2, c.address3, c.address4, c.cvr, c.note1, c.note2});
      add_row(texts);
    }
  }
  // An empty list fails this test even for row 0, so the cursor and the focus are then left alone.
  if (row >= 0 && row < number_rows) {
    collapse_cursor();
    cursor_to(row, 0);
    take_focus();
  }
  fit_columns();
}

std::vector<Customer> Customer_table::get_result() {
  const Table_selection s = internal_get_selection();
  std::vector<Customer> result;
  if (s.row_begin == s.row_end) {
    logging::log_debug() << "Customer_table::get_result() empty selection";
  } else {
    logging::log_debug() << "Customer_table::get_result() nonempty selection " << describe_selection(s);
  }
  logging::log_debug() << "rows(): " << number_rows;
  if (parameters.customers == nullptr) return result;
  // The row range is half open and is held against the list's size: rows 3 to 6 marked over a list
  // of five give the customers at 3 and 4 only.
  for (std::int64_t r = s.row_begin; r < s.row_end; ++r)
    if (r < static_cast<std::int64_t>(parameters.customers->size()))
      result.push_back((*parameters.customers)[static_cast<std::size_t>(r)]);
  return result;
}

std::vector<Fl_Menu_Item> Customer_table::context_menu_items(const Table_position&,
                                                             const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  // The menu item is given the action's address, so the action comes in by reference to the member
  // in parameters; a copy would be gone when the lambda returns.
  auto offer = [&items](std::string_view label, Callback& action, int key = 0) {
    if (!action) return;
    items.push_back(context_menu_item(label, &action));
    items.back().shortcut_ = key;
  };
  if (selection.row_end - selection.row_begin == 1) {
    offer("Vis kundek&onto", parameters.show_customer_account);
    offer("Vis fak&turaer", parameters.show_invoices);
    offer("Vis &kunde", parameters.show_customer);
    if (!parameters.read_only) {
      offer("&Redigér kunde", parameters.edit_customer);
      offer("Slet kunde (DEL)", parameters.delete_customers, FL_Delete);
    }
  } else if (!parameters.read_only) {
    offer("Slet valgte kunder (DEL)", parameters.delete_customers, FL_Delete);
  }
  // The divider belongs to the last action item, whichever that is. A chooser without actions has
  // none, and back() must not be called on an empty vector.
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

int Customer_table::handle_keyboard_event() {
  // Delete with Shift, Ctrl, Alt or Meta held goes on to the base class.
  if (Fl::event_key() == FL_Delete && Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT | FL_META) == 0 &&
      !parameters.read_only && parameters.delete_customers) {
    parameters.delete_customers();
    return 1;
  }
  return Selection_table_base::handle_keyboard_event();
}

std::string describe_selection(const Table_selection& s) {
  std::ostringstream os;
  os << "rb " << s.row_begin << ", re " << s.row_end << ", cb " << s.column_begin << ", ce " << s.column_end
     << ", cr " << s.cr << ", cc " << s.cc << ", sr " << s.sr << ", sc " << s.sc;
  return os.str();
}

void sort_customers(std::vector<Customer>& customers) {
  std::sort(customers.begin(), customers.end(),
            [](const Customer& a, const Customer& b) { return collate_less(a.shortcut, b.shortcut); });
}

void select_customer(const std::string& title, const Customer_table_parameters& parameters,
                     std::vector<Customer>* result) {
  run_selection_window<Customer_table>(title, result, Selection_print_options{}, parameters);
}

Customer choose_customer(const Book& book, const std::string& title) {
  std::vector<Customer> customers = book.get_customers().all();
  sort_customers(customers);
  Customer_table_parameters parameters;
  // The table keeps only this pointer; the local list lives long enough because the chooser runs
  // modally inside this call.
  parameters.customers = &customers;
  parameters.book = &book;
  parameters.read_only = true;
  parameters.all_fields = false;
  parameters.table_style = 3;
  std::vector<Customer> chosen;
  select_customer(title, parameters, &chosen);
  // After a cancel chosen is still empty, and the caller gets a default Customer.
  return chosen.empty() ? Customer{} : chosen.front();
}

}  // namespace sarnik
