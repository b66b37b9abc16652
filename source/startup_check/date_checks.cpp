/*
 * Tests dates and date-times against fixed expected values: reading texts, building from numbers,
 * comparing, moving by years, months and days, the long text form, and the change between local
 * time and UTC. Values that must be refused are expected to throw bad_date, while the try_parse
 * functions must return an unset value instead. The four steps build their own dates and share no
 * state. Only the last two checks depend on the clock.
 */
#include "startup_check/date_checks.hpp"

#include <string>
#include <string_view>

#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "startup_check/calendar_arithmetic.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

using bad_date = Simple_date::bad_date;

// In the inputs the day comes before the month, so 7/6 2019 is expected as 2019-06-07 and not as 6
// July.
struct Read_case {
  std::string_view name;
  std::string_view input;
  std::string_view expected;
};

// Each text is read into a date outside the check, then its year-month-day
// form is compared.
constexpr Read_case read_cases[] = {
    {"date ctor 02", "7/6 2019", "2019-06-07"},
    {"date ctor 03", "07/06 2019", "2019-06-07"},
    {"date ctor 04", "7/6 19", "2019-06-07"},
    {"date ctor 05", "7/6.19", "2019-06-07"},
    {"date ctor 06", "7 /     06 2019", "2019-06-07"},
    {"date ctor 07", "7-6-19", "2019-06-07"},
    {"date ctor 08", "07.06.2019", "2019-06-07"},
    {"date ctor 09", "07062019", "2019-06-07"},
    {"date ctor 10", "070619", "2019-06-07"},
    {"date ctor 11", "7.6.19", "2019-06-07"},
    {"date ctor 12", "070699", "1999-06-07"},
};

// Short month names are accepted in both English and Danish (may and maj, oct and okt), the full
// names here are Danish, and letter case does not matter. Spaces between the parts and a full stop
// after the day are optional.
constexpr Read_case month_name_cases[] = {
    {"date ctor 15", "07jan19", "2019-01-07"},
    {"date ctor 16", "07feb19", "2019-02-07"},
    {"date ctor 17", "07mar19", "2019-03-07"},
    {"date ctor 18", "07apr19", "2019-04-07"},
    {"date ctor 19", "07may19", "2019-05-07"},
    {"date ctor 20", "07maj19", "2019-05-07"},
    {"date ctor 21", "07jun19", "2019-06-07"},
    {"date ctor 22", "07jul19", "2019-07-07"},
    {"date ctor 23", "07aug19", "2019-08-07"},
    {"date ctor 24", "07sep19", "2019-09-07"},
    {"date ctor 25", "07oct19", "2019-10-07"},
    {"date ctor 26", "07okt19", "2019-10-07"},
    {"date ctor 27", "07nov19", "2019-11-07"},
    {"date ctor 28", "07dec19", "2019-12-07"},
    {"date ctor 29", "07JuN19", "2019-06-07"},
    {"date ctor 30", "07jun2019", "2019-06-07"},
    {"date ctor 31", "07  jun  19", "2019-06-07"},
    {"date ctor 32", "7 jun 19", "2019-06-07"},
    {"date ctor 33", "7 jun         2019", "2019-06-07"},
    {"date ctor 34", "7. januar 2019", "2019-01-07"},
    {"date ctor 35", "7 februar 2019", "2019-02-07"},
    {"date ctor 36", "07. marts 2019", "2019-03-07"},
    {"date ctor 37", "07 april 2019", "2019-04-07"},
    {"date ctor 38", "7. maj 2019", "2019-05-07"},
    {"date ctor 39", "7. juni 2019", "2019-06-07"},
    {"date ctor 40", "7. juli 2019", "2019-07-07"},
    {"date ctor 41", "7. august 2019", "2019-08-07"},
    {"date ctor 42", "7. september 2019", "2019-09-07"},
    {"date ctor 43", "7. oktober 2019", "2019-10-07"},
    {"date ctor 44", "7. november 2019", "2019-11-07"},
    {"date ctor 45", "7. december 2019", "2019-12-07"},
    {"date ctor 46", "24. DECEMBER 2019", "2019-12-24"},
};

// The text is converted before check_equal is called, so a text that the constructor refuses
// throws out of the whole group instead of failing its own case.
void check_read(const Read_case& c) {
  const std::string text = Simple_date(c.input).to_string();
  check_equal(c.name, text, std::string(c.expected));
}

// Reading, construction and comparison of dates.
void reading_and_construction() {
  // Eight digits with the year first. Case 09 reads 07062019, also eight digits but with the day
  // first, as the same date.
  const Simple_date first(std::string_view("20190607"));
  check_equal("date ctor 01", first, Simple_date(2019, 6, 7));
  // Two-digit years must land in the right century: 070619 is expected in 2019 and 070699 in 1999.
  for (const Read_case& c : read_cases) check_read(c);

  // add_days changes the date in place. One day back from 1 March gives 28 February because 2019
  // is not a leap year.
  Simple_date before_march(std::string_view("1/3 2019"));
  before_march.add_days(-1);
  check_equal("date ctor 13", before_march.to_string(), "2019-02-28");
  // One day on from 31 December must carry into both the month and the year.
  Simple_date new_year(std::string_view("31/12 2019"));
  new_year.add_days(1);
  check_equal("date ctor 14", new_year.to_string(), "2020-01-01");

  for (const Read_case& c : month_name_cases) check_read(c);

  // The first and last supported days must be accepted; the two range cases further down refuse
  // the days just outside them, 1899-12-31 and 2100-01-01.
  check_equal("date ctor 47", Simple_date(1900, 1, 1).to_string(), "1900-01-01");
  check_equal("date ctor 48", Simple_date(2099, 12, 31).to_string(), "2099-12-31");
  check_equal("date ctor 49", Simple_date(2019, 12, 24).to_string(), "2019-12-24");

  const Simple_date seventh(2019, 6, 7);
  const Simple_date eighth(2019, 6, 8);
  // Asked in both directions, so a comparison that always gave the same answer would fail one of
  // the two.
  check_equal("date comp 01", seventh < eighth, true);
  check_equal("date comp 02", eighth < seventh, false);
  check_equal("date comp 03", seventh == eighth, false);

  // The same impossible date is tried in both ways of reading: the constructor must throw, and
  // try_parse_date must return an unset date.
  expect_exception<bad_date>("illegal date 01", [] { (void)Simple_date(std::string_view("29. februar 2019")); });
  check_equal("illegal date 02", try_parse_date("29. februar 2019").is_set(), false);
  expect_exception<bad_date>("date outside supported range 01", [] { (void)Simple_date(1899, 12, 31); });
  expect_exception<bad_date>("date outside supported range 02", [] { (void)Simple_date(2100, 1, 1); });
  // A slash before the year is refused, whether the year has two or four digits and whether or not
  // day and month have a leading zero. With a space or a full stop there, as in 7/6 19 and 7/6.19,
  // the text is read.
  expect_exception<bad_date>("bad date format 01", [] { (void)Simple_date(std::string_view("7/6/19")); });
  expect_exception<bad_date>("bad date format 02", [] { (void)Simple_date(std::string_view("07/06/19")); });
  expect_exception<bad_date>("bad date format 03", [] { (void)Simple_date(std::string_view("7/6/2019")); });
  expect_exception<bad_date>("bad date format 04", [] { (void)Simple_date(std::string_view("07/06/2019")); });

  check_equal("datetime ctor 01", Simple_date_time(2019, 12, 24, 8, 18, 2).to_string(), "2019-12-24T08:18:02");
  // Reads back the very form that to_string wrote in the case before.
  check_equal("datetime ctor 02", Simple_date_time(std::string_view("2019-12-24T08:18:02")).to_string(),
              "2019-12-24T08:18:02");
  // Hours end at 23; midnight is hour 0 of the next day and cannot be written as hour 24.
  expect_exception<bad_date>("datetime ctor 03", [] { (void)Simple_date_time(2019, 12, 24, 24, 0, 0); });
  // Both the hour and the seconds are out of range, and the result must be unset without an
  // exception.
  check_equal("datetime ctor 04", try_parse_date_time("2019-12-24T25:03:62").is_set(), false);
}

// Goes through years, months and days in turn, later and then earlier. Each part has a plain case,
// a case at the end of a month and a step out of the supported range, which must throw.
void date_arithmetic() {
  check_equal("same date year later, simple", years_later(Simple_date(2020, 6, 5), 1), Simple_date(2021, 6, 5));
  check_equal("same date year later, 29FEB to non-leap", years_later(Simple_date(2020, 2, 29), 1),
              Simple_date(2021, 2, 28));
  // 2000 is a leap year, being divisible by 400, so the 29th is kept and not cut to 28.
  check_equal("same date 4 years later, 29FEB to another leap year", years_later(Simple_date(1996, 2, 29), 4),
              Simple_date(2000, 2, 29));
  // One year on from 2099 is 2100, past the last supported year, whatever the day.
  expect_exception<bad_date>("same date year later, out of range",
                             [] { years_later(Simple_date(2099, 4, 1), 1); });
  check_equal("same date year earlier, simple", years_earlier(Simple_date(2020, 6, 5), 1), Simple_date(2019, 6, 5));
  check_equal("same date year earlier, 29FEB to non-leap", years_earlier(Simple_date(2020, 2, 29), 1),
              Simple_date(2019, 2, 28));
  check_equal("same date 4 years later, 29FEB to another leap year", years_earlier(Simple_date(2004, 2, 29), 4),
              Simple_date(2000, 2, 29));
  expect_exception<bad_date>("same date year earlier, out of range",
                             [] { years_earlier(Simple_date(1900, 4, 1), 1); });

  check_equal("same date month later, simple", months_later(Simple_date(2020, 6, 5), 1), Simple_date(2020, 7, 5));
  // April has 30 days, so 31 March becomes 30 April and does not run over into 1 May.
  check_equal("same date month later, fewer days in next month", months_later(Simple_date(2020, 3, 31), 1),
              Simple_date(2020, 4, 30));
  // 13 December 2099 plus a month would be 13 January 2100, so the carry into the next year is
  // what takes it out of range.
  expect_exception<bad_date>("same date month later, out of range",
                             [] { months_later(Simple_date(2099, 12, 13), 1); });
  check_equal("same date month earlier, simple", months_earlier(Simple_date(2020, 6, 5), 1),
              Simple_date(2020, 5, 5));
  // February 2020 has 29 days, so the 31st is cut to the 29th.
  check_equal("same date month earlier, fewer dates previous month", months_earlier(Simple_date(2020, 3, 31), 1),
              Simple_date(2020, 2, 29));
  expect_exception<bad_date>("same date month earlier, out of range",
                             [] { months_earlier(Simple_date(1900, 1, 7), 1); });

  check_equal("date one day later, simple", days_later(Simple_date(2020, 6, 5), 1), Simple_date(2020, 6, 6));
  check_equal("date one day earlier, change month", days_later(Simple_date(2020, 2, 29), 1),
              Simple_date(2020, 3, 1));
  // Starts on the last supported day, so a single day is enough to leave the range.
  expect_exception<bad_date>("date one day later, out of range", [] { days_later(Simple_date(2099, 12, 31), 1); });
  check_equal("date one day earlier, simple", days_earlier(Simple_date(2020, 6, 5), 1), Simple_date(2020, 6, 4));
  // Steps back over a month boundary into the leap day.
  check_equal("date one day earlier, change month", days_earlier(Simple_date(2020, 3, 1), 1),
              Simple_date(2020, 2, 29));
  expect_exception<bad_date>("date one day earlier, out of range", [] { days_earlier(Simple_date(1900, 1, 1), 1); });
}

// A date-time at 12:13:14, the time of every arithmetic case.
Simple_date_time at_noon(int year, int month, int day) { return Simple_date_time(year, month, day, 12, 13, 14); }

// Goes over dates from date_arithmetic again, now with a time of day. Since whole date-times are
// compared, a case also fails if the hour, minute or second is lost on the way.
void date_time_arithmetic() {
  check_equal("datetime ctor 01", Simple_date_time(std::string_view("2019-12-24T08:18:02")).to_string(),
              "2019-12-24T08:18:02");
  // Minute 60 and second 60 must be refused and not carried into the next hour or minute.
  expect_exception<bad_date>("illegal date time 01", [] { (void)Simple_date_time(2019, 12, 24, 8, 60, 0); });
  expect_exception<bad_date>("illegal date time 02", [] { (void)Simple_date_time(2019, 12, 24, 8, 0, 60); });
  // The time is valid here; the date alone causes the refusal, as 2019 has no 29 February.
  expect_exception<bad_date>("illegal date time 03", [] { (void)Simple_date_time(2019, 2, 29, 8, 0, 0); });

  check_equal("same date time year later, 29FEB to non-leap", years_later(at_noon(2020, 2, 29), 1),
              at_noon(2021, 2, 28));
  check_equal("same date time 4 years later, 29FEB to another leap year", years_later(at_noon(1996, 2, 29), 4),
              at_noon(2000, 2, 29));
  // The supported range is that of the date part; the time of day plays no role in the refusal.
  expect_exception<bad_date>("same date time year later, out of range", [] { years_later(at_noon(2099, 4, 1), 1); });
  check_equal("same date time year earlier, simple", years_earlier(at_noon(2020, 6, 5), 1), at_noon(2019, 6, 5));
  check_equal("same date time year earlier, 29FEB to non-leap", years_earlier(at_noon(2020, 2, 29), 1),
              at_noon(2019, 2, 28));
  check_equal("same date time 4 years later, 29FEB to another leap year", years_earlier(at_noon(2004, 2, 29), 4),
              at_noon(2000, 2, 29));
  expect_exception<bad_date>("same date time year earlier, out of range",
                             [] { years_earlier(at_noon(1900, 4, 1), 1); });

  check_equal("same date_time month later, simple", months_later(at_noon(2020, 6, 5), 1), at_noon(2020, 7, 5));
  // The day is cut to 30 while 12:13:14 stays as it was.
  check_equal("same date_time month later, fewer days in next month", months_later(at_noon(2020, 3, 31), 1),
              at_noon(2020, 4, 30));
  expect_exception<bad_date>("same date_time month later, out of range",
                             [] { months_later(at_noon(2099, 12, 13), 1); });
  check_equal("same date_time month earlier, simple", months_earlier(at_noon(2020, 6, 5), 1), at_noon(2020, 5, 5));
  check_equal("same date_time month earlier, fewer dates previous month", months_earlier(at_noon(2020, 3, 31), 1),
              at_noon(2020, 2, 29));
  expect_exception<bad_date>("same date_time month earlier, out of range",
                             [] { months_earlier(at_noon(1900, 1, 7), 1); });

  check_equal("date_time one day later, simple", days_later(at_noon(2020, 6, 5), 1), at_noon(2020, 6, 6));
  check_equal("date_time one day earlier, change month", days_later(at_noon(2020, 2, 29), 1), at_noon(2020, 3, 1));
  expect_exception<bad_date>("date_time one day later, out of range", [] { days_later(at_noon(2099, 12, 31), 1); });
  check_equal("date_time one day earlier, simple", days_earlier(at_noon(2020, 6, 5), 1), at_noon(2020, 6, 4));
  check_equal("date_time one day earlier, change month", days_earlier(at_noon(2020, 3, 1), 1), at_noon(2020, 2, 29));
  expect_exception<bad_date>("date_time one day earlier, out of range",
                             [] { days_earlier(at_noon(1900, 1, 1), 1); });
}

// The expected times hold only where local time is one hour ahead of UTC in January and two in
// July, as in Denmark.
void long_form_zones_and_clock() {
  // The day is written without a leading zero and the month by its full Danish name in small
  // letters.
  check_equal("date textformat 01", Simple_date(2020, 1, 1).to_long_string(), "1. januar 2020");
  check_equal("date textformat 02", Simple_date(2020, 12, 24).to_long_string(), "24. december 2020");
  // Half past midnight on 1 July less two hours is 22:30 on 30 June, so the change must also carry
  // back over the day and the month.
  check_equal("local to utc 01", local_to_utc(Simple_date_time(2020, 7, 1, 0, 30, 0)),
              Simple_date_time(2020, 6, 30, 22, 30, 0));
  check_equal("local to utc 02", local_to_utc(Simple_date_time(2020, 1, 10, 10, 30, 0)),
              Simple_date_time(2020, 1, 10, 9, 30, 0));
  // The two pairs from above in the opposite direction, so each conversion must undo the other.
  check_equal("utc to local 01", utc_to_local(Simple_date_time(2020, 6, 30, 22, 30, 0)),
              Simple_date_time(2020, 7, 1, 0, 30, 0));
  check_equal("utc to local 02", utc_to_local(Simple_date_time(2020, 1, 10, 9, 30, 0)),
              Simple_date_time(2020, 1, 10, 10, 30, 0));
  // Only the year is compared, as the exact time cannot be known in advance. A machine whose clock
  // stands in 2020 or earlier fails both cases.
  check_equal("now().year() is later than 2020", now().year() > 2020, true);
  check_equal("utc().year() is later than 2020", utc().year() > 2020, true);
}

}  // namespace

// An exception that no check catches, such as a refused text in check_read, skips the remaining
// steps.
void post_test_dates() {
  reading_and_construction();
  date_arithmetic();
  date_time_arithmetic();
  long_form_zones_and_clock();
}

}  // namespace sarnik
