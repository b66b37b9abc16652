/*
 * Pins down an amount type that counts hundredths of a krone in 64 bits and tells a missing amount
 * from zero. Amounts enter as typed text, file text, doubles, whole numbers or raw hundredths, and
 * these entrances differ in the range they accept, which most tables here probe at the edges.
 * Accepted amounts are compared by their hundredths and by their Danish text form, refused ones by
 * exception type and exact message. The last test runs the text scanner against a separate
 * reference over thousands of short texts.
 */
#include "foundation/money.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "support/value_reference.hpp"

namespace sarnik {
namespace {

using reference::Outcome;

// What every refusal of an amount that does not fit says, for the user to read.
const char* const too_large = "Beløbet er for stort (højst 10.000.000.000.000,00)";
// The same words serve where the real floor is lower: file text, doubles and arithmetic reach down
// to the 64-bit limit, yet what lies below that is also refused with this message.
const char* const too_small = "Beløbet er for lille (mindst -10.000.000.000.000,00)";

// What came of reading one text. Unless the outcome is value, money stays the missing amount;
// message is filled only by a refusal.
struct Read {
  Outcome outcome = Outcome::value;
  Money money;
  std::string message;
};

// Turns the constructor's exceptions into data, so that a table can hold accepted and refused
// texts alike. None of the three caught types derives from another, so the order of the handlers
// does not matter. An exception of another type passes through and fails the test.
Read read(std::string_view text) {
  Read r;
  try {
    r.money = Money{text};
  } catch (const std::invalid_argument& e) {
    r.outcome = Outcome::invalid_argument, r.message = e.what();
  } catch (const std::range_error& e) {
    r.outcome = Outcome::range_error, r.message = e.what();
  } catch (const std::out_of_range& e) {
    // No row of the refusal table expects this outcome, so an out_of_range let through from a
    // number conversion shows up as a mismatch instead of passing for a range_error.
    r.outcome = Outcome::out_of_range, r.message = e.what();
  }
  return r;
}

TEST(MoneyTest, AcceptedTextForms) {
  struct Case {
    const char* text;
    std::int64_t hundredths;
    const char* shown;
  };
  // The digits after a lone separator decide its meaning. Three after a leading group of one to
  // three digits make it a grouping mark, so 1.234 is 123400 hundredths; one or two make it a
  // decimal mark, so 1.23 is 123 hundredths. With both marks present, the first groups and the
  // last starts the decimals, whichever of the two characters is used.
  const Case cases[] = {
      // Danish grouping
      {"20.000.000.000,13", 2000000000013, "20.000.000.000,13"},
      {"2.000.000,13", 200000013, "2.000.000,13"},
      {"1.234,56", 123456, "1.234,56"},
      {"-1.234,56", -123456, "-1.234,56"},
      {"1.234", 123400, "1.234,00"},
      {"123.456.789", 12345678900, "123.456.789,00"},
      {"000.000", 0, "0,00"},
      // English grouping
      {"12,345,678.90", 1234567890, "12.345.678,90"},
      {"1,234", 123400, "1.234,00"},
      {"+1,234.50", 123450, "1.234,50"},
      // whole numbers and decimals
      {"12345678", 1234567800, "12.345.678,00"},
      {"1234.56", 123456, "1.234,56"},
      {"12345678.9", 1234567890, "12.345.678,90"},
      {"12345678,90", 1234567890, "12.345.678,90"},
      {"1.23", 123, "1,23"},
      {"1,23", 123, "1,23"},
      {".89", 89, "0,89"},
      {",89", 89, "0,89"},
      {".8", 80, "0,80"},
      {",8", 80, "0,80"},
      {"-.89", -89, "-0,89"},
      {"-,89", -89, "-0,89"},
      {"-.8", -80, "-0,80"},
      {"-,8", -80, "-0,80"},
      {"+5", 500, "5,00"},
      {"-0", 0, "0,00"},
      {"007", 700, "7,00"},
      // blanks around
      {"  -1234.56", -123456, "-1.234,56"},
      {"-1234.56  ", -123456, "-1.234,56"},
      {" 200000000000 ", 20000000000000, "200.000.000.000,00"},
      {"\t1.234,56\r\n", 123456, "1.234,56"},
      // up to 1e13 kroner itself in every form, on either side
      {"10000000000000", 1000000000000000, "10.000.000.000.000,00"},
      {"10.000.000.000.000", 1000000000000000, "10.000.000.000.000,00"},
      {"10000000000000.00", 1000000000000000, "10.000.000.000.000,00"},
      {"-10000000000000", -1000000000000000, "-10.000.000.000.000,00"},
      {"-10.000.000.000.000,00", -1000000000000000, "-10.000.000.000.000,00"},
      {"-10,000,000,000,000.00", -1000000000000000, "-10.000.000.000.000,00"},
      {"00000000000000000000000001", 100, "1,00"},
  };
  for (const auto& c : cases) {
    // Going through read lets a row that is wrongly refused report its message, rather than end
    // the test with an uncaught exception.
    const Read r = read(c.text);
    ASSERT_EQ(r.outcome, Outcome::value) << c.text << ": " << r.message;
    EXPECT_TRUE(r.money.is_valid()) << c.text;
    EXPECT_EQ(r.money.hundredths(), c.hundredths) << c.text;
    EXPECT_EQ(r.money.to_string(true), c.shown) << c.text;
  }
}

TEST(MoneyTest, RefusedTextForms) {
  struct Case {
    const char* text;
    Outcome outcome;
    const char* message;
  };
  // Grouped text must have exactly two decimals or none, so 1.234,5 is refused although the
  // ungrouped 12345678.9 is accepted. Blanks are dropped only at the ends, and a text of blanks
  // alone is refused, unlike the empty text, which is the missing amount. The message quotes the
  // text as it was given, blanks included.
  const Case cases[] = {
      {"12.345.67,89", Outcome::invalid_argument, "\"12.345.67,89\" er ikke et gyldigt beløb"},
      {"12.345.67", Outcome::invalid_argument, "\"12.345.67\" er ikke et gyldigt beløb"},
      {"12.3.2019", Outcome::invalid_argument, "\"12.3.2019\" er ikke et gyldigt beløb"},
      {"junk", Outcome::invalid_argument, "\"junk\" er ikke et gyldigt beløb"},
      {"1234!56", Outcome::invalid_argument, "\"1234!56\" er ikke et gyldigt beløb"},
      {"-", Outcome::invalid_argument, "\"-\" er ikke et gyldigt beløb"},
      {"1.234,5", Outcome::invalid_argument, "\"1.234,5\" er ikke et gyldigt beløb"},
      {"5.", Outcome::invalid_argument, "\"5.\" er ikke et gyldigt beløb"},
      {" ", Outcome::invalid_argument, "\" \" er ikke et gyldigt beløb"},
      {".", Outcome::invalid_argument, "\".\" er ikke et gyldigt beløb"},
      {"- 5", Outcome::invalid_argument, "\"- 5\" er ikke et gyldigt beløb"},
      {"+-5", Outcome::invalid_argument, "\"+-5\" er ikke et gyldigt beløb"},
      {"1 234", Outcome::invalid_argument, "\"1 234\" er ikke et gyldigt beløb"},
      {"1.234.56", Outcome::invalid_argument, "\"1.234.56\" er ikke et gyldigt beløb"},
      {"1,234,56", Outcome::invalid_argument, "\"1,234,56\" er ikke et gyldigt beløb"},
      {"1.234.567.89", Outcome::invalid_argument, "\"1.234.567.89\" er ikke et gyldigt beløb"},
      {"1234.567", Outcome::invalid_argument, "\"1234.567\" er ikke et gyldigt beløb"},
      {"1.2345", Outcome::invalid_argument, "\"1.2345\" er ikke et gyldigt beløb"},
      {".123", Outcome::invalid_argument, "\".123\" er ikke et gyldigt beløb"},
      {"1.234,567", Outcome::invalid_argument, "\"1.234,567\" er ikke et gyldigt beløb"},
      {"1,234.5", Outcome::invalid_argument, "\"1,234.5\" er ikke et gyldigt beløb"},
      {"1.234.567,8", Outcome::invalid_argument, "\"1.234.567,8\" er ikke et gyldigt beløb"},
      {"kr. 5", Outcome::invalid_argument, "\"kr. 5\" er ikke et gyldigt beløb"},
      {"١٢٣", Outcome::invalid_argument, "\"١٢٣\" er ikke et gyldigt beløb"},
      // above 1e13 kroner (a whole number too: its text form, written with
      // decimals, would not read back), or too large for 64 bits of hundredths
      {"10000000000001", Outcome::range_error, too_large},
      {"+10000000000001", Outcome::range_error, too_large},
      {"10.000.000.000.001", Outcome::range_error, too_large},
      {"10,000,000,000,001", Outcome::range_error, too_large},
      {"92233720368547758", Outcome::range_error, too_large},
      {"10000000000000.01", Outcome::range_error, too_large},
      {"10000000000000.50", Outcome::range_error, too_large},
      {"10.000.000.000.000,01", Outcome::range_error, too_large},
      {"99999999999999999999999.5", Outcome::range_error, too_large},
      {"92233720368547759", Outcome::range_error, too_large},
      {"9223372036854775807", Outcome::range_error, too_large},
      {"9.223.372.036.854.775.807", Outcome::range_error, too_large},
      // below -1e13 kroner, as far as the digits go
      {"-10000000000001", Outcome::range_error, too_small},
      {"-10000000000000.01", Outcome::range_error, too_small},
      {"-10.000.000.000.000,01", Outcome::range_error, too_small},
      {"-10,000,000,000,001", Outcome::range_error, too_small},
      {"-50000000000000", Outcome::range_error, too_small},
      {"-92233720368547758", Outcome::range_error, too_small},
      {"-92233720368547758.08", Outcome::range_error, too_small},
      {"-99999999999999999999999.5", Outcome::range_error, too_small},
      {"-92233720368547759", Outcome::range_error, too_small},
      {"-9223372036854775808", Outcome::range_error, too_small},
      // outside the signed 64-bit range altogether: the same words
      {"9223372036854775808", Outcome::range_error, too_large},
      {"99999999999999999999", Outcome::range_error, too_large},
      {"99999999999999999999999", Outcome::range_error, too_large},
      {"9,223,372,036,854,775,808", Outcome::range_error, too_large},
      {"-9223372036854775809", Outcome::range_error, too_small},
      {"-99999999999999999999", Outcome::range_error, too_small},
  };
  for (const auto& c : cases) {
    const Read r = read(c.text);
    EXPECT_EQ(r.outcome, c.outcome) << c.text;
    // The refusal table has no accepted rows, so an empty message here means that a text was read
    // which should not have been.
    EXPECT_EQ(r.message, c.message) << c.text;
  }
}

// A book's files may hold negative amounts below the bound of typed text:
// earlier versions wrote them, and they read as before, down to 64 bits.
// Above the bound, and in every other respect, a file reads like typed text.
TEST(MoneyTest, FileTextKeepsTheNegativeRangeEarlierVersionsWrote) {
  struct Case {
    const char* text;
    // Since 0 marks a refusal, an accepted zero cannot be a row of this table.
    std::int64_t hundredths;  // 0: refused with `message`
    const char* message;
  };
  // The lowest amount is -9223372036854775807 hundredths, the negative of the largest 64-bit
  // value. One hundredth less, written -92233720368547758.08, would fit 64 bits as INT64_MIN but
  // is refused, which keeps the range symmetric.
  const Case cases[] = {
      {"-10000000000001", -1000000000000100, ""},
      {"-50.000.000.000.000,00", -5000000000000000, ""},
      {"-92233720368547758", -9223372036854775800, ""},
      {"-92233720368547758.07", -9223372036854775807, ""},
      {"10.000.000.000.000,00", 1000000000000000, ""},
      {"-92233720368547758.08", 0, too_small},
      {"-9223372036854775809", 0, too_small},
      {"10.000.000.000.000,01", 0, too_large},
      {"99999999999999999999", 0, too_large},
      {"x", 0, "\"x\" er ikke et gyldigt beløb"},
  };
  for (const auto& c : cases) {
    try {
      const Money m = Money::from_file_text(c.text);
      EXPECT_EQ(m.hundredths(), c.hundredths) << c.text;
      EXPECT_TRUE(m.is_valid()) << c.text;
      // Catches a row that should be refused but was read as zero: its hundredths would match the
      // marker 0, while its message is not empty.
      EXPECT_STREQ("", c.message) << c.text;
    } catch (const std::exception& e) {
      // The reverse check: a refused text whose row expects an amount fails here, because that
      // amount is not 0.
      EXPECT_EQ(c.hundredths, 0) << c.text;
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  EXPECT_FALSE(Money::from_file_text("").is_valid());
}

TEST(MoneyTest, MissingAmountIsNotZero) {
  const Money missing{""};
  EXPECT_FALSE(missing.is_valid());
  // A missing amount also reports 0 hundredths, so hundredths alone cannot tell it from zero;
  // is_valid, equality and the empty text form do.
  EXPECT_EQ(missing.hundredths(), 0);
  EXPECT_EQ(missing.to_string(true), "");
  EXPECT_EQ(missing.to_string(false), "");
  EXPECT_EQ(missing, Money{});
  EXPECT_NE(missing, Money{0.});
  EXPECT_EQ(Money{0.}, Money{Money::nullvalue()});
  EXPECT_TRUE(Money{0.}.is_valid());
}

TEST(MoneyTest, TextFormWithAndWithoutSign) {
  struct Case {
    std::int64_t hundredths;
    const char* with_sign;
    const char* without_sign;
  };
  // The rows are built from raw hundredths, which are not held to the 1e13 kroner bound, so
  // amounts beyond what a text may denote can be shown too. The small rows check the padding of
  // the decimals: 5 becomes 0,05, and -5 keeps its sign although its whole part is 0.
  const Case cases[] = {
      {123456789, "1.234.567,89", "1.234.567,89"},
      {-123456, "-1.234,56", "1.234,56"},
      {0, "0,00", "0,00"},
      {5, "0,05", "0,05"},
      {-5, "-0,05", "0,05"},
      {99, "0,99", "0,99"},
      {100, "1,00", "1,00"},
      {1200, "12,00", "12,00"},
      {99999, "999,99", "999,99"},
      {100000, "1.000,00", "1.000,00"},
      {-10000000, "-100.000,00", "100.000,00"},
      {2000000000013, "20.000.000.000,13", "20.000.000.000,13"},
      {20000000000000, "200.000.000.000,00", "200.000.000.000,00"},
      {1000000000000000, "10.000.000.000.000,00", "10.000.000.000.000,00"},
      {1000000000000001, "10.000.000.000.000,01", "10.000.000.000.000,01"},
      {-1000000000000001, "-10.000.000.000.000,01", "10.000.000.000.000,01"},
      {INT64_MAX, "92.233.720.368.547.758,07", "92.233.720.368.547.758,07"},
      {-INT64_MAX, "-92.233.720.368.547.758,07", "92.233.720.368.547.758,07"},
  };
  for (const auto& c : cases) {
    const Money m = Money::from_hundredths(c.hundredths);
    EXPECT_EQ(m.to_string(true), c.with_sign) << c.hundredths;
    EXPECT_EQ(m.to_string(false), c.without_sign) << c.hundredths;
    // What is shown with its sign reads back from a file to the same amount,
    // except a positive amount above the 1e13 kroner that a text may denote;
    // typed text keeps to 1e13 kroner on both sides. The amount itself tells
    // which.
    EXPECT_EQ(m.reads_back(), c.hundredths <= 1'000'000'000'000'000) << c.hundredths;
    // The bound is 1e15 hundredths on both sides, while reads_back is limited only from above. So
    // -1000000000000001 reads back from a file but is refused as typed text, and 1000000000000001
    // is refused by both.
    const bool within = c.hundredths <= 1'000'000'000'000'000 && c.hundredths >= -1'000'000'000'000'000;
    EXPECT_EQ(m.within_bounds(), within) << c.hundredths;
    // The predicate, the check that throws and the actual reading must agree: a change to the
    // range of one has to be carried through to the other two.
    if (m.reads_back()) {
      EXPECT_EQ(Money::from_file_text(m.to_string(true)), m) << c.hundredths;
      EXPECT_NO_THROW(m.check_reads_back());
    } else {
      EXPECT_THROW(Money::from_file_text(m.to_string(true)), std::range_error) << c.hundredths;
      EXPECT_THROW(m.check_reads_back(), std::range_error) << c.hundredths;
    }
    if (within) {
      EXPECT_EQ(Money{m.to_string(true)}, m) << c.hundredths;
      EXPECT_NO_THROW(m.check_within_bounds());
    } else {
      EXPECT_THROW(Money{m.to_string(true)}, std::range_error) << c.hundredths;
      EXPECT_THROW(m.check_within_bounds(), std::range_error) << c.hundredths;
    }
  }
  std::ostringstream os;
  // A missing amount streams as nothing at all, so the bar ends the text.
  os << Money::from_hundredths(-123456) << '|' << Money{};
  EXPECT_EQ(os.str(), "-1.234,56|");
}

TEST(MoneyTest, DoublesRoundHalvesAwayFromZero) {
  struct Case {
    double x;
    std::int64_t hundredths;
  };
  // Halves move away from zero on both sides: 0.005 gives 1 and -0.005 gives -1, while 0.004 is
  // 0.4 hundredths and gives 0. The last row lies far below -1e13 kroner and is still accepted,
  // since doubles are bounded by 1e13 only from above.
  const Case cases[] = {
      {0.065, 7},        // 0.065 × 100 is a little above 6.5
      {-0.065, -7},      {0.005, 1},    {-0.005, -1}, {0.004, 0},
      {1234.56, 123456}, {-1234.56, -123456},         {0.0, 0},
      {-0.0, 0},         {1e13, 1000000000000000},    {-1e13, -1000000000000000},
      {-9.2e16, -9200000000000000000},
  };
  for (const auto& c : cases) {
    const Money m{c.x};
    EXPECT_TRUE(m.is_valid()) << c.x;
    EXPECT_EQ(m.hundredths(), c.hundredths) << c.x;
  }
  EXPECT_EQ(-Money{"1.234,56"}, Money{-1234.56});
}

TEST(MoneyTest, WholeKronerAreExact) {
  EXPECT_EQ(Money{0}, Money{0.});
  EXPECT_EQ(Money{-5}, Money{"-5"});
  // Whole numbers may go beyond 1e13 kroner, up to what fits 64 bits once multiplied by 100. This
  // one gives 9223372036854775800, only 7 below the maximum, and one krone more overflows. Doubles
  // of this size are 16 apart and cannot hold the number, so a detour through double would spoil
  // it.
  EXPECT_EQ(Money{92233720368547758LL}.hundredths(), 9223372036854775800);
  EXPECT_EQ(Money{-92233720368547758LL}.hundredths(), -9223372036854775800);
  EXPECT_THROW(Money{92233720368547759LL}, std::range_error);
  EXPECT_THROW(Money{-92233720368547759LL}, std::range_error);
  // Taken as a signed 64-bit number this would turn into -1, so the refusal shows that the
  // unsigned value is judged as it is.
  EXPECT_THROW(Money{UINT64_MAX}, std::range_error);
}

TEST(MoneyTest, ParseNullAndOrder) {
  EXPECT_EQ(Money::parse("1.234,56"), Money{"1.234,56"});
  EXPECT_FALSE(Money::parse("").is_valid());
  EXPECT_THROW(Money::parse("x"), std::invalid_argument);
  // is_null holds for the missing amount and for a valid zero alike; is_valid is what separates
  // the two.
  EXPECT_TRUE(Money{}.is_null());
  EXPECT_TRUE(Money{"0,00"}.is_null());
  EXPECT_FALSE(Money{"0,01"}.is_null());
  // The missing amount sorts before every valid one, even a negative one.
  const Money ordered[] = {Money{}, Money{"-1.000"}, Money{"-0,01"}, Money{"0"}, Money{"0,01"}, Money{"1.000"}};
  // Checking each neighbouring pair in both directions shows that the order is strict as well as
  // ascending.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
  EXPECT_FALSE(Money{} < Money{});
  EXPECT_LE(Money{"5"}, Money{"5,00"});
}

TEST(MoneyTest, DoublesOutOfRangeAreRefused) {
  // The first value is the next double above 1e13, about 0.002 kroner more. Rounded to hundredths
  // it would land exactly on the bound, so the bound has to be tested before rounding. On the
  // negative side -9.3e16 is refused because 100 times it falls below the 64-bit range.
  const double refused[] = {1.0000000000000002e13, 1e14, -9.3e16, -1e300, HUGE_VAL, -HUGE_VAL, NAN};
  for (double x : refused) {
    try {
      Money m{x};
      ADD_FAILURE() << x << " gave " << m.to_string();
    } catch (const std::range_error& e) {
      // A comparison with NAN is false, so NAN is expected to be reported as too large.
      EXPECT_STREQ(e.what(), x < 0 ? too_small : too_large) << x;
    }
  }
}

TEST(MoneyTest, PartsAndRounding) {
  struct Case {
    const char* text;
    std::int32_t cents;
    std::int64_t whole;
    const char* rounded;
  };
  // Both parts carry the sign of the amount. For -0,50 the whole part is 0, so only the -50 of the
  // cents part still shows that it is negative. Rounding takes halves away from zero, giving -1,00
  // there.
  const Case cases[] = {
      {"1,17", 17, 1, "1,00"},     {"1,49", 49, 1, "1,00"},     {"1,50", 50, 1, "2,00"},
      {"-1,17", -17, -1, "-1,00"}, {"-1,49", -49, -1, "-1,00"}, {"-1,50", -50, -1, "-2,00"},
      {"0,50", 50, 0, "1,00"},     {"-0,50", -50, 0, "-1,00"},  {"0,49", 49, 0, "0,00"},
      {"1.234,99", 99, 1234, "1.235,00"},
  };
  for (const auto& c : cases) {
    const Money m{c.text};
    EXPECT_EQ(m.cents_part(), c.cents) << c.text;
    EXPECT_EQ(m.whole_part(), c.whole) << c.text;
    EXPECT_EQ(m.rounded_to_whole().to_string(), c.rounded) << c.text;
    EXPECT_TRUE(m.rounded_to_whole().is_valid()) << c.text;
  }
  // Rounding a missing amount gives a valid one, unlike adding, negating or scaling, which leave
  // missing as missing.
  EXPECT_TRUE(Money{}.rounded_to_whole().is_valid());
  // The extremes end in 07 øre, so rounding them never leaves the range.
  EXPECT_EQ(Money::from_hundredths(INT64_MAX).rounded_to_whole().hundredths(), 9223372036854775800);
  EXPECT_EQ(Money::from_hundredths(-INT64_MAX).rounded_to_whole().hundredths(), -9223372036854775800);
}

TEST(MoneyTest, ArithmeticKeepsValidityAndRoundsHalvesAway) {
  const Money missing;
  const Money zero{0.};
  const Money ten{"10"};
  // A sum or difference is valid as soon as one operand is; a missing operand then counts as 0.
  // Only two missing operands give a missing result.
  EXPECT_FALSE((missing + missing).is_valid());
  EXPECT_FALSE((missing - missing).is_valid());
  EXPECT_EQ(missing + ten, ten);
  EXPECT_EQ(ten + missing, ten);
  EXPECT_EQ(missing - ten, Money{"-10"});
  EXPECT_EQ(ten - ten, zero);
  EXPECT_EQ(-zero, zero);
  EXPECT_EQ(-missing, missing);
  // Starts out missing, as a running total does before its first entry, and becomes valid with the
  // first amount added.
  Money sum;
  sum += Money{"0,01"};
  sum -= Money{"0,02"};
  EXPECT_EQ(sum.to_string(), "-0,01");

  struct Case {
    const char* amount;
    char op;
    double factor;
    const char* result;
  };
  // Results are rounded to hundredths with halves away from zero: 0,13 / 2 is 6.5 hundredths and
  // becomes 0,07, and -0,13 / 2 becomes -0,07. Dividing 2,00 by 3 gives 66.67 hundredths, hence
  // 0,67.
  const Case cases[] = {
      {"0,13", '/', 2, "0,07"},   {"0,07", '*', 2, "0,14"},  {"-0,13", '/', 2, "-0,07"},
      {"0,05", '/', 2, "0,03"},   {"100", '*', 0.25, "25,00"}, {"1,00", '/', 3, "0,33"},
      {"2,00", '/', 3, "0,67"},   {"-2,00", '/', 3, "-0,67"}, {"1.000,00", '*', 1.25, "1.250,00"},
  };
  for (const auto& c : cases) {
    const Money m{c.amount};
    const Money r = c.op == '*' ? m * c.factor : m / c.factor;
    EXPECT_EQ(r.to_string(), c.result) << c.amount << c.op << c.factor;
    EXPECT_TRUE(r.is_valid());
  }
  EXPECT_EQ(2.0 * Money{"0,07"}, Money{"0,14"});
  EXPECT_FALSE((missing * 3).is_valid());
}

TEST(MoneyTest, OverflowingArithmeticIsRefused) {
  const Money big = Money::from_hundredths(INT64_MAX);
  const Money one = Money::from_hundredths(1);
  EXPECT_THROW(big + one, std::range_error);
  EXPECT_THROW(-big - one, std::range_error);  // would reach INT64_MIN
  EXPECT_THROW(-big - big, std::range_error);
  EXPECT_THROW(big * 2, std::range_error);
  EXPECT_THROW(big / 0.0, std::range_error);
  EXPECT_THROW(one * NAN, std::range_error);
  // Refusing INT64_MIN means that every amount has a negative that fits, so unary minus cannot
  // overflow.
  EXPECT_THROW(Money::from_hundredths(INT64_MIN), std::range_error);
  Money m = big;
  try {
    m += one;
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), too_large);
  }
  EXPECT_EQ(m, big);  // a refused sum leaves the amount as it was
  EXPECT_EQ(-(-big), big);
  // Below zero the refusal says so; what is not a number counts as too large.
  const auto refusal = [](const auto& run) {
    try {
      run();
    } catch (const std::range_error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal([&] { (void)(-big - big); }), too_small);
  EXPECT_EQ(refusal([&] { (void)(-big * 2); }), too_small);
  EXPECT_EQ(refusal([&] { (void)(-big / 0.0); }), too_small);
  EXPECT_EQ(refusal([&] { (void)(big + big); }), too_large);
  EXPECT_EQ(refusal([&] { (void)(one * NAN); }), too_large);
  EXPECT_EQ(refusal([] { (void)Money::from_hundredths(INT64_MIN); }), too_small);
}

// The scanner must accept exactly the language of the four documented
// patterns, and read each text to the same amount, with the same refusal.
TEST(MoneyTest, ScannerAgreesWithPatternReference) {
  std::vector<std::string> texts;
  // A single digit is enough here, as the shape of a text depends on where its digits and marks
  // stand. This keeps the count at 3279 texts, doubled by the minus sign, while seven characters
  // still leave room for 111.111 and the refused 1.111,1.
  const std::string alphabet = "1.,";
  std::vector<std::string> layer{""};
  for (int length = 1; length <= 7; ++length) {
    std::vector<std::string> next;
    for (const auto& s : layer)
      for (char c : alphabet) next.push_back(s + c);
    // Each round extends every text of the round before by one character, so the layer holds all
    // texts of the current length.
    layer = next;
    for (const auto& s : layer) {
      texts.push_back(s);
      texts.push_back("-" + s);
    }
  }
  // The second set is shorter but mixes in signs, blanks, a zero and a letter, in every position:
  // 8 + 64 + 512 + 4096 texts of one to four characters.
  const std::string small = "01.,-+ x";
  layer = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> next;
    for (const auto& s : layer)
      for (char c : small) next.push_back(s + c);
    layer = next;
    texts.insert(texts.end(), layer.begin(), layer.end());
  }
  for (const auto& text : texts) {
    const auto expected = reference::reference_amount(text);
    const Read r = read(text);
    // Stops at the first disagreement, as one mistake in the scanner would otherwise repeat over
    // many similar texts. With at most seven digits no text comes near the amount bounds; those
    // are left to the tables above.
    ASSERT_EQ(r.outcome, expected.outcome) << '"' << text << '"';
    if (expected.outcome == Outcome::value) {
      ASSERT_EQ(r.money.hundredths(), expected.hundredths) << '"' << text << '"';
      ASSERT_EQ(r.money.is_valid(), expected.valid) << '"' << text << '"';
    }
  }
}

}  // namespace
}  // namespace sarnik
