#pragma once
// The dialogue that shows, creates or changes one product: "Genvej",
// "Tekst", "Enhedspris/kr", "Enhed", "Konto" (with the account's name beside
// it) and "Momskode". The entries are judged whenever the user leaves a
// field (check_fields): a wrong entry colours its field light red and keeps
// "&Gem" inactive, never an error message. A valid sales account fills an
// empty or unknown VAT code with its own; "-" is always accepted.
//
// "&Gem" asks before it saves a product whose sales account is not an
// income account; a save fills the caller's product (a new one gets a new
// uuid; mere1 to mere4 are kept) and hides the dialogue. The VAT field shows
// what is saved: a code the account puts there while the user is in the
// field stands selected, so typing replaces it, and a typed code that the
// save itself would replace is shown replaced first, without saving.
// "&Gem" is pressed by Enter and Alt+G too. "Fortryd (Esc)"
// and the close box leave the product as it was. Shown read-only: the
// fields cannot be changed and "Luk (Esc)" is the only button. The
// dialogue changes no book.
//
// User-interface thread only; the book must outlive the dialogue.
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/vat_code_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_product_dialogue : public Dialogue_window {
 public:
  // Built with the product's values in the fields and judged once.
  Edit_product_dialogue(const Book& book, const std::string& title, Product& product, bool read_only);

  // Whether the entries may be saved; re-shows the amount, account and VAT
  // fields, fills or judges the VAT code from the account, and (unless
  // read-only) makes "&Gem" active exactly when they may.
  bool check_fields();
  // Yes for an income account; otherwise the user is asked
  // ("Nej hov, det er en fejl (Esc)" / "&Ja, det er meningen").
  bool confirm_account_type();
  // The "&Gem" button.
  void save();

  any_input_field* shortcut_field() const { return shortcut_field_; }
  any_input_field* text_field() const { return text_field_; }
  money_input_field* price_field() const { return price_field_; }
  any_input_field* unit_field() const { return unit_field_; }
  account_number_input_field* account_field() const { return account_field_; }
  Label* account_name_label() const { return account_name_label_; }
  vat_code_input_field* vat_code_field() const { return vat_code_field_; }
  Fl_Button* save_button() const { return save_button_; }

 private:
  const Book& book_;
  const bool read_only_;
  Product& product_;
  any_input_field* shortcut_field_ = nullptr;
  any_input_field* text_field_ = nullptr;
  money_input_field* price_field_ = nullptr;
  any_input_field* unit_field_ = nullptr;
  account_number_input_field* account_field_ = nullptr;
  Label* account_name_label_ = nullptr;
  vat_code_input_field* vat_code_field_ = nullptr;
  Fl_Button* save_button_ = nullptr;
  Callback changed_call_;
  Callback vat_changed_call_;
  Callback save_call_;
  Callback close_call_;
  // The VAT field was left for "&Gem" with a typed code that check_fields
  // replaced: the user has not seen the code a save would store.
  bool vat_replaced_for_save_ = false;
};

// Runs the dialogue modally on `product` (FLTK's current group saved and
// cleared, shown, events served until it hides, the group restored).
void run_edit_product_dialogue(const Book& book, const std::string& title, Product& product, bool read_only);

}  // namespace sarnik
