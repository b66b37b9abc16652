/*
 * Drives the logger through the shared control(), writes records with the log_ functions or
 * Log_object, and reads the log file back to compare its lines. The control outlives each test, so
 * the fixture resets file and level before and after. Most tests close the log before reading it,
 * which also adds a closing line that the helpers know how to drop. The last tests follow internal
 * errors into the log and to stderr, the fatal ones in a child process that is expected to exit
 * with code 1.
 */
#include "foundation/logging.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/internal_error.hpp"
#include "foundation/logging_control.hpp"

namespace sarnik::logging {
namespace {

namespace fs = std::filesystem;

// Line ends are dropped. A file that cannot be opened gives an empty list, not an error, so
// callers check the number of lines.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "[<time>][<severity>][<thread>] <text>[$]", split into its parts.
struct Parsed {
  // Stays false, with the texts empty, when the line does not have the expected form.
  bool ok = false;
  std::string time, severity, thread, text;
};

// The whole line must match, including the end mark, so a record broken over two lines fails on
// both halves. The severity is exactly seven characters, padded with dashes.
Parsed parse(const std::string& line) {
  static const std::regex form(
      R"(^\[([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{6})?Z)\]\[([a-z-]{7})\]\[([0-9]+)\] (.*)\[\$\]$)");
  std::smatch m;
  Parsed p;
  if (!std::regex_match(line, m, form)) return p;
  p.ok = true;
  p.time = m[1];
  // Group 2 is the optional fraction inside the time, so the severity is group 3.
  p.severity = m[3];
  p.thread = m[4];
  p.text = m[5];
  return p;
}

std::vector<std::string> texts_of(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) {
    const Parsed p = parse(line);
    // A line of the wrong form is kept and marked, so that it shows up in a failed comparison
    // instead of vanishing from the list.
    texts.push_back(p.ok ? p.text : "UNPARSED: " + line);
  }
  return texts;
}

// Counts how often it is formatted.
struct Counted {
  // Points to a counter in the test, so that copies of the object count in the same place.
  int* calls;
};
std::ostream& operator<<(std::ostream& os, const Counted& c) {
  ++*c.calls;
  return os << "counted";
}

// Gives each test a log file of its own and the same starting state: no open log and level info.
// Tests open the log themselves, because several of them are about what holds before that or about
// the order of calls.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control().close_log_file();
    control().set_level(severity_level::info);
    // Inside the build tree, and without the process id: a death test's child
    // (a new process) writes the file that its parent then reads.
    const fs::path folder = fs::path(KOLVARO_BINARY_DIR) / "test_logs";
    fs::create_directories(folder);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = folder / (std::string(info->test_suite_name()) + "." + info->name() + ".log");
    // Opening a log appends, so lines left from an earlier run would be counted as this test's.
    fs::remove(path_);
  }
  void TearDown() override {
    // Closed before the file is removed, since closing writes a last line, and a test may end with
    // its log still open.
    control().close_log_file();
    control().set_level(severity_level::info);
    fs::remove(path_);
  }
  // The lines between the opening and the closing line.
  std::vector<std::string> body() {
    std::vector<std::string> texts = texts_of(read_lines(path_));
    EXPECT_GE(texts.size(), 1u);
    if (!texts.empty()) texts.erase(texts.begin());
    // The closing line begins with "logfile", the opening one with "log file", so this removes the
    // last line only if the log was closed.
    if (!texts.empty() && texts.back().starts_with("logfile '")) texts.pop_back();
    return texts;
  }
  fs::path path_;
};

TEST_F(LoggingTest, LineFormatHoldsTimeSeverityThreadAndEndMark) {
  control().set_level(severity_level::debug);
  control().open_log_file(path_);
  log_fatal() << "f";
  log_error() << "e";
  log_warning() << "w";
  log_info() << "i";
  log_trace() << "t";
  log_debug() << "d";
  control().close_log_file();

  const std::vector<std::string> lines = read_lines(path_);
  // Six records plus the opening and closing lines. It must stop the test on a mismatch, as the
  // loop below uses the same index in both lists.
  ASSERT_EQ(lines.size(), 8u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"info---", "log file '" + fs::absolute(path_).string() + "' opened"},
      {"fatal--", "f"},
      {"error--", "e"},
      {"warning", "w"},
      {"info---", "i"},
      {"trace--", "t"},
      {"debug--", "d"},
      {"info---", "logfile '" + fs::absolute(path_).string() + "' closed"},
  };
  // The thread field holds the kernel's thread id, not the value of std::thread::id.
  const std::string own_thread = std::to_string(::syscall(SYS_gettid));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const Parsed p = parse(lines[i]);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.severity, expected[i].first);
    EXPECT_EQ(p.text, expected[i].second);
    EXPECT_EQ(p.thread, own_thread);
    // The fraction is written only when it is not zero.
    EXPECT_FALSE(p.time.ends_with(".000000Z"));
  }
}

TEST_F(LoggingTest, SeverityNamesAndTheirRange) {
  const std::vector<std::pair<severity_level, std::string_view>> table{
      {severity_level::off, "off----"},     {severity_level::fatal, "fatal--"},
      {severity_level::error, "error--"},   {severity_level::warning, "warning"},
      {severity_level::info, "info---"},    {severity_level::trace, "trace--"},
      {severity_level::debug, "debug--"},
  };
  for (const auto& [level, name] : table) EXPECT_EQ(severity_name(level), name);
  // Values on either side of the named range must throw rather than yield some name.
  EXPECT_THROW(severity_name(static_cast<severity_level>(7)), std::out_of_range);
  EXPECT_THROW(severity_name(static_cast<severity_level>(-1)), std::out_of_range);
}

// Severities run from off through fatal, error, warning, info and trace to debug, and a level
// admits the records up to and including itself. At warning, an error passes and an info does not.
TEST_F(LoggingTest, RecordIsWrittenOnlyWhenTheLevelAdmitsIt) {
  struct Row {
    const char* name;
    severity_level level;
    severity_level record;
    bool written;
  };
  const Row rows[] = {
      {"info admits info", severity_level::info, severity_level::info, true},
      {"info refuses trace", severity_level::info, severity_level::trace, false},
      {"warning refuses info", severity_level::warning, severity_level::info, false},
      {"warning admits error", severity_level::warning, severity_level::error, true},
      {"trace refuses debug", severity_level::trace, severity_level::debug, false},
      {"debug admits debug", severity_level::debug, severity_level::debug, true},
      {"fatal admits fatal", severity_level::fatal, severity_level::fatal, true},
      {"off refuses fatal", severity_level::off, severity_level::fatal, false},
  };
  control().open_log_file(path_);
  for (const Row& row : rows) {
    control().set_level(row.level);
    // The temporary ends with the statement, so the record is finished before the next row changes
    // the level.
    Log_object(row.record) << row.name;
  }
  control().close_log_file();
  std::vector<std::string> expected;
  for (const Row& row : rows)
    if (row.written) expected.push_back(row.name);
  EXPECT_EQ(body(), expected);
}

TEST_F(LoggingTest, WithoutLogFileEveryRecordIsDisabledAndNothingIsWritten) {
  control().set_level(severity_level::debug);
  // Without a file the level in force is off, whatever was asked for. The debug level set above is
  // remembered and takes effect once the file is opened.
  EXPECT_EQ(control().level(), severity_level::off);
  EXPECT_FALSE(log_fatal().enabled());
  EXPECT_FALSE(log_debug().enabled());
  log_fatal() << "nowhere";
  EXPECT_FALSE(fs::exists(path_));

  control().open_log_file(path_);
  EXPECT_TRUE(log_debug().enabled());
  control().close_log_file();
  EXPECT_FALSE(log_fatal().enabled());
  EXPECT_EQ(control().log_file_path(), fs::path());
}

TEST_F(LoggingTest, LevelOptionsWorkInEitherOrderAroundTheFile) {
  control().set_level(severity_level::trace);  // --trace before --log
  control().open_log_file(path_);
  EXPECT_EQ(control().level(), severity_level::trace);
  control().close_log_file();

  control().set_level(severity_level::info);
  control().open_log_file(path_);
  control().set_level(severity_level::trace);  // --trace after --log
  EXPECT_EQ(control().level(), severity_level::trace);
  // The requested level is kept apart from the one in force, which is what lets the two calls come
  // in either order.
  EXPECT_EQ(control().requested_level(), severity_level::trace);
}

TEST_F(LoggingTest, OpeningAppendsAndWritesTheOpeningLineWhateverTheLevel) {
  {
    // The stream closes at the end of the statement, so the line is in the file before the logger
    // opens it.
    std::ofstream(path_) << "earlier line\n";
  }
  // At level fatal the error record is dropped, yet the opening and closing lines, marked info,
  // are still written: three lines with the earlier one.
  control().set_level(severity_level::fatal);
  control().open_log_file(path_);
  log_error() << "not at fatal level";
  control().close_log_file();
  const std::vector<std::string> lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  const Parsed opened = parse(lines[1]);
  EXPECT_EQ(opened.severity, "info---");
  EXPECT_EQ(opened.text, "log file '" + fs::absolute(path_).string() + "' opened");
  EXPECT_EQ(parse(lines[2]).text, "logfile '" + fs::absolute(path_).string() + "' closed");
}

TEST_F(LoggingTest, RelativePathIsMadeAbsolute) {
  const fs::path old_dir = fs::current_path();
  fs::current_path(path_.parent_path());
  control().open_log_file(path_.filename());
  // The old folder is restored before the check, so the right path can only come from resolving it
  // when the log was opened. The current folder belongs to the whole process and must not stay
  // changed.
  fs::current_path(old_dir);
  EXPECT_EQ(control().log_file_path(), fs::absolute(path_));
}

TEST_F(LoggingTest, UnopenableFileLosesLinesSilently) {
  const fs::path missing = path_.parent_path() / "no_such_folder_kolvaro" / "x.log";
  // The parent folder does not exist, so the file cannot be made. Opening does not throw, the path
  // is reported as given and records count as enabled, though their text is lost.
  control().open_log_file(missing);
  EXPECT_EQ(control().log_file_path(), missing);
  EXPECT_TRUE(log_info().enabled());
  log_info() << "goes nowhere";
  control().close_log_file();
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LoggingTest, LevelDroppedBeforeTheRecordEndsSuppressesIt) {
  control().set_level(severity_level::debug);
  control().open_log_file(path_);
  {
    Log_object record = log_info();
    record.append("late info");
    // The record was enabled when it was made, but the level is looked at again when it ends at
    // the closing brace, and warning no longer admits info.
    control().set_level(severity_level::warning);
  }
  log_warning() << "kept";
  control().close_log_file();
  EXPECT_EQ(body(), std::vector<std::string>{"kept"});
}

TEST_F(LoggingTest, EmptyRecordsWriteNoLineAndCopiesCarryTheirText) {
  control().open_log_file(path_);
  log_info();
  // Inserting only empty strings leaves the record empty, and an empty record writes no line.
  log_info() << "" << std::string();
  {
    Log_object a = log_info() << "a";
    // The copy takes over the text "a" and grows to "ab" on its own. Objects are destroyed in
    // reverse order, so the moved-to record writes "ab" first, the moved-from one nothing, and the
    // original "a" last.
    Log_object b(a);
    b.append("b");
    Log_object moved(std::move(b));
  }
  control().close_log_file();
  // The moved-from record writes nothing; the copy and the original each once.
  EXPECT_EQ(body(), (std::vector<std::string>{"ab", "a"}));
}

TEST_F(LoggingTest, ValuesContextAndLineBreaks) {
  control().open_log_file(path_);
  // The lowest 64-bit value is written as a subtraction because its digits without the sign do not
  // fit a signed 64-bit literal. The path comes out in quotes, as the standard stream operator
  // writes it.
  log_info() << "n=" << 42 << ' ' << -7L << ' ' << std::int64_t{-9223372036854775807 - 1} << ' '
             << std::uint64_t{18446744073709551615ULL} << ' ' << std::size_t{3} << ' '
             << std::streampos(1234) << ' ' << fs::path("a b/c.csv") << ' ' << std::string_view("sv")
             << ' ' << std::string("æøå");
  // The second argument is put before the text with a colon and a space.
  Log_object(severity_level::info, "TLS_client") << "connected";
  log_info() << "two\nlines";
  control().close_log_file();
  const std::vector<std::string> texts = body();
  ASSERT_GE(texts.size(), 2u);
  // Only the first two texts are compared; the broken record after them yields lines that do not
  // parse and is checked in raw form below.
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2), (std::vector<std::string>{
                        "n=42 -7 -9223372036854775808 18446744073709551615 3 1234 \"a b/c.csv\" sv æøå",
                        "TLS_client: connected"}));
  // No character is escaped: the text goes on past the line end.
  const std::vector<std::string> lines = read_lines(path_);
  // Opening line, values, TLS_client, the two halves of the broken record, and the closing line.
  // The first half has the prefix but no end mark, the second only the end mark.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[3].ends_with("][info---][" + std::to_string(::syscall(SYS_gettid)) + "] two"));
  EXPECT_EQ(lines[4], "lines[$]");
}

TEST_F(LoggingTest, DisabledRecordFormatsNothing) {
  int calls = 0;
  control().open_log_file(path_);
  control().set_level(severity_level::info);
  // Level info refuses debug, so the stream operator must not be called at all; a costly value in
  // a disabled record then costs no formatting.
  log_debug() << Counted{&calls} << Counted{&calls};
  EXPECT_EQ(calls, 0);
  log_info() << Counted{&calls};
  EXPECT_EQ(calls, 1);
  control().close_log_file();
  EXPECT_EQ(body(), std::vector<std::string>{"counted"});
}

TEST_F(LoggingTest, LinesFromSeveralThreadsNeverInterleave) {
  control().open_log_file(path_);
  constexpr int threads = 4;
  constexpr int per_thread = 300;
  const std::string filler(200, 'x');
  std::vector<std::thread> workers;
  // The number t is captured by value because it changes as the loop goes on. The filler can be a
  // reference, since the workers are joined before it goes out of scope.
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t, &filler] {
      for (int i = 0; i < per_thread; ++i) log_info() << "worker " << t << " line " << i << ' ' << filler;
    });
  // All workers must be done before the log is closed, or their remaining records would be
  // disabled and the count below too low.
  for (auto& w : workers) w.join();
  control().close_log_file();

  const std::vector<std::string> lines = read_lines(path_);
  // 4 times 300 records plus the opening and closing lines: 1202.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * per_thread + 2));
  std::map<std::string, std::set<std::string>> threads_of_worker;
  std::map<std::string, int> next_line;
  const std::regex text_form("worker ([0-9]) line ([0-9]+) x{200}");
  // Runs from the second line to the last but one, leaving out the opening and closing lines. A
  // line mixed with another would fail the pattern, which wants exactly 200 x at its end.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const Parsed p = parse(lines[i]);
    ASSERT_TRUE(p.ok) << lines[i];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(p.text, m, text_form)) << p.text;
    threads_of_worker[m[1]].insert(p.thread);
    // Each worker's lines arrive whole and in its own order.
    EXPECT_EQ(std::stoi(m[2]), next_line[m[1]]++);
  }
  ASSERT_EQ(threads_of_worker.size(), static_cast<std::size_t>(threads));
  std::set<std::string> ids;
  for (const auto& [worker, tids] : threads_of_worker) {
    // One id per worker, all ids different and none of them the main thread's: the field names the
    // thread that logged.
    EXPECT_EQ(tids.size(), 1u);
    ids.insert(*tids.begin());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(threads));
  EXPECT_EQ(ids.count(std::to_string(::syscall(SYS_gettid))), 0u);
}

TEST_F(LoggingTest, NonFatalInternalErrorIsLoggedAtErrorSeverity) {
  control().open_log_file(path_);
  // An empty handler is set so that none left by other code takes the report.
  set_internal_error_handler({});
  ::testing::internal::CaptureStderr();
  report_internal_error("noget er galt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "noget er galt\n");
  control().close_log_file();
  const std::vector<std::string> lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(parse(lines[1]).severity, "error--");
  // The text is logged as it was given, without the "Internal error: " that the fatal path puts
  // before it.
  EXPECT_EQ(parse(lines[1]).text, "noget er galt");
}

using LoggingDeathTest = LoggingTest;

TEST_F(LoggingDeathTest, DefaultFatalPathLogsAtFatalSeverityAndEndsWithOne) {
  // Called inside EXPECT_EXIT, so the log is opened and written in the child; the parent only
  // reads the file afterwards.
  auto die = [this] {
    control().open_log_file(path_);
    control().set_level(severity_level::error);
    fatal_internal_error("Fejl detekteret i f: x");
  };
  EXPECT_EXIT(die(), ::testing::ExitedWithCode(1), "^Fejl detekteret i f: x\n$");
  const std::vector<std::string> lines = read_lines(path_);
  // The opening line and the fatal record. The process ends without a closing line, so the record
  // must have reached the file before the exit.
  ASSERT_EQ(lines.size(), 2u);
  const Parsed p = parse(lines[1]);
  EXPECT_EQ(p.severity, "fatal--");
  EXPECT_EQ(p.text, "Internal error: Fejl detekteret i f: x");
}

TEST_F(LoggingDeathTest, FatalErrorPassesItsTextUnchanged) {
  // No log is open here, so the text is checked on stderr alone: unchanged, with one line end, and
  // exit code 1.
  EXPECT_EXIT(fatal_error("Ubalance i posteringsjournal!"), ::testing::ExitedWithCode(1),
              "^Ubalance i posteringsjournal!\n$");
}

}  // namespace
}  // namespace sarnik::logging
