#pragma once
// One verified TLS connection over TCP with blocking operations: the remote
// backup's only way onto the network. Every wait (name resolution, connection,
// handshake, each write and read) ends in "timeout" when the network is silent
// for longer than the settings' network wait, and calls the owner's poll
// callback between network events; the poll callback abandons a wait by
// throwing, and its exception leaves the operation unchanged.
//
// The server's certificate chain must verify against the system's trusted
// roots (plus the settings' CA file) and the certificate must be issued for
// the host given (a DNS name, or an IP address given as text); only TLS 1.2 and
// 1.3 are spoken. The network library stays inside tls_client.cpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace sarnik {

struct Tls_settings {
  std::string ca_file;                             // PEM roots trusted beside the system's; empty: none
  std::chrono::milliseconds network_wait{10'000};  // limit of every network wait
  std::chrono::milliseconds close_wait{2'000};     // limit of the closing handshake in the destructor
  // Limit of a whole read_line or counted read, however the peer trickles.
  std::chrono::milliseconds answer_deadline{60'000};
};

// A CA file that cannot work: missing, no regular file (a pipe or device is
// refused at once, never waited on), unreadable, too large, or without a PEM
// certificate. The Danish text names the file.
class Ca_file_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads the trusted roots as a connection does: the system's and those of
// `ca_file` (empty: none), kept for the whole run once loaded. Throws
// Ca_file_error; a failed load is tried again next time.
void check_ca_file(const std::string& ca_file);

class TLS_client {
 public:
  using Poll = std::function<void()>;

  // Resolves, connects and performs the TLS handshake. Throws Ca_file_error,
  // boost::system::system_error naming the step ("context", "resolve",
  // "connect", "set_option"), std::runtime_error "timeout" when a
  // step stays silent past the network wait, std::runtime_error
  // "handshake failed: <reason>" (also for a certificate that does not verify
  // for `host`), or whatever `poll` throws. An empty `poll` is never called.
  TLS_client(const std::string& host, const std::string& port, Poll poll, const Tls_settings& settings = {});
  TLS_client(const TLS_client&) = delete;
  TLS_client& operator=(const TLS_client&) = delete;
  // Sends the close notification and waits for the peer's answer and for any
  // read or write still outstanding, at most the close wait; then the
  // connection is dropped. Never throws.
  virtual ~TLS_client();

  // Writes every byte of `text`. Throws "timeout" or what `poll` throws; a
  // failed write does not throw here but closes the session, so the next read
  // fails with "session read failure".
  void transmit(const std::string& text);

  // The next received line without its line end, cleaned by sanitize with a
  // limit of 256 code points (control bytes, tabs and CR dropped, blanks
  // trimmed). Throws std::runtime_error "session read failure" once the peer
  // has ended the stream or a read or write failed (also for a line that grows
  // beyond 64 KiB without its line end), "timeout" (also for a line not whole
  // within the answer deadline), or what `poll` throws.
  std::string read_line();

  // A callable that writes the next `count` received bytes to a stream. It
  // returns at once, writing nothing, for 0 bytes or once the session is
  // closing; it throws gsl::narrowing_error for a count of 2^63 or more, and
  // otherwise as read_line (the answer deadline holds for the whole count).
  // The client must outlive the callable.
  std::function<void(std::ostream&)> read(std::uint64_t count);

  // The server certificate's serial number as upper-case hexadecimal text,
  // two digits per byte without leading zero bytes ("0A1B"); "0" for zero.
  // Set by the handshake; the upload handshake digests it.
  std::string serial;

  // After an operation has thrown, the client can only be destroyed.

 private:
  struct Session;
  std::unique_ptr<Session> session;
};

// The tag of the client's log records.
inline constexpr const char* tls_client_log_tag = "TLS_client";

}  // namespace sarnik
