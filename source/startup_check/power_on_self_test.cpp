/*
 * Runs the self-test groups one after another and turns the result into a normal return or an
 * exception. power_on_self_test passes the standard list through run_guarded_post to
 * run_post_groups. Failed cases gather in failed_tests and are counted after the last group,
 * whereas an exception out of a group skips the remaining groups.
 */
#include "startup_check/power_on_self_test.hpp"

#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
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
#include "startup_check/text_checks.hpp"

namespace sarnik {

// The two groups that need program_path capture a copy, so the list may outlive the argument.
std::vector<Post_group> standard_post_groups(const std::string& program_path) {
  return {
      {"post_test_dates", post_test_dates},
      {"post_test_utf", post_test_utf},
      {"post_test_sanitize", post_test_sanitize},
      {"post_test_danish_text", post_test_danish_text},
      {"post_test_sentinel", post_test_sentinel},
      {"post_test_md5", post_test_md5},
      {"post_test_money", post_test_money},
      {"post_test_bounded_int", post_test_bounded_int},
      {"post_test_csv", post_test_csv},
      {"post_test_customers", post_test_customers},
      {"post_test_layout", post_test_layout},
      {"post_test_daybook", [program_path] { post_test_daybook(program_path); }},
      {"post_test_book", [program_path] { post_test_book(program_path); }},
  };
}

void run_post_groups(const std::vector<Post_group>& groups) {
  for (const Post_group& group : groups) group.run();
  if (failed_tests.empty()) {
    logging::log_info() << "POST: all tests passed!";
    return;
  }
  // Three failed cases give "POST: 3 tests failed"; the names of the cases stand only in their own
  // error lines.
  throw std::runtime_error("POST: " + std::to_string(failed_tests.size()) + " tests failed");
}

void run_guarded_post(const std::vector<Post_group>& groups) {
  try {
    run_post_groups(groups);
  } catch (const std::exception& e) {
    // The groups write their scratch books in the temporary folder: one that
    // is full, or whose drive fails, fails them too, and that is the user's
    // to mend, not a fault of the program to report.
    if (!temporary_directory().empty()) {
      // When the room check returns normally, control falls through to the support message below.
      try {
        check_room_in_temporary_directory(post_room);
      } catch (const Temporary_folder_unusable&) {
        // Logged here because the exception that travels on no longer carries the self-test's own
        // text.
        logging::log_error() << "the self-test failed: " << e.what();
        // Inside the inner handler this rethrows Temporary_folder_unusable, not the outer e.
        throw;
      }
    }
    throw std::runtime_error("Fejl ved intern test - kontakt venligst " + std::string(support_email_address) +
                             ", tak.: " + e.what());
  }
}

void power_on_self_test(const std::string& program_path) {
  PRECONDITION(!temporary_directory().empty());
  run_guarded_post(standard_post_groups(program_path));
}

}  // namespace sarnik
