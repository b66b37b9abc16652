/*
 * Lets one field take either an account or an invoice. Validity, format and display each turn the
 * text into a key with reading and then treat invoice keys and account keys apart. The chooser's
 * answer goes back in as text and is read the same way.
 */
#include "kolvaro_gui/toolkit/account_or_invoice_number_input_field.hpp"

#include <utility>

#include "kolvaro_engine/invoices.hpp"

namespace sarnik {

// The book is dereferenced while the base is built, so it must not be null. The base title stays
// empty because the fallback chooser below brings its own.
account_or_invoice_number_input_field::account_or_invoice_number_input_field(int x, int y, int w, int h,
                                                                             Callback* handler, const Book* book,
                                                                             Account_or_invoice_chooser chooser)
    : account_or_invoice_number_input_field_base(x, y, w, h, handler, &book->get_layout(), ""),
      book_(book),
      chooser_(std::move(chooser)) {}

// The debtor setting is asked on each call, so switching it changes how an unchanged text is read.
Account_or_invoice_number account_or_invoice_number_input_field::reading(const std::string& text) const {
  return book_->get_layout().lookup(text, book_->debtor_accounting_is_used());
}

bool account_or_invoice_number_input_field::is_valid_text(const std::string& text) {
  const Account_or_invoice_number key = reading(text);
  if (!key.is_valid()) return false;
  if (key.is_invoice()) return invoice_number_exists(book_->get_invoices(), key.invoice());
  // A valid key does not settle the matter; the chart must also hold the account.
  return book_->get_layout().get(key).is_valid();
}

std::string account_or_invoice_number_input_field::format(const std::string& text) {
  const Account_or_invoice_number key = reading(text);
  if (!key.is_valid()) return text;
  if (key.is_invoice()) return invoice_number_exists(book_->get_invoices(), key.invoice()) ? key.to_string() : text;
  const Account_description account = book_->get_layout().get(key);
  return account.is_valid() ? account.number.to_string() : text;
}

std::string account_or_invoice_number_input_field::display(const std::string& text) {
  const Account_or_invoice_number key = reading(text);
  if (!key.is_valid()) return text;
  // Unlike format, this does not look the invoice up, so a displayed "F17" does not show that
  // invoice 17 exists.
  if (key.is_invoice()) return key.to_string();
  const Account_description account = book_->get_layout().get(key);
  return account.is_valid() ? account.display_text() : text;
}

void account_or_invoice_number_input_field::open_selection_window() {
  // Calling an empty std::function would throw, hence the test. The fallback's Account_number is
  // wrapped so that both branches yield the same type.
  const Account_or_invoice_number chosen =
      chooser_ ? chooser_(*book_)
               : Account_or_invoice_number{Select_account(book_->get_layout(), "Vælg konto",
                                                          Account_selection_parameters::Style::select_regular_account)};
  if (chosen.is_valid()) {
    set_text(chosen.to_string());
    notify();
  }
  take_focus();
}

}  // namespace sarnik
