/*
 * Checks, formats and shows ERST account numbers against the program-wide chart, and lets the
 * chooser window hand a picked number back to the field as text.
 */
#include "kolvaro_gui/books/erst_account_chooser.hpp"

#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {

bool ERST_account_selection_table::has_selection() { return choice.is_valid(); }

ERST_account_number ERST_account_selection_table::get_result() { return choice; }

erst_account_number_input_field::erst_account_number_input_field(int x, int y, int w, int h, Callback* handler)
    : selection_input_field(x, y, w, h, handler), erst_chart_(program_erst_chart) {}

bool erst_account_number_input_field::is_valid_text(const std::string& text) {
  const ERST_account_number number(text);
  if (!number.is_valid()) return false;
  const auto found = erst_chart_.accounts.find(number);
  // A line with a marker is in the chart but cannot be chosen, so being found is not enough.
  return found != erst_chart_.accounts.end() && found->second.marker.empty();
}

std::string erst_account_number_input_field::format(const std::string& text) {
  return is_valid_text(text) ? ERST_account_number(text).to_string() : text;
}

std::string erst_account_number_input_field::display(const std::string& text) {
  const ERST_account_number number(text);
  return erst_chart_.contains(number) ? erst_chart_.at(number).display_text() : text;
}

void erst_account_number_input_field::open_selection_window() {
  // Starts invalid, so a cancelled window leaves the text alone and tells nobody.
  ERST_account_number chosen;
  run_selection_window<ERST_account_selection_table>(title_, &chosen, Selection_print_options{},
                                                     ERST_account_number(get_text()));
  if (chosen.is_valid()) {
    // The text is set before notify(), so the handler already reads the new number.
    set_text(chosen.to_string());
    notify();
  }
  take_focus();
}

}  // namespace sarnik
