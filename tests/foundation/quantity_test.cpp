/*
 * Checks that a typed quantity is held exactly, as a whole number of units with a count of
 * decimals, and not as a floating-point value. The constructor parses each text, the parts are
 * compared, and the shown form of a valid one is parsed again. A refused text raises nothing: it
 * gives an invalid Quantity with zero parts and an empty shown form.
 */
#include "foundation/quantity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sarnik {
namespace {

// What a typed text reads as: kept whole, every decimal with it, shown in the
// Danish form that reads back to the same quantity.
TEST(QuantityTest, TypedTextsAndTheirDanishForm) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
    // The value is units divided by ten to the power of decimals, with trailing zeros after the
    // comma taken off: "2.50" is 25 with 1, "15E-4" is 15 with 4, and "1,5e3" is 1500 with 0.
    std::int64_t units;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {"decimal comma", "2,5", true, 25, 1, "2,5"},
      {"decimal point, trailing zero dropped", "2.50", true, 25, 1, "2,5"},
      {"three decimals kept", "1234,567", true, 1234567, 3, "1234,567"},
      {"a long whole number, no exponent form", "1234567", true, 1234567, 0, "1234567"},
      {"six digits and a half", "100000,5", true, 1000005, 1, "100000,5"},
      {"below one", ",25", true, 25, 2, "0,25"},
      {"many leading zeros in the decimals", "0,000001", true, 1, 6, "0,000001"},
      {"comma without decimals", "7,", true, 7, 0, "7"},
      {"zero", "0", true, 0, 0, "0"},
      {"zero with decimals", "0,000", true, 0, 0, "0"},
      {"plus sign and blanks around", "  +3 ", true, 3, 0, "3"},
      {"exponent", "1,5e3", true, 1500, 0, "1500"},
      {"negative exponent", "15E-4", true, 15, 4, "0,0015"},
      {"eighteen digits", "123456789,123456789", true, 123456789123456789, 9, "123456789,123456789"},
      {"eighteen decimals", "0,000000000000000001", true, 1, 18, "0,000000000000000001"},
      {"nineteen digits", "1234567890123456789", false, 0, 0, ""},
      {"nineteen decimals", "0,0000000000000000001", false, 0, 0, ""},
      {"exponent beyond the digits", "1e18", false, 0, 0, ""},
      {"negative", "-1", false, 0, 0, ""},
      {"two signs", "+-1", false, 0, 0, ""},
      {"letters after", "2,5x", false, 0, 0, ""},
      {"grouping is no decimal", "1.234,5", false, 0, 0, ""},
      {"a separator alone", ",", false, 0, 0, ""},
      {"exponent without digits", "1e", false, 0, 0, ""},
      {"empty", "", false, 0, 0, ""},
      {"not a number", "nan", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Quantity q(c.text);
    EXPECT_EQ(q.is_valid(), c.valid);
    EXPECT_EQ(q.units(), c.units);
    EXPECT_EQ(q.decimals(), c.decimals);
    EXPECT_EQ(q.to_string(), c.shown);
    if (c.valid) {
      EXPECT_EQ(Quantity(q.to_string()), q) << "the shown form reads back";
    }
  }
}

TEST(QuantityTest, WholeNumbers) {
  EXPECT_EQ(Quantity::whole(1), Quantity("1"));
  EXPECT_EQ(Quantity::whole(0).to_string(), "0");
  EXPECT_EQ(Quantity::whole(999'999'999'999'999'999).to_string(), "999999999999999999");
  // Ten to the 18th would fit in the 64-bit integer, but the limit is eighteen digits, the same as
  // for typed texts.
  EXPECT_FALSE(Quantity::whole(1'000'000'000'000'000'000).is_valid());
  EXPECT_FALSE(Quantity::whole(-1).is_valid());
  EXPECT_FALSE(Quantity().is_valid());
  // Invalid quantities compare equal however they came about, here by default construction and by
  // a refused text.
  EXPECT_EQ(Quantity(), Quantity("x"));
}

}  // namespace
}  // namespace sarnik
