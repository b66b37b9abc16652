#pragma once
// The chooser the daybook's account column opens (an
// Account_or_invoice_chooser of account_or_invoice_number_input_field.hpp).
//
// With debtor accounting and at least one invoice: the modal window "Vælg
// konto eller fakturanummer" with the account list (only the ordinary account
// types can be chosen) and the invoice list in one place, "Vis &Konti" and
// "Vis &Fakturaer" switching between them (each keeps its cursor), then
// "Fortryd (Esc)" and "OK (Enter)". OK, Enter or a double click takes the
// cursor row of the list shown and closes the window even when that row
// cannot be chosen (the answer is then invalid). Otherwise the plain account
// chooser "Vælg konto".
//
// User-interface thread only.
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

// The account or invoice chosen; an invalid number (of the kind chosen) when
// nothing valid was chosen or the window was cancelled.
Account_or_invoice_number select_account_or_invoice(const Book& book);

}  // namespace sarnik
