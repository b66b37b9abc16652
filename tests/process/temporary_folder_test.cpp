// The built program started with a system temporary folder it cannot work
// in: a plain Danish message under the start's failure title that names the
// folder, says why and what to do, status 1, and no internal-error dialogue
// or bug report. A full temporary folder is told the same way (the room
// check's rows in the engine's and the self-test's tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "process/process_kit.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

TEST(TemporaryFolder, AnUnusableTemporaryFolderIsToldAtStart) {
  const std::string elsewhere = "Sæt miljøvariablen TMPDIR til en mappe, du kan skrive i.";
  struct Case {
    const char* name;
    const char* tmpdir;  // under the test's home
    File_rights rights;
    std::string text;  // after "Den midlertidige mappe\n\"<TMPDIR>\"\nkan ikke bruges: "
  };
  const Case cases[] = {
      {"a file", "fil", File_rights::as_test, "En del af stien er ikke en mappe.\n\n" + elsewhere},
      {"a path under a file", "fil/tmp", File_rights::as_test, "En del af stien er ikke en mappe.\n\n" + elsewhere},
      {"a folder the user may not write", "skrivebeskyttet", File_rights::owner_bits,
       "Adgang nægtet: du har ikke rettighed til det.\n\nGiv dig selv adgang til mappen, eller sæt miljøvariablen "
       "TMPDIR til en mappe, du kan skrive i."},
  };
  Display display;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Temp_folder home;
    testing::write_bytes(home / "fil", "x");
    const fs::path read_only = home / "skrivebeskyttet";
    fs::create_directory(read_only);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (c.rights == File_rights::owner_bits) {
      // Should a program started without the capabilities that override
      // permission bits still write there, this machine cannot show it.
      const Command_result probe =
          run_command(with_rights({"sh", "-c", "touch \"$0\"/prøve", read_only.string()}, c.rights));
      if (probe.status == 0) {
        fs::remove(read_only / "prøve");
        fs::permissions(read_only, fs::perms::owner_all);
        std::cerr << "skipped: a program started here can write in a folder without write permission\n";
        continue;
      }
    }
    const fs::path tmpdir = home / c.tmpdir;
    Program kolvaro(display, home.path(), {}, {"TMPDIR=" + tmpdir.string()}, c.rights);
    kolvaro.answer("Kolvaro kan ikke starte");
    EXPECT_EQ(kolvaro.wait_exit(), 1);

    const std::string output = read_file(home / "kolvaro.out");
    EXPECT_NE(output.find("Den midlertidige mappe\n\"" + tmpdir.string() + "\"\nkan ikke bruges: " + c.text),
              std::string::npos)
        << output;
    const std::string log = kolvaro.log();
    EXPECT_EQ(log.find("kolvaro main exception"), std::string::npos) << "no internal error";
    EXPECT_EQ(output.find("Intern fejl"), std::string::npos);
    EXPECT_EQ(output.find("intern test"), std::string::npos) << "no bug report asked";
    EXPECT_EQ(output.find("support@"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(read_only)) << "nothing made in it";
    fs::permissions(read_only, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace sarnik
