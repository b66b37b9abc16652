#pragma once
// The lines of an invoice or credit note on screen: the modal dialogue in
// which one line is entered or changed, and the table that lists the lines
// inside the invoice dialogues.
//
// The dialogue edits the caller's Invoice_item in place. When it has hidden,
// the item holds the user's input if "&Gem" (Enter) accepted it, and is the
// empty item otherwise ("Fortryd (Esc)", Esc, the close box), so a cancelled
// line is seen as empty:
//
//   Invoice_item item;
//   run_invoice_item_dialogue("Kolvaro - Bog - Tilføj post til faktura", book, products, true, item);
//   if (is_kept_invoice_line(item)) items.push_back(item);
//
// User-interface thread only; the book, the products and the item must
// outlive the dialogue.
#include <FL/Fl_Menu_Item.H>

#include <functional>
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_gui/debtors/invoice_calculation.hpp"
#include "kolvaro_gui/debtors/product_input_field.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// A text line: it carries a text and no complete product (its product's
// uuid or shortcut is empty).
bool is_text_line(const Invoice_item& item);
// What the invoice dialogues keep: a complete product line (product with
// uuid and shortcut, an account in the chart, a valid amount) or a text line.
bool is_kept_invoice_line(const Invoice_item& item);

// Whether the invoice can take the line "&Gem" is about to accept: returns
// when it can, throws the Danish refusal otherwise (shown titled "Fejl i
// fakturapost", the dialogue staying open for the user to correct the line).
using Invoice_line_check = std::function<void(const Invoice_item&)>;

class Invoice_item_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue over `item` and shows the item in its fields.
  // `text_lines_allowed`: "&Gem" accepts a line with a text and no product.
  // `check`, when given, judges a product line after the dialogue's own
  // checks.
  Invoice_item_dialogue(const std::string& title, const Book& book, const std::vector<Product>& products,
                        bool text_lines_allowed, Invoice_item& item, Invoice_line_check check = {});

  // A hide that did not follow an accepted "&Gem" empties the item first.
  void hide() override;

  // The fields' change actions and "&Gem". None of them lets an exception
  // out: an amount that cannot be computed leaves the price invalid, and
  // "&Gem" then says why: Money::too_large_text (Money::too_small_text below
  // the bound) for an amount that does not fit, else that a quantity or
  // price is missing.
  void product_changed();
  void text_changed();
  void quantity_changed();
  void unit_price_changed();
  void price_changed();
  void save();

  bool saved() const { return saved_; }

  Product_display_and_input* product_field = nullptr;
  any_input_field* text_field = nullptr;
  Label* account_label = nullptr;
  quantity_input_field* quantity_field = nullptr;
  Label* unit_label = nullptr;
  money_input_field* unit_price_field = nullptr;
  money_input_field* price_field = nullptr;

 private:
  // The item's values in the fields, with their activation.
  void show_item();
  // The price field shows the item's amount.
  void show_price();
  // Recomputes the amount; an amount out of range, or a quantity field that
  // holds a text which is no quantity, leaves it invalid.
  void compute_price();

  const Book& book_;
  const std::vector<Product>& products_;
  bool text_lines_allowed_;
  Invoice_item& item_;
  Invoice_line_check check_;
  // Why the amount is invalid when one typed or computed does not fit (the
  // range refusal's text), rather than because a quantity or price is
  // missing or unreadable; empty otherwise.
  std::string amount_refusal_;
  bool saved_ = false;
  Callback product_action_;
  Callback text_action_;
  Callback quantity_action_;
  Callback unit_price_action_;
  Callback price_action_;
  Callback save_action_;
  Callback cancel_action_;
};

// Runs the line dialogue modally with no current group (the previous one is
// restored) and destroys it; `item` then holds the outcome.
void run_invoice_item_dialogue(const std::string& title, const Book& book, const std::vector<Product>& products,
                               bool text_lines_allowed, Invoice_item& item, Invoice_line_check check = {});

// The lines of an invoice dialogue, one row per item of the dialogue's
// vector: tekst (the line's description), konto (the line's account as the
// chart describes it), moms-/kode and beløb u/moms.
// Read-only cells; the context menu offers "&Redigér", "Ryk &op" (not on the
// first row) and "Sle&t" for the actions given, then "Kopiér" and "Kopiér
// alt". The table keeps no lines of its own: the vector must outlive it.
class Invoice_item_table : public General_display_table {
 public:
  Invoice_item_table(int x, int y, int w, int h, const std::vector<Invoice_item>* items, Callback edit_action,
                     Callback move_up_action, Callback delete_action);

  // Refills the rows from the vector; the cursor goes to the first cell.
  void update();
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

 private:
  const std::vector<Invoice_item>* items_;
  Callback edit_action_;
  Callback move_up_action_;
  Callback delete_action_;
  Fl_Menu_Item edit_item_;
  Fl_Menu_Item move_up_item_;
  Fl_Menu_Item delete_item_;
};

}  // namespace sarnik
