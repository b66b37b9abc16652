#pragma once
// The Danish locale and the operations built on it. Each thread makes its own
// locale on its first request and keeps it for its life, so no locking is
// needed. The global C and C++ locales are never touched.
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

namespace sarnik {

inline constexpr std::string_view danish_locale_name = "da_DK.UTF-8";

// The calling thread's Danish locale (a copy sharing the same facets), made
// with the ICU backend of Boost.Locale. When that cannot be made, the system's
// default locale of the same backend; when that fails too, a copy of the
// global locale. Made once per thread, also when it fell back. Never throws.
std::locale danish_locale();

// The text in upper or lower case by Unicode case mapping in the Danish
// locale ("æøåÆØÅ" gives "ÆØÅÆØÅ" and "æøåæøå"); characters without case stay.
// Invalid UTF-8 is repaired to U+FFFD first.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// The Danish display text of a number: the stream's default form (six
// significant digits) with the decimal point turned into a comma and a
// trailing point removed: 1.17 gives "1,17", 2.0 gives "2", 1234567.0 gives
// "1,23457e+06". Never for amounts of money.
std::string dafloat(double x);

// "3.073 MB": a number of bytes as whole megabytes (of 1,048,576 bytes),
// thousands marked the Danish way, rounded up or down: up for room needed or
// taken, down for room free, so that the two never look alike when the one
// does not fit into the other.
std::string megabytes_text(std::uintmax_t bytes, bool round_up);

}  // namespace sarnik
