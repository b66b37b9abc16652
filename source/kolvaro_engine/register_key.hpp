#pragma once
// The key under which registers index a name or shortcut: the text with
// blanks and tabs removed at both ends, lower-cased in the Danish locale. Two
// texts name the same record exactly when their keys are equal.
#include <string>
#include <string_view>

namespace sarnik {

// Trimmed (blanks and tabs only) and lower-cased by the Danish locale.
// Never throws for valid or invalid UTF-8.
std::string register_key(std::string_view text);

// The Danish lower case of a text, without trimming.
std::string register_lower(std::string_view text);

}  // namespace sarnik
