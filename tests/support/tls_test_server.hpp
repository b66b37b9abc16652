#pragma once
// A TLS server for tests of the remote backup, on its own thread at
// 127.0.0.1 on an ephemeral port, with certificates made at test time (no key
// is kept anywhere). Each accepted connection runs the test's script on the
// server thread, one connection after the other; the script reads what the
// client sent and answers in records of its choosing, stalls, or closes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sarnik::testing {

// A certificate and its private key, both PEM.
struct Pem_identity {
  std::string certificate;
  std::string key;
};

struct Certificate_request {
  long serial = 0x0A1B;
  std::vector<std::string> dns_names{"localhost"};
  std::vector<std::string> ip_addresses{"127.0.0.1"};
  // Validity relative to now, in days.
  int valid_from_days = -1;
  int valid_until_days = 30;
};

// A root certificate authority made afresh (EC P-256).
class Test_certificate_authority {
 public:
  Test_certificate_authority();
  ~Test_certificate_authority();
  Test_certificate_authority(const Test_certificate_authority&) = delete;
  Test_certificate_authority& operator=(const Test_certificate_authority&) = delete;

  const std::string& certificate_pem() const { return certificate_pem_; }
  // A server certificate signed by this authority.
  Pem_identity issue(const Certificate_request& request) const;
  // A server certificate signed by its own key.
  static Pem_identity self_signed(const Certificate_request& request);

  // One authority for the whole test binary; its certificate is written to a
  // file (for Tls_settings::ca_file) that lives as long as the process.
  static const Test_certificate_authority& shared();
  static const std::string& shared_ca_file();

 private:
  struct Keys;
  std::unique_ptr<Keys> keys;
  std::string certificate_pem_;
};

class Server_connection;

struct Server_options {
  // Speak plain TCP: accept and run the script without any TLS handshake.
  bool plain_tcp = false;
  // Highest TLS version offered (an OpenSSL version constant); 0: any.
  int max_tls_version = 0;
};

class Tls_test_server {
 public:
  using Script = std::function<void(Server_connection&)>;

  Tls_test_server(Pem_identity identity, Script script, Server_options options = {});
  // Wakes every stall, cuts the connection in hand and joins the thread.
  ~Tls_test_server();
  Tls_test_server(const Tls_test_server&) = delete;
  Tls_test_server& operator=(const Tls_test_server&) = delete;

  // The listening port as decimal text.
  const std::string& port() const { return port_text; }
  // Connections accepted so far (also those whose handshake failed).
  int accepted() const { return accepted_count.load(); }
  // Waits (at most 20 s) until `count` scripts have returned; false on the
  // deadline.
  bool wait_for_scripts(int count);
  // The texts the scripts put down with Server_connection::note, in order.
  std::vector<std::string> notes();

  // A port on 127.0.0.1 on which nothing listens.
  static std::string unused_port();

 private:
  friend class Server_connection;
  void run();
  void serve(int socket);

  Script script;
  Server_options options;
  void* tls_context = nullptr;  // SSL_CTX
  int listener = -1;
  std::string port_text;
  std::atomic<int> accepted_count{0};
  std::atomic<int> current_socket{-1};
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  int scripts_done = 0;
  std::vector<std::string> noted;
  std::thread thread;
};

// One accepted connection, as its script sees it. Reads fail quietly: they
// return what arrived before the client closed.
class Server_connection {
 public:
  // Up to and including the next line feed; less when the stream ends first.
  std::string read_line();
  // The request head of an HTTP client: every byte up to and including the
  // first empty line ("\r\n\r\n").
  std::string read_request_head();
  // Exactly `count` bytes, or fewer when the stream ends first.
  std::string read_bytes(std::size_t count);
  // The same bytes handed to `sink` piece by piece, none kept; returns how
  // many came.
  std::size_t read_bytes_into(std::size_t count, const std::function<void(std::string_view)>& sink);
  // Sends `bytes` in one TLS record (at most 16 KiB) or one TCP write.
  void send(std::string_view bytes);
  // Sends the pieces one record each, `pause` apart.
  void send_in_pieces(const std::vector<std::string>& pieces, std::chrono::milliseconds pause);
  // Sends `piece` again and again, `pause` apart, until the server ends: a
  // line that never ends, kept alive; returns how many times it was sent.
  int trickle(std::string_view piece, std::chrono::milliseconds pause);
  // Does nothing until the server ends: the client's reads, writes and its
  // close notification go unanswered.
  void stall();
  // Sends the close notification and closes the connection.
  void close();
  // Closes the TCP connection without a close notification.
  void drop();
  // Keeps a text for the test (Tls_test_server::notes).
  void note(const std::string& text);
  // The server name (SNI) the client sent in its handshake; empty when it
  // sent none, and for plain TCP.
  std::string server_name() const;

 private:
  friend class Tls_test_server;
  Server_connection(Tls_test_server& server, int socket, void* tls) : server(server), socket(socket), tls(tls) {}
  std::size_t receive(char* data, std::size_t size);

  Tls_test_server& server;
  int socket;
  void* tls;  // SSL, or nullptr for plain TCP
  bool closed = false;
  std::string pending;  // received but not yet handed out
};

// An HTTP response head with the given status line and header lines, each
// ended by CR LF, then the empty line.
std::string http_head(const std::string& status, const std::vector<std::string>& fields);

}  // namespace sarnik::testing
