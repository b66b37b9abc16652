// A user's first year in the built program, driven only from outside: keys,
// text and clicks through the X server, read back through the program's
// files, its PDFs, the clipboard and screenshots. The steps build on each
// other, so the journey is one test; each step is a function and a trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process/process_kit.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

const std::string book_name = "Testfirma ApS 2024";
const std::string book_list_title = "Kolvaro - Vælg regnskab";

std::string view_title(const std::string& view) { return "Kolvaro - " + book_name + " - " + view; }

// Screenshots of the main screens go beside the test binaries on every run.
fs::path screenshot_path(const std::string& name) {
  const fs::path folder = fs::path(KOLVARO_BINARY_DIR) / "screenshots";
  fs::create_directories(folder);
  return folder / (name + ".png");
}

class First_year : public ::testing::Test {
 protected:
  // The book folder of the book named `name`, from the book index.
  fs::path book_folder(const std::string& name) {
    const std::string index = read_file(data_folder() / "index.csv");
    const std::string tail = "\";\"" + name + "\"\n";
    const std::size_t end = index.find(tail);
    if (end == std::string::npos) return {};
    const std::size_t start = index.rfind("\n\"", end);
    return data_folder() / index.substr(start + 2, end - start - 2);
  }
  fs::path data_folder() const { return home.path() / "appdata" / "Kolvaro"; }

  // Step 1: the empty list of books; Enter makes the book.
  void create_book(Program& kolvaro) {
    SCOPED_TRACE("step 1: the first book");
    const Window_id list = kolvaro.start_up();
    display.screenshot(screenshot_path("book_list_empty"), list);
    EXPECT_EQ(read_file(data_folder() / "index.csv").find(book_name), std::string::npos);
    kolvaro.keys(list, {"Return"});
    const Window_id dialogue = kolvaro.wait_window("Opret nyt regnskab");
    kolvaro.type(dialogue, book_name);
    kolvaro.keys(dialogue, {"Tab"});
    kolvaro.type(dialogue, "01-01-2024");
    kolvaro.keys(dialogue, {"Tab"});
    kolvaro.type(dialogue, "31-12-2024");
    // The chart: the second standard chart, picked from the choice's menu.
    kolvaro.keys(dialogue, {"Tab", "space", "Down", "Return", "Return"});
    kolvaro.wait_window(view_title("Kassekladde"));

    const fs::path book = book_folder(book_name);
    ASSERT_FALSE(book.empty()) << read_file(data_folder() / "index.csv");
    const std::string metadata = read_file(book / "stamdata.csv");
    EXPECT_NE(metadata.find("\"Startdato\";\"2024-01-01\""), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("\"Slutdato\";\"2024-12-31\""), std::string::npos) << metadata;
    EXPECT_EQ(read_file(book / "kontoplan.csv"),
              read_file(fs::path(KOLVARO_SOURCE_DIR) / "installation" / "kontoplaner" / "Selskab med debitorer.csv"));
  }

  // Filer > Luk: the window closes, the program ends with status 0.
  void close_program(Program& kolvaro, Window_id window) {
    SCOPED_TRACE("closing the window");
    kolvaro.keys(window, {"alt+f", "l"});
    EXPECT_EQ(kolvaro.wait_exit(), 0) << kolvaro.log();
  }

  Display display;
  testing::Temp_folder home;
};

TEST_F(First_year, Journey) {
  Program kolvaro(display, home.path());
  create_book(kolvaro);
  if (HasFatalFailure()) return;
  close_program(kolvaro, kolvaro.wait_window(view_title("Kassekladde")));
}

}  // namespace
}  // namespace sarnik
