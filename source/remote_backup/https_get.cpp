/*
 * Fetches one resource over a fresh TLS connection and copies its body to a stream, holding at
 * most a bounded amount of server data. https_get sends the request, then wraps the client in a
 * source from which read_http_response pulls the status line, the header lines up to a blank one,
 * and the body, strictly in that order. Sizes are checked before the bytes they announce are read.
 * A refused answer is still read to the end of its header, so that the log shows it.
 */
#include "remote_backup/https_get.hpp"

#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/config_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

logging::Log_object log_at(logging::severity_level s) { return logging::Log_object(s, tls_client_log_tag); }

[[noreturn]] void throw_too_large() { throw std::runtime_error("http response too large"); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal number at the start of a chunk-size line (0 when there is
// none; what follows the digits, such as an extension, is ignored). Values
// beyond the response limit come back as limit + 1.
std::uint64_t chunk_size(const std::string& line) {
  // "1A2;x" gives 1, 26, 418 and stops at the semicolon. Checking the limit after each digit keeps
  // value small enough that the multiplication cannot wrap, however many digits arrive.
  std::uint64_t value = 0;
  for (const char c : line) {
    const int digit = hex_digit(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > http_response_limit) return http_response_limit + 1;
  }
  return value;
}

class Client_source : public Http_response_source {
 public:
  explicit Client_source(TLS_client& client) : client(client) {}
  std::string read_line() override { return client.read_line(); }
  void read(std::uint64_t count, std::ostream& out) override { client.read(count)(out); }

 private:
  TLS_client& client;
};

// The lines of a refused response in the log: the first few, then a count of
// the rest, so that a server answering with endless lines cannot fill it.
class Answer_log {
 public:
  Answer_log() = default;
  Answer_log(const Answer_log&) = delete;
  Answer_log& operator=(const Answer_log&) = delete;
  // Runs while the exception of a refused response unwinds, where a second exception escaping
  // would terminate the program; hence the catch-all.
  ~Answer_log() {
    if (left_out == 0) return;
    try {
      log_at(logging::severity_level::error) << "response: " << left_out << " more lines not logged";
    } catch (...) {
    }
  }
  void line(const std::string& text) {
    if (logged < logged_answer_lines) {
      log_at(logging::severity_level::error) << "response: '" << text << "'";
      ++logged;
    } else {
      ++left_out;
    }
  }

 private:
  int logged = 0;
  std::uint64_t left_out = 0;
};

}  // namespace

std::string answer_excerpt(std::string_view text) {
  constexpr int line_code_points = 256;
  std::string excerpt;
  int lines = 0;
  std::uint64_t left_out = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Takes the line end along with the line, so text shrinks on each pass even for blank lines,
    // and short lines are copied unchanged.
    const std::size_t taken = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(0, taken);
    text.remove_prefix(taken);
    if (lines == logged_answer_lines) {
      ++left_out;
      continue;
    }
    ++lines;
    if (utf_convert::ucs_length(line) <= line_code_points) {
      excerpt += line;
    } else {
      excerpt += utf_convert::leading_ucs_code_points(line, line_code_points) + "[...]";
      // The cut lost the line end; putting it back keeps the next line, or the closing count, on a
      // line of its own.
      if (line.back() == '\n') excerpt += '\n';
    }
  }
  if (left_out > 0) excerpt += "[" + std::to_string(left_out) + " more lines]";
  return excerpt;
}

void read_http_response(Http_response_source& source, std::ostream& body) {
  const std::string status = source.read_line();
  if (status.empty()) throw std::runtime_error("empty http response");
  const bool good = status.find("200 OK") != std::string::npos;
  // Lives until the function is left, so the count is logged even when read_line throws midway
  // through the header.
  std::optional<Answer_log> refused;
  if (!good) {
    refused.emplace();
    refused->line(status);
  }

  std::string header;
  for (;;) {
    const std::string line = source.read_line();
    if (refused) refused->line(line);
    if (line.empty()) break;
    header += line;
    header += '\n';
    if (header.size() > http_response_limit) throw_too_large();
  }
  if (!good) throw std::runtime_error("unexpected http response: " + status);

  Config_file fields("HTTP response header", ':');
  std::istringstream header_stream(header);
  fields.parse(header_stream);

  if (fields.lookup("", "Transfer-Encoding", "").value == "chunked") {
    std::uint64_t total = 0;
    for (;;) {
      const std::uint64_t size = chunk_size(source.read_line());
      if (size == 0) break;
      // Cannot wrap: total is at most the limit here and size at most one more. Chunks of 40000
      // and 30000 bytes throw at 70000, with the first already in body.
      total += size;
      if (total > http_response_limit) throw_too_large();
      // Takes exactly the chunk's bytes, leaving its line end unread. Were that not consumed next,
      // chunk_size would see an empty line, return 0 and end the body early.
      source.read(size, body);
      (void)source.read_line();  // the line end of the chunk
    }
  } else {
    // Without a Content-Length the default of 0 leaves the body empty.
    const std::uint64_t length = fields.lookup("", "Content-Length", "0").as_integer();
    if (length > http_response_limit) throw_too_large();
    source.read(length, body);
  }
}

void https_get(const std::string& host, const std::string& name, const std::string& resource_path,
               const std::string& user_agent, std::ostream& body, const std::string& port, TLS_client::Poll poll,
               const Tls_settings& settings) {
  TLS_client client(host, port, std::move(poll), settings);
  log_at(logging::severity_level::debug) << "https get '" << resource_path << "' from '" << name << "', user agent '"
                                         << user_agent << "'";
  // A failed write does not throw here; it surfaces when the status line is read. Only name
  // reaches the Host field, while host is what the certificate was verified against.
  client.transmit("GET " + resource_path + " HTTP/1.1\r\n" + "Host: " + name + "\r\n" + "User-Agent: " +
                  user_agent + "\r\n" + "Accept: *.*\r\n" + "Accept-Encoding: identity\r\n" +
                  "Connection: close\r\n" + "\r\n");
  Client_source source(client);
  read_http_response(source, body);
}

}  // namespace sarnik
