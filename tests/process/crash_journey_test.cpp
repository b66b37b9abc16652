// The crash journey: a daybook of 1,000 lines posted with F10 in the built
// program, and the program killed (SIGKILL) at moments spread over the
// posting. Wherever the kill lands, the next start opens the book with every
// line posted and the daybook empty, or nothing posted and the lines still in
// the daybook, and every file of the book passes its checksum. The runs go on
// until a kill has landed inside the commit, which the next start completes
// ("safe write: completing an interrupted replacement").
//
// Each run goes on from what the kill before it left: the program is
// started and the book opened (this start is the check of the run before);
// an empty daybook is filled with 1,000 new lines through Funktioner >
// Importér; the daybook is left and entered again, so the program saves it;
// F10, the check's warnings accepted, and the kill.
//
// The first run measures the posting: the kill comes once it has ended. The
// next runs kill at delays spread evenly over that time. The commit (the
// renames of the book's files, between the replacement record made whole
// and removed) is a few milliseconds of a posting of some hundred, so when
// none of those kills has landed in it, the runs after them aim at it: the
// test watches the book folder and kills as soon as the record is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "process/process_kit.hpp"
#include "process/standard_book.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const std::string book_name = "Nedbrudsfirma ApS";
const std::string book_list_title = "Kolvaro - Vælg regnskab";
const std::string warnings_title = "Kolvaro fandt mulige fejltagelser i kassekladden";
const std::string completing_line = "safe write: completing an interrupted replacement";
const std::string unfinished_line = "safe write: removing an unfinished replacement";
constexpr std::size_t lines_per_posting = 1000;
// Every daybook line books a sale against the bank: two journal entries.
constexpr std::size_t entries_per_line = 2;
// Kills at delays spread over the posting, after the run that measures it.
constexpr int spread_runs = 4;
// The bound on the runs, and the time after which no new run starts: the
// journey runs in the suite, on two cores in CI.
constexpr int max_runs = 30;
constexpr Seconds run_budget = 75s;

std::string view_title(const std::string& view) { return "Kolvaro - " + book_name + " - " + view; }

// ---- The book as its files hold it

// The data rows of a CSV file with a header record (no field of ours holds a
// line break).
std::size_t rows_of(const fs::path& file) {
  const std::string bytes = read_file(file);
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  return lines == 0 ? 0 : lines - 1;
}

struct Book_on_disk {
  std::size_t journal_entries = 0;
  std::size_t posted_lines = 0;
  std::vector<Daybook_entry> daybook;
  std::vector<std::string> faults;  // a checksum that fails, a temporary or record left behind
};

// Read while the program holds the book open and does not write it: every
// file with a checksum sidecar is checked, and no temporary file or
// replacement record may be left beside them.
Book_on_disk read_book(const fs::path& folder) {
  Book_on_disk book;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (is_temporary_name(name) || name.ends_with(".replacing")) book.faults.push_back("left behind: " + name);
    const std::string sidecar = ".checksum";
    if (!name.ends_with(sidecar)) continue;
    const fs::path data = folder / name.substr(0, name.size() - sidecar.size());
    if (!validate_fingerprint(data, false)) book.faults.push_back("checksum fails: " + data.filename().string());
  }
  book.journal_entries = rows_of(folder / "posteringer.csv");
  book.posted_lines = rows_of(folder / "bogførte_kladdeposter.csv");
  std::ifstream daybook(folder / "kassekladde.csv", std::ios::binary);
  book.daybook = read_daybook(daybook);
  return book;
}

enum class Record { none, unfinished, whole };

// The replacement record in the folder, if any, and whether it is written
// whole yet (it ends in its "end" line).
Record replacement_record(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().ends_with(".replacing")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t last_line = text.rfind('\n', text.size() < 2 ? 0 : text.size() - 2);
    const bool whole = !text.empty() && text.back() == '\n' && last_line != std::string::npos &&
                       text.compare(last_line + 1, 4, "end ") == 0;
    return whole ? Record::whole : Record::unfinished;
  }
  return Record::none;
}

// ---- The lines

// The period runs from 30 days back, so that every line is dated inside it,
// after its first day and within the age the check allows for a voucher.
Simple_date first_day() {
  Simple_date day = Simple_date::today();
  day.add_days(-30);
  return day;
}

// The 1,000 lines of the n-th import (n from 0): vouchers n*1000+1 onwards,
// each one line, a sale paid into the bank, dated within the last four weeks.
std::vector<Daybook_entry> import_lines(int n) {
  std::vector<Daybook_entry> lines;
  for (std::size_t i = 0; i < lines_per_posting; ++i) {
    const std::size_t voucher = static_cast<std::size_t>(n) * lines_per_posting + i + 1;
    Simple_date date = Simple_date::today();
    date.add_days(-1 - static_cast<int>(i % 28));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%zu,%02zu", 100 + voucher % 900, voucher % 100);
    lines.push_back(Daybook_entry{std::to_string(voucher), date.to_string(), "Salg nr. " + std::to_string(voucher),
                                  "1140", "", "", amount, "5170"});
  }
  return lines;
}

// ---- One run

enum class Kill_moment { after_posting, at_delay, at_whole_record };
enum class Outcome { nothing_posted, all_posted, mixed };

struct Kill_run {
  int number = 0;
  Kill_moment moment = Kill_moment::after_posting;
  Milliseconds delay{0};  // for at_delay
  // Times after the posting started: the record first seen, seen whole, gone;
  // the end of the posting (the question whether to print); the kill.
  std::optional<Milliseconds> record_seen, record_whole, record_gone, posting_ended;
  Milliseconds killed{0};
  Outcome outcome = Outcome::mixed;
  bool completed_at_next_start = false;
  bool unfinished_at_next_start = false;
};

std::string describe(const Kill_run& run) {
  std::ostringstream out;
  out.precision(1);
  out << std::fixed << "run " << run.number << ": killed at " << run.killed.count() << " ms ";
  switch (run.moment) {
    case Kill_moment::after_posting: out << "(after the posting)"; break;
    case Kill_moment::at_delay: out << "(delay " << run.delay.count() << " ms)"; break;
    case Kill_moment::at_whole_record: out << "(once the replacement record was whole)"; break;
  }
  if (run.record_seen) out << "; record seen at " << run.record_seen->count() << " ms";
  if (run.record_gone) out << ", gone at " << run.record_gone->count() << " ms";
  if (run.posting_ended) out << "; posting ended at " << run.posting_ended->count() << " ms";
  out << "; next start: "
      << (run.outcome == Outcome::all_posted       ? "all posted"
          : run.outcome == Outcome::nothing_posted ? "nothing posted"
                                                   : "A MIXTURE");
  if (run.completed_at_next_start) out << ", after completing the interrupted replacement";
  if (run.unfinished_at_next_start) out << ", after removing an unfinished replacement";
  return out.str();
}

class Crash_journey : public ::testing::Test {
 protected:
  fs::path data_folder() const { return home.path() / "appdata" / "Kolvaro"; }

  // The book, made through the engine with the installation's standard
  // chart and VAT codes and an empty daybook.
  void create_book() {
    const Standard_book standard(data_folder(), book_name, first_day());
    const Book& book = standard.book;
    // The lines pass the check, which only warns that no voucher has a file.
    std::ostringstream warnings;
    EXPECT_NO_THROW(book.check(import_lines(0), &warnings));
    std::istringstream warned(warnings.str());
    std::size_t without_file = 0;
    for (std::string line; std::getline(warned, line);) {
      if (line.empty()) continue;
      EXPECT_EQ(line.rfind("Der er ingen bilagsfil for bilag ", 0), 0u) << line;
      ++without_file;
    }
    EXPECT_EQ(without_file, lines_per_posting);
    folder = book.get_folder();
  }

  // A start: the start-up messages answered, the book opened from the list
  // and the advice to back it up answered, the daybook shown.
  void start_and_open() {
    main_window = start_and_open_the_book(kolvaro, display, home.path(), view_title("Kassekladde"));
  }

  // The lines the daybook view shows, read through its "Kopiér alt".
  std::size_t lines_shown() {
    display.set_clipboard("");
    kolvaro->keys(main_window, {"ctrl+k"});
    std::string copied;
    kolvaro->wait_until("the daybook on the clipboard", [&] { return !(copied = display.clipboard()).empty(); });
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = copied.find("Salg nr. ", at)) != std::string::npos; ++at) ++lines;
    return lines;
  }

  // A message titled "Kolvaro" other than the main window (which is titled
  // so too between two views).
  Window_id wait_message() {
    Window_id message = 0;
    kolvaro->wait_until("a message \"Kolvaro\"", [&] {
      for (Window_id w : display.windows("Kolvaro"))
        if (w != main_window) message = w;
      return message != 0;
    });
    return message;
  }

  // Funktioner > Importér fil med efterposteringer: the warning answered,
  // the file chosen. The daybook holds the imported lines alone: the line
  // the empty daybook proposed (a voucher number and a date) is not stored
  // when the view is left for the import.
  void import(const std::vector<Daybook_entry>& lines) {
    const fs::path file = home.path() / ("kladdeposter " + std::to_string(imports) + ".csv");
    {
      std::ofstream out(file, std::ios::binary);
      write_daybook(out, lines);
    }
    // With its checksum file, as an export writes it: the import checks it
    // and asks nothing.
    write_fingerprint(file);
    ++imports;
    kolvaro->keys(main_window, {"alt+u", "i"});
    kolvaro->keys(wait_message(), {"alt+t"});
    kolvaro->choose_file("Vælg fil med kladdeposter, der skal indlæses", file);
    kolvaro->wait_window(view_title("Kassekladde"));
    const std::vector<Daybook_entry> imported = read_book(folder).daybook;
    ASSERT_EQ(imported.size(), lines.size());
    EXPECT_TRUE(imported == lines);
  }

  // The daybook left for the chart and entered again: the program saves
  // what the daybook view holds.
  void leave_and_enter_daybook() {
    kolvaro->keys(main_window, {"alt+3"});
    kolvaro->wait_window(view_title("Kontoplan"));
    kolvaro->keys(main_window, {"alt+2"});
    kolvaro->wait_window(view_title("Kassekladde"));
  }

  // F10, and the check's warnings accepted ("Ja, det er meningen!": no line
  // has a voucher file), which starts the posting; the kill at the run's
  // moment. The book folder is watched meanwhile for the replacement record,
  // and the screen for the question that ends the posting (whether to print
  // the posted lines).
  void post_and_kill(Kill_run& run) {
    kolvaro->keys(main_window, {"F10"});
    const Window_id warnings = kolvaro->wait_window(warnings_title);
    ASSERT_EQ(display.run({"xdotool", "windowfocus", "--sync", std::to_string(warnings)}).status, 0);
    ASSERT_EQ(display.run({"xdotool", "key", "alt+j"}).status, 0);
    const Clock::time_point started = Clock::now();
    auto since = [&] { return Milliseconds(Clock::now() - started); };
    auto watch = [&] {
      const Record record = replacement_record(folder);
      if (record != Record::none && !run.record_seen) run.record_seen = since();
      if (record == Record::whole && !run.record_whole) run.record_whole = since();
      if (record == Record::none && run.record_seen && !run.record_gone) run.record_gone = since();
    };
    switch (run.moment) {
      case Kill_moment::at_delay: {
        const Clock::time_point kill_at = started + std::chrono::duration_cast<Clock::duration>(run.delay);
        while (Clock::now() + 1ms < kill_at) {
          watch();
          std::this_thread::sleep_for(300us);
        }
        std::this_thread::sleep_until(kill_at);
        break;
      }
      case Kill_moment::at_whole_record: {
        // The folder alone is watched, as often as it can be: the record
        // stands for a few milliseconds.
        // On a loaded machine the record can come and go between two looks:
        // once the posting's question stands, this run missed its aim and
        // the next one tries again.
        const Clock::time_point limit = started + std::chrono::duration_cast<Clock::duration>(default_limit);
        for (int looks = 1; !run.record_whole && !run.record_gone; ++looks) {
          watch();
          ASSERT_LT(Clock::now(), limit) << "no replacement record was seen";
          if (looks % 200 == 0 && !display.windows("Kolvaro").empty()) break;
          std::this_thread::sleep_for(100us);
        }
        break;
      }
      case Kill_moment::after_posting:
        kolvaro->wait_until("the end of the posting", [&] {
          for (int i = 0; i < 20; ++i) {
            watch();
            std::this_thread::sleep_for(500us);
          }
          return !display.windows("Kolvaro").empty();
        });
        run.posting_ended = since();
        break;
    }
    run.killed = since();
    kolvaro->kill_hard();
  }

  // The next start's view of what the run left: the book opens, its files
  // pass their checksums, and the posting is there whole or not at all, in
  // the files and in the daybook view.
  void check_next_start(Kill_run& run, const Book_on_disk& before, const std::vector<Daybook_entry>& lines) {
    start_and_open();
    const std::string log = kolvaro->log();
    run.completed_at_next_start = log.find(completing_line) != std::string::npos;
    run.unfinished_at_next_start = log.find(unfinished_line) != std::string::npos;
    const Book_on_disk after = read_book(folder);
    EXPECT_EQ(after.faults, std::vector<std::string>{}) << describe(run);
    if (after.daybook == lines && after.journal_entries == before.journal_entries &&
        after.posted_lines == before.posted_lines)
      run.outcome = Outcome::nothing_posted;
    else if (after.daybook.empty() &&
             after.journal_entries == before.journal_entries + entries_per_line * lines_per_posting &&
             after.posted_lines == before.posted_lines + lines_per_posting)
      run.outcome = Outcome::all_posted;
    std::cout << describe(run) << std::endl;
    EXPECT_NE(run.outcome, Outcome::mixed)
        << describe(run) << ": daybook " << after.daybook.size() << " lines, journal " << after.journal_entries
        << " entries (before " << before.journal_entries << "), posted lines " << after.posted_lines << " (before "
        << before.posted_lines << ")";
    EXPECT_EQ(lines_shown(), run.outcome == Outcome::nothing_posted ? lines_per_posting : 0) << describe(run);
    // A record left whole is completed: the posting stands. One left
    // unfinished is removed: nothing was renamed yet.
    if (run.completed_at_next_start) {
      EXPECT_EQ(run.outcome, Outcome::all_posted) << describe(run);
    }
    if (run.unfinished_at_next_start) {
      EXPECT_EQ(run.outcome, Outcome::nothing_posted) << describe(run);
    }
  }

  Display display;
  testing::Temp_folder home;
  std::unique_ptr<Program> kolvaro;
  Window_id main_window = 0;  // the same X window whatever it shows
  fs::path folder;
  int imports = 0;
};

TEST_F(Crash_journey, KilledDuringPostingLeavesAllOrNothing) {
  create_book();
  ASSERT_FALSE(folder.empty());
  if (HasFailure()) return;
  const Clock::time_point start = Clock::now();
  std::vector<Kill_run> runs;
  std::optional<int> landed;
  Milliseconds posting{0};
  std::vector<Daybook_entry> lines;
  const std::size_t first_entries = read_book(folder).journal_entries;
  start_and_open();
  for (int n = 1; n <= max_runs && !landed && Clock::now() - start < run_budget; ++n) {
    SCOPED_TRACE("run " + std::to_string(n));
    if (read_book(folder).daybook.size() != lines_per_posting) {
      lines = import_lines(imports);
      import(lines);
      if (HasFatalFailure()) return;
    }
    leave_and_enter_daybook();
    const Book_on_disk before = read_book(folder);
    ASSERT_EQ(before.faults, std::vector<std::string>{});
    ASSERT_TRUE(before.daybook == lines) << "the daybook was not saved as the view showed it";

    Kill_run run;
    run.number = n;
    if (n > 1 && n <= 1 + spread_runs) {
      run.moment = Kill_moment::at_delay;
      run.delay = posting * (n - 1) / (spread_runs + 1);
    } else if (n > 1) {
      run.moment = Kill_moment::at_whole_record;
    }
    post_and_kill(run);
    if (HasFatalFailure()) return;
    if (n == 1) posting = *run.posting_ended;
    check_next_start(run, before, lines);
    runs.push_back(run);
    if (HasFailure()) return;
    if (run.completed_at_next_start) landed = n;
  }
  const Seconds took = Clock::now() - start;
  std::cout << runs.size() << " runs in " << took.count() << " s; "
            << (landed ? "the kill of run " + std::to_string(*landed) + " landed inside the commit"
                       : std::string("no kill landed inside the commit"))
            << std::endl;
  EXPECT_TRUE(landed) << "no kill landed inside the commit in " << runs.size() << " runs";

  // The book, opened by the engine once the program has gone, holds every
  // posting of the runs whole.
  kolvaro->kill_hard();
  const auto posted_runs =
      static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [](const Kill_run& run) {
        return run.outcome == Outcome::all_posted;
      }));
  Kolvaro_user_files files(data_folder(), version_text(), version_line());
  const General_settings general;
  const Temporary_settings temporary;
  const Book book = Book::open_existing_book(files, general, temporary, book_name);
  const std::size_t entries = first_entries + posted_runs * lines_per_posting * entries_per_line;
  EXPECT_EQ(rows_of(folder / "posteringer.csv"), entries);
  EXPECT_EQ(book.get_journal().size(), entries);
  EXPECT_EQ(book.get_journaled_daybook_entries().size(), posted_runs * lines_per_posting);
  EXPECT_TRUE(book.get_daybook() == lines || book.get_daybook().empty());
}

}  // namespace
}  // namespace sarnik
