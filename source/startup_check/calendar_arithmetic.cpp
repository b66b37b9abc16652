/*
 * Moves dates by whole years, months or days. Years are worked out here with the day cut to fit
 * the month, while months and days are left to Simple_date on a copy. The earlier forms call the
 * later ones with a negated count, and the date-time forms move the date part and then put the
 * time of day back.
 */
#include "startup_check/calendar_arithmetic.hpp"

#include <algorithm>

namespace sarnik {

namespace {

Simple_date_time with_date(const Simple_date_time& time, const Simple_date& date) {
  return Simple_date_time(date, time.hour(), time.minute(), time.second());
}

}  // namespace

Simple_date years_later(const Simple_date& date, int n) {
  // An unset date is refused before its year is used.
  if (!date.is_set()) throw Simple_date::bad_date("Datoen er ikke gyldig");
  const int year = date.year() + n;
  // A year outside the range has no month lengths worth asking for; the
  // constructor refuses it whatever the day.
  const int last_day = days_in_month(year, date.month());
  // For 2020-02-29 and n = 1 the last day is 28, so min(29, 28) gives 2021-02-28. The inner max
  // keeps the day at 1 or more.
  return Simple_date(year, date.month(), std::min(date.day(), std::max(last_day, 1)));
}

Simple_date years_earlier(const Simple_date& date, int n) { return years_later(date, -n); }

Simple_date months_later(const Simple_date& date, int n) {
  Simple_date result = date;
  result.add_months(n);
  return result;
}

Simple_date months_earlier(const Simple_date& date, int n) { return months_later(date, -n); }

Simple_date days_later(const Simple_date& date, int n) {
  Simple_date result = date;
  result.add_days(n);
  return result;
}

Simple_date days_earlier(const Simple_date& date, int n) { return days_later(date, -n); }

Simple_date_time years_later(const Simple_date_time& time, int n) { return with_date(time, years_later(time.date(), n)); }
Simple_date_time years_earlier(const Simple_date_time& time, int n) { return years_later(time, -n); }
Simple_date_time months_later(const Simple_date_time& time, int n) {
  return with_date(time, months_later(time.date(), n));
}
Simple_date_time months_earlier(const Simple_date_time& time, int n) { return months_later(time, -n); }
Simple_date_time days_later(const Simple_date_time& time, int n) { return with_date(time, days_later(time.date(), n)); }
Simple_date_time days_earlier(const Simple_date_time& time, int n) { return days_later(time, -n); }

}  // namespace sarnik
