/*
 * Reads, checks, moves and writes calendar dates. Typed text runs through read_typed, which cleans
 * it, and read_sanitised, which picks a form from the leading digits and what follows them. The
 * text constructor and try_parse_date share that path and differ in how they report a failure.
 * Arithmetic turns the date into one running count of months or days, and the result is checked
 * before the fields are written, so a throw leaves the date as it was.
 */
#include "foundation/simple_date.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <ostream>

#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

constexpr const char* not_valid = "Datoen er ikke gyldig";
constexpr const char* unknown_month = "Månedsnavn ikke genkendt";
constexpr const char* conversion_failed = "Konvertering af time_t til struct tm fejlede";

// These bounds also hold the year to four digits, which the ten-byte buffers of the text writers
// rely on.
constexpr int first_year = 1900;
constexpr int last_year = 2099;

// The unset date fails here on its year 0, which is how add_days refuses it.
bool is_valid_date(int year, int month, int day) {
  return year >= first_year && year <= last_year && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

struct Month_names {
  std::string_view english, danish, full;
};
constexpr std::array<Month_names, 12> month_names{{
    {"jan", "jan", "januar"},
    {"feb", "feb", "februar"},
    {"mar", "mar", "marts"},
    {"apr", "apr", "april"},
    {"may", "maj", "maj"},
    {"jun", "jun", "juni"},
    {"jul", "jul", "juli"},
    {"aug", "aug", "august"},
    {"sep", "sep", "september"},
    {"oct", "okt", "oktober"},
    {"nov", "nov", "november"},
    {"dec", "dec", "december"},
}};

// 1..12 for a lower-cased name, 0 when unknown.
int month_of_lower_name(std::string_view name) {
  // Names are compared whole, so "janu" or "sept" matches nothing.
  for (int m = 0; m < 12; ++m) {
    const auto& n = month_names[static_cast<std::size_t>(m)];
    if (name == n.english || name == n.danish || name == n.full) return m + 1;
  }
  return 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date (after H. Hinnant).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to round down: -1 gives
  // era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = y - era * 400;
  // (153 * m + 2) / 5 gives the days before a month counted from March: April (1) gives 31, May
  // (2) gives 61.
  const auto doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const auto doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil. For z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which
// gives 1970-01-01.
void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = z - era * 146097;
  // The corrections take out the leap days, so that dividing by 365 gives the year. The last one
  // matters on the final day of an era: 146096 gives 145999 / 365 = 399, where 146000 would give
  // 400.
  const auto yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const auto doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const auto mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Uses the month set just above, so the order of these assignments matters.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// What reading a typed date found; the constructor turns failures into
// exceptions, try_parse_date into the unset date.
enum class Reading { date, not_valid, unknown_month };

// A default value means "not valid", so the readers below refuse a text with a plain return {}.
struct Typed_date {
  Reading reading = Reading::not_valid;
  int year = 0, month = 0, day = 0;
};

Typed_date date_or_not(int year, int month, int day) {
  if (!is_valid_date(year, month, day)) return {};
  return {Reading::date, year, month, day};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Has no overflow check; the callers pass at most four digits, and digits only.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// A scanner over the sanitised text, one forward pass per form family.
class Scanner {
 public:
  // Keeps a view, so the text must outlive the scanner and the views it hands out.
  explicit Scanner(std::string_view text) : t_(text) {}
  std::size_t position() const { return i_; }
  bool at_end() const { return i_ == t_.size(); }
  // The '\0' at the end lets callers compare the next character without testing for the end first.
  char peek() const { return at_end() ? '\0' : t_[i_]; }
  void skip() { ++i_; }
  std::size_t blanks() { return run([](char c) { return c == ' '; }).size(); }
  std::string_view digits() { return run(is_digit); }
  std::string_view letters() { return run(is_alpha); }
  // " *[set] *": blanks with at most one separator from `set`; a blank alone
  // serves as the separator too.
  bool separator(std::string_view set) {
    const bool blank = blanks() > 0;
    if (!at_end() && set.find(peek()) != std::string_view::npos) {
      skip();
      blanks();
      return true;
    }
    return blank;
  }

 private:
  template <typename Predicate>
  std::string_view run(Predicate p) {
    const std::size_t begin = i_;
    while (i_ < t_.size() && p(t_[i_])) ++i_;
    // When nothing matches, the view is empty and the position stays where it was.
    return t_.substr(begin, i_ - begin);
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

// The numeric forms: day, separator, month, separator, two- or four-digit
// year.
Typed_date numeric_form(std::string_view text, std::string_view day) {
  Scanner s(text);
  s.digits();
  if (!s.separator("-./")) return {};
  const auto month = s.digits();
  if (month.empty() || month.size() > 2) return {};
  // A slash is not taken here, so "7/6 19" is read but "7/6/19" is refused.
  if (!s.separator("-.")) return {};
  const auto year = s.digits();
  if (!s.at_end()) return {};
  if (year.size() == 2) {
    const int yy = number(year);
    // "7-6-13" is 2013, while "7-6-12" is refused.
    if (yy <= 12) return {};
    return date_or_not(2000 + yy, number(month), number(day));
  }
  if (year.size() == 4) return date_or_not(number(year), number(month), number(day));
  return {};
}

// The named forms: day, month name, two- or four-digit year.
Typed_date named_form(std::string_view text, std::string_view day) {
  Scanner s(text);
  s.digits();
  // A full stop after the day calls for a four-digit year: "7jun19" is read, "7.jun19" is not.
  const bool point = s.peek() == '.';
  if (point) s.skip();
  s.blanks();
  const auto name = s.letters();
  s.blanks();
  const auto year = s.digits();
  // Nine letters is the length of "september", and the limit also keeps the copy below inside its
  // buffer.
  if (!s.at_end() || name.size() < 3 || name.size() > 9) return {};
  int y = 0;
  if (!point && name.size() == 3 && year.size() == 2)
    y = 2000 + number(year);
  else if (year.size() == 4)
    y = number(year);
  else
    return {};
  // letters() yields only A-Z and a-z, so a character up to 'Z' must be upper case.
  char lower[9];
  for (std::size_t k = 0; k < name.size(); ++k)
    lower[k] = name[k] <= 'Z' ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
  const int month = month_of_lower_name(std::string_view(lower, name.size()));
  // Reported before the day and year are checked, so "45 foo 2019" fails for its month name.
  if (month == 0) return {Reading::unknown_month};
  return date_or_not(y, month, number(day));
}

Typed_date read_sanitised(std::string_view t) {
  Scanner s(t);
  const auto lead = s.digits();
  if (s.at_end()) {
    if (lead.size() == 8) {
      // The third pair tells the two orders apart, since a month never reaches 19: 07062019 has 20
      // there and is read day first, 20190607 has 06 and is read year first.
      const int p1 = number(t.substr(0, 2)), p2 = number(t.substr(2, 2));
      const int p3 = number(t.substr(4, 2)), p4 = number(t.substr(6, 2));
      if (p3 >= 19) return date_or_not(p3 * 100 + p4, p2, p1);
      return date_or_not(p1 * 100 + p2, p3, p4);
    }
    if (lead.size() == 6) {
      const int yy = number(t.substr(4, 2));
      // 070619 is 2019-06-07, and 070691 is 1991-06-07.
      return date_or_not(yy <= 90 ? 2000 + yy : 1900 + yy, number(t.substr(2, 2)), number(t.substr(0, 2)));
    }
    return {};
  }
  // Four leading digits are accepted only in the full ten-character form, so "2019-6-7" is
  // refused.
  if (lead.size() == 4) {
    if (t.size() == 10 && t[4] == '-' && is_digit(t[5]) && is_digit(t[6]) && t[7] == '-' && is_digit(t[8]) &&
        is_digit(t[9]))
      return date_or_not(number(lead), number(t.substr(5, 2)), number(t.substr(8, 2)));
    return {};
  }
  if (lead.empty() || lead.size() > 2) return {};
  // What follows the day decides between the numeric and the named forms.
  std::size_t k = lead.size();
  // Looks past one full stop and any blanks: "7. juni 2019" reaches a letter, "7.6.19" reaches a
  // digit.
  if (k < t.size() && t[k] == '.') ++k;
  while (k < t.size() && t[k] == ' ') ++k;
  if (k < t.size() && is_alpha(t[k])) return named_form(t, lead);
  return numeric_form(t, lead);
}

Typed_date read_typed(std::string_view text) {
  const std::string clean = utf_convert::sanitize(text, 256);
  if (clean.empty()) return {};
  return read_sanitised(clean);
}

// Writes exactly two characters and no terminator, and returns the position after them.
char* write_two(char* p, int n) {
  *p++ = static_cast<char>('0' + n / 10 % 10);
  *p++ = static_cast<char>('0' + n % 10);
  return p;
}

char* write_four(char* p, int n) {
  p = write_two(p, n / 100);
  return write_two(p, n % 100);
}

}  // namespace

Simple_date::Simple_date(int year, int month, int day) : year_(year), month_(month), day_(day) {
  if (!is_valid_date(year, month, day)) throw bad_date(not_valid);
}

Simple_date::Simple_date(std::string_view text) {
  // The fields stay zero until the reading has succeeded.
  const Typed_date d = read_typed(text);
  if (d.reading == Reading::unknown_month) throw bad_date(unknown_month);
  if (d.reading != Reading::date) throw bad_date(not_valid);
  year_ = d.year, month_ = d.month, day_ = d.day;
}

std::string Simple_date::to_string() const {
  if (year_ == 0) return {};
  char buffer[10];
  char* p = write_four(buffer, year_);
  *p++ = '-';
  p = write_two(p, month_);
  *p++ = '-';
  write_two(p, day_);
  // The buffer has no terminator, so its length is passed along.
  return std::string(buffer, sizeof buffer);
}

std::string Simple_date::to_dotted_string() const {
  if (year_ == 0) return {};
  char buffer[10];
  char* p = write_two(buffer, day_);
  *p++ = '.';
  p = write_two(p, month_);
  *p++ = '.';
  write_four(p, year_);
  return std::string(buffer, sizeof buffer);
}

std::string Simple_date::to_long_string() const {
  if (year_ == 0) return {};
  std::string s = std::to_string(day_);
  s += ". ";
  // A set date has a month from 1 to 12, which keeps the index inside the table.
  s += month_names[static_cast<std::size_t>(month_ - 1)].full;
  s += ' ';
  s += std::to_string(year_);
  return s;
}

void Simple_date::add_months(int n) {
  // Months are counted from year 0, in 64 bits so that no n can overflow the sum. 2019-01-31 plus
  // 1 gives 24229, which is year 2019 and month 2, and the day drops to 28.
  const std::int64_t months = std::int64_t{year_} * 12 + (month_ - 1) + n;
  const std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  // Tested while still 64 bits wide, before the year is narrowed to int.
  if (year < first_year || year > last_year) throw bad_date(not_valid);
  const int y = static_cast<int>(year);
  const int m = static_cast<int>(months - year * 12) + 1;
  const int d = std::min(day_, days_in_month(y, m));
  // Catches the unset date: a large n can bring its year into range, but its day remains 0.
  if (!is_valid_date(y, m, d)) throw bad_date(not_valid);
  year_ = y, month_ = m, day_ = d;
}

void Simple_date::add_days(int n) {
  if (!is_valid_date(year_, month_, day_)) throw bad_date(not_valid);
  static const std::int64_t first = days_from_civil(first_year, 1, 1);
  static const std::int64_t last = days_from_civil(last_year, 12, 31);
  const std::int64_t z = days_from_civil(year_, month_, day_) + n;
  // civil_from_days writes straight into the fields, so the range must be checked before it runs.
  if (z < first || z > last) throw bad_date(not_valid);
  civil_from_days(z, year_, month_, day_);
}

Simple_date Simple_date::today() { return local_date(std::time(nullptr)); }

Simple_date local_date(std::time_t clock) {
  std::tm tm{};
  if (::localtime_r(&clock, &tm) == nullptr) throw Simple_date::bad_date(conversion_failed);
  // std::tm counts years from 1900 and months from 0.
  return Simple_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Simple_date try_parse_date(std::string_view text) {
  try {
    // Bad text comes back as a reading and not as an exception; the catch covers whatever else is
    // thrown on the way.
    const Typed_date d = read_typed(text);
    if (d.reading == Reading::date) return Simple_date(d.year, d.month, d.day);
  } catch (const std::exception&) {
  }
  return Simple_date{};
}

Simple_date utc_today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (::gmtime_r(&now, &tm) == nullptr) throw Simple_date::bad_date(conversion_failed);
  if (tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 59)
    throw Simple_date::bad_date(not_valid);
  return Simple_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // 2000 is a leap year, 1900 is not.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

int month_from_name(std::string_view name) {
  // The table lookup is exact, so the name has to be lower-cased first.
  const int month = month_of_lower_name(utf_convert::to_lower_simple(name));
  if (month == 0) throw Simple_date::bad_date(unknown_month);
  return month;
}

std::string to_string(const Simple_date& date) { return date.to_string(); }

std::ostream& operator<<(std::ostream& os, const Simple_date& date) { return os << date.to_string(); }

}  // namespace sarnik
