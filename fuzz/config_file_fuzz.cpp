// Feeds arbitrary bytes to the configuration-file reader with both separators
// in use; lookups and number conversions of whatever was read must not fail
// other than with their documented errors.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char separator : {'=', ':'}) {
    sarnik::Config_file file("fuzz.cfg", separator);
    std::istringstream in(bytes);
    try {
      file.parse(in);
    } catch (const std::runtime_error&) {
      continue;
    }
    if (!file.sections().contains("")) std::abort();
    for (const auto& [name, section] : file.sections()) {
      for (const auto& [key, entry] : section.entries) {
        if (key.empty() || entry.first < 1) std::abort();
        const sarnik::Config_entry found = file.lookup(name, key, "");
        if (found.line != entry.first || found.value != entry.second) std::abort();
        try {
          (void)found.as_integer();
        } catch (const std::runtime_error&) {
        }
      }
    }
  }
  return 0;
}
