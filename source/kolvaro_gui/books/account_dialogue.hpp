#pragma once
// The dialogue in which the user makes a new account of the open book's chart
// or changes one: number, name, type, shortcuts, VAT code, sum-from account,
// balance display in the daybook and ERST account. "&Gem" checks the fields
// in order (account_form.hpp), hands the account to Book::add_account or
// Book::update_account and closes only when that succeeded; a refusal is
// shown titled "Fejl ved redigering af konto", the field at fault gets the
// focus and everything typed stays. "Fortryd (Esc)" closes without a change.
//
// Editing an account locks its number, and the fields its type does not use;
// unless the type may be changed, only its own type can be chosen.
//
// User-interface thread only; the book must outlive the dialogue.
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>

#include <string>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/books/account_form.hpp"
#include "kolvaro_gui/books/erst_account_chooser.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_account_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown) for the account `number` (invalid: a new
  // account). `result`, when given, is set to `number` now and to the saved
  // account's number by a save.
  Edit_account_dialogue(Book& book, const std::string& title, Account_number number, Account_number* result,
                        bool type_may_change);
  ~Edit_account_dialogue() override;

  // Shows the window with the focus in the first field that can be edited.
  void show() override;
  // "&Gem" (Alt+G).
  void ok_handler();

  // The widget of a field (null for none).
  Fl_Widget* widget(Account_field field) const;
  any_input_field* number_field() const { return number_field_; }
  any_input_field* name_field() const { return name_field_; }
  Fl_Choice* type_choice() const { return type_choice_; }
  any_input_field* shortcuts_field() const { return shortcuts_field_; }
  any_input_field* vat_code_field() const { return vat_code_field_; }
  any_input_field* sum_from_field() const { return sum_from_field_; }
  Fl_Check_Button* balance_display_button() const { return balance_display_button_; }
  erst_account_number_input_field* erst_field() const { return erst_field_; }
  Label* erst_name_label() const { return erst_name_label_; }

 private:
  void fill_from_account();

  Book& book_;
  Account_description account_;
  bool editing_;
  Account_number* result_;
  Callback cancel_call_;
  Callback ok_call_;
  any_input_field* number_field_ = nullptr;
  any_input_field* name_field_ = nullptr;
  Fl_Choice* type_choice_ = nullptr;
  any_input_field* shortcuts_field_ = nullptr;
  any_input_field* vat_code_field_ = nullptr;
  any_input_field* sum_from_field_ = nullptr;
  Fl_Check_Button* balance_display_button_ = nullptr;
  erst_account_number_input_field* erst_field_ = nullptr;
  Label* erst_name_label_ = nullptr;
};

// Runs the dialogue modally and destroys it.
void run_edit_account_dialogue(Book& book, const std::string& title, Account_number number, Account_number* result,
                               bool type_may_change);

}  // namespace sarnik
