// The built program started on a data folder it cannot write: a plain Danish
// message that names the folder and says what to do, a status that is not 0,
// no internal-error dialogue, and nothing written in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process/process_kit.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

TEST(DataFolder, ReadOnlyDataFolderIsToldPlainly) {
  testing::Temp_folder home;
  const fs::path data = home / "appdata" / "Kolvaro";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Without the capabilities that override permission bits root cannot write
  // there either; should something still let a program started so write,
  // this machine cannot show the fault.
  const Command_result probe = run_command(
      with_rights({"sh", "-c", "touch \"$0\"/prøve", data.string()}, File_rights::owner_bits));
  if (probe.status == 0) {
    fs::remove(data / "prøve");
    GTEST_SKIP() << "a program started here can write in a folder without write permission";
  }

  Display display;
  Program kolvaro(display, home.path(), {}, {}, File_rights::owner_bits);
  kolvaro.answer("Kolvaro kan ikke starte");
  EXPECT_EQ(kolvaro.wait_exit(), 1);

  const std::string output = read_file(home / "kolvaro.out");
  EXPECT_NE(output.find("Kolvaros datamappe\n\"" + data.string() + "\"\nkan ikke skrives i: Adgang nægtet"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Ret mappens rettigheder, så du kan skrive i den, eller sæt miljøvariablen APPDATA eller "
                        "XDG_DATA_HOME til en mappe"),
            std::string::npos)
      << output;
  const std::string log = kolvaro.log();
  EXPECT_EQ(log.find("kolvaro main exception"), std::string::npos) << "no internal error";
  EXPECT_EQ(log.find("Internal error"), std::string::npos);
  EXPECT_EQ(output.find("Intern fejl"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(data)) << "nothing written";
  fs::permissions(data, fs::perms::owner_all);
}

}  // namespace
}  // namespace sarnik
