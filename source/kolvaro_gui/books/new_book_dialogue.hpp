#pragma once
// "Opret nyt regnskab": the user names a new book, gives the first and last
// day of its financial year and chooses where its chart of accounts comes
// from (a standard chart of the installation, the chart of another book, or
// a CSV file of the user's own). On OK the book creates itself with the
// installation's VAT codes and is moved into the caller's book; the new book
// holds no postings but the journal comment "Regnskab oprettet".
//
// The caller runs it modally (run_dialogue) with an empty book as the
// result slot; the slot holds a valid book afterwards only when OK
// succeeded. User-interface thread only.
#include <FL/Fl_Choice.H>

#include <filesystem>
#include <optional>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/standard_charts.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class New_book_dialogue : public Dialogue_window {
 public:
  // The chart choice lists the installation's standard charts, then "-- Kopiér
  // kontoplan fra et eksisterende regnskab --" and "-- Indlæs egen kontoplan
  // fra fil (LÆS VEJLEDNINGEN FØRST!) --"; the first is chosen. Empties
  // `book`. Throws Standard_charts' errors (no window is shown then). Every
  // argument must outlive the dialogue.
  New_book_dialogue(const Kolvaro_installation_files& installation_files, const General_settings& general_settings,
                    const Temporary_settings& temporary_settings, Kolvaro_user_files& user_files, Book& book);

  // OK: checks the fields (a refusal names its field, which gets the focus),
  // finds the chart (asking for a book or a file where chosen; nothing
  // chosen keeps the dialogue open silently), reads it and the VAT codes and
  // creates the book. Any failure is shown titled "Fejl ved oprettelse af
  // regnskab" and keeps the dialogue open with what the user typed; success
  // moves the new book into the caller's book and hides the dialogue.
  void ok_handler();
  // Re-judges both date fields; two valid dates where the end is not later
  // than the start turn both to the error colours.
  void check_dates();

  any_input_field* name_field() const { return name_field_; }
  date_input_field* start_date_field() const { return start_date_field_; }
  date_input_field* end_date_field() const { return end_date_field_; }
  Fl_Choice* chart_choice() const { return chart_choice_; }

 private:
  // The chart file of the chosen source; empty when the user chose nothing.
  // An other book's chart is read while `other_book` holds that book's lock.
  std::filesystem::path chart_file(std::optional<Book_owner>& other_book);
  void create_book(generic_input_field*& fault_field);

  const Kolvaro_installation_files& installation_files_;
  const General_settings& general_settings_;
  const Temporary_settings& temporary_settings_;
  Kolvaro_user_files& user_files_;
  Standard_charts standard_charts_;
  Book& book_;

  any_input_field* name_field_ = nullptr;
  date_input_field* start_date_field_ = nullptr;
  date_input_field* end_date_field_ = nullptr;
  Fl_Choice* chart_choice_ = nullptr;

  Callback cancel_call_;
  Callback ok_call_;
  Callback check_dates_call_;
};

}  // namespace sarnik
