/*
 * Checks the company information against the required names in company_fields and normalises the
 * payment term, reporting a refusal with the key of its field.
 */
#include "kolvaro_gui/books/company_information_form.hpp"

#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

bool has_required_company_information(const Company_information& company) {
  for (const Company_field& field : company_fields) {
    // The creditor number is skipped whether or not FI codes are used, unlike in the throwing
    // check below.
    if (field.required_name.empty() || field.key == fi_creditor_key) continue;
    const auto found = company.find(std::string(field.key));
    if (found == company.end() || found->second.empty()) return false;
  }
  return true;
}

void require_company_information(Company_information& company, bool uses_fi_code) {
  for (const Company_field& field : company_fields) {
    if (field.required_name.empty() || (field.key == fi_creditor_key && !uses_fi_code)) continue;
    // Indexing adds a missing key as empty text, hence the non-const map.
    if (company[std::string(field.key)].empty())
      throw Company_information_error(field.key, std::string(field.required_name) + " mangler");
  }
}

std::string payment_term_text(const std::string& typed) {
  const Respite_days days(typed);
  // "400" is refused, being above 365.
  if (!days.is_valid())
    throw Company_information_error(payment_term_key,
                                    "\"" + typed + "\" er ikke en gyldig værdi for betalingsfrist");
  return days.to_string();
}

}  // namespace sarnik
