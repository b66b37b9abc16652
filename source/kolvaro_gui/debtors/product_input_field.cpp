/*
 * Lets the user choose a product by typing its shortcut or picking it in a selection window. The
 * text is the only state kept about the choice: product() looks it up in the caller's list each
 * time. The display variant wraps such an input field, shows the shortcut as a label and passes
 * changes on to its own handler.
 */
#include "kolvaro_gui/debtors/product_input_field.hpp"

#include <utility>

#include "kolvaro_gui/debtors/products_table.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

// Only the pointer to the list is kept, so the list must live as long as the field; with a null
// pointer no text is valid and product() is empty.
product_input_field::product_input_field(int x, int y, int w, int h, Callback* handler,
                                         const std::vector<Product>* products, std::string title)
    : selection_input_field(x, y, w, h, handler), products_(products), title_(std::move(title)) {}

bool product_input_field::is_valid_text(const std::string& text) {
  return products_ != nullptr && find_product_by_shortcut(*products_, text) != products_->end();
}

void product_input_field::open_selection_window() {
  const Product chosen = products_ != nullptr ? select_product(*products_, title_) : Product{};
  // A product without uuid or shortcut counts as no choice: the text stays and the handler is not
  // called.
  if (!chosen.uuid.empty() && !chosen.shortcut.empty()) {
    set_text(chosen.shortcut);
    notify();
  }
  redraw();
  // The chooser took the focus, so a display-and-input field around this one
  // shows its label meanwhile; focusing that field edits again.
  if (take_focus() == 0 && parent() != nullptr) parent()->take_focus();
}

Product product_input_field::product() {
  if (products_ == nullptr) return {};
  const auto found = find_product_by_shortcut(*products_, get_text());
  return found != products_->end() ? *found : Product{};
}

Product_display_and_input::Product_display_and_input(int x, int y, int w, int h,
                                                     const std::vector<Product>* products, Callback* handler)
    : Display_and_input_part_field(x, y, w, h, handler) {
  input_field_ = add_widget<product_input_field>(x, y, w, h, &notify_relay_, products, "Vælg vare");
  input_part_ = input_field_;
  // The field starts hidden, so the label is what shows until editing begins.
  input_field_->hide();
  end();
}

void Product_display_and_input::set_text(const std::string& text) {
  input_field_->set_text(text);
  // The label comes from the product found, not from the given text, so an unknown shortcut is not
  // shown as if it were a product.
  show_label(input_field_->product().shortcut);
}

void Product_display_and_input::notify() {
  const Product found = input_field_->product();
  // The typed text gives way to the shortcut as the list spells it, before the label is made from
  // it and before the handler runs. Text that matches no product is left as typed.
  if (!found.shortcut.empty()) input_field_->set_text(found.shortcut);
  label_after_change(input_field_->get_text());
  Display_and_input_field_base::notify();
}

Product Product_display_and_input::product() { return input_field_->product(); }

}  // namespace sarnik
