// A long path of folders that exist below the home folder, pasted into the
// name field of the chooser of the automatic backups' folder and taken with
// Enter: the chooser cuts it after the last folder that fits, the program
// runs on, keeps that folder as the backups' folder and backs the changed
// book up into it at exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "process/process_kit.hpp"
#include "process/standard_book.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

TEST(PastedPath, ALongPathOfExistingFoldersPastedIntoTheChooserLeavesTheProgramRunning) {
  testing::Temp_folder home;
  const fs::path data = home / "appdata" / "Kolvaro";
  const std::string book_name = "Bog";
  {
    // Changed since it was made: the backup at exit has it to do.
    Standard_book book(data, book_name, Simple_date(2026, 1, 1));
    book.book.update_daybook({Daybook_entry{"1", "2026-01-05", "Husleje", "", "", "", "", ""}});
  }
  // Folders of 200 characters nested below the home folder, where the
  // chooser starts, to a path of more than 2,600 bytes; the chooser's name
  // field holds 2,047 bytes (FLTK's path buffer less its end), so the
  // deepest folder it can take is the last whose path and the slash after
  // it fit there.
  constexpr std::size_t field_holds = 2047;
  fs::path pasted = home.path();
  fs::path fitting;
  for (char letter = 'a'; pasted.string().size() <= 2600; ++letter) {
    pasted /= std::string(200, letter);
    if (pasted.string().size() + 1 <= field_holds) fitting = pasted;
  }
  fs::create_directories(pasted);

  Display display;
  Program kolvaro(display, home.path());
  const Window_id main = kolvaro.start_up();
  kolvaro.menu(main, {"alt+i", "o"});
  const std::string setup = "Kolvaro - opsætning af automatisk sikkerhedskopiering";
  kolvaro.press(setup, {"alt+a"});
  // Pasted into "Filnavn" (Ctrl+V), Enter.
  kolvaro.choose_folder("Vælg mappe til automatiske sikkerhedskopier", pasted);
  ASSERT_TRUE(kolvaro.running()) << "status " << kolvaro.wait_exit() << "\n" << read_file(home / "kolvaro.out");
  kolvaro.press(setup, {"Return"});
  kolvaro.wait_window_gone(setup);
  kolvaro.menu(main, {"alt+f", "l"});
  kolvaro.answer("Kolvaro");  // the backup at exit's message
  EXPECT_EQ(kolvaro.wait_exit(), 0) << kolvaro.log();

  const std::string log = kolvaro.log();
  EXPECT_EQ(log.find("kolvaro main exception"), std::string::npos) << "no internal error";
  EXPECT_EQ(log.find("Internal error"), std::string::npos);
  EXPECT_EQ(read_file(home / "kolvaro.out").find("Intern fejl"), std::string::npos);
  // The setting names the deepest pasted folder that fits, as a later start
  // reads it.
  std::string chosen = Kolvaro_user_files(data, version_text(), version_line()).get_folder_setting("autokopi");
  if (chosen.ends_with('/')) chosen.pop_back();
  EXPECT_EQ(chosen, fitting.string());
  std::vector<std::string> archives;
  for (const auto& entry : fs::directory_iterator(fitting))
    if (entry.is_regular_file()) archives.push_back(entry.path().filename().string());
  ASSERT_EQ(archives.size(), 1u) << ::testing::PrintToString(archives);
  EXPECT_TRUE(archives[0].ends_with(" - " + book_name + ".kolbak")) << archives[0];
}

}  // namespace
}  // namespace sarnik
