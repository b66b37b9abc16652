// The self-test as a whole: the order of its groups, the outcome main sees,
// and what deliberately broken checks (test doubles among the real groups)
// make of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/date_checks.hpp"
#include "startup_check/lock_file_checks.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/power_on_self_test.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using logging::severity_level;
using testing::Log_line;

// run_guarded_post puts this in front of the text of a failure it reports, whether that is the
// count of failed cases or the what() of an exception that ended the run.
const std::string failure_prefix = "Fejl ved intern test - kontakt venligst support@kolvaro.dk, tak.: ";

// A program file in the fixture installation folder.
const std::string fixture_program = KOLVARO_FIXTURES "/installation/complete/kolvaro";

// Each test gets an empty failure list and its own temporary folder, in which the groups that
// write files can work. A test that breaks a case on purpose leaves nothing for the next one.
class PowerOnSelfTestTest : public ::testing::Test {
 protected:
  void SetUp() override { failed_tests.clear(); }
  void TearDown() override { failed_tests.clear(); }

  // The text of the exception that run_guarded_post raises, empty when none.
  static std::string guarded_failure(const std::vector<Post_group>& groups) {
    try {
      // Only std::runtime_error is caught below, so every failure tested through this helper has
      // to arrive as that type. Anything else leaves the helper and fails the test.
      run_guarded_post(groups);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return {};
  }

  static int count_passed(const std::vector<Log_line>& lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const Log_line& line) {
      // Both ends are checked so that the closing line "POST: all tests passed!" is not counted as
      // a case.
      return line.text.starts_with("test ") && line.text.ends_with(" passed");
    }));
  }

  static std::vector<std::string> failure_lines(const std::vector<Log_line>& lines) {
    std::vector<std::string> result;
    for (const Log_line& line : lines)
      if (line.severity == "error--") result.push_back(line.text);
    return result;
  }

  // The standard groups with `extra` put in before the group at `position`.
  std::vector<Post_group> with_group(std::size_t position, Post_group extra) const {
    auto groups = standard_post_groups(fixture_program);
    // Position 0 puts the group before the dates group. The position may be at most the number of
    // standard groups, since inserting past the end is undefined.
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(position), std::move(extra));
    return groups;
  }

  // The order of these two members matters: base_ must exist before guard_ creates its folder
  // inside it, and members are destroyed in reverse, so the guard ends while base_ is still there.
  testing::Temp_folder base_;
  Temporary_directory_guard guard_ = create_temporary_directory(temporary_directory_prefix, base_.path());
};

TEST_F(PowerOnSelfTestTest, GroupsRunInTheirFixedOrder) {
  std::vector<std::string_view> names;
  // The views outlive the temporary vector of groups, so each name has to refer to text that lives
  // longer than its group, as a string literal does.
  for (const Post_group& group : standard_post_groups(fixture_program)) names.push_back(group.name);
  // The order is more than looks: another test here relies on the layout group running before the
  // two groups that make scratch books.
  EXPECT_EQ(names, (std::vector<std::string_view>{"post_test_dates", "post_test_utf", "post_test_sanitize",
                                                  "post_test_danish_text", "post_test_sentinel", "post_test_md5",
                                                  "post_test_money", "post_test_bounded_int", "post_test_csv",
                                                  "post_test_customers", "post_test_layout",
                                                  "post_test_daybook", "post_test_book"}));
}

TEST_F(PowerOnSelfTestTest, EveryCasePassesAndTheLogSaysSo) {
  const auto info = testing::captured_log(severity_level::info, [] { power_on_self_test(fixture_program); });
  // Passed cases log at debug level, so at info level a good run leaves this single line.
  EXPECT_EQ(info, (std::vector<Log_line>{{"info---", "POST: all tests passed!"}}));
  EXPECT_TRUE(failed_tests.empty());

  // At debug level every case shows once, a repeated name as often as it runs.
  const auto debug = testing::captured_log(severity_level::debug, [] { power_on_self_test(fixture_program); });
  EXPECT_EQ(std::count(debug.begin(), debug.end(), Log_line{"debug--", "test mc23 passed"}), 2);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), Log_line{"debug--", "test utf8_to_utf32 #1 passed"}), 2);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), Log_line{"debug--", "test book.2.1 passed"}), 2);
  EXPECT_EQ(debug.back(), (Log_line{"info---", "POST: all tests passed!"}));
  // This total covers all the standard groups. Adding or removing a case in one of them means
  // changing the number here.
  EXPECT_EQ(count_passed(debug), 652);
}

// The folders in the program's temporary folder.
std::vector<std::filesystem::path> temporary_folder_content() {
  std::vector<std::filesystem::path> content;
  for (const auto& entry : std::filesystem::directory_iterator(temporary_directory())) content.push_back(entry.path());
  // A directory iterator gives its entries in no specified order; sorting makes two listings
  // comparable.
  std::sort(content.begin(), content.end());
  return content;
}

TEST_F(PowerOnSelfTestTest, ScratchBooksStayInTheTemporaryFolderUntilItsGuardEnds) {
  power_on_self_test(fixture_program);
  // The daybook and book groups leave their scratch data folders, each with
  // its index and one book folder; the lock-file group leaves nothing.
  const auto first = temporary_folder_content();
  // An ASSERT, since the loop below would check nothing if the list were empty.
  ASSERT_EQ(first.size(), 2u);
  for (const auto& folder : first) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "index.csv")) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "1" / "posteringer.csv")) << folder;
  }
  // A second run makes new ones.
  power_on_self_test(fixture_program);
  const auto both = temporary_folder_content();
  // Two folders from each run, 2 + 2 = 4. The loop below shows that the second run neither removed
  // nor replaced the first two.
  EXPECT_EQ(both.size(), 4u);
  for (const auto& folder : first) EXPECT_EQ(std::count(both.begin(), both.end(), folder), 1) << folder;

  // The path is copied first, because the next line moves the guard away. The guard moved into the
  // inner block ends at its brace, and the folder has to be gone right after that.
  const std::filesystem::path temporary = guard_.folder();
  { const Temporary_directory_guard ending = std::move(guard_); }
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(PowerOnSelfTestTest, AMissingInstallationItemStopsTheSelfTestWithItsOwnText) {
  // The test works on a copy, so removing a file does not damage the fixture that the other tests
  // share.
  testing::Temp_folder installation;
  std::filesystem::copy(KOLVARO_FIXTURES "/installation/complete", installation.path(),
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(installation / "betingelser.txt");
  // Only the path of the program is handed over; the installation folder named in the expected
  // error follows from it.
  const std::string program = (installation / "kolvaro").string();
  std::string failure;
  const auto lines = testing::captured_log(severity_level::debug, [&] {
    failure = guarded_failure(standard_post_groups(program));
  });
  EXPECT_EQ(failure, failure_prefix + "Filen '" + (installation / "betingelser.txt").string() + "' blev ikke fundet");
  // The layout group ran whole; neither scratch book group ran a case, and no
  // "POST:" line was logged.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Log_line{"debug--", "test layout 00a.1 passed"}), 1);
  for (const Log_line& line : lines) {
    EXPECT_FALSE(line.text.starts_with("test daybook") || line.text.starts_with("test book")) << line.text;
    EXPECT_FALSE(line.text.starts_with("POST")) << line.text;
  }
  // The missing file arrives as an exception and not as a failed case, so the list stays empty and
  // the message carries no count.
  EXPECT_TRUE(failed_tests.empty());
}

TEST_F(PowerOnSelfTestTest, OneBrokenCaseStopsNeitherItsGroupNorTheLaterOnes) {
  // The number of passing cases is measured in a clean run instead of written down again, so this
  // test survives a change in the number of cases.
  int clean_cases = 0;
  const auto clean =
      testing::captured_log(severity_level::debug, [&] { run_post_groups(standard_post_groups(fixture_program)); });
  clean_cases = count_passed(clean);

  // The group ignores the results of its checks. A failing check_equal returns false and does not
  // throw, so the second check still runs.
  const auto broken = with_group(0, {"broken", [] {
                                       check_equal("broken date", Simple_date(2019, 6, 7), Simple_date(2019, 6, 8));
                                       check_equal("after the broken one", 1, 1);
                                     }});
  std::string failure;
  const auto lines =
      testing::captured_log(severity_level::debug, [&] { failure = guarded_failure(broken); });
  EXPECT_EQ(failure, failure_prefix + "POST: 1 tests failed");
  EXPECT_EQ(failure_lines(lines),
            std::vector<std::string>{R"(test broken date failed: lhs is "2019-06-07", expected "2019-06-08")"});
  // The one more is "after the broken one"; the broken case itself logs an error line and is not
  // counted.
  EXPECT_EQ(count_passed(lines), clean_cases + 1);
  // With a failed case the "POST:" text travels only in the exception; the log gets no closing
  // line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Log_line& l) { return l.text.starts_with("POST"); }), 0);
}

TEST_F(PowerOnSelfTestTest, FailuresInSeveralGroupsAreCountedInTheOrderTheyRan) {
  auto groups = with_group(0, {"first", [] { check_equal("one", true, false); }});
  // After the insertion at the front, index 4 lies behind "first" and the groups for dates, utf
  // and sanitize. The failure "two" thus falls between passing groups.
  groups.insert(groups.begin() + 4, Post_group{"middle", [] {
                                                 expect_exception<Simple_date::bad_date>("two", [] {});
                                               }});
  groups.push_back({"last", [] { expect_no_exception("three", [] { throw std::runtime_error("T"); }); }});
  std::string failure;
  const auto lines = testing::captured_log(severity_level::info, [&] { failure = guarded_failure(groups); });
  EXPECT_EQ(failure, failure_prefix + "POST: 3 tests failed");
  EXPECT_EQ(failure_lines(lines), (std::vector<std::string>{R"(test one failed: lhs is "1", expected "0")",
                                                            "test two failed: no exception caught",
                                                            "test three failed: exception caught: T"}));
  // The list and the error lines hold the same texts in the same order.
  EXPECT_EQ(failed_tests, failure_lines(lines));
}

TEST_F(PowerOnSelfTestTest, AnExceptionOutsideAnyCheckEndsTheRunAtOnce) {
  bool later_group_ran = false;
  // The group stands at index 1, after the dates group, and "later" goes in right behind it at
  // index 2. The throw is outside any check function, so no check can turn it into a failed case.
  auto groups = with_group(1, {"throws", [] {
                                 check_equal("before", 1, 2);
                                 throw std::out_of_range("invalid vector subscript");
                               }});
  groups.insert(groups.begin() + 2, Post_group{"later", [&] { later_group_ran = true; }});
  std::string failure;
  const auto lines = testing::captured_log(severity_level::info, [&] { failure = guarded_failure(groups); });
  // std::out_of_range is not a std::runtime_error, so the guard must have raised a new exception
  // with the old text. The failed case "before" is not mentioned in it.
  EXPECT_EQ(failure, failure_prefix + "invalid vector subscript");
  EXPECT_FALSE(later_group_ran);
  EXPECT_EQ(failure_lines(lines), std::vector<std::string>{R"(test before failed: lhs is "1", expected "2")"});
  EXPECT_EQ(lines.size(), 1u);  // no "POST:" line
}

TEST_F(PowerOnSelfTestTest, AnExceptionOfAnotherKindPassesUnchanged) {
  const std::vector<Post_group> groups{{"throws", [] { throw 42; }}};
  // An int has no what() to put behind the prefix. The type must come through as thrown, so this
  // test calls run_guarded_post itself.
  EXPECT_THROW(run_guarded_post(groups), int);
}

TEST_F(PowerOnSelfTestTest, ADateThatShouldHaveBeenReadEndsTheRunWithTheDateError) {
  // April has 30 days, so this date cannot be read. The constructor throws while the arguments are
  // still being built, before check_equal is entered, and the whole run ends instead of one case
  // failing.
  const auto groups = with_group(0, {"date", [] { check_equal("unreadable", Simple_date("31.4.24"), Simple_date()); }});
  EXPECT_EQ(guarded_failure(groups), failure_prefix + "Datoen er ikke gyldig");
}

TEST_F(PowerOnSelfTestTest, ALockHeldElsewhereEndsTheLockFileGroup) {
  // The lock must stay in a named variable until the end of the test. It is held by this same
  // process, so the group's own attempt has to fail even then.
  const auto held = Sentinel::lock(temporary_directory() / "testfil", 1);
  const std::vector<Post_group> groups{{"post_test_sentinel", post_test_sentinel}};
  const std::string failure = guarded_failure(groups);
  // Only the start and the end are compared, because the path of the temporary folder between them
  // differs from run to run.
  EXPECT_TRUE(failure.starts_with(failure_prefix + "Låsning af ")) << failure;
  EXPECT_TRUE(failure.ends_with("testfil\" mislykkedes")) << failure;
}

// A full temporary folder fails the scratch books' writes: that is told as
// the folder's, for the user to mend, not as a failed internal test.
TEST_F(PowerOnSelfTestTest, AFullTemporaryFolderIsToldAsSuch) {
  // Only write is replaced. Returning -1 with errno set to ENOSPC is how the system call reports a
  // full disk.
  struct Full_drive final : Kernel_io {
    ssize_t write(int, const void*, std::size_t) override {
      errno = ENOSPC;
      return -1;
    }
  } full;
  // Declared after the double it refers to, so it ends before that object does.
  const Scoped_kernel_io scoped(full);
  try {
    power_on_self_test(fixture_program);
    ADD_FAILURE() << "no error";
  } catch (const Temporary_folder_unusable& e) {
    // The folder named to the user is the one in which the program's temporary folder was made,
    // not that inner folder. The text also comes without the internal-test prefix.
    EXPECT_EQ(e.folder(), base_.path());
    EXPECT_EQ(std::string(e.what()), "Den midlertidige mappe\n\"" + base_.path().string() +
                                         "\"\nkan ikke bruges: Der er ikke mere plads på disken.\n\nGør plads på "
                                         "drevet, eller sæt miljøvariablen TMPDIR til en mappe med plads, som du kan "
                                         "skrive i.");
  }
}

TEST_F(PowerOnSelfTestTest, OutsideDanishTimeTheFourZoneCasesFail) {
  const char* previous = std::getenv("TZ");
  // The text is copied at once, because the later setenv may change the memory that getenv pointed
  // to.
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The group is called directly and not through the guard, so its failures stay in the list
  // instead of being raised as an exception.
  post_test_dates();
  ::setenv("TZ", saved.c_str(), 1);
  ::tzset();
  // In UTC local time and UTC are the same, so each conversion gives back its input. The expected
  // values need Danish time: two hours ahead in July, where 00:30 becomes 22:30 the day before,
  // and one hour ahead in January.
  EXPECT_EQ(failed_tests, (std::vector<std::string>{
                              R"(test local to utc 01 failed: lhs is "2020-07-01T00:30:00", expected "2020-06-30T22:30:00")",
                              R"(test local to utc 02 failed: lhs is "2020-01-10T10:30:00", expected "2020-01-10T09:30:00")",
                              R"(test utc to local 01 failed: lhs is "2020-06-30T22:30:00", expected "2020-07-01T00:30:00")",
                              R"(test utc to local 02 failed: lhs is "2020-01-10T09:30:00", expected "2020-01-10T10:30:00")"}));
}

// TEST without the fixture, so no guard has made a temporary folder. The call must end the process
// with code 1, which is why it runs in a child process; the text is searched in its standard
// error.
TEST(PowerOnSelfTestDeathTest, NeedsTheTemporaryFolder) {
  // The child process starts without a temporary folder.
  EXPECT_EXIT(power_on_self_test("kolvaro"), ::testing::ExitedWithCode(1), "indgangsbetingelse ikke opfyldt");
}

}  // namespace
}  // namespace sarnik
