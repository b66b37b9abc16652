/*
 * Looks up settings in the process environment and falls back to system calls for the user and
 * machine names. Each text found is repaired to valid UTF-8 before it is returned, and empty text
 * means that nothing usable was found.
 */
#include "foundation/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "foundation/utf_convert.hpp"

namespace sarnik {

std::string get_environment_variable(std::string_view name) {
  // getenv takes a NUL-terminated name, so "USER\0x" would otherwise find the value of "USER".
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

std::string user_name() {
  std::string name = get_environment_variable("USERNAME");
  if (name.empty()) name = get_environment_variable("USER");
  if (!name.empty()) return name;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // Zero with a null `found` means no such user. The name points into `buffer`, so it is copied
  // out before returning.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return utf_convert::repair_utf8(found->pw_name, 256);
  return {};
}

std::string computer_name() {
  std::string name = get_environment_variable("COMPUTERNAME");
  if (!name.empty()) return name;
  char host[256] = {};
  // The last byte stays zero, as a cut-off host name may come back without its terminator.
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return utf_convert::repair_utf8(host, 256);
}

}  // namespace sarnik
