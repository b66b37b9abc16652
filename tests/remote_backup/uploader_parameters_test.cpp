/*
 * Checks how the uploader's settings are put together and judged before anything connects.
 * Built-in values come first, and a configuration text or file is then laid over them, replacing
 * just the keys it names. A file that cannot be used leaves its reason in `config_file_problem`,
 * which `settings_problem` turns into a text for the user, as it does for a handshake constant of
 * the wrong length. `can_find_server` builds on that: it wants no such problem, a constant that is
 * present and somewhere to connect to.
 */
#include "remote_backup/uploader_parameters.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "foundation/config_file.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// The settings come from the string stream; the file name is just a label here, and no file is
// written for it.
Config_file parsed(const std::string& text) {
  Config_file file("uploader.cfg", '=');
  std::istringstream in(text);
  file.parse(in);
  return file;
}

TEST(UploaderParametersTest, BuiltInValues) {
  const Uploader_parameters p;
  EXPECT_EQ(p.resource_path, "/backup.cfg");
  EXPECT_EQ(p.user_agent_string, "Kolvaro regnskab/1.0.22");
  // The two are compared with each other rather than with a fixed text, so the check holds for
  // whatever host name they share.
  EXPECT_EQ(p.website_name, p.website_ip_target);
  EXPECT_EQ(p.target_override, "");
  EXPECT_EQ(p.port_override, "");
  EXPECT_EQ(p.ca_file, "");
  EXPECT_EQ(p.lookup_port, "443");
  EXPECT_EQ(p.lookup_attempts, 5);
  EXPECT_EQ(p.network_wait, std::chrono::seconds(10));
  EXPECT_EQ(p.stop_poll_interval, std::chrono::milliseconds(100));
  EXPECT_EQ(p.authority_wait, std::chrono::seconds(20));
  EXPECT_EQ(p.idle_wait, std::chrono::seconds(60));
  EXPECT_EQ(p.address_retry_wait, std::chrono::seconds(10));
  EXPECT_EQ(p.failure_wait, std::chrono::seconds(40));
  EXPECT_EQ(p.done_handback_interval, std::chrono::seconds(60));
}

TEST(UploaderParametersTest, UnnamedSectionOnlyAbsentKeepsEmptyReplaces) {
  Uploader_parameters p;
  // These three differ from the built-in values, so a key missing from the text can be seen to
  // keep what the caller had set and not fall back to a default.
  p.website_ip_target = "lookup.example";
  p.website_name = "www.lookup.example";
  p.handshake_constant = "0123456789abcdefghijkl";
  read_uploader_parameters(parsed("# test server\n"
                                  "website_name = named.example \n"
                                  "user_agent_string =\n"
                                  "target_override=127.0.0.1\r\n"
                                  "port_override = 7001\n"
                                  "ca_file = /tmp/ca.pem\n"
                                  "unknown = ignored\n"
                                  "[other]\n"
                                  "website_ip_target = under.section\n"
                                  "resource_path = /under/section\n"
                                  "handshake_constant = under section\n"),
                           p);
  EXPECT_EQ(p.website_ip_target, "lookup.example");  // only under a section
  EXPECT_EQ(p.website_name, "named.example");
  EXPECT_EQ(p.resource_path, "/backup.cfg");
  EXPECT_EQ(p.user_agent_string, "");  // present and empty replaces
  EXPECT_EQ(p.target_override, "127.0.0.1");
  EXPECT_EQ(p.port_override, "7001");
  EXPECT_EQ(p.ca_file, "/tmp/ca.pem");
  EXPECT_EQ(p.handshake_constant, "0123456789abcdefghijkl");

  read_uploader_parameters(parsed("handshake_constant=\nwebsite_ip_target=x.example\n"), p);
  EXPECT_EQ(p.handshake_constant, "");
  EXPECT_EQ(p.website_ip_target, "x.example");
  EXPECT_EQ(p.target_override, "127.0.0.1");
}

// A file that cannot be used changes nothing and says why; a pipe, a
// device or a folder is refused at once, without waiting on it.
TEST(UploaderParametersTest, ReadsFileAndKeepsParametersOnErrors) {
  testing::Temp_folder folder;
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path&)> make;
    std::string problem;  // with "P" for the path
  };
  // In the first row two good lines stand before the broken third one. `target_override` must
  // still be empty afterwards, so a file is taken whole or not at all.
  const Row rows[] = {
      {"broken section line",
       [](const fs::path& f) {
         testing::write_bytes(f / "broken.cfg", "target_override = up.example\nport_override = 7001\n[broken\n");
         return f / "broken.cfg";
       },
       "konfigurationsfil \"P\", linje 3: forventede afsluttende ']'"},
      {"missing", [](const fs::path& f) { return f / "missing.cfg"; }, "Filen \"P\" findes ikke"},
      {"a folder", [](const fs::path& f) { return f; }, "\"P\" er en mappe, ikke en fil"},
      {"a pipe",
       [](const fs::path& f) {
         // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
         // a reader that did not check the file type first would hang the test.
         EXPECT_EQ(::mkfifo((f / "pipe.cfg").c_str(), 0600), 0);
         return f / "pipe.cfg";
       },
       "\"P\" er ikke en almindelig fil"},
      {"a device", [](const fs::path&) { return fs::path("/dev/zero"); }, "\"P\" er ikke en almindelig fil"},
  };
  for (const Row& row : rows) {
    const fs::path path = row.make(folder.path());
    Uploader_parameters p;
    read_uploader_config_file(path, p);
    std::string problem = row.problem;
    // Replaces the first capital P, so a row's text may have no other capital P before the
    // placeholder. A text without one would make `replace` throw, as `find` then returns `npos`.
    problem.replace(problem.find('P'), 1, path.string());
    EXPECT_EQ(p.config_file_problem, problem) << row.name;
    EXPECT_EQ(p.target_override, "") << row.name;
    EXPECT_FALSE(p.settings_problem().empty()) << row.name;
  }
  // The same two settings without the broken line are accepted, which shows that the line
  // "[broken" is what held them back above.
  const auto path = folder / "uploader.cfg";
  testing::write_bytes(path, "target_override = up.example\nport_override = 7001\n");
  Uploader_parameters p;
  read_uploader_config_file(path, p);
  EXPECT_EQ(p.config_file_problem, "");
  EXPECT_EQ(p.target_override, "up.example");
  EXPECT_EQ(p.port_override, "7001");
}

// The handshake constant is typed from a server's letter: its length counts
// characters, and a wrong one is told in Danish without the constant.
TEST(UploaderParametersTest, SettingsProblemNamesTheMistypedSetting) {
  const std::string off = "\n\nFjernsikkerhedskopiering er slået fra, indtil Kolvaro startes igen.";
  const std::string rule =
      "Indstillingen handshake_constant skal være på præcis 22 tegn,\nsom serveren til fjernsikkerhedskopiering "
      "har opgivet dem,\nmen ";
  struct Row {
    const char* name;
    std::string constant;
    std::string problem;
  };
  std::string twenty_two_letters;
  // Eleven rounds of two letters give 22 characters. Each letter takes two bytes in UTF-8, hence
  // 44 bytes.
  for (int i = 0; i < 11; ++i) twenty_two_letters += "æø";
  // The last two faulty rows are both 22 bytes long, so counting bytes would let them pass. One is
  // 20 ASCII letters and a two-byte letter, 21 characters in all; the other ends in 0xff, a byte
  // that never occurs in UTF-8. An empty constant is no problem to report.
  const Row rows[] = {
      {"22 characters", "0123456789abcdefghijkl", ""},
      {"22 characters in 44 bytes", twenty_two_letters, ""},
      {"none", "", ""},
      {"21 characters", "0123456789abcdefghijk", rule + "er på 21 tegn." + off},
      {"23 characters", "0123456789abcdefghijklm", rule + "er på 23 tegn." + off},
      {"21 characters in 22 bytes", "0123456789abcdefghijæ", rule + "er på 21 tegn." + off},
      {"no text", std::string(21, 'a') + "\xff", rule + "er ikke gyldig tekst (UTF-8)." + off},
  };
  for (const Row& row : rows) {
    Uploader_parameters p;
    // With a complete override pair in place, the constant alone decides whether a server can be
    // found.
    p.target_override = "127.0.0.1";
    p.port_override = "7001";
    p.handshake_constant = row.constant;
    EXPECT_EQ(p.settings_problem(), row.problem) << row.name;
    // The row without a constant sets these two apart: it has no problem text, yet no server can
    // be found.
    EXPECT_EQ(p.can_find_server(), row.problem.empty() && !row.constant.empty()) << row.name;
  }
  Uploader_parameters p;
  p.handshake_constant = "0123456789abcdefghijkl";
  p.target_override = "127.0.0.1";
  p.port_override = "7001";
  // The constant and the override pair are valid here, so the unusable file is enough by itself to
  // switch the backup off.
  p.config_file_problem = "Filen \"/x.cfg\" findes ikke";
  EXPECT_EQ(p.settings_problem(),
            "Filen med indstillinger til fjernsikkerhedskopiering kan ikke bruges:\nFilen \"/x.cfg\" findes ikke" + off);
  EXPECT_FALSE(p.can_find_server());
}

TEST(UploaderParametersTest, StartupLinesShowSixFieldsAndNeverTheConstant) {
  Uploader_parameters p;
  p.website_ip_target = "lookup.example";
  p.website_name = "www.example";
  p.target_override = "up.example";
  p.port_override = "7001";
  p.ca_file = "/etc/kolvaro/ca.pem";
  p.handshake_constant = "SECRET-SECRET-SECRET-2";
  // The whole text is compared, so an added line fails the test too. That keeps out `ca_file` as
  // well as the constant, though both are set above.
  EXPECT_EQ(uploader_startup_lines(p),
            "website_ip_target lookup.example\n"
            "website_name www.example\n"
            "resource_path /backup.cfg\n"
            "user_agent_string Kolvaro regnskab/1.0.22\n"
            "target_override up.example\n"
            "port_override 7001\n");
}

TEST(UploaderParametersTest, CanFindServerNeedsConstantAndPairOrLookupHost) {
  struct Row {
    const char* name;
    const char* lookup_host;
    const char* target;
    const char* port;
    const char* constant;
    bool expected;
  };
  // The constants are either empty or exactly 22 characters long, so no row fails because of a
  // wrong length.
  const Row rows[] = {
      {"lookup host", "lookup.example", "", "", "0123456789abcdefghijkl", true},
      {"override pair", "", "127.0.0.1", "7001", "0123456789abcdefghijkl", true},
      {"nothing to connect to", "", "", "", "0123456789abcdefghijkl", false},
      {"no constant, lookup host", "lookup.example", "", "", "", false},
      {"no constant, override pair", "", "127.0.0.1", "7001", "", false},
  };
  for (const Row& row : rows) {
    Uploader_parameters p;
    // An empty lookup host must be written over the built-in one, or the row with nothing to
    // connect to would still have a host.
    p.website_ip_target = row.lookup_host;
    p.target_override = row.target;
    p.port_override = row.port;
    p.handshake_constant = row.constant;
    EXPECT_EQ(p.can_find_server(), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace sarnik
