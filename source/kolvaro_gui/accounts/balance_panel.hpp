#pragma once
// The balance view ("Resultat og balance"): the balance table above four rows
// of controls: the period with "h&ele året", "Vis &konto" and "Kopiér &alt";
// the five layout check boxes; and the keys F12 (the auditor's setting, then
// the whole table to the clipboard) and F11 (the ERST overview of the period,
// from which the report file is written). Everything the user chooses lives
// in the main window's Balance_panel_context, so the next balance view opens
// as this one was left. A date field that holds no valid date changes
// nothing; the context keeps the last valid period.
//
// Never changes the book. User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/balance.hpp"
#include "kolvaro_gui/accounts/balance_table.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

class Balance_panel : public Panel {
 public:
  // Built under the current group; unset dates in the context become the
  // book's first and last day. Fills the table and gives it the focus.
  Balance_panel(Main_window_requests& main_window, const Book& book, Balance_panel_context& context);

  // Enter and keypad Enter run update.
  int handle(int event) override;
  // The table through the print dialogue, under its two heading lines.
  void print() override;

  // Reads the fields and check boxes into the context, makes a new table when
  // its columns must change, retitles the window and refills the table.
  void update();
  // The book's first and last day into the date fields, then update.
  void whole_year();
  // Asks the main window for the account sheet of the cursor's account when
  // that is a regular account; nothing on heading, sum and blank rows.
  void show_account_handler();
  // The auditor's setting (every regular account, signed balance only, no
  // headings, sums or blank rows), then the whole table to the clipboard.
  void auditor_setting();
  // The whole table to the clipboard.
  void copy_all();
  // F11: the ERST overview of the context's period. Faulty ERST numbers of
  // accounts with lines are shown together under "ERST-oversigt kan ikke
  // genereres"; otherwise, once the user confirms the warning, the overview
  // dialogue opens.
  void erst_mapping();
  void set_print_headings();

  Balance_table* table() const { return table_; }
  date_input_field* from_field() const { return from_field_; }
  date_input_field* to_field() const { return to_field_; }
  Fl_Check_Button* show_all_box() const { return show_all_box_; }
  Fl_Check_Button* signed_box() const { return signed_box_; }
  Fl_Check_Button* hide_movement_box() const { return hide_movement_box_; }
  Fl_Check_Button* blank_line_box() const { return blank_line_box_; }
  Fl_Check_Button* hide_text_and_sums_box() const { return hide_text_and_sums_box_; }

 private:
  Balance_table* make_table(int x, int y, int w, int h);
  FLButton<Fl_Check_Button>* make_check_box(Place& place, int width, const char* label, bool value);

  Main_window_requests& main_window_;
  const Book& book_;
  Balance_panel_context& context_;

  Callback update_call_;
  Callback whole_year_call_;
  Callback show_account_call_;
  Callback auditor_setting_call_;
  Callback copy_all_call_;
  Callback erst_mapping_call_;

  Balance_table* table_ = nullptr;
  date_input_field* from_field_ = nullptr;
  date_input_field* to_field_ = nullptr;
  FLButton<Fl_Check_Button>* show_all_box_ = nullptr;
  FLButton<Fl_Check_Button>* signed_box_ = nullptr;
  FLButton<Fl_Check_Button>* hide_movement_box_ = nullptr;
  FLButton<Fl_Check_Button>* blank_line_box_ = nullptr;
  FLButton<Fl_Check_Button>* hide_text_and_sums_box_ = nullptr;
};

}  // namespace sarnik
