#pragma once
// The dialogue that edits a book's fixed invoice data (company information):
// name, CVR number, address and contact data, bank account, FI payment code
// and creditor number, usual payment term and standard greeting. It edits a
// working copy and saves it only through Book::update_company_information;
// a refused or failed save is shown titled "fejl ved opdatering af
// fakturaskabelon" and the dialogue stays open with the user's texts.
//
// The completeness flag, when given, is cleared when the dialogue is made and
// tells afterwards whether the six values an invoice needs were there: set by
// a save, and by "Fortryd (Esc)" when the working copy holds them; the
// window's close box leaves it false.
//
//   bool complete = false;
//   run_company_information_dialogue(book, &complete);
//
// User-interface thread only; the book must outlive the dialogue.
#include <FL/Fl_Check_Button.H>

#include <map>
#include <string>
#include <string_view>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/books/company_information_form.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_company_information_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown) titled "Kolvaro - Redigér faste
  // fakturadata - <book name>", filled from the book's company information;
  // the payment term shows the stored days, or 14 when they are missing or
  // no number from 0 to 365. `complete` may be null.
  Edit_company_information_dialogue(Book& book, bool* complete);

  // Shows the window with the focus in the official name, typed first.
  void show() override;
  // "Fortryd (Esc)": sets the flag when the working copy holds the six
  // required values, then hides.
  void cancel_handler();
  // "&Gem": takes the texts into the working copy, reads the payment term,
  // requires the values in their order, saves through the book, sets the
  // flag and hides; a refusal is shown and the field at fault gets the focus.
  void save_handler();

  // The text field of a key of company_fields (null for "brug-fik").
  any_input_field* field(std::string_view key) const;
  Fl_Check_Button* fi_code_button() const { return fi_code_button_; }
  const Company_information& working_copy() const { return working_copy_; }

 private:
  Book* book_;
  Company_information working_copy_;
  bool* complete_;
  std::map<std::string, any_input_field*, std::less<>> fields_;
  FLButton<Fl_Check_Button>* fi_code_button_ = nullptr;
  Callback cancel_call_;
  Callback save_call_;
};

// Runs the dialogue modally over `book` and destroys it.
void run_company_information_dialogue(Book& book, bool* complete);

}  // namespace sarnik
