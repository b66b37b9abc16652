/*
 * Puts the letter F around the bounded number: it is taken off before the base reads the digits
 * and put back when the number is shown.
 */
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

bool starts_as_invoice_number(std::string_view text) {
  return text.size() >= 2 && (text[0] == 'F' || text[0] == 'f') && text[1] >= '0' && text[1] <= '9';
}

Invoice_number::Invoice_number(std::string_view text)
    : base(starts_as_invoice_number(text) ? text.substr(1) : text) {}

std::string Invoice_number::to_string() const {
  if (!is_valid()) return {};
  std::string text(1, 'F');
  text += std::to_string(value());
  return text;
}

Invoice_number Invoice_number::next() const {
  // Lets a numbering with no earlier invoice begin at F1.
  if (!is_valid()) return Invoice_number{1};
  return Invoice_number{base::next()};
}

}  // namespace sarnik
