/*
 * Turns a book's "respit" text into days; a missing key becomes empty text, so one validity check
 * covers both.
 */
#include "kolvaro_engine/payment_terms.hpp"

namespace sarnik {

Respite_days get_payment_days(const std::map<std::string, std::string>& company_information) {
  const auto found = company_information.find("respit");
  const Respite_days days(found == company_information.end() ? std::string() : found->second);
  return days.is_valid() ? days : Respite_days{default_payment_days};
}

}  // namespace sarnik
