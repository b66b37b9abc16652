#pragma once
// The register of issued invoices and credit notes (fakturaer.csv), keyed by
// invoice number. Open balances are not stored here: they are the balances of
// the invoice numbers in the journal.
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

struct Invoice {
  std::string customer_uuid;  // "kunde uuid"
  Invoice_number number;      // "fakturanummer"
  Simple_date invoice_date;   // "fakturadato"
  Simple_date due_date;       // "forfaldsdato"; may be unset
  Money total;                // "fakturatotal"; negative for a credit note
};

using Invoices = std::map<Invoice_number, Invoice>;

// Inserts the invoice under its number; std::runtime_error
// "Intern fejl: fakturanummer F<n> findes allerede" when the number is taken
// (the register is then unchanged).
void add_invoice(Invoices& invoices, const Invoice& invoice);
// A copy of the invoice, or the empty invoice (invalid number, unset dates,
// invalid total) when there is none.
Invoice get_invoice(const Invoices& invoices, Invoice_number number);
bool invoice_number_exists(const Invoices& invoices, Invoice_number number);

// "kunde uuid", "fakturanummer", "fakturadato", "forfaldsdato", "fakturatotal".
const std::vector<std::string>& invoice_header();
// The five fields: uuid, "F" number, dates as year-month-day (empty when
// unset), total in Danish form with sign.
std::vector<std::string> invoice_to_row(const Invoice& invoice);
// An invoice from a record. An invoice date that is empty or unreadable
// raises Simple_date::bad_date; an unreadable due date gives an unset date;
// a total that is not an amount raises the amount parser's error.
Invoice invoice_from_row(const std::vector<std::string>& row);

// Refuses an invoice whose record would not read back: an unset invoice date
// (Simple_date::bad_date "Datoen er ikke gyldig", as the reader gives it) and a
// total above 1e13 kroner (std::range_error, Money::too_large_text).
void check_invoice_reads_back(const Invoice& invoice);

// fakturaer.csv in number order; "Skrivefejl" when a record could not be
// written; check_invoice_reads_back's refusal before anything is written.
void write_invoices(std::ostream& out, const Invoices& invoices);
// The register of fakturaer.csv; a repeated number raises add_invoice's
// error, "Læsefejl" a read error; no line number is added.
Invoices read_invoices(std::istream& in);

// "Kreditnota" for a total below zero, otherwise "Faktura".
std::string invoice_kind_text(const Invoice& invoice);
// The amount in Danish form with its sign; empty for an invalid amount.
std::string money_text(const Money& amount);

}  // namespace sarnik
