#pragma once
// "Udskriv kontokort fra-til": prints, in one print job, the account sheet of
// every account from "Fra konto" to "Til konto" (compared as numbers) that
// has lines, each for the period "Fra dato" to "Til dato", each beginning on
// a page of its own, through a hidden account sheet table, so every sheet is
// the one the account sheet view would print. The pages are numbered through
// the whole document ("Side 3 af 7"). An account field that names no account
// of the chart and a missing date are shown as "Kontokort kunne ikke
// udskrives" before any print dialogue opens, and the field at fault gets
// the focus; a range without any sheet says
// that there is nothing to print ("Der er intet at udskrive: ...") and asks
// for no printer or file; a failure while printing is shown as
// "Kontokort kunne ikke udskrives" and leaves a chosen PDF file as it was.
// The dialogue stays open after a failure or an empty range, closes after a
// print or a cancelled print dialogue, and on "Fortryd (Esc)".
//
// Never changes the book. User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/account_sheet.hpp"
#include "kolvaro_gui/accounts/account_sheet_table.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Print_account_sheets_dialogue : public Dialogue_window {
 public:
  // The fields start at the chart's first and last regular account and the
  // book's first and last day; amounts with debit and credit columns.
  Print_account_sheets_dialogue(const Book& book, const std::string& title);

  // Re-judges the four fields (canonical text, or the error colours).
  void refresh_fields();
  // "Udskriv (Enter)".
  void print();

  account_number_input_field* from_account_field() const { return from_account_; }
  account_number_input_field* to_account_field() const { return to_account_; }
  date_input_field* from_date_field() const { return from_date_; }
  date_input_field* to_date_field() const { return to_date_; }
  Fl_Check_Button* signed_box() const { return signed_box_; }
  const Account_sheet_panel_context& context() const { return context_; }

 private:
  void print_sheets();

  const Book& book_;
  const Layout& layout_;
  Account_sheet_panel_context context_;

  Callback close_call_;
  Callback print_call_;
  Callback refresh_call_;

  account_number_input_field* from_account_ = nullptr;
  account_number_input_field* to_account_ = nullptr;
  date_input_field* from_date_ = nullptr;
  date_input_field* to_date_ = nullptr;
  FLButton<Fl_Check_Button>* signed_box_ = nullptr;
  Invisible_account_sheet_table* table_ = nullptr;
  // The field a refusal of "Udskriv" names; it gets the focus.
  generic_input_field* fault_field_ = nullptr;
};

// The main window's command: the dialogue titled "Kolvaro - <book> - Udskriv
// kontokort fra-til", run modally until it closes.
void run_print_account_sheets_dialogue(const Book& book);

}  // namespace sarnik
