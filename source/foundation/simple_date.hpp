#pragma once
// Calendar dates from 1900-01-01 to 2099-12-31, read from the many forms a
// Danish user types and shown as year-month-day. A date with year 0 is the
// unset date; all its text forms are empty.
#include <compare>
#include <ctime>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnik {

class Simple_date {
 public:
  // Texts: "Datoen er ikke gyldig", "Månedsnavn ikke genkendt" and
  // "Konvertering af time_t til struct tm fejlede".
  class bad_date : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The unset date.
  Simple_date() = default;
  // Throws bad_date "Datoen er ikke gyldig" unless 1900 <= year <= 2099,
  // 1 <= month <= 12 and 1 <= day <= days_in_month(year, month).
  Simple_date(int year, int month, int day);
  // A typed date, after sanitising (control bytes dropped, cut to 256 code
  // points, trimmed). Forms, tried in this order:
  //   2019-06-07;  7/6 19, 7-6-19, 7.6.19 (two-digit years 13..99 are 20yy);
  //   7/6 2019, 07.06.2019; 07062019 (or 20190607 when the third pair is
  //   below 19); 070619 (yy up to 90 is 20yy, else 19yy); 7jun19, 07 maj 19
  //   (20yy); 7 jun 2019; 7. juni 2019.
  // The first separator may be '-', '.', '/' or a blank, the second '-', '.'
  // or a blank; blanks may surround them. Month names: English or Danish
  // three-letter abbreviations or full Danish names, in any letter case.
  // Throws bad_date "Datoen er ikke gyldig" for empty text, no form, or a date
  // that does not exist; "Månedsnavn ikke genkendt" for an unknown month name.
  explicit Simple_date(std::string_view text);
  explicit Simple_date(const char* text) : Simple_date(std::string_view{text}) {}

  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  bool is_set() const { return year_ != 0; }

  // "2019-06-07"; empty for the unset date.
  std::string to_string() const;
  // "07.06.2019"; empty for the unset date.
  std::string to_dotted_string() const;
  // "7. juni 2019"; empty for the unset date.
  std::string to_long_string() const;

  // Moves the date n months (n < 0: back); the day is lowered to the length of
  // the month reached (31 January + 1 month is the last day of February).
  // Throws bad_date "Datoen er ikke gyldig" when the result is outside the
  // range or the date is unset; the date is then unchanged.
  void add_months(int n);
  // Moves the date n days (n < 0: back). Failures as add_months.
  void add_days(int n);

  // The current local date: local_date of the clock.
  static Simple_date today();

  // Calendar order; the unset date comes before every date.
  friend auto operator<=>(const Simple_date&, const Simple_date&) = default;

 private:
  int year_ = 0;
  int month_ = 0;
  int day_ = 0;
};

// The local date of a calendar time. Throws Simple_date::bad_date
// "Konvertering af time_t til struct tm fejlede" when the time cannot be
// converted to local time, "Datoen er ikke gyldig" outside the range.
Simple_date local_date(std::time_t clock);

// The date a text names, or the unset date when the text constructor would
// throw.
Simple_date try_parse_date(std::string_view text);

// The current date in UTC. Throws Simple_date::bad_date "Konvertering af
// time_t til struct tm fejlede" when the clock cannot be converted, "Datoen
// er ikke gyldig" when the result is outside the range.
Simple_date utc_today();

// 28 to 31 by the Gregorian rule; 0 for a month outside 1..12.
int days_in_month(int year, int month);

// 1..12 for a month name (trimmed, A-Z lower-cased): "jan".."dec" in English
// or Danish, or the full Danish name. Throws Simple_date::bad_date "Månedsnavn
// ikke genkendt" for any other text.
int month_from_name(std::string_view name);

// The same text as Simple_date::to_string.
std::string to_string(const Simple_date& date);
std::ostream& operator<<(std::ostream& os, const Simple_date& date);

}  // namespace sarnik
