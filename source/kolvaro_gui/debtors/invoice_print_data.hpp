#pragma once
// The print data of one invoice or credit note: the named values its
// templates refer to, made from the book's company information, the
// document's number, dates, customer, texts and total.
#include <map>
#include <string>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_gui/debtors/invoice_calculation.hpp"
#include "kolvaro_gui/debtors/invoice_templates.hpp"

namespace sarnik {

// The FI payment id of an invoice: its number times 10 plus the number's Luhn
// check digit, as 15 digits with leading zeros (F123 gives "000000000001230").
// Precondition: the number is valid.
std::string fik_payment_id(const Invoice_number& invoice_number);

struct Invoice_print_data {
  // Every key of the company information, then the document's values, which
  // replace a company key of the same name: "fakturanummer" (the digits),
  // the invoice and due dates as "-iso" (2024-03-05), "-bankformat"
  // (05.03.2024) and "-tekst" (5. marts 2024) (the due date's empty when
  // unset), "faktura", "kreditnota", "art", the customer's "kundenavn",
  // "kundeemail", "kundetlf", "kundeadr1" to "kundeadr4", "kundecvr", the
  // typed "kundeatt" and "kunderef", "kladde", "fakturatotal" and
  // "fik-betalingsid". "brug-fik" is present, empty when the company lacks it.
  // Only the calculation's credit-note flag and total are read.
  // Preconditions (fatal): a valid invoice number and invoice date, and a
  // valid due date unless the calculation is a credit note.
  Invoice_print_data(const std::map<std::string, std::string>& company_information,
                     const Invoice_number& invoice_number, const Simple_date& invoice_date,
                     const Simple_date& due_date, const Customer& customer, const std::string& att_text,
                     const std::string& reference_text, const Invoice_calculation& invoice_calculation, bool draft);

  Template_variables variables;
  bool use_fik = false;  // "brug-fik" is not empty
};

}  // namespace sarnik
