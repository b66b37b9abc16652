/*
 * Turns a list of products into table rows, and chosen rows back into products. Row n stands for
 * element n of the list and holds only its formatted text, so get_result and has_selection go back
 * to the list through the pointer; a caller that reorders or replaces the list must call update
 * before the selection is used. select_product runs the same table in selection mode over a sorted
 * copy of its own.
 */
#include "kolvaro_gui/debtors/products_table.hpp"

#include <FL/Enumerations.H>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {

Products_table::Products_table(int x, int y, int w, int h, const std::vector<Product>* products_,
                               Callback show_product, Callback edit_product, Callback delete_product,
                               bool selection_mode_)
    : Selection_table_base(x, y, w, h, 6, selection_mode_ ? 3 : 4),
      products(products_),
      show_action(std::move(show_product)),
      edit_action(std::move(edit_product)),
      delete_action(std::move(delete_product)),
      selection_mode(selection_mode_),
      show_item_(context_menu_item("&Vis vare", &show_action)),
      edit_item_(context_menu_item("&Redigér vare", &edit_action)),
      delete_item_(context_menu_item("&Slet vare", &delete_action)) {
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "", "genvej", FL_ALIGN_LEFT, laf.shortcut_column_, nullptr);
  set_column_data(1, "", "tekst", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(2, "", "enhed", FL_ALIGN_LEFT, laf.unit_column_, nullptr);
  set_column_data(3, "", "enhedspris", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(4, "", "konto", FL_ALIGN_LEFT, laf.account_column_, nullptr);
  set_column_data(5, "moms-", "kode", FL_ALIGN_LEFT, laf.vat_code_column_, nullptr);
  set_auto_fit_column(0);
  search_column = 0;
  update({});
}

void Products_table::update(const std::string& uuid) {
  set_number_rows(0);
  std::int64_t cursor = 0;
  if (products != nullptr) {
    for (const Product& p : *products) {
      add_row({p.shortcut, p.text, p.unit, money_text(p.unit_price), p.account.to_string(), p.vat_code});
      // The row just added is number_rows - 1: if the second product matches, number_rows is 2 and
      // the cursor becomes 1. An empty uuid matches nothing, not even a product without one.
      if (!uuid.empty() && p.uuid == uuid) cursor = number_rows - 1;
    }
  }
  collapse_cursor();
  if (number_rows > 0) cursor_to(cursor, 0);
  redraw();
  fit_columns();
}

std::vector<Product> Products_table::get_result() {
  if (products == nullptr) return {};
  return selected_rows_of<std::vector<Product>>(*this, *products);
}

// Tests the row against the list as well as the table, since the list may have shrunk after the
// last update: with five rows, a list of three and the cursor on row 4, the answer is false.
bool Products_table::has_selection() {
  const std::int64_t row = cursor_row();
  return products != nullptr && row >= 0 && row < number_rows &&
         row < static_cast<std::int64_t>(products->size());
}

std::vector<Fl_Menu_Item> Products_table::context_menu_items(const Table_position& position,
                                                             const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  // Products_panel passes selection mode for a read-only book, so there the show entry is absent
  // although its action is set.
  if (!selection_mode) {
    if (show_action) items.push_back(show_item_);
    if (edit_action) items.push_back(edit_item_);
    if (delete_action) items.push_back(delete_item_);
    // Draws a line below the last of these entries. items holds copies, so the member items keep
    // their own flags.
    if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  }
  const std::vector<Fl_Menu_Item> base = Selection_table_base::context_menu_items(position, selection);
  items.insert(items.end(), base.begin(), base.end());
  return items;
}

Product select_product(const std::vector<Product>& products, const std::string& title) {
  // The table points at this copy, which must live until the window has closed.
  std::vector<Product> sorted = products;
  std::sort(sorted.begin(), sorted.end(),
            [](const Product& a, const Product& b) { return collate_less(a.shortcut, b.shortcut); });
  std::vector<Product> chosen;
  run_selection_window<Products_table>(title, &chosen, Selection_print_options{}, &sorted, Callback{}, Callback{},
                                       Callback{}, true);
  return chosen.empty() ? Product{} : chosen.front();
}

}  // namespace sarnik
