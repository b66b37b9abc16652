/*
 * Checks the HTTPS download against a TLS server on the loopback address that plays back a canned
 * response, and the response reader by itself over a string. In the network tests answering builds
 * the server, get makes the client call with the settings from trusting, and the test compares the
 * body, the request, the exception's text or the log. The last test calls read_http_response
 * directly with a Text_source, so it needs neither server nor handshake.
 */
#include "remote_backup/https_get.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/captured_log.hpp"
#include "support/tls_test_server.hpp"

namespace sarnik {
namespace {

using namespace std::chrono_literals;
using testing::http_head;
using testing::Server_connection;
using testing::Test_certificate_authority;
using testing::Tls_test_server;

// The file names the same shared authority that issues the server's certificate in answering,
// which is what lets the client accept it.
Tls_settings trusting() { return Tls_settings{Test_certificate_authority::shared_ca_file(), 2s, 500ms}; }

// A server that reads one request and answers with `response`, cut into
// pieces of `piece` bytes, one record each.
Tls_test_server answering(const std::string& response, std::size_t piece = 7) {
  // The script captures copies because it outlives this call: in the first test the response is a
  // temporary, gone once the server has been built.
  return Tls_test_server(Test_certificate_authority::shared().issue({}), [response, piece](Server_connection& c) {
    c.note(c.read_request_head());
    std::vector<std::string> pieces;
    // With the default of 7 bytes "HTTP/1.1 200 OK" and its line end, 17 bytes, are spread over
    // three pieces, so the client has to join records to get one line. substr shortens the last
    // piece.
    for (std::size_t at = 0; at < response.size(); at += piece) pieces.push_back(response.substr(at, piece));
    c.send_in_pieces(pieces, 0ms);
    c.close();
  });
}

std::string get(const Tls_test_server& server) {
  std::ostringstream body;
  https_get("127.0.0.1", "lookup.example", "/backup.cfg", "Kolvaro regnskab/1.0.22", body, server.port(), {},
            trusting());
  return body.str();
}

TEST(HttpsGetTest, SendsTheExactRequest) {
  auto server = answering(http_head("HTTP/1.1 200 OK", {"Content-Length: 5"}) + "hello");
  EXPECT_EQ(get(server), "hello");
  // The note is written by the server's script, so the test waits for that to finish before it
  // reads the notes.
  ASSERT_TRUE(server.wait_for_scripts(1));
  EXPECT_EQ(server.notes(), std::vector<std::string>{"GET /backup.cfg HTTP/1.1\r\n"
                                                     "Host: lookup.example\r\n"
                                                     "User-Agent: Kolvaro regnskab/1.0.22\r\n"
                                                     "Accept: *.*\r\n"
                                                     "Accept-Encoding: identity\r\n"
                                                     "Connection: close\r\n"
                                                     "\r\n"});
}

TEST(HttpsGetTest, ReadsBodiesByLengthOrInChunks) {
  struct Row {
    const char* name;
    std::string response;
    std::string body;
  };
  // Chunk sizes are hexadecimal: "A" announces the 10 bytes of "lo, world!". In the row with both
  // headers a length of 2 would also give "ok" only if the chunk framing were ignored, as the raw
  // body starts with "2".
  const Row rows[] = {
      {"by length", http_head("HTTP/1.1 200 OK", {"Date: Mon, 4 Mar 2024", "Content-Length: 5"}) + "hello", "hello"},
      {"by length, more sent", http_head("HTTP/1.0 200 OK", {"Content-Length: 3"}) + "hello", "hel"},
      {"chunked", http_head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"chunks with an extension", http_head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) +
                                       "3;x=y\r\nhel\r\nA\r\nlo, world!\r\n0\r\n\r\n",
       "hello, world!"},
      {"chunked and length: chunks win",
       http_head("HTTP/1.1 200 OK", {"Content-Length: 2", "Transfer-Encoding: chunked"}) + "2\r\nok\r\n0\r\n\r\n", "ok"},
      {"no length", http_head("HTTP/1.1 200 OK", {}) + "ignored", ""},
      {"length in lower case", http_head("HTTP/1.1 200 OK", {"content-length: 5"}) + "hello", ""},
      {"status elsewhere in the line", http_head("XYZ 200 OK!", {"Content-Length: 2"}) + "ok", "ok"},
  };
  for (const Row& row : rows) {
    auto server = answering(row.response);
    EXPECT_EQ(get(server), row.body) << row.name;
  }
}

TEST(HttpsGetTest, RefusesBadOrOversizedResponses) {
  std::string long_header;
  // The lines are 104 to 106 bytes long, 74,090 in all, which is past the limit of 65,536.
  for (int i = 0; i < 700; ++i) long_header += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f') + "\r\n";
  struct Row {
    const char* name;
    std::string response;
    std::string error;
  };
  // The size rows send no data after the offending length, so the refusal must come before
  // reading: 0x8000 + 0x8001 is 65,537, one byte too many. The 20 hex digits do not fit in 64 bits
  // and must not wrap round to a small size.
  const Row rows[] = {
      {"status in the wrong case", http_head("HTTP/1.1 200 Ok", {"Content-Length: 2"}) + "ok",
       "unexpected http response: HTTP/1.1 200 Ok"},
      {"not found", http_head("HTTP/1.1 404 Not Found", {}), "unexpected http response: HTTP/1.1 404 Not Found"},
      {"empty status line", "\r\n", "empty http response"},
      {"negative length", http_head("HTTP/1.1 200 OK", {"Content-Length: -5"}) + "hello",
       "fejl i [], \"Content-Length\" linje 1, værdi \"-5\": ugyldig"},
      {"length not a number", http_head("HTTP/1.1 200 OK", {"Content-Length: 5x"}) + "hello",
       "fejl i [], \"Content-Length\" linje 1, værdi \"5x\": ugyldig"},
      {"body over 64 KiB by length", http_head("HTTP/1.1 200 OK", {"Content-Length: 65537"}),
       "http response too large"},
      {"body over 64 KiB in chunks",
       http_head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "8000\r\n" + std::string(0x8000, 'a') +
           "\r\n8001\r\n",
       "http response too large"},
      {"huge chunk size", http_head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "FFFFFFFFFFFFFFFFFFFF\r\n",
       "http response too large"},
      {"header over 64 KiB", "HTTP/1.1 200 OK\r\n" + long_header + "\r\n", "http response too large"},
      {"ends before the body", http_head("HTTP/1.1 200 OK", {"Content-Length: 50"}) + "short",
       "session read failure"},
  };
  for (const Row& row : rows) {
    // Larger pieces keep the long header to 19 records; 7 bytes each would take over 10,000.
    auto server = answering(row.response, 4096);
    // Stays in place if nothing is thrown, so that such a row fails with a readable text.
    std::string error = "(nothing thrown)";
    try {
      get(server);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.error) << row.name;
  }
}

TEST(HttpsGetTest, LogsStatusAndHeaderOfAnUnexpectedResponse) {
  auto server = answering(http_head("HTTP/1.1 503 Service Unavailable", {"Retry-After: 60"}));
  // The throw is caught inside the callback, so captured_log returns normally with its lines.
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] { EXPECT_ANY_THROW(get(server)); });
  std::vector<std::string> errors;
  for (const auto& line : lines)
    if (line.severity == "error--") errors.push_back(line.text);
  // The empty third entry is the blank line that ends the header.
  EXPECT_EQ(errors, (std::vector<std::string>{"TLS_client: response: 'HTTP/1.1 503 Service Unavailable'",
                                              "TLS_client: response: 'Retry-After: 60'",
                                              "TLS_client: response: ''"}));
}

// The response reader on its own, over a source that hands out lines of a
// text: the shapes a network cannot easily make.
class Text_source : public Http_response_source {
 public:
  explicit Text_source(std::string text) : rest(std::move(text)) {}
  // Text without a line feed counts as a connection cut short, with the same error text as the
  // network row above.
  std::string read_line() override {
    const auto at = rest.find('\n');
    if (at == std::string::npos) throw std::runtime_error("session read failure");
    std::string line = rest.substr(0, at);
    rest.erase(0, at + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  void read(std::uint64_t count, std::ostream& out) override {
    // Checked first because substr would quietly return fewer bytes than asked for.
    if (count > rest.size()) throw std::runtime_error("session read failure");
    out << rest.substr(0, count);
    rest.erase(0, count);
  }

 private:
  // What is still unread; both methods take from its front, so size lines and chunk data can
  // alternate.
  std::string rest;
};

TEST(HttpsGetTest, ResponseReaderTakesChunkSizesAsHexPrefixes) {
  struct Row {
    const char* name;
    std::string chunks;
    std::string body;
  };
  // The last two texts stop right after the size line "0", where another read_line would throw, so
  // the reader must end there. Two chunks of 0x8000 make exactly 65,536 bytes, the largest body
  // accepted.
  const Row rows[] = {
      {"a size line without digits ends the body", "zz\r\nignored\r\n", ""},
      {"upper and lower case digits", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n", "0123456789abcdefghijk"},
      {"exactly 64 KiB in two chunks", "8000\r\n" + std::string(0x8000, 'a') + "\r\n8000\r\n" +
                                           std::string(0x8000, 'b') + "\r\n0\r\n",
       std::string(0x8000, 'a') + std::string(0x8000, 'b')},
  };
  for (const Row& row : rows) {
    Text_source source(http_head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + row.chunks);
    std::ostringstream body;
    read_http_response(source, body);
    EXPECT_EQ(body.str(), row.body) << row.name;
  }
}

}  // namespace
}  // namespace sarnik
