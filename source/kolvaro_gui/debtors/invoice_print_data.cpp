/*
 * Turns one invoice or credit note into the named strings that the templates look up. The
 * constructor starts from a copy of the company information, checks its arguments, then writes the
 * document's values over it, with fik_payment_id supplying the payment id. The order matters: a
 * later assignment replaces a company entry of the same name. An empty string is meaningful, since
 * a template section shows only when its name has a non-empty value.
 */
#include "kolvaro_gui/debtors/invoice_print_data.hpp"

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"

namespace sarnik {

std::string fik_payment_id(const Invoice_number& invoice_number) {
  PRECONDITION(invoice_number.is_valid());
  const std::int64_t number = invoice_number.value();
  // Multiplying by 10 frees the last place for the check digit. For F17 that digit is 4, so digits
  // is "174" and twelve zeros go in front.
  std::string digits = std::to_string(number * 10 + Luhn(number));
  return std::string(15 - digits.size(), '0') + digits;
}

Invoice_print_data::Invoice_print_data(const std::map<std::string, std::string>& company_information,
                                       const Invoice_number& invoice_number, const Simple_date& invoice_date,
                                       const Simple_date& due_date, const Customer& customer,
                                       const std::string& att_text, const std::string& reference_text,
                                       const Invoice_calculation& invoice_calculation, bool draft)
    : variables(company_information.begin(), company_information.end()) {
  // operator[] adds an empty entry when the company information has no such key, so the flag
  // becomes false and the name still exists for placeholders.
  use_fik = !variables["brug-fik"].empty();
  logging::log_debug() << "enter Invoice_print_data ctor";
  // The checks come before any value is formatted, and fik_payment_id below relies on the first
  // one.
  check_precondition(invoice_number.is_valid(), "Invoice_print_data", "invoice_number.is_valid()");
  check_precondition(invoice_date.is_set(), "Invoice_print_data", "invoice_date.is_valid()");
  check_precondition(due_date.is_set() || invoice_calculation.is_credit_note, "Invoice_print_data",
                     "due_date.is_valid() || invoice_calculation.is_credit_note");

  logging::log_debug() << "Invoice_print_data ctor invoice number";
  variables["fakturanummer"] = std::to_string(invoice_number.value());
  logging::log_debug() << "Invoice_print_data ctor invoice date";
  variables["fakturadato-iso"] = invoice_date.to_string();
  logging::log_debug() << "Invoice_print_data ctor invoice date bank format";
  variables["fakturadato-bankformat"] = invoice_date.to_dotted_string();
  logging::log_debug() << "Invoice_print_data ctor invoice date text format";
  variables["fakturadato-tekst"] = invoice_date.to_long_string();
  // An unset due date (a credit note's) gives three empty texts.
  logging::log_debug() << "Invoice_print_data ctor invoice due date";
  variables["forfaldsdato-iso"] = due_date.to_string();
  logging::log_debug() << "Invoice_print_data ctor invoice due date bank format";
  variables["forfaldsdato-bankformat"] = due_date.to_dotted_string();
  logging::log_debug() << "Invoice_print_data ctor invoice due date text";
  variables["forfaldsdato-tekst"] = due_date.to_long_string();
  logging::log_debug() << "Invoice_print_data ctor credit note?";
  const bool credit_note = invoice_calculation.is_credit_note;
  // Exactly one of these two is non-empty, so a template can hold a section for each kind of
  // document and show just the fitting one. The value "art" is filled either way, for text that
  // only needs the word.
  variables["faktura"] = credit_note ? "" : "Faktura";
  variables["kreditnota"] = credit_note ? "Kreditnota" : "";
  variables["art"] = credit_note ? "Kreditnota" : "Faktura";
  logging::log_debug() << "Invoice_print_data ctor set customer names and ref";
  variables["kundenavn"] = customer.name;
  variables["kundeatt"] = att_text;
  variables["kunderef"] = reference_text;
  variables["kundeemail"] = customer.email;
  variables["kundetlf"] = customer.phone;
  variables["kundeadr1"] = customer.address1;
  variables["kundeadr2"] = customer.address2;
  variables["kundeadr3"] = customer.address3;
  variables["kundeadr4"] = customer.address4;
  variables["kundecvr"] = customer.cvr;
  // Empty for a final document, which makes a template's draft section disappear.
  variables["kladde"] = draft ? "KLADDE" : "";
  variables["fakturatotal"] = invoice_calculation.total.to_string(true);
  // Set whatever use_fik says, and for credit notes too; choosing a payment method is left to the
  // reader of that flag.
  variables["fik-betalingsid"] = fik_payment_id(invoice_number);
  logging::log_debug() << "exit Invoice_print_data ctor";
}

}  // namespace sarnik
