// Closing the built program while the daybook cannot be saved: the book's
// folder turned read-only under it (as on a stick the system remounts
// read-only after an error), the user typed a line and was told that it
// could not be saved. Filer > Luk asks whether to stay or to close without
// saving: Enter stays, with the window open on the daybook; closing goes on
// with the backup at exit of the changed books and ends the program with
// status 0 and no internal error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "process/process_kit.hpp"
#include "process/standard_book.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

// A folder without write permission for the test's length, writable again at
// its end, so that the test's folder can go.
struct Read_only_folder {
  explicit Read_only_folder(fs::path folder) : folder(std::move(folder)) {
    fs::permissions(this->folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  ~Read_only_folder() { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }
  fs::path folder;
};

TEST(UnsavedClose, ADaybookThatCannotBeSavedHoldsTheProgramOnlyWhileTheUserStays) {
  testing::Temp_folder home;
  const fs::path data = home / "appdata" / "Kolvaro";
  const fs::path backups = home / "autokopier";
  fs::create_directories(backups);
  const std::string stick_book = "Kiosken ApS";  // listed first, so opened by Enter
  const std::string other_book = "Værkstedet ApS";
  fs::path stick_folder;
  {
    Standard_book book(data, stick_book, Simple_date(2026, 1, 1));
    stick_folder = book.book.get_folder();
    book.files.set_folder_setting("autokopi", backups);
  }
  {
    // Changed since it was made: the backup at exit has it to do.
    Standard_book book(data, other_book, Simple_date(2026, 1, 1));
    book.book.update_daybook({Daybook_entry{"1", "2026-01-05", "Husleje", "", "", "", "", ""}});
  }

  Display display;
  Program kolvaro(display, home.path(), {}, {}, File_rights::owner_bits);
  const Window_id main = kolvaro.start_up();
  kolvaro.keys(main, {"Return"});
  kolvaro.answer("Sikkerhedskopiering anbefales");
  const std::string daybook_title = "Kolvaro - " + stick_book + " - Kassekladde";
  kolvaro.wait_window(daybook_title);

  const Read_only_folder stick(stick_folder);
  // Without the capabilities that override permission bits root cannot write
  // there either; should something still let a program started so write,
  // this machine cannot show the fault.
  const Command_result probe =
      run_command(with_rights({"sh", "-c", "touch \"$0\"/prøve", stick_folder.string()}, File_rights::owner_bits));
  if (probe.status == 0) GTEST_SKIP() << "a program started here can write in a folder without write permission";

  for (const char* field : {"2.1.2026", "1", "Kontant salg"}) {
    kolvaro.type(main, field);
    kolvaro.keys(main, {"Return"});
  }
  kolvaro.answer("Kassekladden kunne ikke gemmes");

  // Enter stays: the window is open on the daybook, and the program runs.
  const std::string question = "Kolvaro kan ikke gemme";
  kolvaro.menu(main, {"alt+f", "l"});
  kolvaro.answer(question, "Return");
  kolvaro.wait_window(daybook_title);
  EXPECT_TRUE(kolvaro.running());

  // Closed again, and this time without saving: Tab to "Luk uden at gemme",
  // and Space.
  kolvaro.menu(main, {"alt+f", "l"});
  kolvaro.press(question, {"Tab", "space"});
  kolvaro.answer("Kolvaro");  // the backup at exit's message
  EXPECT_EQ(kolvaro.wait_exit(), 0) << kolvaro.log();

  const std::string log = kolvaro.log();
  EXPECT_NE(log.find("daybook left without saving"), std::string::npos) << log;
  EXPECT_EQ(log.find("kolvaro main exception"), std::string::npos) << "no internal error";
  EXPECT_EQ(log.find("Internal error"), std::string::npos);
  EXPECT_EQ(read_file(home / "kolvaro.out").find("Intern fejl"), std::string::npos);
  // Both books backed up: the one whose folder cannot be written as it was
  // last saved (it is read, not written; its stamp is what fails, and it is
  // taken again at the next exit).
  const std::size_t told = log.find("backup at exit, told: ");
  ASSERT_NE(told, std::string::npos) << log;
  EXPECT_EQ(log.substr(told, log.find("[$]", told) - told),
            "backup at exit, told: Følgende regnskaber blev automatisk sikkerhedskopierede:\n\n" + stick_book + "\n" +
                other_book + "\n\ntil mappen:\n" + backups.string());
  std::vector<std::string> archives;
  for (const auto& entry : fs::directory_iterator(backups)) archives.push_back(entry.path().filename().string());
  std::sort(archives.begin(), archives.end());
  ASSERT_EQ(archives.size(), 2u) << ::testing::PrintToString(archives);
  EXPECT_TRUE(archives[0].ends_with(" - " + stick_book + ".kolbak")) << archives[0];
  EXPECT_TRUE(archives[1].ends_with(" - " + other_book + ".kolbak")) << archives[1];
}

}  // namespace
}  // namespace sarnik
