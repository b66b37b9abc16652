#pragma once
// A quantity of 0 or more as the user gave it: a whole number of units of
// its last decimal place, so 1234,567 is 1234567 thousandths and nothing of
// it is lost to binary fractions. The text form is Danish without grouping
// ("1234,567", "100000,5", "1234567"), which reads back to the same quantity.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace sarnik {

class Quantity {
 public:
  // The most significant digits and the most decimals a quantity holds.
  static constexpr int max_digits = 18;
  static constexpr int max_decimals = 18;

  // No quantity: not valid, empty text.
  Quantity() = default;

  // The quantity a typed text denotes; no quantity for any other text. Taken
  // (after blanks and control bytes around it are dropped): an optional '+',
  // digits with one decimal comma or point (".5" and "5," too), and an
  // optional exponent ("1,5e3"). A negative number is no quantity, and so is
  // one that needs more than max_digits significant digits or more than
  // max_decimals decimals. Trailing zeros of the decimals are dropped. Never
  // throws.
  explicit Quantity(std::string_view text);
  explicit Quantity(const char* text) : Quantity(std::string_view{text}) {}
  explicit Quantity(const std::string& text) : Quantity(std::string_view{text}) {}

  // The whole number n (0 <= n < 10^18; otherwise no quantity).
  static Quantity whole(std::int64_t n);

  bool is_valid() const { return valid_; }
  // The quantity is units() / 10^decimals(); both 0 for no quantity.
  std::int64_t units() const { return units_; }
  int decimals() const { return decimals_; }

  // Danish form: decimal comma, no grouping, no trailing zeros, at least one
  // whole digit ("0,25"); empty text for no quantity.
  std::string to_string() const;

  // Equal quantities have equal units and decimals (the decimals carry no
  // trailing zeros).
  friend bool operator==(const Quantity&, const Quantity&) = default;

 private:
  std::int64_t units_ = 0;
  int decimals_ = 0;
  bool valid_ = false;
};

// Writes to_string.
std::ostream& operator<<(std::ostream& os, const Quantity& q);

}  // namespace sarnik
