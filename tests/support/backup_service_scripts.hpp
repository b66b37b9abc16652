#pragma once
// The two sides of the backup service as scripts for a Tls_test_server: the
// server-address lookup (one HTTPS GET) and the upload server speaking the
// line protocol HELLO2, META, LINEAGE, FILE, BYE. The upload side can fail at
// any step: stall, close, cut the connection or answer wrongly.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/tls_test_server.hpp"

namespace sarnik::testing {

// Reads one request (noted on the server) and answers "200 OK" with the body
// "target = <target>\nport = <port>\n" by its length.
Tls_test_server::Script lookup_side(const std::string& target, const std::string& port);

// What the upload side took in from one session.
struct Received_upload {
  std::string hello;  // the HELLO2 line as received, line feed removed
  std::string file_name;
  std::string meta;
  std::string lineage;
  std::string file;
  std::uint64_t file_size = 0;  // bytes of "f" taken in (also when not kept)
  std::vector<std::string> commands;  // the lines after HELLO2 as received, line feeds kept
  bool completed = false;       // BYE was answered
};

// The answers of the upload side, in protocol order.
enum class Upload_step {
  hello,
  meta_command,
  meta_bytes,
  lineage_command,
  lineage_bytes,
  file_command,
  file_bytes,
  bye,
  none,
};

enum class Upload_fault { stall, close, drop, wrong_answer };

struct Upload_side_options {
  std::string handshake_constant;
  // The serial text of the server's certificate (as TLS_client::serial
  // gives it): the client's digest is checked against it; a wrong one is
  // answered "ERROR" and the connection closed.
  std::string certificate_serial = "0A1B";
  // The answer of this step is replaced by the fault.
  Upload_step fault_step = Upload_step::none;
  Upload_fault fault = Upload_fault::close;
  // Above zero: every answer goes out in two records this far apart.
  std::chrono::milliseconds split_pause{0};
  // Given each step and its right answer (without line feed), returns the
  // line to send instead; empty: the right answers.
  std::function<std::string(Upload_step, const std::string&)> rewrite;
  // Takes in this many bytes of "f" and then stops reading: the session
  // stalls, noted on the server as "stalled in f". npos: reads all.
  std::size_t file_bytes_before_stall = std::string::npos;
  // False: the bytes of "f" are counted, not kept (large uploads).
  bool keep_file = true;
};

class Upload_side {
 public:
  explicit Upload_side(Upload_side_options options);
  // The script for a Tls_test_server; it records into this object, which
  // must outlive the server.
  Tls_test_server::Script script();
  // One record per session served, in order.
  std::vector<Received_upload> received() const;

 private:
  void serve(Server_connection& connection);
  bool answer(Server_connection& connection, Upload_step step, const std::string& text) const;

  Upload_side_options options;
  mutable std::mutex mutex;
  std::vector<Received_upload> sessions;
};

// MD5 digest text of the upload handshake: of `first` followed by `second`.
std::string handshake_digest(const std::string& first, const std::string& second);

}  // namespace sarnik::testing
