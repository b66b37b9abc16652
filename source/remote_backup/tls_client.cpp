// Boost 1.74's Asio needs <utility> first under C++20.
#include <utility>

#include "remote_backup/tls_client.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <new>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <gsl/narrow>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "foundation/regular_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t buffer_size = 16384;
// A server line longer than this without its line end ends the session: a
// peer that never sends one cannot make us hold unbounded data.
constexpr std::size_t line_limit = 65536;
constexpr int line_code_points = 256;
// How often a name resolution, which cannot be interrupted, is looked at.
constexpr std::chrono::milliseconds resolve_poll_step{20};
// How often the poll is asked while a connection, handshake, read or write
// waits on a silent peer.
constexpr std::chrono::milliseconds poll_interval{100};

logging::Log_object log_at(logging::severity_level s) { return logging::Log_object(s, tls_client_log_tag); }

[[noreturn]] void throw_timeout() { throw std::runtime_error("timeout"); }
[[noreturn]] void throw_read_failure() { throw std::runtime_error("session read failure"); }

// The result of a name resolution run on a thread of its own, so that a slow
// resolver never holds up the client's deadline or its destruction.
struct Resolution {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  error_code error;
  std::vector<tcp::endpoint> endpoints;
};

std::shared_ptr<Resolution> start_resolution(const std::string& host, const std::string& port) {
  auto resolution = std::make_shared<Resolution>();
  std::thread([resolution, host, port] {
    asio::io_context context;
    tcp::resolver resolver(context);
    error_code error;
    std::vector<tcp::endpoint> endpoints;
    const auto results = resolver.resolve(host, port, tcp::resolver::address_configured, error);
    if (!error)
      for (const auto& entry : results) endpoints.push_back(entry.endpoint());
    const std::lock_guard lock(resolution->mutex);
    resolution->error = error;
    resolution->endpoints = std::move(endpoints);
    resolution->done = true;
    resolution->done_signal.notify_all();
  }).detach();
  return resolution;
}

// BN_bn2hex of the certificate's serial number.
std::string serial_text(X509* certificate) {
  if (certificate == nullptr) return {};
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr);
  if (number == nullptr) return {};
  char* hex = BN_bn2hex(number);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

// A CA bundle holds a few hundred certificates at most.
constexpr std::size_t ca_file_limit = 4 << 20;

// Adds the certificates (and revocation lists) of the PEM text to `store`;
// returns how many certificates were added, or -1 when the text does not
// read as PEM.
int add_pem_certificates(X509_STORE* store, const std::string& text) {
  BIO* input = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (input == nullptr) throw std::bad_alloc();
  STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(input, nullptr, nullptr, nullptr);
  BIO_free(input);
  if (items == nullptr) return -1;
  int certificates = 0;
  for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
    const X509_INFO* item = sk_X509_INFO_value(items, i);
    if (item->x509 != nullptr && X509_STORE_add_cert(store, item->x509) == 1) ++certificates;
    if (item->crl != nullptr) X509_STORE_add_crl(store, item->crl);
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  return certificates;
}

// The trusted roots, the system's and those of `ca_file`, with a reference
// for the caller. Loaded once per CA file for the whole run: reading the
// system's bundle costs tens of milliseconds, which every session paid before.
// The file is read through the regular-file opener, so a pipe named there
// never blocks. Throws Ca_file_error (tried again next time).
X509_STORE* trusted_roots(const std::string& ca_file) {
  static std::mutex mutex;
  static auto* const loaded = new std::map<std::string, X509_STORE*>;  // kept to the end, never taken apart
  const std::lock_guard lock(mutex);
  if (const auto found = loaded->find(ca_file); found != loaded->end()) {
    X509_STORE_up_ref(found->second);
    return found->second;
  }
  std::string text;
  if (!ca_file.empty()) {
    try {
      text = read_regular_file(ca_file, ca_file_limit);
    } catch (const std::runtime_error& e) {
      throw Ca_file_error(e.what());
    }
  }
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) throw std::bad_alloc();
  X509_STORE_set_default_paths(store);
  ERR_clear_error();  // a system without a default bundle just has no roots there
  if (!ca_file.empty()) {
    const int added = add_pem_certificates(store, text);
    ERR_clear_error();
    if (added <= 0) {
      X509_STORE_free(store);
      throw Ca_file_error("Filen \"" + ca_file + "\" " +
                          (added < 0 ? "er ikke en gyldig PEM-fil" : "indeholder ingen certifikater i PEM-format"));
    }
  }
  loaded->emplace(ca_file, store);
  X509_STORE_up_ref(store);
  return store;
}

// The client context, with the protocol floor and options set before any
// connection is made from it: a connection copies the context's settings
// when it is made, and a system's configuration may allow TLS 1.0 there.
// Throws boost::system::system_error "context".
ssl::context client_context() {
  ssl::context context(ssl::context::tls_client);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_compression | ssl::context::no_sslv2 |
                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  if (SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) != 1) {
    const auto reason = static_cast<int>(ERR_get_error());
    ERR_clear_error();
    throw boost::system::system_error(error_code(reason, asio::error::get_ssl_category()), "context");
  }
  return context;
}

bool is_orderly_end(const error_code& error) {
  return !error || error == asio::error::eof || error == ssl::error::stream_truncated;
}

}  // namespace

struct TLS_client::Session {
  Session(const std::string& host_text, const std::string& port_text, Poll poll_callback,
          const Tls_settings& settings_in, std::string& serial_out)
      : poll(std::move(poll_callback)),
        settings(settings_in),
        context(client_context()),
        stream(loop, context),
        watchdog(loop),
        close_timer(loop),
        serial(serial_out),
        host(host_text),
        port(port_text) {}
  ~Session();

  void open();
  void transmit(const std::string& text);
  std::string read_line();
  void read_into(std::uint64_t count, std::ostream& out);

  void call_poll() {
    if (poll) poll();
  }
  // One completed event of the loop. Every caller waits on an operation in
  // flight, so there is always one to come. While it waits the poll is asked
  // every poll_interval (`polling`), so a stop is seen although the peer says
  // nothing; the poll may throw.
  void run_one(bool polling = true) {
    if (loop.stopped()) loop.restart();
    if (!polling) {
      if (loop.run_one() == 0) throw_read_failure();
      return;
    }
    while (loop.run_one_for(poll_interval) == 0) {
      if (loop.stopped()) throw_read_failure();
      call_poll();
    }
  }
  // Runs events until `done` holds, with the poll and the watchdog looked at
  // after each.
  template <class Done>
  void wait_until(Done done) {
    while (!done()) {
      run_one();
      call_poll();
      if (timed_out) throw_timeout();
    }
  }

  // `answer_ends`: the wait is what is left of the answer's deadline.
  void set_watchdog(std::chrono::milliseconds wait, bool answer_ends = false);
  void disarm_watchdog();
  void log_answer_deadline() const;
  // An answer (a line or a counted read) begins: its deadline runs from now.
  void begin_answer() { answer_end = std::chrono::steady_clock::now() + settings.answer_deadline; }
  // Throws "timeout" once the answer's deadline has passed.
  void check_answer_deadline();
  // The wait of the next read: the network wait, or what is left of the
  // answer's deadline when that is less.
  std::chrono::milliseconds read_wait() const;
  void start_read();
  // Runs events until the read in flight has ended, looking at the poll, the
  // closing and the watchdog before each.
  void finish_read();
  void on_read(const error_code& error, std::size_t count);
  void on_transmit(const error_code& error);
  void shutdown();
  void on_shutdown(const error_code& error);
  // Completion of the connection or the handshake, which the constructor waits for.
  void end_step(const error_code& error) {
    --in_flight;
    step_error = error;
    step_done = true;
  }
  void drop_connection() {
    error_code ignored;
    stream.lowest_layer().close(ignored);
  }
  std::string peer_text() const { return " " + host + ", port " + port + " "; }
  std::size_t take_buffered(std::size_t most) {
    const std::size_t k = std::min(most, end - begin);
    begin += k;
    if (begin == end) begin = end = 0;
    return k;
  }

  Poll poll;
  Tls_settings settings;
  asio::io_context loop;
  ssl::context context;
  ssl::stream<tcp::socket> stream;
  asio::steady_timer watchdog;
  asio::steady_timer close_timer;
  bool watchdog_armed = false;
  bool timed_out = false;
  std::chrono::steady_clock::time_point answer_end;  // set by begin_answer before any read
  bool closing = false;
  std::array<char, buffer_size> buffer{};
  std::size_t begin = 0;
  std::size_t end = 0;
  bool read_pending = false;
  std::string line;
  std::int64_t remaining = 0;
  std::string& serial;
  bool write_pending = false;
  std::string host;
  std::string port;

  // The bytes of the write in flight: they must outlive a transmit that was
  // abandoned by a throw.
  std::string outgoing;
  // Socket operations in flight (connect, handshake, read, write, close); the
  // destructor waits for them.
  int in_flight = 0;
  bool writing = false;
  bool handshaken = false;
  error_code step_error;
  bool step_done = false;
  // A watchdog wait that was replaced or disarmed may still complete as
  // expired; only the wait of the current generation counts.
  unsigned watchdog_generation = 0;
};

void TLS_client::Session::open() {
  log_at(logging::severity_level::trace) << "target: " << host << ", port " << port;

  X509_STORE* roots = trusted_roots(settings.ca_file);
  SSL_CTX_set1_cert_store(context.native_handle(), roots);
  X509_STORE_free(roots);
  stream.set_verify_mode(ssl::verify_peer);
  SSL* ssl_handle = stream.native_handle();
  X509_VERIFY_PARAM* verify = SSL_get0_param(ssl_handle);
  error_code not_an_address;
  asio::ip::make_address(host, not_an_address);
  int named = 0;
  if (!not_an_address) {
    named = X509_VERIFY_PARAM_set1_ip_asc(verify, host.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(verify, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    named = X509_VERIFY_PARAM_set1_host(verify, host.c_str(), host.size()) == 1 &&
            SSL_set_tlsext_host_name(ssl_handle, host.c_str()) == 1;
  }
  if (named != 1) throw std::runtime_error("handshake failed: host name cannot be verified");

  // Resolve.
  const auto resolution = start_resolution(host, port);
  const auto deadline = std::chrono::steady_clock::now() + settings.network_wait;
  for (;;) {
    {
      std::unique_lock lock(resolution->mutex);
      resolution->done_signal.wait_for(lock, resolve_poll_step, [&] { return resolution->done; });
      if (resolution->done) break;
    }
    call_poll();
    if (std::chrono::steady_clock::now() >= deadline) {
      log_at(logging::severity_level::warning) << peer_text() << "watchdog timer expired";
      timed_out = true;
      throw_timeout();
    }
  }
  if (resolution->error) throw boost::system::system_error(resolution->error, "resolve");
  call_poll();

  // Connect.
  step_done = false;
  ++in_flight;
  asio::async_connect(stream.lowest_layer(), resolution->endpoints,
                      [this](const error_code& error, const tcp::endpoint&) { end_step(error); });
  set_watchdog(settings.network_wait);
  wait_until([&] { return step_done; });
  disarm_watchdog();
  if (step_error) throw boost::system::system_error(step_error, "connect");

  stream.lowest_layer().set_option(tcp::no_delay(true));

  stream.set_verify_callback([this](bool preverified, ssl::verify_context& verification) {
    serial = serial_text(X509_STORE_CTX_get_current_cert(verification.native_handle()));
    return preverified;
  });

  // Handshake.
  step_done = false;
  ++in_flight;
  stream.async_handshake(ssl::stream_base::client, [this](const error_code& error) { end_step(error); });
  set_watchdog(settings.network_wait);
  wait_until([&] { return step_done; });
  disarm_watchdog();
  if (step_error) throw std::runtime_error("handshake failed: " + step_error.message());
  handshaken = true;
  log_at(logging::severity_level::trace) << "handshake done";
}

void TLS_client::Session::set_watchdog(std::chrono::milliseconds wait, bool answer_ends) {
  if (watchdog_armed) watchdog.cancel();
  const unsigned generation = ++watchdog_generation;
  watchdog.expires_after(wait);
  watchdog_armed = true;
  watchdog.async_wait([this, generation, answer_ends](const error_code& error) {
    if (error == asio::error::operation_aborted || generation != watchdog_generation) return;
    if (answer_ends)
      log_answer_deadline();
    else
      log_at(logging::severity_level::warning) << peer_text() << "watchdog timer expired";
    timed_out = true;
  });
}

void TLS_client::Session::disarm_watchdog() {
  if (!watchdog_armed) return;
  ++watchdog_generation;
  watchdog.cancel();
  watchdog_armed = false;
}

void TLS_client::Session::transmit(const std::string& text) {
  if (timed_out) throw_timeout();
  // A closing session takes no more data; the next read reports the failure.
  if (closing) return;
  // Only after an abandoned transmit can a write still be in flight: let it end.
  wait_until([&] { return !writing || closing; });
  if (closing) return;
  write_pending = true;
  writing = true;
  outgoing = text;
  ++in_flight;
  asio::async_write(stream, asio::buffer(outgoing), [this](const error_code& error, std::size_t) {
    --in_flight;
    writing = false;
    on_transmit(error);
  });
  set_watchdog(settings.network_wait);
  wait_until([&] { return closing || !write_pending; });
  disarm_watchdog();
}

void TLS_client::Session::on_transmit(const error_code& error) {
  if (error) {
    log_at(logging::severity_level::warning) << "transmit error" << ": " << error.message();
    shutdown();
    return;
  }
  write_pending = false;
}

void TLS_client::Session::log_answer_deadline() const {
  log_at(logging::severity_level::warning) << peer_text() << "answer not whole within "
                                           << settings.answer_deadline.count() << " ms";
}

void TLS_client::Session::check_answer_deadline() {
  if (std::chrono::steady_clock::now() < answer_end) return;
  log_answer_deadline();
  timed_out = true;
  throw_timeout();
}

std::chrono::milliseconds TLS_client::Session::read_wait() const {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(answer_end - std::chrono::steady_clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), settings.network_wait);
}

void TLS_client::Session::start_read() {
  if (read_pending || closing) return;
  ++in_flight;
  stream.async_read_some(asio::buffer(buffer.data() + end, buffer_size - end),
                         [this](const error_code& error, std::size_t count) {
                           --in_flight;
                           on_read(error, count);
                         });
  const auto wait = read_wait();
  set_watchdog(wait, wait < settings.network_wait);
  read_pending = true;
}

void TLS_client::Session::on_read(const error_code& error, std::size_t count) {
  if (watchdog_armed && !timed_out) disarm_watchdog();
  if (error)
    shutdown();
  else
    end += count;
  read_pending = false;
}

void TLS_client::Session::finish_read() {
  for (;;) {
    call_poll();
    if (closing) throw_read_failure();
    if (timed_out) throw_timeout();
    if (!read_pending) return;
    run_one();
  }
}

std::string TLS_client::Session::read_line() {
  if (closing) throw_read_failure();
  if (timed_out) throw_timeout();
  line.clear();
  begin_answer();
  for (;;) {
    if (!read_pending) {
      const char* first = buffer.data() + begin;
      const char* last = buffer.data() + end;
      const char* line_end = std::find(first, last, '\n');
      if (line_end != last) ++line_end;
      line.append(first, line_end);
      take_buffered(static_cast<std::size_t>(line_end - first));
      const bool complete = !line.empty() && line.back() == '\n';
      if (line.size() - (complete ? 1 : 0) > line_limit) {
        log_at(logging::severity_level::warning) << peer_text() << "line longer than " << line_limit << " bytes";
        shutdown();
      } else if (!complete) {
        check_answer_deadline();
        start_read();
      }
    }
    if (read_pending) run_one();
    finish_read();
    if (!line.empty() && line.back() == '\n') return utf_convert::sanitize(line, line_code_points);
  }
}

void TLS_client::Session::read_into(std::uint64_t count, std::ostream& out) {
  if (count == 0 || closing) return;
  if (timed_out) throw_timeout();
  remaining = gsl::narrow<std::int64_t>(count);
  begin_answer();
  while (remaining > 0) {
    if (!read_pending) {
      const std::size_t k = std::min(static_cast<std::size_t>(remaining), end - begin);
      out.write(buffer.data() + begin, static_cast<std::streamsize>(k));
      take_buffered(k);
      remaining -= static_cast<std::int64_t>(k);
      if (remaining > 0) {
        check_answer_deadline();
        start_read();
      }
    }
    if (read_pending) run_one();
    finish_read();
  }
}

void TLS_client::Session::shutdown() {
  if (closing) return;
  closing = true;
  if (watchdog_armed && !timed_out) disarm_watchdog();
  if (!handshaken || read_pending || writing) {
    // TLS allows no close while a read or write is under way: drop the connection.
    drop_connection();
  } else {
    ++in_flight;
    stream.async_shutdown([this](const error_code& error) {
      --in_flight;
      on_shutdown(error);
    });
  }
  log_at(logging::severity_level::trace) << "session shutdown initiated";
}

void TLS_client::Session::on_shutdown(const error_code& error) {
  if (is_orderly_end(error))
    log_at(logging::severity_level::trace) << "session shutdown completed";
  else
    log_at(logging::severity_level::warning) << peer_text() << "shutdown error: " << error.message();
}

TLS_client::Session::~Session() {
  try {
    shutdown();
    if (in_flight > 0) {
      // A peer that ignores the close notification, or a read or write that
      // hangs, is cut off after the close wait.
      close_timer.expires_after(settings.close_wait);
      close_timer.async_wait([this](const error_code& error) {
        if (!error) drop_connection();
      });
      while (in_flight > 0) run_one(false);
    }
    close_timer.cancel();
    disarm_watchdog();
    loop.restart();
    loop.run();
    log_at(logging::severity_level::debug) << "~TLS_client exit";
  } catch (...) {
  }
}

void check_ca_file(const std::string& ca_file) { X509_STORE_free(trusted_roots(ca_file)); }

TLS_client::TLS_client(const std::string& host, const std::string& port, Poll poll, const Tls_settings& settings)
    : session(std::make_unique<Session>(host, port, std::move(poll), settings, serial)) {
  session->open();
}

TLS_client::~TLS_client() = default;

void TLS_client::transmit(const std::string& text) { session->transmit(text); }

std::string TLS_client::read_line() { return session->read_line(); }

std::function<void(std::ostream&)> TLS_client::read(std::uint64_t count) {
  return [this, count](std::ostream& out) { session->read_into(count, out); };
}

}  // namespace sarnik
