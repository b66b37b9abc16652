#pragma once
// A minimal HTTPS GET: one request per connection over a TLS_client, the
// status accepted when its line holds "200 OK", the header read as lines of a
// name, a colon and a value, and the body taken chunked or by its
// Content-Length. Used to look the backup server's address up.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "remote_backup/tls_client.hpp"

namespace sarnik {

// Where a response is read from: received lines (cleaned as
// TLS_client::read_line cleans them) and counted bytes.
class Http_response_source {
 public:
  virtual ~Http_response_source() = default;
  virtual std::string read_line() = 0;
  virtual void read(std::uint64_t count, std::ostream& out) = 0;
};

// The most a response header (its lines with line ends) or body may hold.
inline constexpr std::size_t http_response_limit = 65536;

// The most lines of one server answer that are logged; the rest are counted.
inline constexpr int logged_answer_lines = 8;

// What the log keeps of an answer's text: its first logged_answer_lines
// lines as they are, each cut after 256 code points (marked "[...]"), and
// "[<n> more lines]" when there were more. A short answer stays whole.
std::string answer_excerpt(std::string_view text);

// Reads a response and writes its body to `body`; nothing is written before
// the header has been accepted. Throws std::runtime_error
// "empty http response" (empty status line), "unexpected http response: "
// and the status line (after the header was read; the status and the first
// header lines are logged at error severity, the rest only counted, see
// logged_answer_lines), "http response too large" (header or body beyond
// http_response_limit), the header reader's error, the error of a
// Content-Length that is no whole number (ending in "ugyldig"), or what the
// source throws.
void read_http_response(Http_response_source& source, std::ostream& body);

// Connects to `host` at `port` (TLS_client, with `poll` and `settings`), asks
// for `resource_path` with "Host: <name>" and "User-Agent: <user_agent>",
// and writes the body to `body`. Throws what TLS_client and
// read_http_response throw.
void https_get(const std::string& host, const std::string& name, const std::string& resource_path,
               const std::string& user_agent, std::ostream& body, const std::string& port, TLS_client::Poll poll,
               const Tls_settings& settings = {});

}  // namespace sarnik
