#pragma once
// Whole numbers within fixed bounds that carry a validity flag: account,
// voucher, journal-line and invoice numbers, years and payment terms. Bad or
// out-of-range input is not an error here: it gives an invalid number (value
// 0, empty text) and the caller decides whether that is acceptable.
#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace sarnik {

// The number a text starts with, read like a signed 64-bit decimal conversion:
// leading white space skipped, one optional sign, digits up to the first
// non-digit (the rest ignored). False when no digit is there or the number
// does not fit 64 bits.
bool read_leading_whole_number(std::string_view text, std::int64_t& value);

// `tag` is 0 in every instance; it is kept so two kinds with equal bounds
// could still be told apart.
template <std::int64_t lo, std::int64_t hi, int tag = 0>
class bounded_int {
  static_assert(lo <= hi);

 public:
  static constexpr std::int64_t lower_bound = lo;
  static constexpr std::int64_t upper_bound = hi;

  // Invalid.
  bounded_int() = default;
  // Valid exactly when lo <= v <= hi.
  template <std::integral Integer>
  explicit bounded_int(Integer v) {
    if (std::in_range<std::int64_t>(v)) assign(static_cast<std::int64_t>(v));
  }
  // The number the text starts with (read_leading_whole_number); invalid when
  // none is there or it lies outside the bounds.
  explicit bounded_int(std::string_view text) {
    std::int64_t v = 0;
    if (read_leading_whole_number(text, v)) assign(v);
  }
  explicit bounded_int(const std::string& text) : bounded_int(std::string_view{text}) {}
  explicit bounded_int(const char* text) : bounded_int(std::string_view{text}) {}

  bounded_int(const bounded_int&) = default;
  bounded_int& operator=(const bounded_int&) = default;
  virtual ~bounded_int() = default;

  // Decimal digits, no sign, no grouping; empty text when invalid.
  virtual std::string to_string() const { return valid_ ? std::to_string(value_) : std::string{}; }
  // to_string through the virtual slot, so a derived kind's text form is used.
  std::string text() const { return to_string(); }

  bool is_valid() const { return valid_; }
  // The number; 0 when invalid.
  std::int64_t value() const { return value_; }

  // One higher; invalid at the upper bound and when this is invalid.
  bounded_int next() const {
    if (!valid_ || value_ >= hi) return bounded_int{};
    return bounded_int{value_ + 1};
  }

  // The values alone decide: every invalid number equals every other and
  // sorts before every valid one.
  friend bool operator==(const bounded_int& a, const bounded_int& b) { return a.value_ == b.value_; }
  friend bool operator<(const bounded_int& a, const bounded_int& b) { return a.value_ < b.value_; }
  friend bool operator!=(const bounded_int& a, const bounded_int& b) { return !(a == b); }
  friend bool operator>(const bounded_int& a, const bounded_int& b) { return b < a; }
  friend bool operator<=(const bounded_int& a, const bounded_int& b) { return !(b < a); }
  friend bool operator>=(const bounded_int& a, const bounded_int& b) { return !(a < b); }

  // Writes to_string (through the virtual slot).
  friend std::ostream& operator<<(std::ostream& os, const bounded_int& n) { return os << n.to_string(); }

 private:
  void assign(std::int64_t v) {
    if (v >= lo && v <= hi) {
      value_ = v;
      valid_ = true;
    }
  }

  std::int64_t value_ = 0;
  bool valid_ = false;
};

// An account of the chart of accounts.
using Account_number = bounded_int<1, 99999, 0>;
// An account of the business authority's standard chart.
using ERST_account_number = bounded_int<1, 9999, 0>;
// A line of the journal.
using Sequence_number = bounded_int<1, 999999, 0>;
// A voucher.
using Transaction_number = bounded_int<1, 99999999, 0>;
// A calendar year.
using Year = bounded_int<1900, 2099, 0>;
// An invoice's payment term in days; 0 is a valid term.
using Respite_days = bounded_int<0, 365, 0>;

}  // namespace sarnik
