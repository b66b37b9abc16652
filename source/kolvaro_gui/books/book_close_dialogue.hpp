#pragma once
// "Afslut regnskab": proposes the name and period of the next book and, on
// OK, closes the book: the opening entries become the daybook of the next
// book, which is created, and the closing book is marked closed
// (year_end_close.hpp). The caller runs it modally (run_dialogue) and finds
// the next book in its slot afterwards; the next book is not opened.
// User-interface thread only.
#include <string>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Book_close_dialogue : public Dialogue_window {
 public:
  // Empties `new_book`. Refuses, before any window is shown (the errors
  // propagate): a chart without the two result accounts (the book's chart
  // texts), then check_book_can_be_closed's refusals, then a proposed end
  // date beyond 2099 ("Datoen er ikke gyldig"). The name field proposes the
  // book's name with each year moved on by one; the start date is the day
  // after the book's end and cannot be edited. Every argument must outlive
  // the dialogue.
  Book_close_dialogue(Kolvaro_user_files& user_files, const General_settings& general_settings,
                      const Temporary_settings& temporary_settings, Book& closing, Book& new_book,
                      const std::string& title);

  // OK: "Ugyldig slutdato" (end date field) or "Det nye regnskab skal have et
  // navn" (name field), then close_book. A failure is logged and shown titled
  // "Fejl ved afslutning af regnskab" and keeps the dialogue open with what the
  // user typed. Once the next book exists it goes into the caller's slot and
  // the dialogue hides; when the closing book could not be closed, that is
  // shown first under the same title, naming both books.
  void ok_handler();
  // Takes the name and the end date from the fields; an end date not later
  // than the start date turns to the error colours.
  void check_period();

  // The label "Navn på det ny regnskab for næste periode:" in the current group.
  static void add_new_book_name_label(int x, int y, int w, int h);

  any_input_field* name_field() const { return name_field_; }
  date_input_field* start_date_field() const { return start_date_field_; }
  date_input_field* end_date_field() const { return end_date_field_; }

 private:
  void close(generic_input_field*& fault_field);

  Kolvaro_user_files& user_files_;
  const General_settings& general_settings_;
  const Temporary_settings& temporary_settings_;
  Book& closing_;
  Book& new_book_;

  any_input_field* name_field_ = nullptr;
  date_input_field* start_date_field_ = nullptr;
  date_input_field* end_date_field_ = nullptr;

  Callback cancel_call_;
  Callback ok_call_;
  Callback check_period_call_;

  Account_description result_account_;
  Account_description carried_result_account_;
  std::string new_name_;
  Simple_date start_date_;
  Simple_date end_date_;
};

}  // namespace sarnik
