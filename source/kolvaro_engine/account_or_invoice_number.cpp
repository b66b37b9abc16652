/*
 * Chooses the kind of key from the start of the text and parses only the matching member. The
 * other stays default-constructed, which equality relies on because it compares both.
 */
#include "kolvaro_engine/account_or_invoice_number.hpp"

namespace sarnik {

Account_or_invoice_number::Account_or_invoice_number(std::string_view text)
    : is_account_(!starts_as_invoice_number(text)) {
  if (is_account_)
    account_ = Account_number{text};
  else
    invoice_ = Invoice_number{text};
}

std::ostream& operator<<(std::ostream& os, const Account_or_invoice_number& key) { return os << key.to_string(); }

}  // namespace sarnik
