#include "foundation/money.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "foundation/contract.hpp"

namespace sarnik {
namespace {

constexpr std::int64_t max_int64 = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t max_magnitude = static_cast<std::uint64_t>(max_int64);
// 1e13 kroner in hundredths: the largest amount a text may denote.
constexpr std::uint64_t max_text_hundredths = Money::max_read_back_hundredths;

[[noreturn]] void too_large() { throw std::range_error(Money::too_large_text()); }
[[noreturn]] void too_small() { throw std::range_error(Money::too_small_text()); }
// The refusal of an amount beyond the bound on the side of its sign.
[[noreturn]] void beyond(bool negative) {
  if (negative) too_small();
  too_large();
}

[[noreturn]] void not_an_amount(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 32);
  message += '"';
  message += text;
  message += "\" er ikke et gyldigt beløb";
  throw std::invalid_argument(message);
}

// The blanks of the C locale: what a whole-number or decimal conversion skips.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '.' || c == ','; }

// Whether `body` is groups of digits split by `group`: one group of exactly
// three digits, or a first group of one to three digits followed by groups of
// exactly three.
bool is_grouped(std::string_view body, char group) {
  std::size_t groups = 0, length = 0;
  for (char c : body) {
    if (is_digit(c)) {
      ++length;
      continue;
    }
    if (c != group) return false;
    if (groups == 0 ? length < 1 || length > 3 : length != 3) return false;
    ++groups;
    length = 0;
  }
  return length == 3;
}

// Accumulates the digits of `digits` (other characters skipped) into a
// magnitude; false on overflow of 64 unsigned bits.
bool accumulate(std::string_view digits, std::uint64_t& magnitude) {
  for (char c : digits) {
    if (!is_digit(c)) continue;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  return true;
}

// The largest magnitude, in hundredths, of an amount read from text with
// `negative` sign. Typed text keeps to the bound on both sides; the text of a
// `stored` amount may be negative down to the 64-bit limit, as earlier
// versions wrote such amounts to the book's files.
std::uint64_t limit_of(bool negative, bool stored) {
  return negative && stored ? max_magnitude : max_text_hundredths;
}

// A whole number of kroner: the same bound as a decimal, or its text form
// (written with decimals) would not read back.
std::int64_t whole_hundredths(bool negative, std::string_view digits, bool stored) {
  std::uint64_t magnitude = 0;
  if (!accumulate(digits, magnitude) || magnitude > max_magnitude / 100) beyond(negative);
  magnitude *= 100;
  if (magnitude > limit_of(negative, stored)) beyond(negative);
  const auto hundredths = static_cast<std::int64_t>(magnitude);
  return negative ? -hundredths : hundredths;
}

// A decimal with one or two decimals, read exactly. Up to 1e13 kroner this is
// the same amount as rounding the nearest double times 100, which is how the
// bound is stated.
std::int64_t decimal_hundredths(bool negative, std::string_view whole, std::string_view decimals, bool stored) {
  std::uint64_t magnitude = 0;
  if (!accumulate(whole, magnitude) || magnitude > max_magnitude / 100) beyond(negative);
  magnitude *= 100;
  std::uint64_t fraction = static_cast<std::uint64_t>(decimals[0] - '0') * 10;
  if (decimals.size() == 2) fraction += static_cast<std::uint64_t>(decimals[1] - '0');
  magnitude += fraction;
  if (magnitude > limit_of(negative, stored)) beyond(negative);
  const auto hundredths = static_cast<std::int64_t>(magnitude);
  return negative ? -hundredths : hundredths;
}

// The hundredths a text denotes, by the four forms in their order.
std::int64_t parse_amount(std::string_view text, bool stored) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t body_begin = i;
  std::size_t separators = 0, last_separator = 0;
  for (; i < n && (is_digit(text[i]) || is_separator(text[i])); ++i) {
    if (is_separator(text[i])) {
      ++separators;
      last_separator = i;
    }
  }
  const std::string_view body = text.substr(body_begin, i - body_begin);
  while (i < n && is_blank(text[i])) ++i;
  if (i != n || body.empty()) not_an_amount(text);

  if (separators == 0) return whole_hundredths(negative, body, stored);

  const std::size_t split = last_separator - body_begin;
  const std::string_view head = body.substr(0, split);
  const std::string_view tail = body.substr(split + 1);
  if (separators == 1 && (tail.size() == 1 || tail.size() == 2))
    return decimal_hundredths(negative, head, tail, stored);

  // Grouped: Danish (points, decimal comma) first, then English.
  for (const auto& [group, decimal] : {std::pair{'.', ','}, std::pair{',', '.'}}) {
    if (body[split] == decimal) {
      if (tail.size() == 2 && is_grouped(head, group)) return decimal_hundredths(negative, head, tail, stored);
    } else if (is_grouped(body, group)) {
      return whole_hundredths(negative, body, stored);
    }
  }
  not_an_amount(text);
}

// Rounds a double count of hundredths half away from zero into the range.
std::int64_t rounded_hundredths(double hundredths) {
  const double r = std::round(hundredths);
  // Both bounds exclude INT64_MIN, so every amount can be negated.
  // Not a number counts as too large, as in the double constructor.
  if (!(r < 9223372036854775808.0)) too_large();
  if (!(r > -9223372036854775808.0)) too_small();
  return static_cast<std::int64_t>(r);
}

}  // namespace

const std::string& Money::too_large_text() {
  // Built from the bound itself, so the text cannot name another limit.
  static const std::string text =
      "Beløbet er for stort (højst " + from_hundredths(max_read_back_hundredths).to_string() + ")";
  return text;
}

const std::string& Money::too_small_text() {
  static const std::string text =
      "Beløbet er for lille (mindst " + from_hundredths(-max_read_back_hundredths).to_string() + ")";
  return text;
}

void Money::too_large() { sarnik::too_large(); }

void Money::too_small() { sarnik::too_small(); }

void Money::beyond_bound(bool negative) { beyond(negative); }

bool Money::from_kroner(std::int64_t kroner) {
  if (kroner > max_int64 / 100 || kroner < -(max_int64 / 100)) return false;
  amount = kroner * 100;
  valid = true;
  return true;
}

Money::Money(double x) {
  if (std::isnan(x) || x > 1e13) too_large();
  amount = rounded_hundredths(x * 100.0);
  valid = true;
}

Money::Money(std::string_view text) {
  if (!text.empty()) {
    amount = parse_amount(text, false);
    valid = true;
  }
  invariant();
}

Money Money::from_file_text(std::string_view text) {
  Money m;
  if (!text.empty()) {
    m.amount = parse_amount(text, true);
    m.valid = true;
  }
  m.invariant();
  return m;
}

Money Money::from_hundredths(std::int64_t hundredths) {
  if (hundredths == std::numeric_limits<std::int64_t>::min()) too_small();
  Money m;
  m.amount = hundredths;
  m.valid = true;
  return m;
}

std::string Money::to_string(bool with_sign) const {
  if (!valid) return {};
  std::uint64_t magnitude =
      amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  *--p = static_cast<char>('0' + magnitude % 10);
  magnitude /= 10;
  *--p = static_cast<char>('0' + magnitude % 10);
  magnitude /= 10;
  *--p = ',';
  int digits = 0;
  do {
    if (digits != 0 && digits % 3 == 0) *--p = '.';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (with_sign && amount < 0) *--p = '-';
  return std::string(p, end);
}

std::int32_t Money::cents_part() const { return static_cast<std::int32_t>(amount % 100); }

std::int64_t Money::whole_part() const { return amount / 100; }

Money Money::rounded_to_whole() const {
  std::int64_t kroner = amount / 100;
  const std::int64_t rest = amount % 100;
  if (rest >= 50) ++kroner;
  if (rest <= -50) --kroner;
  // |amount| <= INT64_MAX ends in 07 øre at the extremes, so this fits.
  return from_hundredths(kroner * 100);
}

Money& Money::operator+=(const Money& other) {
  std::int64_t sum = 0;
  // Only amounts of one sign overflow: that sign tells the side.
  if (__builtin_add_overflow(amount, other.amount, &sum) ||
      sum == std::numeric_limits<std::int64_t>::min())
    beyond(amount < 0);
  amount = sum;
  valid = valid || other.valid;
  invariant();
  return *this;
}

Money& Money::operator-=(const Money& other) { return *this += -other; }

Money Money::operator-() const {
  Money m = *this;
  m.amount = -amount;  // amount is never INT64_MIN
  m.invariant();
  return m;
}

Money& Money::operator*=(double factor) {
  amount = rounded_hundredths(static_cast<double>(amount) * factor);
  invariant();
  return *this;
}

Money& Money::operator/=(double factor) {
  amount = rounded_hundredths(static_cast<double>(amount) / factor);
  invariant();
  return *this;
}

void Money::invariant() const { INVARIANT(valid || amount == 0); }

std::ostream& write_money(std::ostream& os, const Money& m) { return os << m.to_string(true); }

std::ostream& operator<<(std::ostream& os, const Money& m) { return write_money(os, m); }

}  // namespace sarnik
