/*
 * Builds a key from text, choosing its kind once by how the text starts, and prints it through
 * to_string().
 */
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

Transaction_or_invoice_number::Transaction_or_invoice_number(std::string_view text)
    : is_transaction_(!starts_as_invoice_number(text)) {
  // The part not chosen stays default-constructed; operator== compares both parts, so equal keys
  // rely on that.
  if (is_transaction_)
    transaction_ = Transaction_number{text};
  else
    invoice_ = Invoice_number{text};
}

std::ostream& operator<<(std::ostream& os, const Transaction_or_invoice_number& key) { return os << key.to_string(); }

}  // namespace sarnik
