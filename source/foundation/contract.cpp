/*
 * Turns a failed check into a fatal error text naming the function and the broken condition, and
 * computes Luhn check digits. The three checks differ only in their wording; each goes through
 * fail and contract_violation to fatal_internal_error, which must not return because fail is
 * declared [[noreturn]].
 */
#include "foundation/contract.hpp"

#include <sstream>

#include "foundation/internal_error.hpp"

namespace sarnik {
namespace {

[[noreturn]] void fail(std::string_view function_name, std::string_view first_line,
                       std::string_view expression) {
  std::ostringstream os;
  os << first_line << expression;
  contract_violation(function_name, string_of(os));
}

int sum_digits(int digits) {
  PRECONDITION(digits >= 0);
  int sum = 0;
  for (; digits > 0; digits /= 10) sum += digits % 10;
  return sum;
}

}  // namespace

void contract_violation(std::string_view function_name, std::string_view message) {
  std::ostringstream os;
  os << "Fejl detekteret i " << function_name << ": " << message;
  fatal_internal_error(string_of(os));
}

void check_precondition(bool condition, std::string_view function_name, std::string_view expression) {
  if (!condition) fail(function_name, "indgangsbetingelse ikke opfyldt:\n", expression);
}

void check_postcondition(bool condition, std::string_view function_name, std::string_view expression) {
  if (!condition) fail(function_name, "udgangsbetingelse ikke opfyldt:\n", expression);
}

void check_invariant(bool condition, std::string_view function_name, std::string_view expression) {
  if (!condition) fail(function_name, "intern konsistenscheck ikke opfyldt:\n", expression);
}

std::string string_of(std::ostream& os) {
  auto* s = dynamic_cast<std::ostringstream*>(&os);
  PRECONDITION(s != nullptr);
  return s->str();
}

int Luhn(std::int64_t payload) {
  PRECONDITION(payload >= 0);
  int sum = 0;
  // Doubling starts at the rightmost digit, since the check digit will stand to the right of it.
  // For 125, 5 doubles to 10 and counts 1, 2 stays 2 and 1 becomes 2: the sum is 5.
  bool doubled = true;
  for (; payload > 0; payload /= 10, doubled = !doubled) {
    const int digit = static_cast<int>(payload % 10);
    sum += doubled ? sum_digits(2 * digit) : digit;
  }
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten, as for payload 0.
  return (10 - sum % 10) % 10;
}

}  // namespace sarnik
