#pragma once
// An operating-system error code (errno) as a readable English text for log
// lines and error messages.
#include <ostream>
#include <string>

namespace sarnik {

struct Windows_error {
  // Code 0 leaves the message empty. A code the system knows gives
  // "Windows error code <hex>H: <system text>", any other
  // "Windows error code <hex>H" (hexadecimal in lower case, no leading zeros).
  explicit Windows_error(int code);

  int code;
  std::string message;
};

// Writes the message (so it can be streamed into a log record).
std::ostream& operator<<(std::ostream& os, const Windows_error& error);

}  // namespace sarnik
