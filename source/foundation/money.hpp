#pragma once
// Amounts of money: a whole number of hundredths (øre) and a flag that tells a
// given amount from a missing one. Amounts add and compare exactly; the Danish
// text form is 1.234.567,89. An amount that does not fit is refused with
// std::range_error carrying too_large_text() or, below the bound,
// too_small_text(), which the user may see as they are.
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace sarnik {

class Money {
 public:
  // The missing amount: invalid, 0.
  Money() = default;

  // The valid amount nearest to x in hundredths, halves away from zero.
  // Throws std::range_error: too_large_text when x is above 1e13 or not a
  // number, too_small_text when x × 100 does not fit the signed 64-bit count
  // (below about -9.2e16).
  explicit Money(double x);
  // Whole kroner: the valid amount of kroner × 100 hundredths. Throws
  // std::range_error (too_large_text, too_small_text for a negative count)
  // when that does not fit 64 bits.
  template <std::integral Integer>
  explicit Money(Integer kroner) {
    if (!std::in_range<std::int64_t>(kroner) || !from_kroner(static_cast<std::int64_t>(kroner)))
      beyond_bound(std::cmp_less(kroner, 0));
  }

  // The amount a typed or stored text denotes. Empty text gives the missing
  // amount. Accepted, with blanks around and one sign in front: a whole number
  // ("1234"), a decimal with one or two decimals after a point or comma
  // ("1234.5", ",89"), Danish grouping ("1.234.567,89") and English grouping
  // ("1,234,567.89"); a point or comma followed by three digits separates
  // groups. Throws std::invalid_argument "\"<text>\" er ikke et gyldigt beløb"
  // for any other text; std::range_error too_large_text for any amount above
  // 1e13 kroner and too_small_text for any below -1e13 kroner, however many
  // digits it has (whole numbers included: an amount read from text is always
  // one whose text form reads back).
  explicit Money(std::string_view text);
  explicit Money(const char* text) : Money(std::string_view{text}) {}
  explicit Money(const std::string& text) : Money(std::string_view{text}) {}

  // The same as the text constructor.
  static Money parse(std::string_view text) { return Money{text}; }

  // The amount a book's file holds: as the text constructor, but a negative
  // amount is taken down to the 64-bit limit (too_small_text below it).
  // Earlier versions wrote such amounts (a journal line debited below the
  // bound without a counter account, a product's price), and their books keep
  // opening. For what files hold only: typed text keeps to the bound.
  static Money from_file_text(std::string_view text);

  // The valid amount of `hundredths` øre. Throws std::range_error
  // (too_small_text) for the one count whose negation does not fit (INT64_MIN).
  static Money from_hundredths(std::int64_t hundredths);

  // The number that, given to the double constructor, makes the valid zero.
  static constexpr double nullvalue() { return 0.0; }

  // The largest count of hundredths whose text form reads back: 1e13 kroner.
  // Text keeps to it on both sides: -1e13 kroner is the smallest amount.
  static constexpr std::int64_t max_read_back_hundredths = 1'000'000'000'000'000;

  // What every refusal of an amount that does not fit says, in the user's
  // words and with the largest amount that may be stored:
  // "Beløbet er for stort (højst 10.000.000.000.000,00)".
  static const std::string& too_large_text();
  // The same below the bound: "Beløbet er for lille (mindst
  // -10.000.000.000.000,00)".
  static const std::string& too_small_text();
  // Throw std::range_error with too_large_text(), too_small_text(), or the
  // one of the side of `negative`.
  [[noreturn]] static void too_large();
  [[noreturn]] static void too_small();
  [[noreturn]] static void beyond_bound(bool negative);

  bool is_valid() const { return valid; }
  // Whether to_string(true) reads back to this amount through
  // from_file_text: true up to 1e13 kroner and for every negative amount.
  // Only such amounts may be written to a file.
  bool reads_back() const { return amount <= max_read_back_hundredths; }
  // Throws std::range_error (too_large_text) unless reads_back().
  void check_reads_back() const {
    if (!reads_back()) too_large();
  }
  // Whether the amount lies within the bound on both sides, as every amount
  // read from typed text does.
  bool within_bounds() const {
    return amount <= max_read_back_hundredths && amount >= -max_read_back_hundredths;
  }
  // Throws std::range_error (too_large_text or too_small_text) unless
  // within_bounds(): for amounts newly made from others.
  void check_within_bounds() const {
    if (!within_bounds()) beyond_bound(amount < 0);
  }
  // True when the count is 0 (the missing amount too).
  bool is_null() const { return amount == 0; }
  // The amount in hundredths; 0 for the missing amount.
  std::int64_t hundredths() const { return amount; }

  // Danish text: points between groups of three, decimal comma, at least one
  // whole digit ("0,05"). A minus sign only when with_sign and negative; empty
  // text for the missing amount.
  std::string to_string(bool with_sign = true) const;

  // Hundredths part with the sign of the amount (-1,17 gives -17).
  std::int32_t cents_part() const;
  // Whole kroner, truncated toward zero (-1,17 gives -1).
  std::int64_t whole_part() const;
  // Rounded to whole kroner, halves away from zero; always valid.
  Money rounded_to_whole() const;

  // Sums are valid when either side is (a missing amount counts as zero).
  // Throws std::range_error on overflow (too_small_text below zero,
  // too_large_text above).
  Money& operator+=(const Money& other);
  Money& operator-=(const Money& other);
  Money operator-() const;

  // The hundredths times (or divided by) factor, rounded halves away from
  // zero; validity is kept. Throws std::range_error (too_large_text, or
  // too_small_text below zero) when the result does not fit.
  Money& operator*=(double factor);
  Money& operator/=(double factor);

  // Equal when both the amount and the validity are equal, so the missing
  // amount differs from the valid zero.
  friend bool operator==(const Money&, const Money&) = default;
  // The missing amount sorts before every valid amount; valid amounts by count.
  friend std::strong_ordering operator<=>(const Money& a, const Money& b) {
    if (a.valid != b.valid) return a.valid <=> b.valid;
    return a.amount <=> b.amount;
  }

  // The contract check "valid || amount == 0"; a failure is fatal.
  void invariant() const;

 private:
  bool from_kroner(std::int64_t kroner);

  std::int64_t amount = 0;
  bool valid = false;
};

inline Money operator+(Money a, const Money& b) { return a += b; }
inline Money operator-(Money a, const Money& b) { return a -= b; }
inline Money operator*(Money a, double factor) { return a *= factor; }
inline Money operator*(double factor, Money a) { return a *= factor; }
inline Money operator/(Money a, double factor) { return a /= factor; }

// Writes to_string with the sign.
std::ostream& write_money(std::ostream& os, const Money& m);
std::ostream& operator<<(std::ostream& os, const Money& m);

}  // namespace sarnik
