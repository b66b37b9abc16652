// Every group of the self-test passes on the units as built, and runs the
// number of cases it is meant to run; the groups on scratch books log their
// cases in their fixed order and skip the cases behind a failed gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/book_checks.hpp"
#include "startup_check/bounded_int_checks.hpp"
#include "startup_check/csv_checks.hpp"
#include "startup_check/customer_checks.hpp"
#include "startup_check/date_checks.hpp"
#include "startup_check/daybook_checks.hpp"
#include "startup_check/layout_checks.hpp"
#include "startup_check/lock_file_checks.hpp"
#include "startup_check/md5_checks.hpp"
#include "startup_check/money_checks.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/power_on_self_test.hpp"
#include "startup_check/text_checks.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

// A program file in the fixture installation folder (the file itself need not
// exist: the installation is found beside it).
const std::string fixture_program = KOLVARO_FIXTURES "/installation/complete/kolvaro";

struct Group_outcome {
  int passed = 0;
  std::vector<std::string> failures;  // the failure lines logged
  std::vector<std::string> names;     // every case name, in the order run
};

// Runs one group with the log at debug level.
Group_outcome run_group(const std::function<void()>& group) {
  failed_tests.clear();
  Group_outcome outcome;
  const auto lines = testing::captured_log(logging::severity_level::debug, group);
  for (const auto& line : lines) {
    if (!line.text.starts_with("test ")) continue;
    if (line.text.ends_with(" passed")) {
      ++outcome.passed;
      outcome.names.push_back(line.text.substr(5, line.text.size() - 5 - 7));
    } else if (const auto at = line.text.find(" failed: "); at != std::string::npos) {
      outcome.failures.push_back(line.text);
      outcome.names.push_back(line.text.substr(5, at - 5));
    }
  }
  return outcome;
}

void run_daybook_group() { post_test_daybook(fixture_program); }
void run_book_group() { post_test_book(fixture_program); }

// The cases of the daybook group in the order they run, repeated names
// included.
std::vector<std::string> daybook_case_names() {
  std::vector<std::string> names = {
      "daybook date1",     "daybook date2",     "daybook date3",     "daybook date4",    "daybook date5",
      "daybook account1",  "daybook account2",  "daybook account1",  "daybook both D&K1", "daybook both D&K2",
      "daybook both D&K3", "old_transaction1",  "old_transaction2",  "balance1",          "balance2",
      "same1",             "same2 (FL072)",     "same_transaction_number_2"};
  for (int line = 0; line <= 8; ++line)
    for (int k = 1; k <= 5; ++k) names.push_back("ae" + std::to_string(line) + "." + std::to_string(k));
  for (const char* name : {"commitday1", "commitday2", "commitday3", "commitday3", "commitday4", "commitday4a",
                           "commitday4a", "commitday5", "commitday5", "commitday6", "commitday7", "commitday8",
                           "commitday9", "commitday10", "commitday10", "commitday10", "commitday11"})
    names.emplace_back(name);
  return names;
}

const std::vector<std::string> book_posting_cases = {"book.1.2", "book.1.3", "book.1.4",
                                                     "book.1.5", "book.1.6", "book.1.7 (part FL140)"};

std::vector<std::string> book_case_names() {
  std::vector<std::string> names = {
      "book0.1",   "book0.2",   "book0.3",   "book0.4",   "book0.5",   "book0.6",   "book0.7",
      "book.0.8",  "book.0.9",  "book.0.10", "book.0.11", "book.0.12", "book.0.13", "book.0.14",
      "book.0.15", "book.0.16", "book.0.17", "book.0.18", "book.0.19", "book.0.20 (part FL140)",
      "book1.1",   "book1.1"};
  names.insert(names.end(), book_posting_cases.begin(), book_posting_cases.end());
  for (const char* name :
       {"book.2.1", "book.2.1", "book.2.3", "book.2.4", "book.2.5", "book.2.6", "book.2.7", "book.2.8", "book.2.9",
        "book.2.9a", "book.2.9.b", "book.2.9c", "book.2.9.c", "book.2.9.d", "book.2.9e", "book.2.9.f", "book.2.9.g",
        "book.2.9.h", "book.2.10", "book.2.11", "book.2.12", "book 3.1", "book 3.2", "book 3.3"})
    names.emplace_back(name);
  return names;
}

class PostGroupsTest : public ::testing::Test {
 protected:
  void TearDown() override { failed_tests.clear(); }

  testing::Temp_folder base_;
  Temporary_directory_guard guard_ = create_temporary_directory(temporary_directory_prefix, base_.path());
};

TEST_F(PostGroupsTest, EveryGroupPassesWithItsNumberOfCases) {
  const struct {
    const char* name;
    std::function<void()> group;
    int cases;
  } rows[] = {
      {"dates", post_test_dates, 115},
      {"utf", post_test_utf, 21},
      {"sanitize", post_test_sanitize, 22},
      {"danish text", post_test_danish_text, 24},
      {"sentinel", post_test_sentinel, 4},
      {"md5", post_test_md5, 3},
      {"money", post_test_money, 77},
      {"bounded int", post_test_bounded_int, 77},
      {"csv", post_test_csv, 46},
      {"customers", post_test_customers, 34},
      {"chart of accounts", post_test_layout, 97},
      {"daybook", run_daybook_group, 80},
      {"book", run_book_group, 52},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Group_outcome outcome = run_group(row.group);
    EXPECT_EQ(outcome.failures, std::vector<std::string>{});
    EXPECT_EQ(outcome.passed, row.cases);
    EXPECT_TRUE(failed_tests.empty());
  }
}

TEST_F(PostGroupsTest, TheScratchBookGroupsLogTheirCasesInOrder) {
  EXPECT_EQ(run_group(run_daybook_group).names, daybook_case_names());
  EXPECT_EQ(run_group(run_book_group).names, book_case_names());
}

// Passes every call on and notes the names of the files opened for writing.
class Recording_file_system final : public File_system {
 public:
  explicit Recording_file_system(File_system& base) : base_(base) {}
  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    opened.push_back(path.filename().string());
    return base_.open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    opened.push_back(path.filename().string());
    return base_.open_for_appending(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override { base_.rename(from, to); }
  void link(const std::filesystem::path& from, const std::filesystem::path& to) override { base_.link(from, to); }
  void remove(const std::filesystem::path& path) override { base_.remove(path); }
  void sync_folder(const std::filesystem::path& folder) override { base_.sync_folder(folder); }

  std::vector<std::string> opened;

 private:
  File_system& base_;
};

// Fails the commit of a scratch book group: its first write is that of the
// daybook file, the second one after the book was made. A clean run of the
// group counts the calls; the failure is armed for the next run.
class Failing_commit {
 public:
  explicit Failing_commit(void (*group)()) {
    Recording_file_system recorder(faults_);
    {
      Scoped_file_system counting(recorder);
      const Group_outcome clean = run_group(group);
      EXPECT_TRUE(clean.failures.empty());
    }
    int daybook_writes = 0;
    const auto commit = std::find_if(recorder.opened.begin(), recorder.opened.end(), [&](const std::string& name) {
      const bool daybook_file =
          name.find("kassekladde.csv") != std::string::npos && name.find("checksum") == std::string::npos;
      return daybook_file && ++daybook_writes == 2;
    });
    EXPECT_NE(commit, recorder.opened.end());
    faults_.reset();
    faults_.fail_call(File_operation::open, static_cast<int>(commit - recorder.opened.begin()) + 1);
  }
  ~Failing_commit() { EXPECT_TRUE(faults_.failed()); }

 private:
  Fault_injecting_file_system faults_;
  Scoped_file_system layer_{faults_};
};

TEST_F(PostGroupsTest, AFailedCommitEndsTheDaybookGroup) {
  Failing_commit failing(run_daybook_group);
  const Group_outcome outcome = run_group(run_daybook_group);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_TRUE(outcome.failures[0].starts_with("test commitday1 failed: exception caught: ")) << outcome.failures[0];
  // Every case up to the commit ran, none after it.
  std::vector<std::string> expected = daybook_case_names();
  expected.erase(std::find(expected.begin(), expected.end(), "commitday2"), expected.end());
  EXPECT_EQ(outcome.names, expected);
  EXPECT_EQ(outcome.passed, static_cast<int>(expected.size()) - 1);
  EXPECT_EQ(failed_tests.size(), 1u);
}

TEST_F(PostGroupsTest, AFailedPostingSkipsTheCasesOnThePostedBookOnly) {
  Failing_commit failing(run_book_group);
  const Group_outcome outcome = run_group(run_book_group);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_TRUE(outcome.failures[0].starts_with("test book1.1 failed: exception caught: ")) << outcome.failures[0];
  std::vector<std::string> expected = book_case_names();
  const auto skipped = std::find(expected.begin(), expected.end(), book_posting_cases.front());
  expected.erase(skipped, skipped + static_cast<std::ptrdiff_t>(book_posting_cases.size()));
  EXPECT_EQ(outcome.names, expected);  // "book.2.1" follows the failed "book1.1"
  EXPECT_EQ(outcome.passed, static_cast<int>(expected.size()) - 1);
}

TEST_F(PostGroupsTest, TheSelfTestCountsTheFailedCasesAlone) {
  // The daybook group's commit fails and sixteen cases after it are skipped;
  // the book group after it runs whole.
  Failing_commit failing(run_daybook_group);
  std::string failure;
  const Group_outcome outcome = run_group([&] {
    try {
      run_guarded_post({{"post_test_daybook", run_daybook_group}, {"post_test_book", run_book_group}});
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
  });
  EXPECT_EQ(failure, "Fejl ved intern test - kontakt venligst support@kolvaro.dk, tak.: POST: 1 tests failed");
  EXPECT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.passed, 63 + 52);
}

}  // namespace
}  // namespace sarnik
