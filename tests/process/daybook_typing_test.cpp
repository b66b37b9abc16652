// Typing in the daybook as a fast user types, in the built program: every
// typed text lands in the cell it was typed into, and what was typed is
// stored while the user types, so a program killed a few seconds after the
// last key loses nothing.
//
// Daybook lines are typed cell by cell through the X server, the account of
// each followed by Enter, and then, for some lines, by a focus event on the
// window (as a window manager or another program gives one) and Enter to the
// next cell, all within a tenth of a second. The table is read back through
// its "Kopiér alt" (ctrl+K); the program is killed with SIGKILL three
// seconds after the last key, and the next start shows every line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/csv.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "process/process_kit.hpp"
#include "process/standard_book.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {

// A line as the failure shows it.
void PrintTo(const Daybook_entry& entry, std::ostream* out) { write_daybook_entry_summary(*out, entry); }

namespace {

namespace fs = std::filesystem;
using namespace process_kit;

const std::string book_name = "Tastefirma ApS";
const std::string daybook_title = "Kolvaro - " + book_name + " - Kassekladde";

// A line as typed, with the focus event after its account or not; what the
// table must then hold in its eight cells.
struct Typed_line {
  std::string voucher, text, amount;
  bool focus_event = false;
};

// The dd-mm-yyyy form a user types, and the stored form, of yesterday.
std::string typed_date() {
  Simple_date day = Simple_date::today();
  day.add_days(-1);
  const std::string stored = day.to_string();  // yyyy-mm-dd
  return stored.substr(8, 2) + "-" + stored.substr(5, 2) + "-" + stored.substr(0, 4);
}
std::string stored_date() {
  Simple_date day = Simple_date::today();
  day.add_days(-1);
  return day.to_string();
}

Daybook_entry expected_entry(const Typed_line& line) {
  // Office supplies paid in cash: the account's own VAT code K25.
  return Daybook_entry{line.voucher, stored_date(), line.text, "1610", "K25", line.amount, "", "5160"};
}

class Daybook_typing : public ::testing::Test {
 protected:
  fs::path data_folder() const { return home.path() / "appdata" / "Kolvaro"; }

  // The book, running from a month back.
  void create_book() {
    Simple_date first = Simple_date::today();
    first.add_days(-30);
    folder = Standard_book(data_folder(), book_name, first).book.get_folder();
  }

  void start_and_open() { main_window = start_and_open_the_book(kolvaro, display, home.path(), daybook_title); }

  // One xdotool run; its commands follow each other as fast as a user types
  // ("type" takes every word after it, so it ends a run).
  void xdotool(std::vector<std::string> commands) {
    commands.insert(commands.begin(), "xdotool");
    ASSERT_EQ(display.run(commands).status, 0);
  }
  void type_field(const std::string& text) {
    xdotool({"type", "--delay", "15", text});
    xdotool({"key", "Return"});
  }

  // One line typed from its voucher cell on: each field and Enter, the
  // account 1610 and Enter, then (with focus_event) the window focused anew
  // and at once Enter past the VAT code, else that Enter alone; the amount
  // under til, Enter past fra, the cash account 5160 and Enter to the next
  // line.
  void type_line(const Typed_line& line) {
    type_field(line.voucher);
    type_field(typed_date());
    type_field(line.text);
    xdotool({"type", "--delay", "15", "1610"});
    if (line.focus_event)
      xdotool({"key", "Return", "windowfocus", std::to_string(main_window), "key", "Return"});
    else
      xdotool({"key", "Return", "key", "Return"});
    type_field(line.amount);
    xdotool({"key", "Return"});
    type_field("5160");
  }

  // The lines the daybook view shows, read through its "Kopiér alt"; the
  // empty and proposed lines at the end left out.
  std::vector<Daybook_entry> lines_shown() {
    display.set_clipboard("");
    kolvaro->keys(main_window, {"ctrl+k"});
    std::string copied;
    kolvaro->wait_until("the daybook on the clipboard", [&] { return !(copied = display.clipboard()).empty(); });
    std::istringstream in(copied);
    csv::reader reader(in, false, csv::dialect{'\t', true});
    std::vector<std::string> record;
    std::vector<Daybook_entry> lines;
    for (bool heading = true; reader.read_record(record); heading = false)
      if (!heading) lines.push_back(daybook_entry_from_row(record));
    while (!lines.empty() && !daybook_row_has_data(lines.back())) lines.pop_back();
    return lines;
  }

  std::vector<Daybook_entry> stored_lines() {
    std::ifstream in(folder / "kassekladde.csv", std::ios::binary);
    return read_daybook(in);
  }

  Display display;
  testing::Temp_folder home;
  std::unique_ptr<Program> kolvaro;
  Window_id main_window = 0;
  fs::path folder;
};

TEST_F(Daybook_typing, TypedTextStaysInItsCellAndIsKeptThroughAKill) {
  create_book();
  ASSERT_FALSE(folder.empty());
  start_and_open();
  std::vector<Typed_line> typed;
  for (int i = 0; i < 6; ++i)
    typed.push_back(Typed_line{std::to_string(14 + i), "Kontorartikler " + std::to_string(i + 1),
                               std::to_string(100 + 10 * i) + ",00", i % 3 != 2});
  // The first cell of the empty daybook: the proposal is typed over.
  kolvaro->keys(main_window, {"ctrl+Home"});
  for (const Typed_line& line : typed) {
    type_line(line);
    if (HasFatalFailure()) return;
  }
  std::vector<Daybook_entry> expected;
  for (const Typed_line& line : typed) expected.push_back(expected_entry(line));
  EXPECT_EQ(lines_shown(), expected);

  // The program is killed three seconds after the last key: the lines are
  // stored by then, and the next start shows every one.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  kolvaro->kill_hard();
  EXPECT_EQ(stored_lines(), expected) << "the proposed line after them is not stored either";
  start_and_open();
  EXPECT_EQ(lines_shown(), expected);
}

}  // namespace
}  // namespace sarnik
