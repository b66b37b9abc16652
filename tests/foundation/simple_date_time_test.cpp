/*
 * Checks the combined date and time: its strict text form, its fields and order, arithmetic that
 * moves only the date, and the conversions between UTC and Danish local time. Local time comes
 * from the process's zone, which has to be Copenhagen for the expected values to hold. The clock
 * tests compare readings taken one after the other and so allow a few seconds between them.
 * Refused values throw the date class's exception, whereas converting a year before 1970 ends the
 * process, so that test runs in a child.
 */
#include "foundation/simple_date_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

namespace sarnik {
namespace {

TEST(SimpleDateTimeTest, StrictIsoForm) {
  struct Case {
    const char* text;
    const char* result;  // "" refused
  };
  // Control bytes and blanks at the ends are forgiven, as with plain dates. A leap second
  // (23:59:60) is refused, and so is a date without a time; the row with +019 guards against
  // number parsing that accepts a sign.
  const Case cases[] = {
      {"2019-12-24T08:18:02", "2019-12-24T08:18:02"},
      {"1900-01-01T00:00:00", "1900-01-01T00:00:00"},
      {"2099-12-31T23:59:59", "2099-12-31T23:59:59"},
      {" 2019-12-24T08:18:02\t", "2019-12-24T08:18:02"},
      {"2019-12-24T08:1\r8:02", "2019-12-24T08:18:02"},
      {"2019-12-24T25:03:62", ""},
      {"2019-12-24T24:00:00", ""},
      {"2019-12-24T23:60:00", ""},
      {"2019-12-24T23:59:60", ""},
      {"2019-12-24 08:18:02", ""},
      {"2019-12-24t08:18:02", ""},
      {"2019-12-24T8:18:02", ""},
      {"2019-12-24T08:18:2", ""},
      {"2019-1-24T08:18:02", ""},
      {"2019-12-24T08:18:02Z", ""},
      {"2019-12-24T08:18", ""},
      {"2019-12-24", ""},
      {"2019-02-29T00:00:00", ""},
      {"1899-12-31T23:59:59", ""},
      {"2100-01-01T00:00:00", ""},
      {"", ""},
      {"   ", ""},
      {"2019-12-24T08:18:0x", ""},
      {"+019-12-24T08:18:02", ""},
  };
  for (const auto& c : cases) {
    // Left empty when the constructor throws, so the same comparison serves accepted and refused
    // rows.
    std::string got;
    try {
      got = Simple_date_time{c.text}.to_string();
    } catch (const Simple_date::bad_date& e) {
      EXPECT_STREQ(e.what(), "Datoen er ikke gyldig") << c.text;
    }
    EXPECT_EQ(got, c.result) << '"' << c.text << '"';
    EXPECT_EQ(try_parse_date_time(c.text).to_string(), c.result) << '"' << c.text << '"';
  }
}

TEST(SimpleDateTimeTest, SixNumberConstructorAndFields) {
  const Simple_date_time t(2019, 12, 24, 8, 18, 2);
  EXPECT_EQ(t.year(), 2019);
  EXPECT_EQ(t.month(), 12);
  EXPECT_EQ(t.day(), 24);
  EXPECT_EQ(t.hour(), 8);
  EXPECT_EQ(t.minute(), 18);
  EXPECT_EQ(t.second(), 2);
  EXPECT_EQ(t.date(), Simple_date(2019, 12, 24));
  std::ostringstream os;
  os << t << '|' << Simple_date_time{};
  EXPECT_EQ(os.str(), "2019-12-24T08:18:02|");
  struct Case {
    int y, mo, d, h, mi, s;
  };
  const Case refused[] = {{2019, 12, 24, 24, 0, 0}, {2019, 12, 24, 0, 60, 0}, {2019, 12, 24, 0, 0, 60},
                          {2019, 12, 24, -1, 0, 0}, {2019, 12, 24, 0, -1, 0}, {2019, 12, 24, 0, 0, -1},
                          {2019, 2, 29, 0, 0, 0},   {0, 0, 0, 0, 0, 0}};
  for (const auto& c : refused)
    EXPECT_THROW(Simple_date_time(c.y, c.mo, c.d, c.h, c.mi, c.s), Simple_date::bad_date) << c.h << c.mi << c.s;
  const Simple_date_time unset;
  EXPECT_FALSE(unset.is_set());
  EXPECT_EQ(unset.to_string(), "");
  EXPECT_LT(unset, t);
}

TEST(SimpleDateTimeTest, OrderByDateThenTime) {
  // The 24th at 23:59:59 before the 25th at midnight shows that the date outranks the time; the
  // last three values show minutes outranking seconds and hours outranking minutes.
  const Simple_date_time ordered[] = {
      Simple_date_time{},
      Simple_date_time(2019, 12, 24, 23, 59, 59),
      Simple_date_time(2019, 12, 25, 0, 0, 0),
      Simple_date_time(2019, 12, 25, 0, 0, 1),
      Simple_date_time(2019, 12, 25, 0, 1, 0),
      Simple_date_time(2019, 12, 25, 1, 0, 0),
  };
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
}

TEST(SimpleDateTimeTest, AddingKeepsTheTimeOfDay) {
  Simple_date_time t(2020, 2, 29, 13, 14, 15);
  t.add_years(1);
  EXPECT_EQ(t.to_string(), "2021-02-28T13:14:15");
  // The day cut to 28 by the year step is not restored: the month step starts from the date as it
  // now stands.
  t.add_months(1);
  EXPECT_EQ(t.to_string(), "2021-03-28T13:14:15");
  t.add_days(4);
  EXPECT_EQ(t.to_string(), "2021-04-01T13:14:15");
  t.add_years(-121);
  EXPECT_EQ(t.to_string(), "1900-04-01T13:14:15");
  EXPECT_THROW(t.add_years(-1), Simple_date::bad_date);
  // Counted in months, this many years would overflow an int, so the refusal must not rely on such
  // a product.
  EXPECT_THROW(t.add_years(2147483647), Simple_date::bad_date);
  EXPECT_THROW(t.add_years(-2147483647 - 1), Simple_date::bad_date);
  // 1 April 1900 is day 91 of its year, so 90 days back is 1 January and 91 leaves the range.
  EXPECT_THROW(t.add_days(-91), Simple_date::bad_date);
  EXPECT_EQ(t.to_string(), "1900-04-01T13:14:15");
  Simple_date_time unset;
  // Year 0 plus 2000 would look like a year in range; the unset value is refused all the same.
  EXPECT_THROW(unset.add_years(2000), Simple_date::bad_date);
}

// Danish local time: UTC+1 in winter, UTC+2 in summer, whatever the machine's
// own zone (every test binary runs with TZ=Europe/Copenhagen).
TEST(SimpleDateTimeTest, UserTextIsTheDateFormWithHoursAndMinutes) {
  // The seconds are cut off, not rounded: 07:16:59 gives 07:16.
  EXPECT_EQ(to_user_text(Simple_date_time{"2026-12-15T07:16:59"}), "2026-12-15 07:16");
  EXPECT_EQ(to_user_text(Simple_date_time{"1900-01-01T00:00:00"}), "1900-01-01 00:00");
  EXPECT_EQ(to_user_text(Simple_date_time{}), "");
}

TEST(SimpleDateTimeTest, LocalIsDanishTime) {
  struct Case {
    const char* local;
    const char* utc;
  };
  // In summer two hours are taken off: 00:30 on 1 July becomes 22:30 on 30 June, so day and month
  // change too. The October rows stay clear of local 02:00 to 02:59, which occurs twice that day
  // and so has two UTC times.
  const Case cases[] = {
      {"2020-07-01T00:30:00", "2020-06-30T22:30:00"},
      {"2020-01-10T10:30:00", "2020-01-10T09:30:00"},
      {"2020-01-01T00:00:00", "2019-12-31T23:00:00"},
      {"2020-03-29T01:59:59", "2020-03-29T00:59:59"},  // last winter second
      {"2020-03-29T03:00:00", "2020-03-29T01:00:00"},  // first summer second
      {"2020-10-25T01:00:00", "2020-10-24T23:00:00"},
      {"2020-10-25T04:00:00", "2020-10-25T03:00:00"},
      {"1970-01-01T01:00:00", "1970-01-01T00:00:00"},
      {"2099-12-31T23:59:59", "2099-12-31T22:59:59"},
  };
  for (const auto& c : cases) {
    const Simple_date_time local{c.local};
    EXPECT_EQ(local_to_utc(local).to_string(), c.utc) << c.local;
    EXPECT_EQ(utc_to_local(Simple_date_time{c.utc}).to_string(), c.local) << c.utc;
  }
  // The hour skipped at the start of summer time is moved on by the runtime.
  const auto skipped = local_to_utc(Simple_date_time{"2020-03-29T02:30:00"}).to_string();
  // With the winter offset 02:30 is 01:30 UTC, with the summer offset 00:30; either choice is
  // accepted.
  EXPECT_TRUE(skipped == "2020-03-29T00:30:00" || skipped == "2020-03-29T01:30:00") << skipped;
  // 1970 local midnight is still 1969 in UTC, which the range admits.
  EXPECT_EQ(local_to_utc(Simple_date_time{"1970-01-01T00:30:00"}).to_string(), "1969-12-31T23:30:00");
  // This second is the time_t value -1, which mktime also returns for failure, so that value alone
  // must not be taken as an error.
  EXPECT_EQ(local_to_utc(Simple_date_time{"1970-01-01T00:59:59"}).to_string(), "1969-12-31T23:59:59");
}

TEST(SimpleDateTimeDeathTest, ConversionsBefore1970AreContractViolations) {
  // The parentheses are escaped because the expected text is a regular expression, matched against
  // what the child writes to standard error.
  EXPECT_EXIT(local_to_utc(Simple_date_time(1969, 12, 31, 23, 0, 0)), ::testing::ExitedWithCode(1),
              "Fejl detekteret i local_to_utc: indgangsbetingelse ikke opfyldt:\nt.year\\(\\) >= 1970");
  EXPECT_EXIT(utc_to_local(Simple_date_time(1969, 12, 31, 23, 0, 0)), ::testing::ExitedWithCode(1),
              "Fejl detekteret i utc_to_local: indgangsbetingelse ikke opfyldt:\nt.year\\(\\) >= 1970");
}

// Counts the fields as if they were UTC: timegm ignores the process's zone, unlike mktime. struct
// tm counts years from 1900 and months from 0, hence the two subtractions.
std::time_t seconds_since_1970(const Simple_date_time& t) {
  std::tm tm{};
  tm.tm_year = t.year() - 1900;
  tm.tm_mon = t.month() - 1;
  tm.tm_mday = t.day();
  tm.tm_hour = t.hour();
  tm.tm_min = t.minute();
  tm.tm_sec = t.second();
  return ::timegm(&tm);
}

TEST(SimpleDateTimeTest, ClocksAgree) {
  const Simple_date_time local = now();
  const Simple_date_time universal = utc();
  // Read one after the other: at most a few seconds apart.
  const auto gap = seconds_since_1970(universal) - seconds_since_1970(local_to_utc(local));
  EXPECT_GE(gap, 0);
  EXPECT_LE(gap, 5);
  // Both are counted as if UTC, so what remains is the zone's offset, 3600 seconds in winter and
  // 7200 in summer, less the moment between the two readings.
  const auto offset = seconds_since_1970(local) - seconds_since_1970(universal);
  EXPECT_TRUE(std::abs(offset - 3600) <= 5 || std::abs(offset - 7200) <= 5) << offset;
  EXPECT_GE(local.year(), 2024);
}

TEST(SimpleDateTimeTest, UtcTimestampText) {
  static const std::regex form("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{6})?Z$");
  for (int i = 0; i < 100; ++i) {
    const std::string text = utc_timestamp_text();
    ASSERT_TRUE(std::regex_match(text, form)) << text;
    // A fraction of zero is never written.
    ASSERT_EQ(text.find(".000000"), std::string::npos) << text;
    // The first 19 characters are the form the constructor reads; it would refuse the fraction and
    // the Z.
    EXPECT_EQ(Simple_date_time{text.substr(0, 19)}.date(), utc().date()) << text;
  }
}

TEST(SimpleDateTimeTest, PdfDate) {
  static const std::regex form("^D:[0-9]{14}[+-][0-9]{2}'[0-9]{2}$");
  const std::string text = pdf_date_now();
  // 2 characters for D:, 14 digits and 6 for the offset make 22, so the offset starts at 16.
  ASSERT_EQ(text.size(), 22u) << text;
  ASSERT_TRUE(std::regex_match(text, form)) << text;
  // Danish time is one or two hours ahead of UTC.
  const std::string offset = text.substr(16);
  EXPECT_TRUE(offset == "+01'00" || offset == "+02'00") << text;
  // The later hyphen is erased first; erasing at 4 first would move the other one to 6.
  EXPECT_EQ(text.substr(2, 8), Simple_date::today().to_string().erase(7, 1).erase(4, 1));
}

}  // namespace
}  // namespace sarnik
