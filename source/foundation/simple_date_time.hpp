#pragma once
// A date with a time of day, stamped on book metadata, lineage lines and
// backups in the ISO form "2019-12-24T08:18:02", and the clocks: current local
// and UTC time and the conversion between the two (Danish local time: the
// process runs with TZ=Europe/Copenhagen). The value carries no zone; whether
// it is local or UTC is known only to its user.
#include <compare>
#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>

#include "foundation/simple_date.hpp"

namespace sarnik {

class Simple_date_time {
 public:
  // The unset date-time (all zero); its text is empty.
  Simple_date_time() = default;
  // Throws Simple_date::bad_date "Datoen er ikke gyldig" unless the date is
  // valid (Simple_date) and 0 <= hour <= 23, 0 <= minute < 60, 0 <= second < 60.
  Simple_date_time(int year, int month, int day, int hour, int minute, int second);
  Simple_date_time(const Simple_date& date, int hour, int minute, int second);
  // Exactly "YYYY-MM-DDTHH:MM:SS" after sanitising (control bytes dropped,
  // cut to 256 code points, trimmed). Throws Simple_date::bad_date "Datoen er
  // ikke gyldig" for any other text or a field out of range.
  explicit Simple_date_time(std::string_view text);
  explicit Simple_date_time(const char* text) : Simple_date_time(std::string_view{text}) {}

  const Simple_date& date() const { return date_; }
  int year() const { return date_.year(); }
  int month() const { return date_.month(); }
  int day() const { return date_.day(); }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  bool is_set() const { return date_.is_set(); }

  // "2019-12-24T08:18:02"; empty when the year is 0.
  std::string to_string() const;

  // Move the date part as Simple_date does and keep the time of day; adding
  // years lowers 29 February to 28 in a common year. Throw Simple_date::bad_date
  // "Datoen er ikke gyldig" outside the date range; the value is then unchanged.
  void add_years(int n);
  void add_months(int n);
  void add_days(int n);

  // By date, then hour, minute and second.
  friend auto operator<=>(const Simple_date_time&, const Simple_date_time&) = default;

 private:
  Simple_date date_;
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
};

// The date-time a text names, or the unset date-time when the text
// constructor would throw.
Simple_date_time try_parse_date_time(std::string_view text);

// The current local and UTC date-time in whole seconds. Throw
// Simple_date::bad_date "Konvertering af time_t til struct tm fejlede" when the
// clock cannot be converted, "Datoen er ikke gyldig" outside the range. A clock
// that reads 1970 fails a postcondition (fatal).
Simple_date_time now();
Simple_date_time utc();

// The local date-time of `clock` (seconds since 1970 UTC) in whole seconds.
// Throws Simple_date::bad_date as now() does, and "Datoen er ikke gyldig"
// outside the range.
Simple_date_time local_date_time(std::time_t clock);

// Local time to UTC and back by the time-zone rules of the process; the
// runtime decides whether summer time applies (a local time skipped at the
// start of summer time is moved on). Precondition: t.year() >= 1970 (fatal).
// Throw Simple_date::bad_date "Datoen er ikke gyldig" when the conversion fails
// or its result is outside the range.
Simple_date_time local_to_utc(const Simple_date_time& t);
Simple_date_time utc_to_local(const Simple_date_time& t);

// The current UTC time for log lines: "YYYY-MM-DDTHH:MM:SS", then "." and six
// digits of microseconds when they are not zero, then "Z".
std::string utc_timestamp_text();

// The current local time as a PDF date: "D:YYYYMMDDHHMMSS+HH'MM" (22
// characters); without the offset when it cannot be told. Throws
// Simple_date::bad_date "Konvertering af time_t til struct tm fejlede" when
// the clock cannot be converted.
std::string pdf_date_now();

// Writes to_string.
std::ostream& operator<<(std::ostream& os, const Simple_date_time& t);

// The form a user reads a time in: the date as the program shows dates, a
// blank, hours and minutes ("2019-12-24 08:18"); empty when unset. The stored
// form stays to_string's.
std::string to_user_text(const Simple_date_time& t);

}  // namespace sarnik
