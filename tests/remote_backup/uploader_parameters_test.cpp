#include "remote_backup/uploader_parameters.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "foundation/config_file.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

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

TEST(UploaderParametersTest, ReadsFileAndKeepsParametersOnErrors) {
  testing::Temp_folder folder;
  const auto path = folder / "uploader.cfg";
  Uploader_parameters p;
  testing::write_bytes(path, "target_override = up.example\nport_override = 7001\n[broken\n");
  try {
    read_uploader_config_file(path, p);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "konfigurationsfil \"" + path.string() + "\", linje 3: forventede afsluttende ']'");
  }
  EXPECT_EQ(p.target_override, "");
  try {
    read_uploader_config_file(folder / "missing.cfg", p);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Kunne ikke åbne filen \"" + (folder / "missing.cfg").string() + "\"");
  }
  testing::write_bytes(path, "target_override = up.example\nport_override = 7001\n");
  read_uploader_config_file(path, p);
  EXPECT_EQ(p.target_override, "up.example");
  EXPECT_EQ(p.port_override, "7001");
}

TEST(UploaderParametersTest, StartupLinesShowSixFieldsAndNeverTheConstant) {
  Uploader_parameters p;
  p.website_ip_target = "lookup.example";
  p.website_name = "www.example";
  p.target_override = "up.example";
  p.port_override = "7001";
  p.ca_file = "/etc/kolvaro/ca.pem";
  p.handshake_constant = "SECRET-SECRET-SECRET-2";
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
  const Row rows[] = {
      {"lookup host", "lookup.example", "", "", "0123456789abcdefghijkl", true},
      {"override pair", "", "127.0.0.1", "7001", "0123456789abcdefghijkl", true},
      {"nothing to connect to", "", "", "", "0123456789abcdefghijkl", false},
      {"no constant, lookup host", "lookup.example", "", "", "", false},
      {"no constant, override pair", "", "127.0.0.1", "7001", "", false},
  };
  for (const Row& row : rows) {
    Uploader_parameters p;
    p.website_ip_target = row.lookup_host;
    p.target_override = row.target;
    p.port_override = row.port;
    p.handshake_constant = row.constant;
    EXPECT_EQ(p.can_find_server(), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace sarnik
