#include "startup_check/lock_file_checks.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "foundation/contract.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

void post_test_sentinel() {
  const std::filesystem::path& folder = temporary_directory();
  PRECONDITION(!folder.empty());
  const std::filesystem::path locked = folder / "testfil";
  // A second taker in the same process; should it get the lock after all, the
  // lock goes again when the attempt's owner ends.
  const auto second_attempt = [&locked] { const auto taken = Sentinel::lock(locked, 1); };

  std::unique_ptr<Sentinel> first_owner = Sentinel::lock(locked, 1);
  check_equal("sentinel 1", std::filesystem::exists(folder / "~testfil.lock"), true);
  expect_exception<Sentinel::lock_failed>("sentinel 2", second_attempt);

  std::unique_ptr<Sentinel> second_owner = std::move(first_owner);
  first_owner.reset();  // empty: releases nothing
  expect_exception<Sentinel::lock_failed>("sentinel 3", second_attempt);
  second_owner.reset();

  std::error_code error;
  std::unique_ptr<Sentinel> retaken = Sentinel::try_lock(locked, error);
  check_equal("sentinel 4", static_cast<bool>(error), false);
  retaken.reset();
}

}  // namespace sarnik
