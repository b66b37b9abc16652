#pragma once
// The product fields. product_input_field takes a product's shortcut, in any
// letter case, and opens the product chooser with "..." or F2.
// Product_display_and_input, the product field of the invoice line dialogue,
// shows the product's shortcut as the list stores it on a label and turns
// into a product_input_field (chooser titled "Vælg vare") while it has the
// focus.
//
// With product "Kaffe" in the list: typing "KAFFE" and leaving the field
// makes it valid, get_text() gives "Kaffe" and the label shows "Kaffe"; the
// owner's handler runs once. A text that names no product stays as typed and
// is not valid. set_text and clear_text never run the handler; a cancelled
// chooser, or a chosen product without uuid or shortcut, changes nothing.
//
// User-interface thread only; the product list must outlive the fields.
#include <string>
#include <vector>

#include "kolvaro_engine/products.hpp"
#include "kolvaro_gui/toolkit/display_and_input_field.hpp"
#include "kolvaro_gui/toolkit/selection_input_field.hpp"

namespace sarnik {

class product_input_field : public selection_input_field {
 public:
  // `products` may be null (no product is valid); `title` titles the chooser.
  product_input_field(int x, int y, int w, int h, Callback* handler, const std::vector<Product>* products,
                      std::string title);

  // A product of the list has the text as its shortcut (Danish lower case).
  bool is_valid_text(const std::string& text) override;
  // Runs the chooser; a chosen product with uuid and shortcut puts its
  // shortcut in the field and tells the owner.
  void open_selection_window() override;
  // The product the text names; the empty product when none.
  Product product();

  const std::vector<Product>* products_;
  std::string title_;
};

class Product_display_and_input : public Display_and_input_part_field {
 public:
  Product_display_and_input(int x, int y, int w, int h, const std::vector<Product>* products, Callback* handler);

  // The input part gets the text; the label shows the named product's
  // shortcut as stored, or nothing when the text names no product.
  void set_text(const std::string& text) override;
  // The input part reported a change: a named product is held (and shown) by
  // its stored shortcut, then the owner's handler runs.
  void notify() override;

  Product product();

  product_input_field* input_field_;
};

}  // namespace sarnik
