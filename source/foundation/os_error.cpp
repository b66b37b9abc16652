#include "foundation/os_error.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sarnik {

Windows_error::Windows_error(int error_code) : code(error_code) {
  if (code == 0) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<std::uint32_t>(code));
  message = std::string("Windows error code ") + hex + "H";
  // The English description whatever the user's locale; null for a code the
  // system does not know.
  if (const char* text = ::strerrordesc_np(code)) message.append(": ").append(text);
}

std::ostream& operator<<(std::ostream& os, const Windows_error& error) { return os << error.message; }

}  // namespace sarnik
