/*
 * Pins the values that freshly made settings objects hold, so a changed default shows up as a
 * failed test.
 */
#include "kolvaro_engine/settings.hpp"

#include <gtest/gtest.h>

namespace sarnik {
namespace {

TEST(SettingsTest, GeneralDefaults) {
  const General_settings settings;
  EXPECT_EQ(settings.backup_extension, ".kolbak");
  // The pattern after the tab repeats backup_extension, so the two must change together.
  EXPECT_EQ(settings.backup_file_filter, "Kolvaro sikkerhedskopi\t*.kolbak");
  EXPECT_EQ(settings.system_backup_extension, ".kolsysbak");
  EXPECT_EQ(settings.system_backup_file_filter, "Kolvaro systemsikkerhedskopi\t*.kolsysbak");
  EXPECT_EQ(settings.old_voucher_days, 60);
}

TEST(SettingsTest, TemporaryPermissionsStartOff) {
  const Temporary_settings settings{};
  EXPECT_FALSE(settings.allow_reused_voucher_number);
  EXPECT_FALSE(settings.allow_first_and_last_day);
  EXPECT_FALSE(settings.allow_closed_book_postings);
  EXPECT_FALSE(settings.allow_old_vouchers);
  EXPECT_FALSE(settings.allow_account_type_change);
  // Without braces nothing zeroes the members first, so false here has to come from the type's own
  // initialisation.
  Temporary_settings made;
  EXPECT_FALSE(made.allow_old_vouchers);
  // One byte for each flag checked above; a sixth bool would make the size 6 and fail here until
  // this test covers it.
  EXPECT_EQ(sizeof(Temporary_settings), 5u);
}

}  // namespace
}  // namespace sarnik
