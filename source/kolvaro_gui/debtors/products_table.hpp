#pragma once
// The products as a table of whole rows, and the product chooser built on it.
// The products view shows the book's products in it with its show, edit and
// delete actions; the chooser shows them in selection mode, where only the
// copy entries are offered. The table lists the products in the order of the
// list it is given and keeps no copy of them: the list must outlive the
// table and change only before the next update.
//
// Columns: "genvej" (takes the spare width), "tekst", "enhed",
// "enhedspris" (Danish amount with sign, empty when the price is missing),
// "konto" (empty when invalid), "moms-"/"kode". A typed letter jumps to the
// first product whose shortcut begins with it.
//
// User-interface thread only.
#include <FL/Fl_Menu_Item.H>

#include <string>
#include <vector>

#include "kolvaro_engine/products.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

class Products_table : public Selection_table_base {
 public:
  using Result = std::vector<Product>;

  // Built under the current group and filled with no product to point at.
  // Outside selection mode several rows can be chosen at once and the
  // context menu offers "&Vis vare", "&Redigér vare" and "&Slet vare" for
  // the actions that are set.
  Products_table(int x, int y, int w, int h, const std::vector<Product>* products, Callback show_product,
                 Callback edit_product, Callback delete_product, bool selection_mode);

  // Refills the rows from the list (null: none) and puts the cursor on the
  // (last) row of the product with this uuid, else on row 0; the selection
  // is cleared.
  void update(const std::string& uuid);
  // Copies of the products of the chosen rows, top to bottom.
  std::vector<Product> get_result();
  // The cursor stands on a product.
  bool has_selection() override;
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

  const std::vector<Product>* products;
  Callback show_action;
  Callback edit_action;
  Callback delete_action;
  bool selection_mode;

 private:
  Fl_Menu_Item show_item_;
  Fl_Menu_Item edit_item_;
  Fl_Menu_Item delete_item_;
};

// The product chooser: the products sorted by shortcut in Danish order, in a
// modal window with the title. The chosen product, or the empty product
// when the user cancelled or chose nothing.
Product select_product(const std::vector<Product>& products, const std::string& title);

}  // namespace sarnik
