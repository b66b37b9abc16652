#pragma once
// The products view ("Varer"): the book's products by shortcut in Danish
// order. From it the user shows, adds, changes and deletes products, one at a
// time in the product dialogue (edit_product_dialogue.hpp). In a read-only or
// closed book there are no buttons and a product can only be shown.
//
// The view changes the book only through the book's own product operations;
// a refusal or a failed save is shown ("Fejl ved tilføjelse af vare:",
// "Fejl ved redigering af vare:", "Fejl ved sletning af vare:", titled
// "Kolvaro") and the list is read again. The product under the cursor is the
// main window's remembered one, so the next visit opens on it.
//
// User-interface thread only.
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_gui/debtors/products_table.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

class Products_panel : public Panel {
 public:
  // Built under the current group, with the cursor on the product whose
  // uuid is remembered (the first row when none has it).
  Products_panel(Book& book, std::string& current_product_uuid);
  // Remembers the uuid of the first selected product (failures ignored).
  ~Products_panel() override;

  // The list through the print dialogue, headed "Varer" and the book's name.
  void print() override;

  // "&Ny vare", "&Vis vare" (also a double click), "&Redigér vare" and
  // "Slet vare (DEL)". The three that change the book have the precondition
  // "!read_only".
  void add_product();
  void show_product();
  void edit_product();
  void delete_products();
  // Reads the book's products again, sorted by shortcut in Danish order, puts
  // the cursor on the product with `uuid` (the first row when none has it),
  // gives the table the focus and remembers `uuid`.
  void refresh(const std::string& uuid);

  Products_table* table() const { return table_; }
  bool read_only() const { return read_only_; }
  const std::vector<Product>& products() const { return products_; }

 private:
  Book& book_;
  Products_table* table_ = nullptr;
  const bool read_only_;
  std::vector<Product> products_;
  std::string& current_product_uuid_;
  Callback add_call_;
  Callback show_call_;
  Callback edit_call_;
  Callback delete_call_;
};

}  // namespace sarnik
