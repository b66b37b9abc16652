/*
 * Parsing gathers the digits without their decimal separator and counts the decimals in a scale,
 * then brings both to one normal form, so equal values compare equal. An early return leaves the
 * object as no quantity.
 */
#include "foundation/quantity.hpp"

#include <ostream>

#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Beyond this an exponent moves every digit out of range; it only has to
// stay far from overflowing the scale.
constexpr int exponent_cap = 1000;

}  // namespace

// "1,50e1" gives digits 150 and scale 2; the exponent makes the scale 1, and dropping the zero
// leaves 15 with scale 0.
Quantity::Quantity(std::string_view given) {
  const std::string text = utf_convert::sanitize(given, 256);
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  std::string digits;
  while (i < text.size() && is_digit(text[i])) digits += text[i++];
  int scale = 0;  // the value is digits / 10^scale
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      digits += text[i++];
      ++scale;  // at most 256: the text is cut to that
    }
  }
  if (digits.empty()) return;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !is_digit(text[i])) return;
    int exponent = 0;
    while (i < text.size() && is_digit(text[i])) {
      // Tested before multiplying, so the exponent stays at 9999 or less however many digits
      // follow.
      if (exponent < exponent_cap) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent > exponent_cap) exponent = exponent_cap;
    scale += negative ? exponent : -exponent;
  }
  if (i != text.size()) return;

  const std::size_t first = digits.find_first_not_of('0');
  // Must come before the stripping below, which needs a nonzero digit to stop at.
  if (first == std::string::npos) {
    valid_ = true;  // zero, however it was written
    return;
  }
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    --scale;
  }
  // Whole numbers get their zeros back: 1500 was stripped to 15 with scale -2. The length is
  // checked before appending.
  if (scale < 0) {
    if (static_cast<int>(digits.size()) - scale > max_digits) return;
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  if (static_cast<int>(digits.size()) > max_digits || scale > max_decimals) return;
  std::int64_t units = 0;
  // At most 18 digits remain, so this cannot overflow 64 bits.
  for (char c : digits) units = units * 10 + (c - '0');
  units_ = units;
  decimals_ = scale;
  valid_ = true;
}

Quantity Quantity::whole(std::int64_t n) {
  Quantity q;
  if (n < 0 || n >= 1'000'000'000'000'000'000) return q;
  q.units_ = n;
  q.valid_ = true;
  return q;
}

std::string Quantity::to_string() const {
  if (!valid_) return {};
  std::string text = std::to_string(units_);
  if (decimals_ == 0) return text;
  const auto decimals = static_cast<std::size_t>(decimals_);
  // 5 units with 3 decimals are padded to 0005, then become 0,005.
  if (text.size() <= decimals) text.insert(0, decimals + 1 - text.size(), '0');
  text.insert(text.size() - decimals, 1, ',');
  return text;
}

std::ostream& operator<<(std::ostream& os, const Quantity& q) { return os << q.to_string(); }

}  // namespace sarnik
