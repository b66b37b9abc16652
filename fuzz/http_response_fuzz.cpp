// Feeds arbitrary bytes as a server's answer to the HTTPS response reader,
// split into lines and counted reads the way the TLS client hands them out:
// it must end with a body within the size limit or with a runtime error.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/utf_convert.hpp"
#include "remote_backup/https_get.hpp"

namespace {

class Bytes_source : public sarnik::Http_response_source {
 public:
  explicit Bytes_source(std::string bytes) : rest(std::move(bytes)) {}
  std::string read_line() override {
    const auto end = rest.find('\n');
    if (end == std::string::npos || end > 65536) throw std::runtime_error("session read failure");
    std::string line = sarnik::utf_convert::sanitize(std::string_view(rest).substr(0, end), 256);
    rest.erase(0, end + 1);
    return line;
  }
  void read(std::uint64_t count, std::ostream& out) override {
    if (count > rest.size()) throw std::runtime_error("session read failure");
    out.write(rest.data(), static_cast<std::streamsize>(count));
    rest.erase(0, count);
  }

 private:
  std::string rest;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes_source source(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream body;
  try {
    sarnik::read_http_response(source, body);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (body.str().size() > sarnik::http_response_limit) std::abort();
  return 0;
}
