/*
 * Tests the uploader up to the point where a job would be sent: its preconditions, its waits, its
 * queue of problems and its search for the server's address. The fixture's parameters point at a
 * local TLS server that plays the lookup service, and tests adjust them before they build an
 * Uploader. `find_server_address` leaves its result in `shared`, guarded by a mutex, where
 * `address` reads it back. Failed lookups show in the captured log, while a stop or conclude
 * leaves the search as an exception.
 */
#include "remote_backup/uploader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kolvaro_engine/settings.hpp"
#include "remote_backup/https_get.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "support/backup_service_scripts.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_test_server.hpp"

namespace sarnik {
namespace {

using namespace std::chrono_literals;
using testing::http_head;
using testing::Server_connection;
using testing::Test_certificate_authority;
using testing::Tls_test_server;
using Clock = std::chrono::steady_clock;

// The lookup test searches the log lines for this text, so it must not be something a log line
// could hold by chance.
const std::string constant = "Tw3nty-tw0 byte secret";  // 22 bytes

// Measured with the steady clock, so a change of the system time during a test does not distort
// the result.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class UploaderTest : public ::testing::Test {
 protected:
  UploaderTest() : user_files(folder.path(), "Kolvaro version 1.0.22, Linux 64bit\n", "1.0.22") {
    parameters.website_ip_target = "127.0.0.1";
    parameters.website_name = "lookup.example";
    parameters.handshake_constant = constant;
    // The test servers' certificates are issued by this same authority, so the client can verify
    // them without the system's own certificates.
    parameters.ca_file = Test_certificate_authority::shared_ca_file();
    parameters.network_wait = 2s;
    parameters.close_wait = 500ms;
  }

  // A lookup server that answers every request with `response`.
  Tls_test_server lookup_server(const std::string& response) {
    // The response is captured by value because the script runs after this function has returned.
    // The request is read to the end of its head before the answer goes out, and the noted head
    // stays available on the server.
    return Tls_test_server(Test_certificate_authority::shared().issue({}), [response](Server_connection& c) {
      c.note(c.read_request_head());
      c.send(response);
      c.close();
    });
  }

  // Severities are compared as the padded labels in the captured log, such as "info---" and
  // "error--"; a plain "info" would match nothing. The order of the lines is kept.
  static std::vector<std::string> texts_of(const std::vector<testing::Log_line>& lines, const std::string& severity) {
    std::vector<std::string> texts;
    for (const auto& line : lines)
      if (line.severity == severity) texts.push_back(line.text);
    return texts;
  }

  // Both texts are copied while the lock is held, so target and port belong to the same lookup
  // result.
  std::pair<std::string, std::string> address(Uploader& uploader) {
    const std::lock_guard lock(uploader.shared.mutex);
    return {uploader.shared.target, uploader.shared.port};
  }

  // `folder` must stay ahead of `user_files`: members are initialised in the order they are
  // declared, and the constructor passes `folder.path()` on to `user_files`.
  testing::Temp_folder folder;
  Kolvaro_user_files user_files;
  General_settings general_settings;
  Uploader_parameters parameters;
};

using UploaderDeathTest = UploaderTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why the fixture
// has a second name. Death tests may fork, and that is best done before other tests have started
// threads.
TEST_F(UploaderDeathTest, ConstructionChecksTheParameters) {
  struct Row {
    const char* name;
    std::function<void(Uploader_parameters&)> change;
    const char* expression;
  };
  // The expected text repeats the condition as it is written in the source, blanks and brackets
  // included, so rewording the precondition means changing it here too.
  const Row rows[] = {
      {"empty user agent", [](Uploader_parameters& p) { p.user_agent_string.clear(); },
       "!parameters.user_agent_string.empty()"},
      {"target without port", [](Uploader_parameters& p) { p.target_override = "127.0.0.1"; },
       "(parameters.target_override.empty() && parameters.port_override.empty()) || "
       "(!parameters.target_override.empty() && !parameters.port_override.empty())"},
      {"port without target", [](Uploader_parameters& p) { p.port_override = "7001"; },
       "(parameters.target_override.empty() && parameters.port_override.empty()) || "
       "(!parameters.target_override.empty() && !parameters.port_override.empty())"},
  };
  for (const Row& row : rows) {
    // Works on a copy, so one row's faulty change does not carry over to the next row or to the
    // valid cases below.
    Uploader_parameters p = parameters;
    row.change(p);
    // The whole message, with every regular-expression character escaped.
    std::string pattern;
    for (const char c : "Fejl detekteret i Uploader: indgangsbetingelse ikke opfyldt:\n" + std::string(row.expression)) {
      // For instance, "empty()" becomes "empty\(\)" and "||" becomes "\|\|". Unescaped, the
      // brackets would form groups and the bars alternatives, and the pattern could match far less
      // than the full message.
      if (std::string_view("()|.*+?[]{}^$\\").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    // The constructor runs in a child process, which must end by a normal exit with code 1. The
    // pattern is matched against what the child wrote to standard error.
    EXPECT_EXIT({ Uploader uploader(user_files, p, general_settings); }, ::testing::ExitedWithCode(1), pattern) << row.name;
  }
  // What passes: both overrides, no constant, the full constant.
  Uploader_parameters pair = parameters;
  pair.target_override = "127.0.0.1";
  pair.port_override = "7001";
  Uploader with_pair(user_files, pair, general_settings);
  Uploader_parameters none = parameters;
  none.handshake_constant.clear();
  Uploader without_constant(user_files, none, general_settings);
  // An uploader that has not been started already counts as finished, so `finished` alone does not
  // tell that it ever ran.
  EXPECT_TRUE(with_pair.finished.load());
  EXPECT_FALSE(with_pair.started);
  // A constant typed one character short is the user's to mend: the remote
  // backup stays off, with a text that says so.
  Uploader_parameters short_constant = pair;
  // Leaves 21 characters. Unlike the rows above, this does not end the program: the object can be
  // built and reports the problem itself.
  short_constant.handshake_constant.pop_back();
  Uploader with_short_constant(user_files, short_constant, general_settings);
  EXPECT_FALSE(with_short_constant.switched_on());
  EXPECT_THAT(with_short_constant.settings_problem(), ::testing::HasSubstr("handshake_constant"));
}

TEST_F(UploaderTest, KillableWaitEndsSoonAfterConcludeOrStop) {
  for (const bool conclude : {true, false}) {
    // The flag set in one round stays set on its object, so the next round needs an uploader of
    // its own.
    Uploader uploader(user_files, parameters, general_settings);
    std::thread asker([&] {
      std::this_thread::sleep_for(200ms);
      (conclude ? uploader.conclude_flag : uploader.stop_flag).store(true);
    });
    const auto start = Clock::now();
    uploader.killable_wait(40s);
    const double waited = seconds_since(start);
    asker.join();
    EXPECT_GE(waited, 0.2);
    // The bound lies far below the 40 seconds asked for, so passing it means the flag ended the
    // wait and not the time running out.
    EXPECT_LT(waited, 2.0) << "40 s wait not ended by " << (conclude ? "conclude" : "stop");
  }
  Uploader uploader(user_files, parameters, general_settings);
  const auto start = Clock::now();
  // Durations with a fraction are accepted, and with neither flag set the wait lasts its full
  // time. The nearest float to 0.3 lies slightly above it, so the lower bound below still fits.
  uploader.killable_wait(std::chrono::duration<float>(0.3f));
  EXPECT_GE(seconds_since(start), 0.3);
}

TEST_F(UploaderTest, WakeReleasesCountOnce) {
  Uploader uploader(user_files, parameters, general_settings);
  EXPECT_FALSE(uploader.wake.try_acquire_for(0ms));
  // Two releases with nobody waiting leave a single wake-up: the first acquire takes it and the
  // second runs into its 50 ms limit. A caller can therefore not count jobs by counting releases.
  uploader.wake.release();
  uploader.wake.release();
  EXPECT_TRUE(uploader.wake.try_acquire_for(0ms));
  EXPECT_FALSE(uploader.wake.try_acquire_for(50ms));

  // A waiting thread is woken at once by a release.
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    uploader.wake.release();
  });
  const auto start = Clock::now();
  // The acquire would give up after 20 seconds, so returning true in under 10 shows that the
  // release at about 100 ms woke it.
  EXPECT_TRUE(uploader.wake.try_acquire_for(20s));
  EXPECT_LT(seconds_since(start), 10.0);
  releaser.join();
}

TEST_F(UploaderTest, ProblemsFromTwoThreadsAreQueuedWhole) {
  Uploader uploader(user_files, parameters, general_settings);
  constexpr int count = 500;
  auto producer = [&](char tag) {
    // Every text is 200 equal letters and a running number, so a mixed or cut text, a lost one and
    // a changed order can all be told from the content.
    for (int i = 0; i < count; ++i) uploader.push_problem(std::string(200, tag) + std::to_string(i));
  };
  std::thread a(producer, 'a');
  std::thread b(producer, 'b');
  a.join();
  b.join();
  const auto problems = uploader.take_problems();
  ASSERT_EQ(problems.size(), 2u * count);
  int next_a = 0;
  int next_b = 0;
  for (const auto& text : problems) {
    // The two threads may interleave in any way, but the texts of one thread must keep their
    // order. Each letter therefore has its own counter for the number expected next.
    int& next = text.front() == 'a' ? next_a : next_b;
    EXPECT_EQ(text, std::string(200, text.front()) + std::to_string(next));
    ++next;
  }
  // Together with the total of 1000 checked above, 500 from one thread means 500 from the other.
  EXPECT_EQ(next_a, count);
  // Taking the problems also empties the queue, so none is handed over twice.
  EXPECT_TRUE(uploader.take_problems().empty());
}

TEST_F(UploaderTest, FindsTheServerAddressByLookup) {
  Tls_test_server server(Test_certificate_authority::shared().issue({}), testing::lookup_side("up.example", "7001"));
  // The port is known once the server exists, so the server is made first and the uploader after
  // it.
  parameters.lookup_port = server.port();
  Uploader uploader(user_files, parameters, general_settings);
  // Captured from debug level up, so the search for the constant below covers the detailed lines
  // as well as the info lines.
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] { uploader.find_server_address(); });
  EXPECT_EQ(address(uploader), std::make_pair(std::string("up.example"), std::string("7001")));
  // A successful lookup ends the search: one connection, although more tries would be allowed.
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_EQ(texts_of(lines, "info---"),
            (std::vector<std::string>{"target 'up.example', port '7001'",
                                      "server address obtained from 127.0.0.1; target: up.example, port 7001"}));
  for (const auto& line : lines) EXPECT_EQ(line.text.find(constant), std::string::npos) << line.text;
}

TEST_F(UploaderTest, LookupFailuresAreLoggedAndLeaveNoAddress) {
  struct Row {
    const char* name;
    std::string body;
    std::vector<std::string> fields;
    std::string error;
  };
  // Both keys must stand in the unnamed section. With one missing, or both below a section line,
  // the error quotes the answer as received, line breaks included.
  const Row rows[] = {
      {"only the target", "target = up.example\n", {},
       "find_server_address: target and port not found in server response - 127.0.0.1 responded "
       "'target = up.example\n'"},
      {"keys under a section", "[server]\ntarget = up.example\nport = 7001\n", {},
       "find_server_address: target and port not found in server response - 127.0.0.1 responded "
       "'[server]\ntarget = up.example\nport = 7001\n'"},
      {"length in lower case", "target = up.example\nport = 7001\n", {"content-length: 30"},
       "find_server_address: empty server response"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> fields = row.fields;
    // Rows without header fields of their own get the true length of their body, so they fail for
    // its content and not for a wrong length.
    if (fields.empty()) fields.push_back("Content-Length: " + std::to_string(row.body.size()));
    auto server = lookup_server(http_head("HTTP/1.1 200 OK", fields) + row.body);
    parameters.lookup_port = server.port();
    // With one try there is one error line, which lets the whole list of errors be compared with a
    // single text.
    parameters.lookup_attempts = 1;
    Uploader uploader(user_files, parameters, general_settings);
    {
      // An older address is planted first, so the empty result below proves that a failed lookup
      // clears it and does not leave a stale server in use. The braces release the mutex before
      // the lookup, which writes the same fields.
      const std::lock_guard lock(uploader.shared.mutex);
      uploader.shared.target = "old.example";
      uploader.shared.port = "1";
    }
    const auto lines = testing::captured_log(logging::severity_level::info, [&] { uploader.find_server_address(); });
    EXPECT_EQ(texts_of(lines, "error--"), std::vector<std::string>{row.error}) << row.name;
    EXPECT_EQ(address(uploader), std::make_pair(std::string(), std::string())) << row.name;
  }
}

// A lookup server that answers with endless lines, in a refused header or
// in a body without the address: the log keeps a few of them and a count of
// the rest, however many tries there are.
TEST_F(UploaderTest, AnAnswerReachesTheLogInAFewLinesWhateverItsLength) {
  constexpr int many = 3000;
  std::string header_lines;
  std::string body;
  for (int i = 0; i < many; ++i) {
    header_lines += "X-" + std::to_string(i) + ": y\r\n";
    body += "linje " + std::to_string(i) + "\n";
  }
  struct Row {
    const char* name;
    std::string response;
    std::string counted;  // the end of the error line that counts what was left out
  };
  // The texts depend on `logged_answer_lines`. Numbering starts at 0, so "linje 7" as the last
  // line kept fits a limit of 8, which leaves 3000 - 8 = 2992 lines counted for the body and 3002
  // - 8 = 2994 for the header. Changing the limit means changing that literal 7 as well.
  const Row rows[] = {
      {"refused, with endless header lines", "HTTP/1.1 500 Internal Server Error\r\n" + header_lines + "\r\n",
       // the status line, the header lines and the empty line that ends them
       "response: " + std::to_string(many + 2 - logged_answer_lines) + " more lines not logged"},
      {"a body of endless lines",
       http_head("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size())}) + body,
       "linje 7\n[" + std::to_string(many - logged_answer_lines) + " more lines]'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto server = lookup_server(row.response);
    parameters.lookup_port = server.port();
    parameters.lookup_attempts = 2;
    Uploader uploader(user_files, parameters, general_settings);
    const auto lines = testing::captured_log(logging::severity_level::info, [&] { uploader.find_server_address(); });
    const auto errors = texts_of(lines, "error--");
    ASSERT_FALSE(errors.empty());
    // For each of the two tries, the limit plus two further lines are allowed.
    EXPECT_LE(errors.size(), 2u * (logged_answer_lines + 2));
    EXPECT_THAT(errors, ::testing::Contains(::testing::EndsWith(row.counted)));
    std::size_t logged = 0;
    for (const auto& text : errors) logged += text.size();
    // A bound on the characters as well as the lines, since one error line can hold several lines
    // of the answer. The body alone is more than 24000 characters long.
    EXPECT_LT(logged, 4000u);
  }
}

TEST_F(UploaderTest, FiveFailedLookupsInARowThenGivesUp) {
  // Nothing listens on this port, so every try fails on connecting. The fixture leaves
  // `lookup_attempts` at its built-in 5, which is where the five error lines come from.
  parameters.lookup_port = Tls_test_server::unused_port();
  Uploader uploader(user_files, parameters, general_settings);
  const auto lines = testing::captured_log(logging::severity_level::info, [&] { uploader.find_server_address(); });
  const auto errors = texts_of(lines, "error--");
  ASSERT_EQ(errors.size(), 5u);
  for (const auto& error : errors) EXPECT_THAT(error, ::testing::StartsWith("find_server_address: connect: "));
  EXPECT_EQ(address(uploader), std::make_pair(std::string(), std::string()));
}

TEST_F(UploaderTest, OverridePairIsTakenWithoutConnecting) {
  auto server = lookup_server(http_head("HTTP/1.1 200 OK", {"Content-Length: 0"}));
  parameters.lookup_port = server.port();
  // Neither value could be connected to, which shows that the pair is taken as plain text, without
  // being resolved or checked. The server is there to prove that nobody calls it.
  parameters.target_override = "not a host";
  parameters.port_override = "no port";
  Uploader uploader(user_files, parameters, general_settings);
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] { uploader.find_server_address(); });
  EXPECT_EQ(address(uploader), std::make_pair(std::string("not a host"), std::string("no port")));
  EXPECT_EQ(texts_of(lines, "info---"), std::vector<std::string>{"override: target 'not a host', port 'no port'"});
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(UploaderTest, OfflineWithoutConstantOrServerConnectsNowhereAndSaysSoOnce) {
  struct Row {
    const char* name;
    std::function<void(Uploader_parameters&)> change;
  };
  // The second row shows that the constant comes first: without it, even a complete override pair
  // is not taken over, and the address stays empty.
  const Row rows[] = {
      {"no constant", [](Uploader_parameters& p) { p.handshake_constant.clear(); }},
      {"no constant, override pair",
       [](Uploader_parameters& p) {
         p.handshake_constant.clear();
         p.target_override = "127.0.0.1";
         p.port_override = "7001";
       }},
      {"no lookup host", [](Uploader_parameters& p) { p.website_ip_target.clear(); }},
  };
  for (const Row& row : rows) {
    auto server = lookup_server(http_head("HTTP/1.1 200 OK", {"Content-Length: 0"}));
    Uploader_parameters p = parameters;
    p.lookup_port = server.port();
    row.change(p);
    // A new uploader for each row, so that the single message can appear again in the next one.
    Uploader uploader(user_files, p, general_settings);
    const auto lines = testing::captured_log(logging::severity_level::debug, [&] {
      uploader.find_server_address();
      uploader.find_server_address();
    });
    // Two searches but one line, counted from debug level up, so the second call is silent at the
    // levels captured.
    EXPECT_EQ(lines.size(), 1u) << row.name;
    EXPECT_EQ(server.accepted(), 0) << row.name;
    EXPECT_EQ(address(uploader), std::make_pair(std::string(), std::string())) << row.name;
  }
}

TEST_F(UploaderTest, StopOrConcludeDuringTheLookupEndsIt) {
  for (const bool conclude : {false, true}) {
    // The server must exist before the uploader, which needs its port, so its script reaches the
    // uploader through this pointer. It is atomic because the script runs on another thread, and
    // it is set before the lookup connects, so the script does not find it null.
    std::atomic<Uploader*> asked{nullptr};
    Tls_test_server server(Test_certificate_authority::shared().issue({}), [&](Server_connection& c) {
      c.read_request_head();
      Uploader& uploader = *asked.load();
      (conclude ? uploader.conclude_flag : uploader.stop_flag).store(true);
      c.send("HTTP/1.1 200 OK\r\n");  // one more network event for the client
      // Keeps the connection open without finishing the answer, so the lookup cannot end because
      // the server closed or completed it.
      c.stall();
    });
    parameters.lookup_port = server.port();
    parameters.network_wait = 120s;  // a stop seen only at the watchdog would take this long
    Uploader uploader(user_files, parameters, general_settings);
    asked = &uploader;
    const auto start = Clock::now();
    // A stop leaves by an exception, unlike a failed lookup, which is logged and followed by the
    // next try. The single connection counted below confirms that no further try is made.
    EXPECT_THROW(uploader.find_server_address(), Uploader::Job_was_stopped) << (conclude ? "conclude" : "stop");
    EXPECT_LT(seconds_since(start), 30.0);  // room for a loaded machine, far below the watchdog
    EXPECT_EQ(server.accepted(), 1);
  }
}

}  // namespace
}  // namespace sarnik
