/*
 * Turns amount text into hundredths and date text into year, month and day, and reports refusal
 * through an outcome field in the returned struct. Both readers try anchored patterns in a fixed
 * order, and the first match decides how the text is read. Amounts with grouping marks are
 * stripped of them and read once more by the same function. Every date reading ends in one
 * calendar check, so a matched pattern can still give a bad date. No state is shared between calls
 * except the constant patterns and tables.
 */
#pragma once
// Slow reference readers of amounts and dates, written straight from the
// documented patterns with std::regex. The tests and the fuzz target compare
// the hand-written scanners against them; nothing in the program uses them.
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnik::reference {

enum class Outcome { value, invalid_argument, range_error, out_of_range, bad_date };

struct Amount_result {
  Outcome outcome = Outcome::value;
  std::int64_t hundredths = 0;
  // Stays false for empty text although the outcome is then still value, which tells an empty
  // amount from a real zero.
  bool valid = false;
  // The reference reads decimals through a double, which is exact only up to
  // about 2^51 hundredths; beyond that its value is not compared.
  bool exact = true;
};

// The number of digits after the last mark separates the patterns: "1.23" is a decimal and gives
// 123, while "1.234" is grouped and gives 123400. Text of blanks alone matches nothing and is an
// invalid argument.
inline Amount_result reference_amount(const std::string& text) {
  static const std::regex whole("^[[:space:]]*[+-]?[[:digit:]]+[[:space:]]*$");
  static const std::regex decimal("^[[:space:]]*[+-]?[[:digit:]]*[\\.,][[:digit:]]{1,2}[[:space:]]*$");
  static const std::regex danish(
      "^[[:space:]]*[+-]?([[:digit:]]{1,3}\\.)?([[:digit:]]{3}\\.)*[[:digit:]]{3}(,[[:digit:]]{2})?[[:space:]]*$");
  static const std::regex english(
      "^[[:space:]]*[+-]?([[:digit:]]{1,3},)?([[:digit:]]{3},)*[[:digit:]]{3}(\\.[[:digit:]]{2})?[[:space:]]*$");
  Amount_result r;
  if (text.empty()) return r;
  if (std::regex_match(text, whole)) {
    long long v = 0;
    try {
      v = std::stoll(text);
    } catch (const std::out_of_range&) {
      // However many digits: beyond the bound on its side.
      r.outcome = Outcome::range_error;
      return r;
    }
    // Beyond 1e13 kroner on either side a whole number is refused like a
    // decimal.
    if (v > 10'000'000'000'000 || v < -10'000'000'000'000) {
      r.outcome = Outcome::range_error;
      return r;
    }
    // The bound above keeps this product within 1e15, so it cannot overflow.
    r.hundredths = v * 100;
    r.valid = true;
    return r;
  }
  if (std::regex_match(text, decimal)) {
    std::string t = text;
    for (char& c : t)
      if (c == ',') c = '.';
    const double x = std::stod(t);
    // Rounding matters because 0.29 * 100 comes out just under 29 in a double, and the cast below
    // would cut it to 28.
    const double h = std::round(x * 100.0);
    r.exact = x > 1e13 || x < -1e13 || std::fabs(h) < 2251799813685248.0;  // 2^51
    if (x > 1e13 || x < -1e13) {
      r.outcome = Outcome::range_error;
      return r;
    }
    r.hundredths = static_cast<std::int64_t>(h);
    r.valid = true;
    return r;
  }
  // Recursion goes one level deep: "1.234,56" becomes "1234,56", which the decimal pattern takes.
  const auto strip = [&](char c) {
    std::string t;
    for (char ch : text)
      if (ch != c) t += ch;
    return reference_amount(t);
  };
  if (std::regex_match(text, danish)) return strip('.');
  if (std::regex_match(text, english)) return strip(',');
  r.outcome = Outcome::invalid_argument;
  return r;
}

// The parts stay zero whenever the outcome is bad_date.
struct Date_parts {
  Outcome outcome = Outcome::value;
  int year = 0, month = 0, day = 0;
  bool month_name_unknown = false;
};

// Century years are leap only when divisible by 400: February has 28 days in 1900 and 29 in 2000.
// A month outside 1 to 12 gives 0 before the table is indexed.
inline int reference_days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

inline bool reference_valid_date(int y, int m, int d) {
  return y >= 1900 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= reference_days_in_month(y, m);
}

// Month number of a name already made of ASCII letters, 0 when unknown.
inline int reference_month(std::string name) {
  // Each row holds the English short form, the Danish short form and the full Danish name, so
  // "oct", "okt" and "oktober" all give 10, but "october" gives 0.
  static const char* const names[12][3] = {
      {"jan", "jan", "januar"}, {"feb", "feb", "februar"},   {"mar", "mar", "marts"},
      {"apr", "apr", "april"},  {"may", "maj", "maj"},       {"jun", "jun", "juni"},
      {"jul", "jul", "juli"},   {"aug", "aug", "august"},    {"sep", "sep", "september"},
      {"oct", "okt", "oktober"}, {"nov", "nov", "november"}, {"dec", "dec", "december"}};
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int m = 0; m < 12; ++m)
    for (const char* n : names[m])
      if (name == n) return m + 1;
  return 0;
}

// Reads an already sanitised date text by the eight documented patterns.
inline Date_parts reference_date(const std::string& t) {
  static const std::regex iso("^([[:digit:]]{4})-([[:digit:]]{2})-([[:digit:]]{2})$");
  static const std::regex dmyy(
      "^([[:digit:]]{1,2}) *[-./ ] *([[:digit:]]{1,2}) *[-. ] *([[:digit:]]{2})$");
  static const std::regex dmyyyy(
      "^([[:digit:]]{1,2}) *[-./ ] *([[:digit:]]{1,2}) *[-. ] *([[:digit:]]{4})$");
  static const std::regex eight("^([[:digit:]]{2})([[:digit:]]{2})([[:digit:]]{2})([[:digit:]]{2})$");
  static const std::regex six("^([[:digit:]]{2})([[:digit:]]{2})([[:digit:]]{2})$");
  static const std::regex name_yy("^([[:digit:]]{1,2}) *([[:alpha:]]{3}) *([[:digit:]]{2})$");
  static const std::regex name_yyyy("^([[:digit:]]{1,2}) *([[:alpha:]]{3}) *([[:digit:]]{4})$");
  static const std::regex long_name("^([[:digit:]]{1,2})\\.? *([[:alpha:]]{3,9}) *([[:digit:]]{4})$");
  Date_parts r;
  std::smatch m;
  // Reads the groups of the latest match, since each regex_match refills m.
  const auto num = [&](int i) { return std::stoi(m[i].str()); };
  const auto finish = [&](int y, int mo, int d) {
    if (!reference_valid_date(y, mo, d)) {
      r.outcome = Outcome::bad_date;
      return r;
    }
    r.year = y, r.month = mo, r.day = d;
    return r;
  };
  // All three name patterns keep the day in group 1 and the name in group 2; only the year needs
  // working out by the caller.
  const auto named = [&](int y) {
    const int mo = reference_month(m[2].str());
    if (mo == 0) {
      r.outcome = Outcome::bad_date;
      r.month_name_unknown = true;
      return r;
    }
    return finish(y, mo, num(1));
  };
  if (t.empty()) return r.outcome = Outcome::bad_date, r;
  if (std::regex_match(t, m, iso)) return finish(num(1), num(2), num(3));
  if (std::regex_match(t, m, dmyy)) {
    // A two-digit year up to 12 is refused here: "01-02-12" is a bad date, "01-02-13" is 1
    // February 2013.
    if (num(3) <= 12) return r.outcome = Outcome::bad_date, r;
    return finish(2000 + num(3), num(2), num(1));
  }
  if (std::regex_match(t, m, dmyyyy)) return finish(num(3), num(2), num(1));
  if (std::regex_match(t, m, eight)) {
    // A third pair of 19 or more cannot be a month, so it starts the year: "31122024" is read day
    // first, "20241231" year first.
    if (num(3) >= 19) return finish(num(3) * 100 + num(4), num(2), num(1));
    return finish(num(1) * 100 + num(2), num(3), num(4));
  }
  // The century turns after 90: "311290" falls in 2090, "311291" in 1991.
  if (std::regex_match(t, m, six)) return finish(num(3) <= 90 ? 2000 + num(3) : 1900 + num(3), num(2), num(1));
  if (std::regex_match(t, m, name_yy)) return named(2000 + num(3));
  if (std::regex_match(t, m, name_yyyy)) return named(num(3));
  if (std::regex_match(t, m, long_name)) return named(num(3));
  r.outcome = Outcome::bad_date;
  return r;
}

}  // namespace sarnik::reference
