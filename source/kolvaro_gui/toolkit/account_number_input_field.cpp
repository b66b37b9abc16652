/*
 * Implements a text field that names an account. Validity, canonical form and display form each
 * look the text up in the chart anew, so the text is the field's whole state and no parsed account
 * can go out of step with it. The chooser feeds its result back through that same text.
 */
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"

#include "foundation/logging.hpp"

namespace sarnik {

account_or_invoice_number_input_field_base::account_or_invoice_number_input_field_base(
    int x, int y, int w, int h, Callback* handler, const Layout* chart, const std::string& title)
    : selection_input_field(x, y, w, h, handler), chart_(chart), title_(title) {}

account_number_input_field::account_number_input_field(int x, int y, int w, int h, Callback* handler,
                                                       const Layout* chart, const std::string& title)
    : account_or_invoice_number_input_field_base(x, y, w, h, handler, chart, title) {}

bool account_number_input_field::is_valid_text(const std::string& text) { return chart_->get(text).is_valid(); }

std::string account_number_input_field::format(const std::string& text) {
  const Account_description account = chart_->get(text);
  return account.is_valid() ? account.number.to_string() : text;
}

std::string account_number_input_field::display(const std::string& text) {
  const Account_description account = chart_->get(text);
  return account.is_valid() ? account.display_text() : text;
}

void account_number_input_field::open_selection_window() {
  const Account_number chosen = Select_account(*chart_, title_, style_);
  if (chosen.is_valid()) {
    // The text is set before the owner is told, so a handler that calls value() gets the chosen
    // account.
    set_text(chosen.to_string());
    notify();
  }
  // Reached after a cancel too, when the text is unchanged and the owner hears nothing.
  take_focus();
}

Account_number account_number_input_field::value() { return chart_->get(get_text()).number; }

Account_number Select_account(const Layout& chart, Account_number focus, const std::string& title,
                              Account_selection_parameters::Style style) {
  Account_selection_parameters parameters;
  parameters.layout = &chart;
  parameters.style = style;
  // This points at the function's own copy: the table writes the cursor's account through it, and
  // the caller's variable does not move.
  parameters.focus_account = &focus;
  Account_number result;
  run_account_selection(title, parameters, &result);
  logging::log_debug() << "Select_account: returned account number was " << result;
  return result;
}

Account_number Select_account(const Layout& chart, const std::string& title,
                              Account_selection_parameters::Style style) {
  // An invalid focus lets the cursor start on the first row.
  return Select_account(chart, Account_number{}, title, style);
}

}  // namespace sarnik
