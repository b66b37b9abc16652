/*
 * Joins a Simple_date with a time of day, converts between local time and UTC, and writes
 * timestamps. Values from the system clock arrive as std::tm and pass through from_tm into the
 * checking constructor, so a field out of range ends as bad_date. Moving a value by years, months
 * or days is left to the date part, and the time of day is not touched. The log and PDF texts are
 * built straight from std::tm without making a Simple_date_time.
 */
#include "foundation/simple_date_time.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "foundation/contract.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

constexpr const char* not_valid = "Datoen er ikke gyldig";
constexpr const char* conversion_failed = "Konvertering af time_t til struct tm fejlede";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Both characters must already be known to be digits; the text constructor checks the whole shape
// before calling this.
int two(std::string_view t, std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }

Simple_date_time from_tm(const std::tm& tm) {
  return Simple_date_time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The weekday and day of the year stay zero, as mktime and timegm work them out themselves.
std::tm to_tm(const Simple_date_time& t) {
  std::tm tm{};
  tm.tm_year = t.year() - 1900;
  tm.tm_mon = t.month() - 1;
  tm.tm_mday = t.day();
  tm.tm_hour = t.hour();
  tm.tm_min = t.minute();
  tm.tm_sec = t.second();
  tm.tm_isdst = -1;  // the runtime decides whether summer time applies
  return tm;
}

char* write_two(char* p, long n) {
  *p++ = static_cast<char>('0' + n / 10 % 10);
  *p++ = static_cast<char>('0' + n % 10);
  return p;
}

// "YYYY-MM-DDTHH:MM:SS" into p; returns the end.
char* write_iso(char* p, long year, long month, long day, long hour, long minute, long second) {
  // Each pair keeps only its last two digits, so the text is 19 characters long whatever the
  // values; p needs room for that many.
  p = write_two(p, year / 100);
  p = write_two(p, year % 100);
  *p++ = '-';
  p = write_two(p, month);
  *p++ = '-';
  p = write_two(p, day);
  *p++ = 'T';
  p = write_two(p, hour);
  *p++ = ':';
  p = write_two(p, minute);
  *p++ = ':';
  return write_two(p, second);
}

}  // namespace

Simple_date_time::Simple_date_time(int year, int month, int day, int hour, int minute, int second)
    : Simple_date_time(Simple_date(year, month, day), hour, minute, second) {}

Simple_date_time::Simple_date_time(const Simple_date& date, int hour, int minute, int second)
    : date_(date), hour_(hour), minute_(minute), second_(second) {
  // A Simple_date can be unset, so the date needs a check here although its own constructor has
  // one.
  if (!date.is_set() || hour < 0 || hour > 23 || minute < 0 || minute >= 60 || second < 0 || second >= 60)
    throw Simple_date::bad_date(not_valid);
}

Simple_date_time::Simple_date_time(std::string_view text) {
  const std::string clean = utf_convert::sanitize(text, 256);
  // A view into clean, which must stay alive while the fields are read.
  const std::string_view t = clean;
  // YYYY-MM-DDTHH:MM:SS
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
  // Comes before the loop so that t[i] stays inside the text.
  if (t.size() != shape.size()) throw Simple_date::bad_date(not_valid);
  // A 'd' stands for a digit and any other character for itself. Once the loop is through, the
  // fields sit at fixed places: the hour at 11, the minute at 14, the second at 17.
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !is_digit(t[i]) : t[i] != shape[i]) throw Simple_date::bad_date(not_valid);
  *this = Simple_date_time(two(t, 0) * 100 + two(t, 2), two(t, 5), two(t, 8), two(t, 11), two(t, 14), two(t, 17));
}

std::string Simple_date_time::to_string() const {
  if (year() == 0) return {};
  char buffer[19];
  write_iso(buffer, year(), month(), day(), hour_, minute_, second_);
  return std::string(buffer, sizeof buffer);
}

std::string to_user_text(const Simple_date_time& t) {
  std::string text = t.to_string();
  if (text.empty()) return text;
  // Position 10 holds the 'T', and the first 16 characters run through the minutes:
  // "2019-12-24T08:18:02" becomes "2019-12-24 08:18".
  text[10] = ' ';
  text.resize(16);  // the seconds go
  return text;
}

void Simple_date_time::add_years(int n) {
  // The range spans 200 years; larger steps cannot land in it.
  if (n > 200 || n < -200) throw Simple_date::bad_date(not_valid);
  // The limit above also keeps n * 12 within an int.
  date_.add_months(n * 12);
}

void Simple_date_time::add_months(int n) { date_.add_months(n); }

void Simple_date_time::add_days(int n) { date_.add_days(n); }

Simple_date_time try_parse_date_time(std::string_view text) {
  try {
    return Simple_date_time(text);
  } catch (const std::exception&) {
    return Simple_date_time{};
  }
}

Simple_date_time local_date_time(std::time_t clock) {
  std::tm tm{};
  if (::localtime_r(&clock, &tm) == nullptr) throw Simple_date::bad_date(conversion_failed);
  return from_tm(tm);
}

Simple_date_time now() {
  const Simple_date_time retval = local_date_time(std::time(nullptr));
  POSTCONDITION(retval.year() != 1970);
  return retval;
}

Simple_date_time utc() {
  const std::time_t clock = std::time(nullptr);
  std::tm tm{};
  if (::gmtime_r(&clock, &tm) == nullptr) throw Simple_date::bad_date(conversion_failed);
  const Simple_date_time retval = from_tm(tm);
  POSTCONDITION(retval.year() != 1970);
  return retval;
}

Simple_date_time local_to_utc(const Simple_date_time& t) {
  PRECONDITION(t.year() >= 1970);
  std::tm tm = to_tm(t);
  // mktime sets errno only when it fails, so a value left from an earlier call would make a
  // genuine -1 look like a failure.
  errno = 0;
  // Reads the fields as local time. With Danish rules 2019-07-01T12:00:00 becomes 10:00:00 UTC,
  // and the same hour in December becomes 11:00:00.
  const std::time_t clock = ::mktime(&tm);
  // -1 is also the last second of 1969 UTC; only errno tells a failure.
  if (clock == static_cast<std::time_t>(-1) && errno != 0) throw Simple_date::bad_date(not_valid);
  std::tm out{};
  if (::gmtime_r(&clock, &out) == nullptr) throw Simple_date::bad_date(not_valid);
  return from_tm(out);
}

Simple_date_time utc_to_local(const Simple_date_time& t) {
  PRECONDITION(t.year() >= 1970);
  std::tm tm = to_tm(t);
  errno = 0;
  // The counterpart of mktime that reads the fields as UTC, so no summer time enters until
  // localtime_r below.
  const std::time_t clock = ::timegm(&tm);
  if (clock == static_cast<std::time_t>(-1) && errno != 0) throw Simple_date::bad_date(not_valid);
  std::tm out{};
  if (::localtime_r(&clock, &out) == nullptr) throw Simple_date::bad_date(not_valid);
  return from_tm(out);
}

std::string utc_timestamp_text() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::gmtime_r(&ts.tv_sec, &tm);
  // The longest text is 27 characters: 19 for the date and time, 7 for the fraction and 1 for the
  // "Z".
  char buffer[32];
  char* p = write_iso(buffer, tm.tm_year + 1900L, tm.tm_mon + 1L, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Nanoseconds are cut off, not rounded, so anything under one microsecond leaves the fraction
  // out.
  if (const long micro = ts.tv_nsec / 1000; micro != 0) {
    *p++ = '.';
    // Leading zeros are kept: 1234 microseconds are written as ".001234".
    for (long scale = 100000; scale > 0; scale /= 10) *p++ = static_cast<char>('0' + micro / scale % 10);
  }
  *p++ = 'Z';
  return std::string(buffer, p);
}

std::string pdf_date_now() {
  const std::time_t clock = std::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&clock, &tm) == nullptr) throw Simple_date::bad_date(conversion_failed);
  char text[64];
  // Gives 14 digits of date and time and, when the zone is known, a sign and four digits, 19
  // characters in all.
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d%H%M%S%z", &tm);
  const std::string_view s(text, n);
  // The offset "+0100" becomes "+01'00"; without one the date stands alone.
  if (s.size() < 19) return "D:" + std::string(s.substr(0, 14));
  // "20191224081802+0100" is split after the offset's hours, at 17, giving
  // "D:20191224081802+01'00".
  return "D:" + std::string(s.substr(0, 17)) + "'" + std::string(s.substr(17, 2));
}

std::ostream& operator<<(std::ostream& os, const Simple_date_time& t) { return os << t.to_string(); }

}  // namespace sarnik
