// The built program started on a data folder it cannot write: a plain Danish
// message that names the folder and says what to do, a status that is not 0,
// no internal-error dialogue, and nothing written in the folder. And data
// files that are named pipes: refused, never waited on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/checksummed_file.hpp"
#include "process/process_kit.hpp"
#include "process/standard_book.hpp"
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

// Named pipes standing as data files: the program never waits on one. With
// the book index or its sidecar a pipe, the start ends at once with the
// message of a damaged index; with a book's journal or its sidecar a pipe,
// the list of books comes, and opening the book gives the damaged-book
// message. Each wait has the kit's limit: a program that waits on a pipe
// shows nothing, ever, and the test fails there.
TEST(DataFolder, PipesInPlaceOfDataFilesAreRefusedNotWaitedOn) {
  Display display;
  // The data folder with the book "Bog"; the book's folder.
  auto data_folder_with_a_book = [](const fs::path& home) {
    Standard_book book(home / "appdata" / "Kolvaro", "Bog", Simple_date(2024, 1, 1));
    return book.files.get_book_folder("Bog");
  };
  auto put_pipe = [](const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };

  for (const bool sidecar : {false, true}) {
    SCOPED_TRACE(sidecar ? "the journal's sidecar" : "the journal");
    testing::Temp_folder home;
    const fs::path journal = data_folder_with_a_book(home.path()) / "posteringer.csv";
    ASSERT_TRUE(fs::exists(journal));
    put_pipe(sidecar ? fingerprint_path(journal) : journal);
    Program kolvaro(display, home.path());
    const Window_id list = kolvaro.start_up();
    kolvaro.keys(list, {"Return"});
    kolvaro.answer("Fejl ved indlæsning af regnskab", "Return");
    const std::string log = kolvaro.log();
    EXPECT_NE(log.find("Fejl ved læsning af fil med posteringer"), std::string::npos) << log;
    EXPECT_NE(log.find("Konsistenscheck fejlede for filen \"" + journal.string() + "\""), std::string::npos) << log;
    kolvaro.wait_window("Kolvaro - Vælg regnskab");
  }

  for (const char* pipe : {"index.csv", "index.csv.checksum"}) {
    SCOPED_TRACE(pipe);
    testing::Temp_folder home;
    const fs::path data = data_folder_with_a_book(home.path()).parent_path();
    put_pipe(data / pipe);
    Program kolvaro(display, home.path());
    // Answered, the message ends the program.
    kolvaro.keys(kolvaro.wait_window("Ups... Intern fejl! - Kolvaro lukkes"), {"Return"});
    EXPECT_EQ(kolvaro.wait_exit(), 1);
    const std::string log = kolvaro.log();
    EXPECT_NE(log.find("Konsistenscheck fejlede for filen \"" + (data / "index.csv").string() + "\""),
              std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace sarnik
