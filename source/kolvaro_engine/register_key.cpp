#include "kolvaro_engine/register_key.hpp"

#include "foundation/danish_locale.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {

std::string register_lower(std::string_view text) {
  // Registers of tens of thousands of records form two keys per record;
  // plain ASCII lower-cases identically in the Danish locale, so only texts
  // with other characters pay for the locale's case mapping.
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (!ascii) return to_lower(std::string(text));
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string register_key(std::string_view text) {
  return register_lower(utf_convert::trim(text));
}

}  // namespace sarnik
