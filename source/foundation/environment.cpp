#include "foundation/environment.hpp"

#include <cstdlib>

#include "foundation/utf_convert.hpp"

namespace sarnik {

std::string get_environment_variable(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return {};
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return {};
  const std::string_view bytes(value);
  // Repair without dropping a leading U+FEFF: the value is kept as it is.
  utf_convert::utf8_to_utf32_converter decoder(false);
  std::u32string code_points;
  decoder.convert(bytes, code_points);
  decoder.finish(code_points);
  return utf_convert::utf32_to_utf8(code_points);
}

}  // namespace sarnik
