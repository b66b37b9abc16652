#pragma once
// The usual payment term of a book's invoices, kept in its company
// information under "respit".
#include <map>
#include <string>

#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

// The days used when "respit" is missing or holds no number from 0 to 365.
inline constexpr int default_payment_days = 14;

// "respit" read as Respite_days (the number its text starts with); 14 days
// when the key is missing or the value is empty, no number or out of range.
Respite_days get_payment_days(const std::map<std::string, std::string>& company_information);

}  // namespace sarnik
