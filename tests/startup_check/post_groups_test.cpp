// Every group of the self-test passes on the units as built, and runs the
// number of cases it is meant to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/bounded_int_checks.hpp"
#include "startup_check/csv_checks.hpp"
#include "startup_check/customer_checks.hpp"
#include "startup_check/date_checks.hpp"
#include "startup_check/layout_checks.hpp"
#include "startup_check/lock_file_checks.hpp"
#include "startup_check/md5_checks.hpp"
#include "startup_check/money_checks.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/text_checks.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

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

TEST(PostGroupsTest, EveryGroupPassesWithItsNumberOfCases) {
  testing::Temp_folder base;
  auto guard = create_temporary_directory(temporary_directory_prefix, base.path());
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Group_outcome outcome = run_group(row.group);
    EXPECT_EQ(outcome.failures, std::vector<std::string>{});
    EXPECT_EQ(outcome.passed, row.cases);
    EXPECT_TRUE(failed_tests.empty());
  }
}

}  // namespace
}  // namespace sarnik
