/*
 * Runs a TLS_client against scripted servers on the loopback address and checks what it returns,
 * what it throws and how long it takes. A test starts a server with a certificate and a script,
 * connects to the port the server reports, and compares lines, bytes or the exception text that
 * error_of catches. Where a test has both, the server is declared first, so the client closes
 * while its peer still exists. Many scripts end in a stall, which turns a wait for more data into
 * "timeout" instead of a closed session.
 */
#include "remote_backup/tls_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>
#include <gsl/narrow>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "support/backup_service_scripts.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_test_server.hpp"

namespace sarnik {
namespace {

using namespace std::chrono_literals;
using testing::Certificate_request;
using testing::Server_connection;
using testing::Test_certificate_authority;
using testing::Tls_test_server;
using Clock = std::chrono::steady_clock;

// The fields go in by position: authority file, network wait, close wait. The last two have the
// same type, so swapping them would still compile.
Tls_settings trusting(std::chrono::milliseconds network_wait = 2s) {
  return Tls_settings{Test_certificate_authority::shared_ca_file(), network_wait, 500ms};
}

testing::Pem_identity issued(const Certificate_request& request = {}) {
  return Test_certificate_authority::shared().issue(request);
}

// The text of what `action` throws as std::exception.
template <class Action>
std::string error_of(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(TlsClientTest, KeepsTheServerCertificateSerial) {
  struct Row {
    const char* name;
    long serial;
    const char* host;
    const char* expected;
  };
  // 0x0A1B printed as a plain hexadecimal number would be "A1B"; the client must give whole bytes,
  // "0A1B", yet a single "0" for zero. The text is hashed in the upload handshake, so a lost digit
  // would change the digest.
  const Row rows[] = {
      {"two bytes with a leading zero digit, by address", 0x0A1B, "127.0.0.1", "0A1B"},
      {"zero, by name", 0, "localhost", "0"},
  };
  for (const Row& row : rows) {
    Tls_test_server server(issued({.serial = row.serial}), [](Server_connection& c) { c.stall(); });
    TLS_client client(row.host, server.port(), {}, trusting());
    EXPECT_EQ(client.serial, row.expected) << row.name;
  }
}

TEST(TlsClientTest, HandsOutBufferedDataWithoutFurtherReads) {
  // One record holds everything; the server then stalls, so any further
  // network read would end in "timeout".
  Tls_test_server server(issued(), [](Server_connection& c) {
    c.send("OK\r\nNEXT\tx\r\n\r\nabcdefgh");
    c.stall();
  });
  TLS_client client("127.0.0.1", server.port(), {}, trusting(1s));
  EXPECT_EQ(client.read_line(), "OK");
  EXPECT_EQ(client.read_line(), "NEXTx");
  EXPECT_EQ(client.read_line(), "");
  std::ostringstream bytes;
  client.read(0)(bytes);
  client.read(3)(bytes);
  EXPECT_EQ(bytes.str(), "abc");
  // 3 + 5 uses up the eight bytes after the empty line; the ninth, asked for below, would have to
  // come from the stalled server.
  client.read(5)(bytes);
  EXPECT_EQ(bytes.str(), "abcdefgh");
  EXPECT_EQ(error_of([&] { client.read(1)(bytes); }), "timeout");
}

TEST(TlsClientTest, AssemblesAndCleansLines) {
  // The letter takes two bytes in UTF-8, so 300 of them are 600 bytes. The cut at 256 counts code
  // points and leaves 512 bytes; a cut at 256 bytes would leave 128 letters.
  std::string danish_300;
  for (int i = 0; i < 300; ++i) danish_300 += "æ";
  std::string danish_256;
  for (int i = 0; i < 256; ++i) danish_256 += "æ";
  struct Row {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
  };
  // In the third row the outer blanks go, the tab and the 0x01 vanish, and the blank between b and
  // c stays. That blank also ends the escape: without it the compiler would read \x01c as one
  // character. The last row separates the two limits: 64 KiB accepted, 256 code points returned.
  const Row rows[] = {
      {"a line in three pieces", {"HEL", "LO WO", "RLD\r\n"}, "HELLO WORLD"},
      {"300 code points cut to 256", {danish_300 + "\n"}, danish_256},
      {"blanks and control bytes", {"  a\tb\x01 c \r\n"}, "ab c"},
      {"a line of exactly 64 KiB", {std::string(65536, 'x') + "\n"}, std::string(256, 'x')},
  };
  for (const Row& row : rows) {
    Tls_test_server server(issued(), [&](Server_connection& c) {
      c.send_in_pieces(row.pieces, 20ms);
      c.stall();
    });
    TLS_client client("127.0.0.1", server.port(), {}, trusting());
    EXPECT_EQ(client.read_line(), row.expected) << row.name;
  }
}

TEST(TlsClientTest, ReturnsTheLastLineBeforeCloseThenFailsForGood) {
  Tls_test_server server(issued(), [](Server_connection& c) {
    c.send("LAST\r\n");
    c.close();
  });
  TLS_client client("127.0.0.1", server.port(), {}, trusting());
  EXPECT_EQ(client.read_line(), "LAST");
  EXPECT_EQ(error_of([&] { client.read_line(); }), "session read failure");
  // Asked twice because the failure has to stick: a second call must neither block nor find
  // another error.
  EXPECT_EQ(error_of([&] { client.read_line(); }), "session read failure");
  // After a timeout a counted read throws, but here it does not, so the number of bytes written is
  // the only sign of a short answer.
  std::ostringstream bytes;
  client.read(10)(bytes);  // a closing session hands out nothing, quietly
  EXPECT_EQ(bytes.str(), "");
}

TEST(TlsClientTest, RefusesALineOver64KiB) {
  Tls_test_server server(issued(), [](Server_connection& c) {
    // Four times 16384 is 65536 bytes, the longest line accepted; the "y" is byte 65537. No line
    // end is ever sent, so a client without the limit would wait on and report "timeout" instead.
    c.send_in_pieces({std::string(16384, 'x'), std::string(16384, 'x'), std::string(16384, 'x'),
                      std::string(16384, 'x'), "y"},
                     0ms);
    c.stall();
  });
  TLS_client client("127.0.0.1", server.port(), {}, trusting());
  EXPECT_EQ(error_of([&] { client.read_line(); }), "session read failure");
}

TEST(TlsClientTest, StalledServerTimesOutAfterTenSecondsForGood) {
  Tls_test_server server(issued(), [](Server_connection& c) {
    c.note(c.read_line());
    c.stall();
  });
  Tls_settings settings;  // the real ten-second wait
  settings.ca_file = Test_certificate_authority::shared_ca_file();
  TLS_client client("127.0.0.1", server.port(), {}, settings);
  client.transmit("HELLO\n");
  // Taken after the transmit, so the time is that of the read alone. The bound of 9.5 leaves half
  // a second of slack, and there is no upper bound for a loaded machine to miss.
  const auto start = Clock::now();
  EXPECT_EQ(error_of([&] { client.read_line(); }), "timeout");
  EXPECT_GE(seconds_since(start), 9.5);
  // The first timeout settles the session: later reads and writes repeat it. A late answer taken
  // up now would be matched to the wrong command.
  EXPECT_EQ(error_of([&] { client.read_line(); }), "timeout");
  EXPECT_EQ(error_of([&] { client.transmit("MORE\n"); }), "timeout");
  std::ostringstream bytes;
  EXPECT_EQ(error_of([&] { client.read(1)(bytes); }), "timeout");
  EXPECT_EQ(server.notes(), std::vector<std::string>{"HELLO\n"});
}

// Not derived from std::exception, so a handler for that type anywhere on the way cannot catch it
// or change it.
struct Stop_request {};

TEST(TlsClientTest, ThrowingPollPassesUnchangedAndDestructionStaysQuiet) {
  enum class Phase { construction, transmit, read_line, read };
  for (const Phase phase : {Phase::construction, Phase::transmit, Phase::read_line, Phase::read}) {
    Tls_test_server server(issued(), [](Server_connection& c) {
      c.read_line();
      // Twelve bytes and no line end: read_line keeps waiting, and read(100) still lacks 88. Both
      // therefore have to wait on the network, where the armed poll can stop them.
      c.send("partial line");
      c.stall();
    });
    // Armed from the start only for construction; the other phases need a working session first.
    // The poll holds the flag by reference, so setting it later reaches the client already made.
    bool armed = phase == Phase::construction;
    const auto poll = [&armed] {
      if (armed) throw Stop_request{};
    };
    bool stopped = false;
    try {
      // The client lives inside the try block, so in the later phases its destructor runs while
      // Stop_request is in flight and the poll is still armed. An exception leaving the destructor
      // then would end the program through std::terminate.
      TLS_client client("127.0.0.1", server.port(), poll, trusting());
      if (phase != Phase::transmit) client.transmit("GO\n");
      armed = true;
      std::ostringstream bytes;
      if (phase == Phase::transmit) client.transmit("GO\n");
      if (phase == Phase::read_line) client.read_line();
      if (phase == Phase::read) client.read(100)(bytes);
    } catch (const Stop_request&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped) << static_cast<int>(phase);
  }
}

TEST(TlsClientTest, HandshakeFailsForCertificatesThatDoNotVerify) {
  struct Row {
    const char* name;
    testing::Pem_identity identity;
    std::string ca_file;
    int max_tls_version;
    const char* host = "127.0.0.1";
  };
  const std::string ca = Test_certificate_authority::shared_ca_file();
  // Apart from its named fault a row is in order, so no other fault can cause the refusal: the
  // expired certificate, valid from 30 days ago until yesterday, still has the right names and
  // authority.
  const Row rows[] = {
      {"other name, by address", issued({.dns_names = {"other.example"}, .ip_addresses = {}}), ca, 0},
      // The address in the certificate is right: only the name can refuse it.
      {"other name, by name", issued({.dns_names = {"other.example"}, .ip_addresses = {"127.0.0.1"}}), ca, 0,
       "localhost"},
      {"other address", issued({.dns_names = {}, .ip_addresses = {"127.0.0.2"}}), ca, 0},
      {"self-signed", Test_certificate_authority::self_signed({}), ca, 0},
      {"expired", issued({.valid_from_days = -30, .valid_until_days = -1}), ca, 0},
      {"not yet valid", issued({.valid_from_days = 2, .valid_until_days = 30}), ca, 0},
      {"authority not given", issued(), "", 0},
      {"TLS 1.1 only", issued(), ca, TLS1_1_VERSION},
  };
  for (const Row& row : rows) {
    Tls_test_server server(row.identity, [](Server_connection& c) { c.send("SHOULD NOT ARRIVE\n"); },
                           {.max_tls_version = row.max_tls_version});
    Tls_settings settings = trusting();
    settings.ca_file = row.ca_file;
    const std::string error = error_of([&] { TLS_client client(row.host, server.port(), {}, settings); });
    EXPECT_THAT(error, ::testing::StartsWith("handshake failed: ")) << row.name;
  }
}

TEST(TlsClientTest, SendsTheServerNameOnlyForAName) {
  struct Row {
    const char* host;
    const char* expected;  // as the server reads it from the handshake
  };
  // A name is sent so that a server with several names can pick its
  // certificate; an address is never sent as one.
  for (const Row& row : {Row{"localhost", "localhost"}, Row{"127.0.0.1", ""}}) {
    Tls_test_server server(issued(), [](Server_connection& c) {
      c.note(c.server_name());
      c.close();
    });
    { TLS_client client(row.host, server.port(), {}, trusting()); }
    // The constructor can return before the server has written its note, so the notes are read
    // only once the script has ended.
    ASSERT_TRUE(server.wait_for_scripts(1)) << row.host;
    EXPECT_EQ(server.notes(), std::vector<std::string>{row.expected}) << row.host;
  }
}

// Sets an environment variable for the object's life, then puts back what
// was there before.
class Scoped_environment_variable {
 public:
  Scoped_environment_variable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before the setenv below, which may overwrite or free the text getenv
    // points to.
    if (const char* before = std::getenv(name)) before_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~Scoped_environment_variable() {
    if (before_)
      ::setenv(name_, before_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  Scoped_environment_variable(const Scoped_environment_variable&) = delete;
  Scoped_environment_variable& operator=(const Scoped_environment_variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The protocol version ("TLSv1.1") a client agrees on with the server at
// 127.0.0.1:`port` when it keeps every default of the system's configuration
// and checks no certificate; "refused" when the handshake fails.
std::string version_with_system_defaults(const std::string& port) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  std::string version = "refused";
  if (context != nullptr && socket >= 0 &&
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    SSL* connection = SSL_new(context);
    // The SSL object does not take over a descriptor given this way, so SSL_free leaves it open
    // and the close further down is needed.
    SSL_set_fd(connection, socket);
    if (SSL_connect(connection) == 1) {
      version = SSL_get_version(connection);
      SSL_shutdown(connection);
    }
    SSL_free(connection);
  }
  // OpenSSL keeps errors in a queue per thread. A refused handshake leaves entries there, which
  // the client tested next on this thread could report as its own.
  ERR_clear_error();
  if (socket >= 0) ::close(socket);
  SSL_CTX_free(context);
  return version;
}

// The system's OpenSSL configuration may allow TLS 1.0 and 1.1 (some do);
// the client keeps to 1.2 and later all the same. The configuration is read
// once, when the library starts, so the case runs in a child process started
// with it; the rest of this binary keeps the machine's own.
TEST(TlsClientDeathTest, RefusesTls11WhereTheSystemConfigurationAllowsIt) {
  const testing::Temp_folder folder;
  const auto configuration = folder / "permissive.cnf";
  // The sections form a chain from openssl_conf down to [permissive], whose values become the
  // defaults of new contexts. Security level 0 is needed beside MinProtocol, since newer OpenSSL
  // releases refuse TLS 1.1 at higher levels.
  testing::write_bytes(configuration,
                       "openssl_conf = openssl_init\n"
                       "[openssl_init]\n"
                       "ssl_conf = ssl_configuration\n"
                       "[ssl_configuration]\n"
                       "system_default = permissive\n"
                       "[permissive]\n"
                       "MinProtocol = TLSv1\n"
                       "CipherString = DEFAULT:@SECLEVEL=0\n");
  const Scoped_environment_variable permissive("OPENSSL_CONF", configuration.string());
  // The first line on stderr guards the second: had the configuration not taken effect, it would
  // not name TLSv1.1 and the case would fail, rather than pass because nothing could speak that
  // version. The inner block ends server and client before std::exit, which does not destroy local
  // objects.
  EXPECT_EXIT(
      {
        {
          Tls_test_server server(issued(), [](Server_connection& c) { c.close(); },
                                 {.max_tls_version = TLS1_1_VERSION});
          // That the configuration took: a client of the system's defaults speaks TLS 1.1.
          std::cerr << "system default: " << version_with_system_defaults(server.port()) << "\n";
          std::cerr << "client: "
                    << error_of([&] { TLS_client client("127.0.0.1", server.port(), {}, trusting()); }) << "\n";
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "system default: TLSv1\\.1\nclient: handshake failed: ");
}

TEST(TlsClientTest, ConnectionStepsFailWithTheirNames) {
  EXPECT_THAT(error_of([] { TLS_client client("127.0.0.1", Tls_test_server::unused_port(), {}, trusting()); }),
              ::testing::StartsWith("connect: "));
  EXPECT_THAT(error_of([] { TLS_client client("127.0.0.1", "no-such-service", {}, trusting()); }),
              ::testing::StartsWith("resolve: "));
  // The authority file is checked before the connection: nothing needs to listen on port 443, and
  // the message is the Danish one about the file, not "connect: ".
  Tls_settings missing_roots = trusting();
  missing_roots.ca_file = "/no/such/ca.pem";
  EXPECT_EQ(error_of([&] { TLS_client client("127.0.0.1", "443", {}, missing_roots); }),
            "Filen \"/no/such/ca.pem\" findes ikke");
  EXPECT_THROW(check_ca_file(missing_roots.ca_file), Ca_file_error);
  EXPECT_NO_THROW(check_ca_file(Test_certificate_authority::shared_ca_file()));
}

// A peer that keeps an answer alive with a byte now and then but never
// completes it: a line, or a counted read, ends at the answer deadline.
TEST(TlsClientTest, AnAnswerTricklingInEndsAtTheDeadline) {
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted read" : "line");
    // A byte every 20 ms keeps restarting a wait that measures silence, so the two-second network
    // wait would never run out. The deadline of 300 ms covers the whole answer and cuts in after
    // some 15 bytes.
    Tls_test_server server(issued(), [](Server_connection& c) { c.trickle("x", 20ms); });
    Tls_settings settings = trusting();
    settings.answer_deadline = 300ms;
    const auto start = Clock::now();
    // Without a deadline the wait would last as long as the trickle.
    TLS_client client("127.0.0.1", server.port(), [&] {
      if (seconds_since(start) > 10.0) throw std::runtime_error("no deadline");
    }, settings);
    std::ostringstream bytes;
    EXPECT_EQ(error_of([&] {
                if (counted)
                  client.read(1'000'000)(bytes);
                else
                  client.read_line();
              }),
              "timeout");
  }
}

TEST(TlsClientTest, SilentHandshakeEndsInTimeout) {
  // Plain TCP: the connect succeeds and the wait falls in the handshake. No certificate is used,
  // so the identity is empty.
  Tls_test_server server({}, [](Server_connection& c) { c.stall(); }, {.plain_tcp = true});
  const auto start = Clock::now();
  EXPECT_EQ(error_of([&] { TLS_client client("127.0.0.1", server.port(), {}, trusting(300ms)); }), "timeout");
  // The peer never answers: without the deadline this would not end at all.
  // The bound leaves room for a loaded machine.
  EXPECT_LT(seconds_since(start), 30.0);
}

TEST(TlsClientTest, CloseNotificationIgnoredByThePeerIsBounded) {
  Tls_test_server server(issued(), [](Server_connection& c) { c.stall(); });
  Tls_settings settings = trusting();
  settings.close_wait = 200ms;
  const auto start = Clock::now();
  {
    TLS_client client("127.0.0.1", server.port(), {}, settings);
  }
  // The peer never closes: unbounded, the close would wait for ever.
  EXPECT_LT(seconds_since(start), 30.0);
}

TEST(TlsClientTest, CarriesTheUploadLineProtocol) {
  const std::string constant = "Tw3nty-tw0 byte secret";
  struct Row {
    const char* name;
    testing::Upload_step fault_step;
    bool completed;
  };
  const Row rows[] = {
      {"whole session, answers in pieces", testing::Upload_step::none, true},
      {"server closes instead of taking the lineage", testing::Upload_step::lineage_bytes, false},
  };
  for (const Row& row : rows) {
    testing::Upload_side_options options;
    options.handshake_constant = constant;
    options.fault_step = row.fault_step;
    options.split_pause = 10ms;
    testing::Upload_side side(options);
    Tls_test_server server(issued(), side.script());
    std::string failure;
    {
      TLS_client client("127.0.0.1", server.port(), {}, trusting());
      const std::string nonce = "6f1c1e7e-2b4f-4d8e-9c55-0d2b1a7e9f00";
      client.transmit("HELLO2\t" + nonce + "\t" + testing::handshake_digest(constant, client.serial) +
                      "\t20240305T140709 - Bog.kolbak\n");
      EXPECT_EQ(client.read_line(), testing::handshake_digest(nonce, constant)) << row.name;
      try {
        // A length of 0 is a valid announcement: "LINEAGE\t0" is answered twice like the others.
        // The 20000 bytes of FILE exceed the 16384 that one TLS record can carry, so they travel
        // in more than one.
        for (const auto& [command, bytes] : {std::pair<std::string, std::string>{"META", "m;1\n"},
                                             {"LINEAGE", ""}, {"FILE", std::string(20000, 'f')}}) {
          // There are two answers per command, one to the announced size and one to the bytes.
          // With the fault, META completes, LINEAGE ends in a closed session and FILE is never
          // sent.
          client.transmit(command + "\t" + std::to_string(bytes.size()) + "\n");
          EXPECT_EQ(client.read_line(), "OK");
          client.transmit(bytes);
          EXPECT_EQ(client.read_line(), "OK");
        }
        client.transmit("BYE\n");
        EXPECT_EQ(client.read_line(), "OK");
      } catch (const std::runtime_error& error) {
        failure = error.what();
      }
    }
    ASSERT_TRUE(server.wait_for_scripts(1));
    const auto received = side.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].file_name, "20240305T140709 - Bog.kolbak");
    EXPECT_EQ(received[0].meta, "m;1\n");
    EXPECT_EQ(received[0].completed, row.completed) << row.name;
    EXPECT_EQ(received[0].file, row.completed ? std::string(20000, 'f') : "") << row.name;
    EXPECT_EQ(failure, row.completed ? "" : "session read failure") << row.name;
  }
}

TEST(TlsClientTest, CountedReadRefusesCountsBeyondSignedRange) {
  Tls_test_server server(issued(), [](Server_connection& c) { c.stall(); });
  TLS_client client("127.0.0.1", server.port(), {}, trusting());
  std::ostringstream bytes;
  // 2^63 is one more than a signed 64-bit count can hold (2^63 - 1). The conversion must throw
  // before any waiting: a wait on this stalled server would give a timeout instead.
  EXPECT_THROW(client.read(std::uint64_t{1} << 63)(bytes), gsl::narrowing_error);
}

}  // namespace
}  // namespace sarnik
