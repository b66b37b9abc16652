#pragma once
// Random identifiers.
#include <string>

namespace sarnik {

// A new random UUID (version 4, RFC 4122 variant) as 36 characters: lower-case
// hexadecimal in groups of 8, 4, 4, 4 and 12 joined by "-". Each thread keeps
// its own generator over the system's random source, so any thread may call
// it without a lock. A failure of the random source throws Boost's entropy
// error.
std::string new_uuid_string();

}  // namespace sarnik
