#pragma once
// Two lookups in a book's metadata map (key text to value text).
#include <map>
#include <string>

namespace sarnik {

// The value of "Regnskabsnavn"; empty text when the key is absent.
std::string metadata_book_name(const std::map<std::string, std::string>& metadata);
// The value of "Kolvaro-version"; empty text when the key is absent.
std::string metadata_program_version(const std::map<std::string, std::string>& metadata);

}  // namespace sarnik
