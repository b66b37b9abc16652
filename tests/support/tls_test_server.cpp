/*
 * Issues short-lived P-256 certificates with OpenSSL and runs a loopback server that hands its
 * connections to a test's script. A single thread accepts and serves one connection after another,
 * over TLS or plain TCP, so a script that does not return holds up the next client. Scripts talk
 * through Server_connection, whose line and byte reads share one buffer of bytes received ahead.
 * The server's mutex guards the stop flag, the count of finished connections and the notes, which
 * the test's thread uses too. Destruction sets the flag, wakes waiters, shuts the sockets down and
 * only then joins.
 */
#include "support/tls_test_server.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace sarnik::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("test server: " + what + ": " + text);
}

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) fail("EVP_EC_gen");
  return key;
}

// BIO_get_mem_data yields a pointer into the BIO's own memory, so the text is copied out before
// the BIO is freed.
std::string pem_of(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

// The context names both certificates because values such as "hash" and "keyid:always" are worked
// out from them; the subject's public key must therefore be set already. X509_add_ext stores a
// copy, which is why the extension is freed here.
void add_extension(X509* subject, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) fail("extension " + value);
  X509_add_ext(subject, extension, -1);
  X509_EXTENSION_free(extension);
}

// An unsigned certificate for `key` named `common_name`, issued by `issuer`
// (by itself when that is null).
X509* make_certificate(EVP_PKEY* key, const std::string& common_name, long serial, int from_days, int until_days,
                       X509* issuer) {
  X509* certificate = X509_new();
  // The version field counts from zero: 2 means X.509 version 3, the one that may carry
  // extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Both limits are day offsets from now, turned into seconds: -1 starts the validity yesterday,
  // and a negative until_days gives a certificate that has already expired.
  X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(from_days) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(until_days) * 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kolvaro test"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  return certificate;
}

// Comes after the last extension is added, because the signature covers the whole certificate body
// and a later change would invalidate it.
void sign(X509* certificate, EVP_PKEY* key) {
  if (X509_sign(certificate, key, EVP_sha256()) == 0) fail("X509_sign");
}

std::string alternative_names(const Certificate_request& request) {
  std::string names;
  for (const auto& dns : request.dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : request.ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  return names;
}

void add_server_extensions(X509* certificate, X509* issuer, const Certificate_request& request) {
  add_extension(certificate, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate, issuer, NID_ext_key_usage, "serverAuth");
  if (const std::string names = alternative_names(request); !names.empty())
    add_extension(certificate, issuer, NID_subject_alt_name, names);
}

std::string common_name_of(const Certificate_request& request) {
  if (!request.dns_names.empty()) return request.dns_names.front();
  if (!request.ip_addresses.empty()) return request.ip_addresses.front();
  return "nobody";
}

}  // namespace

struct Test_certificate_authority::Keys {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  // Also runs when the authority's constructor throws halfway, since the owning pointer is
  // complete by then; both free functions accept null.
  ~Keys() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

Test_certificate_authority::Test_certificate_authority() : keys(std::make_unique<Keys>()) {
  keys->key = new_key();
  keys->certificate = make_certificate(keys->key, "Kolvaro Test CA", 1, -1, 365, nullptr);
  add_extension(keys->certificate, keys->certificate, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(keys->certificate, keys->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  // issue() depends on this identifier: its "keyid:always" copies the value from the issuer's
  // certificate and fails without one.
  add_extension(keys->certificate, keys->certificate, NID_subject_key_identifier, "hash");
  sign(keys->certificate, keys->key);
  certificate_pem_ = pem_of(keys->certificate);
}

Test_certificate_authority::~Test_certificate_authority() = default;

// Each call makes a new key pair, signed by the authority's key. The result holds PEM text only,
// so the OpenSSL objects can be freed before returning.
Pem_identity Test_certificate_authority::issue(const Certificate_request& request) const {
  EVP_PKEY* key = new_key();
  X509* certificate = make_certificate(key, common_name_of(request), request.serial, request.valid_from_days,
                                       request.valid_until_days, keys->certificate);
  add_server_extensions(certificate, keys->certificate, request);
  add_extension(certificate, keys->certificate, NID_authority_key_identifier, "keyid:always");
  sign(certificate, keys->key);
  Pem_identity identity{pem_of(certificate), pem_of(key)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return identity;
}

// Acts as its own issuer and signs with its own key, so no chain leads from it to the test
// authority.
Pem_identity Test_certificate_authority::self_signed(const Certificate_request& request) {
  EVP_PKEY* key = new_key();
  X509* certificate =
      make_certificate(key, common_name_of(request), request.serial, request.valid_from_days,
                       request.valid_until_days, nullptr);
  add_server_extensions(certificate, certificate, request);
  sign(certificate, key);
  Pem_identity identity{pem_of(certificate), pem_of(key)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return identity;
}

const Test_certificate_authority& Test_certificate_authority::shared() {
  static const Test_certificate_authority authority;
  return authority;
}

const std::string& Test_certificate_authority::shared_ca_file() {
  // The lambda runs on the first call only, and the process id in the name keeps test binaries
  // running side by side from overwriting each other's file.
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() /
                      ("kolvaro-test-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << shared().certificate_pem();
    if (!out.flush()) throw std::runtime_error("test server: cannot write " + file.string());
    // Removed when the test binary ends.
    static const struct Remover {
      std::filesystem::path path;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    } remover{file};
    return file.string();
  }();
  return path;
}

Tls_test_server::Tls_test_server(Pem_identity identity, Script script_in, Server_options options_in)
    : script(std::move(script_in)), options(options_in) {
  // A client that went away must not end the test binary with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (!options.plain_tcp) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) fail("SSL_CTX_new");
    tls_context = context;
    if (options.max_tls_version != 0) {
      // Old protocol versions need the lowest security level to be offered at all.
      SSL_CTX_set_security_level(context, 0);
      SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
      // Zero lowers the minimum to the oldest version the library supports, leaving
      // max_tls_version as the effective limit.
      SSL_CTX_set_min_proto_version(context, 0);
      SSL_CTX_set_max_proto_version(context, options.max_tls_version);
    }
    BIO* certificate_bio = BIO_new_mem_buf(identity.certificate.data(), static_cast<int>(identity.certificate.size()));
    X509* certificate = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
    BIO_free(certificate_bio);
    BIO* key_bio = BIO_new_mem_buf(identity.key.data(), static_cast<int>(identity.key.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    if (certificate == nullptr || key == nullptr || SSL_CTX_use_certificate(context, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1)
      fail("server identity");
    // The context holds its own references to both, so these can be released.
    X509_free(certificate);
    EVP_PKEY_free(key);
  }

  listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads the choice back for
  // port_text.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  port_text = std::to_string(ntohs(address.sin_port));
  // Started last, because run() uses the listener and the context at once. Clients can connect as
  // soon as the constructor returns, as the listener already queues them.
  thread = std::thread([this] { run(); });
}

Tls_test_server::~Tls_test_server() {
  {
    // Pairs with the check in run(): a connection registered before the flag is set can be found
    // in current_socket below, and one accepted later is closed without being served.
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  // Wakes scripts waiting in stall() or trickle(), which would otherwise keep the join below from
  // finishing.
  changed.notify_all();
  ::shutdown(listener, SHUT_RDWR);
  if (const int socket = current_socket.load(); socket >= 0) ::shutdown(socket, SHUT_RDWR);
  // The thread still uses the listener and the TLS context, so both are released only after it has
  // ended.
  thread.join();
  ::close(listener);
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_context));
}

void Tls_test_server::run() {
  for (;;) {
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // An accept failure ends the thread; the destructor brings one about by shutting the listener
    // down.
    if (socket < 0) return;
    {
      const std::lock_guard lock(mutex);
      if (stopping) {
        ::close(socket);
        return;
      }
      current_socket = socket;
    }
    ++accepted_count;
    serve(socket);
    {
      const std::lock_guard lock(mutex);
      // Withdrawn before the close below, after which the system may give the same number to
      // another file.
      current_socket = -1;
      // Counts failed handshakes too, since serve() returns normally from them.
      ++scripts_done;
    }
    changed.notify_all();
    ::close(socket);
  }
}

void Tls_test_server::serve(int socket) {
  // Turns off the gathering of small writes, so that pieces sent with pauses between them leave
  // without waiting for acknowledgements.
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  SSL* tls = nullptr;
  if (!options.plain_tcp) {
    tls = SSL_new(static_cast<SSL_CTX*>(tls_context));
    SSL_set_fd(tls, socket);
    if (SSL_accept(tls) != 1) {
      // The client refused the certificate or went away: nothing to script.
      ERR_clear_error();
      SSL_free(tls);
      return;
    }
  }
  Server_connection connection(*this, socket, tls);
  try {
    script(connection);
  } catch (const std::exception& error) {
    // An exception leaving the thread would end the test binary, so it becomes a note the test can
    // read.
    connection.note(std::string("script failed: ") + error.what());
  }
  // close() shuts only the sending side, so the loop below can still receive.
  if (!connection.closed) connection.close();
  // Take what the client still sends (its close notification) until it
  // closes, so that closing here does not reset the connection under data the
  // client has not read yet.
  const timeval wait{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char rest[4096];
  // Ends when the client closes, on an error, or after one second without data. After drop() it
  // does not wait, as receiving is shut down as well.
  while (::recv(socket, rest, sizeof rest, 0) > 0) {
  }
  SSL_free(tls);
  ERR_clear_error();
}

bool Tls_test_server::wait_for_scripts(int count) {
  std::unique_lock lock(mutex);
  // The count runs from the server's start, not from the previous call; false means that 20
  // seconds passed without reaching it.
  return changed.wait_for(lock, std::chrono::seconds(20), [&] { return scripts_done >= count; });
}

std::vector<std::string> Tls_test_server::notes() {
  const std::lock_guard lock(mutex);
  return noted;
}

// The socket is bound but never listens, so connecting to the returned port is refused unless
// something else takes it meanwhile.
std::string Tls_test_server::unused_port() {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: no free port");
  ::close(socket);
  return std::to_string(ntohs(address.sin_port));
}

// Returns 0 for an ended connection, an error and a closed object alike, so callers have one
// condition to stop on. It does not look at pending; callers must use those bytes first.
std::size_t Server_connection::receive(char* data, std::size_t size) {
  if (closed) return 0;
  if (tls == nullptr) {
    const ssize_t n = ::recv(socket, data, size, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t n = 0;
  if (SSL_read_ex(static_cast<SSL*>(tls), data, size, &n) != 1) {
    ERR_clear_error();
    return 0;
  }
  return n;
}

// Lines keep their line break. When the connection ends, the unfinished rest comes back without
// one, and after that an empty string, which no real line can be.
std::string Server_connection::read_line() {
  for (;;) {
    if (const auto at = pending.find('\n'); at != std::string::npos) {
      std::string line = pending.substr(0, at + 1);
      pending.erase(0, at + 1);
      return line;
    }
    char data[4096];
    const std::size_t n = receive(data, sizeof data);
    if (n == 0) return std::exchange(pending, {});
    pending.append(data, n);
  }
}

// Includes the closing blank line. Body bytes that arrived with the head stay in pending for the
// next read; a client that leaves early yields a partial head.
std::string Server_connection::read_request_head() {
  std::string head;
  for (;;) {
    const std::string line = read_line();
    head += line;
    if (line.empty() || line == "\r\n" || line == "\n") return head;
  }
}

std::string Server_connection::read_bytes(std::size_t count) {
  while (pending.size() < count) {
    char data[4096];
    // Asks for no more than is missing: with 10 bytes pending and 5000 wanted, the first request
    // is for 4096 and, if filled, the next for 894.
    const std::size_t n = receive(data, std::min(sizeof data, count - pending.size()));
    if (n == 0) break;
    pending.append(data, n);
  }
  std::string bytes = pending.substr(0, std::min(count, pending.size()));
  pending.erase(0, bytes.size());
  return bytes;
}

// Passes data on in chunks of at most 65536 bytes instead of collecting it, after what is already
// pending. The views hold only during the sink's call, and a result below count means the
// connection ended early.
std::size_t Server_connection::read_bytes_into(std::size_t count, const std::function<void(std::string_view)>& sink) {
  std::size_t done = std::min(count, pending.size());
  if (done > 0) sink(std::string_view(pending).substr(0, done));
  pending.erase(0, done);
  std::vector<char> data(65536);
  while (done < count) {
    const std::size_t n = receive(data.data(), std::min(data.size(), count - done));
    if (n == 0) break;
    sink(std::string_view(data.data(), n));
    done += n;
  }
  return done;
}

// A failed write returns silently, so a script goes on even when its client has left.
void Server_connection::send(std::string_view bytes) {
  if (closed) return;
  if (tls == nullptr) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return;
  }
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (SSL_write_ex(static_cast<SSL*>(tls), bytes.data(), bytes.size(), &n) != 1) {
      ERR_clear_error();
      return;
    }
    bytes.remove_prefix(n);
  }
}

// Pauses fall between pieces only: three pieces at 100 ms spend 200 ms waiting.
void Server_connection::send_in_pieces(const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    send(pieces[i]);
  }
}

// Runs until the server is being destroyed, waiting once before the first piece. The result counts
// attempts, including those made after the client left.
int Server_connection::trickle(std::string_view piece, std::chrono::milliseconds pause) {
  int sent = 0;
  for (;;) {
    {
      // The lock ends with this block, so a send that blocks cannot keep the destructor from
      // setting the flag.
      std::unique_lock lock(server.mutex);
      if (server.changed.wait_for(lock, pause, [&] { return server.stopping; })) return sent;
    }
    send(piece);
    ++sent;
  }
}

// Keeps the connection open and silent until the server is destroyed.
void Server_connection::stall() {
  std::unique_lock lock(server.mutex);
  server.changed.wait(lock, [&] { return server.stopping; });
}

// Sends TLS's close notification first, then ends the sending direction; run() closes the
// descriptor itself later.
void Server_connection::close() {
  if (closed) return;
  if (tls != nullptr) {
    SSL_shutdown(static_cast<SSL*>(tls));
    ERR_clear_error();
  }
  ::shutdown(socket, SHUT_WR);
  closed = true;
}

// Skips the close notification, so a TLS client sees the stream cut off rather than properly
// ended.
void Server_connection::drop() {
  if (closed) return;
  ::shutdown(socket, SHUT_RDWR);
  closed = true;
}

void Server_connection::note(const std::string& text) {
  const std::lock_guard lock(server.mutex);
  server.noted.push_back(text);
}

// Empty for plain TCP and when the client named no host in its handshake.
std::string Server_connection::server_name() const {
  if (tls == nullptr) return {};
  const char* name = SSL_get_servername(static_cast<SSL*>(tls), TLSEXT_NAMETYPE_host_name);
  return name != nullptr ? name : "";
}

// "HTTP/1.1 200 OK" with the field "Content-Length: 2" gives both lines ended by CR LF, then the
// blank line; a body is sent separately.
std::string http_head(const std::string& status, const std::vector<std::string>& fields) {
  std::string head = status + "\r\n";
  for (const auto& field : fields) head += field + "\r\n";
  return head + "\r\n";
}

}  // namespace sarnik::testing
