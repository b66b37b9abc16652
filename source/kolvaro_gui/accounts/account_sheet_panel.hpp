#pragma once
// The account sheet view ("Kontokort"): the sheet table above three rows of
// controls: the account (typed, chosen from "Vælg konto", or stepped with +
// and - among the accounts that have lines up to the period's end), the
// period with "h&ele året", a compare account and "beløb med fortegn (F12)".
// A double click or "Samhørende &posteringer" asks the main window for the
// journal at the cursor row's voucher. Everything the user chooses lives in
// the main window's Account_sheet_panel_context, so the next sheet opens as
// this one was left. While the account or a date field is not valid the
// context holds its default record and the sheet is empty.
//
// Never changes the book. User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include <string>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/account_sheet_table.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"

namespace sarnik {

class Account_sheet_panel : public Panel {
 public:
  // Built under the current group; fills the sheet at once. A context
  // without dates opens on the book's first day to the earlier of its last
  // day and today; an account that takes no postings (or none) is replaced by
  // the next regular account of the chart.
  Account_sheet_panel(const Book& book, Main_window_requests& main_window, Account_sheet_panel_context& context);

  // Enter and keypad Enter run update (when the focused widget leaves them);
  // Tab and Shift+Tab wrap around the view.
  int handle(int event) override;
  // The sheet through the print dialogue, under its two heading lines.
  void print() override;

  // Reads every field into the context, retitles the window, rebuilds the
  // table when its layout must change, refills it and gives it the focus.
  void update();
  void whole_year();
  void next_account();
  void previous_account();
  void account_changed();
  // Ask the main window for the journal / the voucher files of the cursor
  // row's voucher (posted, so they run after the current event); nothing on
  // the opening-balance row.
  void show_related_entries();
  void show_voucher_files();

  // Account stepping: an account has entries when it is valid and has a line
  // dated on or before the context's to_date.
  bool has_entries(Account_number account) const;
  Account_number first_account_with_entries() const;
  Account_number next_account_with_entries(Account_number account) const;
  Account_number previous_account_with_entries(Account_number account) const;

  void set_title();
  void set_print_headings();

  Account_sheet_table* table() const { return table_; }
  account_number_input_field* account_field() const { return account_field_; }
  date_input_field* from_field() const { return from_field_; }
  date_input_field* to_field() const { return to_field_; }
  Fl_Check_Button* compare_box() const { return compare_box_; }
  account_number_input_field* compare_field() const { return compare_field_; }
  Fl_Check_Button* signed_box() const { return signed_box_; }
  Label* account_name_label() const { return account_name_; }
  Label* compare_name_label() const { return compare_name_; }

 private:
  Account_sheet_table* make_table(int x, int y, int w, int h);

  const Book& book_;
  const Layout& layout_;
  const Journal& journal_;
  Account_sheet_panel_context& context_;
  Account_description account_;
  Main_window_requests& main_window_;

  Callback update_call_;
  Callback previous_account_call_;
  Callback next_account_call_;
  Callback whole_year_call_;
  Callback show_related_call_;
  Callback show_voucher_files_call_;

  Account_sheet_table* table_ = nullptr;
  account_number_input_field* account_field_ = nullptr;
  Label* account_name_ = nullptr;
  date_input_field* from_field_ = nullptr;
  date_input_field* to_field_ = nullptr;
  FLButton<Fl_Check_Button>* compare_box_ = nullptr;
  account_number_input_field* compare_field_ = nullptr;
  Label* compare_name_ = nullptr;
  FLButton<Fl_Check_Button>* signed_box_ = nullptr;
};

}  // namespace sarnik
