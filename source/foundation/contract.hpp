#pragma once
// Executable contracts. A failed check means the program itself is wrong: it
// forms "Fejl detekteret i <function>: <kind line>\n<expression>" and takes the
// fatal path (internal_error.hpp). A failed check never returns and is never
// caught.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace sarnik {

[[noreturn]] void contract_violation(std::string_view function_name, std::string_view message);
void check_precondition(bool condition, std::string_view function_name, std::string_view expression);
void check_postcondition(bool condition, std::string_view function_name, std::string_view expression);
void check_invariant(bool condition, std::string_view function_name, std::string_view expression);

// The text written so far into the std::ostringstream behind `os`.
// Precondition: `os` is an std::ostringstream.
std::string string_of(std::ostream& os);

// Luhn (modulus 10) check digit of `payload`. Precondition: payload >= 0.
int Luhn(std::int64_t payload);

}  // namespace sarnik

// The wrappers pass the enclosing function's unqualified name and the
// expression exactly as written.
#define PRECONDITION(expr) ::sarnik::check_precondition(static_cast<bool>(expr), __func__, #expr)
#define POSTCONDITION(expr) ::sarnik::check_postcondition(static_cast<bool>(expr), __func__, #expr)
#define INVARIANT(expr) ::sarnik::check_invariant(static_cast<bool>(expr), __func__, #expr)
