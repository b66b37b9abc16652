/*
 * Tests the money type in three groups that share no values: writing amounts as text, reading them
 * from text, and arithmetic with rounding. Tables hold the regular cases and single lines the
 * special ones. Small helpers build the amounts, so that an amount with a broken inner state is
 * caught before it is compared. An empty amount is kept apart from zero: it writes as an empty
 * text and is not valid.
 */
#include "startup_check/money_checks.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/money.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

// Every amount a case computes passes the amount's own invariant first.
Money checked(const Money& amount) {
  amount.invariant();
  return amount;
}

Money from_decimal(double x) { return checked(Money(x)); }
Money from_kroner(std::int64_t kroner) { return checked(Money(kroner)); }
Money parsed(std::string_view text) { return checked(Money::parse(text)); }

struct Written_case {
  std::string_view name;
  double amount;
  std::string_view expected;
};

// The amounts shrink by a factor of ten down to mc7, so the thousands separators are tried at each
// group length; the .13 shows whether the hundredths survive in large amounts.
constexpr Written_case written_cases[] = {
    {"mc1", 20000000000.13, "20.000.000.000,13"}, {"mc2", 2000000000.13, "2.000.000.000,13"},
    {"mc3", 200000000.13, "200.000.000,13"},      {"mc4", 20000000.13, "20.000.000,13"},
    {"mc5", 2000000.13, "2.000.000,13"},          {"mc6", 200000.13, "200.000,13"},
    {"mc7", 20000.13, "20.000,13"},               {"mc8", -1234.56, "-1.234,56"},
};

struct Read_case {
  std::string_view name;
  std::string_view text;
  double expected;
};

// Either a point or a comma may be the decimal sign; in 12,345,678.90 and 12.345.678,90 the other
// one groups the thousands. One digit after the sign means tenths, so ,8 is 0,80, and the whole
// part may be left out.
constexpr Read_case decimal_read_cases[] = {
    {"mc18", "12345678.90", 12345678.90},     {"mc19", "12345678.9", 12345678.90},
    {"mc20", "12345678,90", 12345678.90},     {"mc21", "12345678,9", 12345678.90},
    {"mc22", "12,345,678.90", 12345678.90},   {"mc23", "12.345.678,90", 12345678.90},
    {"mc23", "-12.345.678,90", -12345678.90}, {"mc24", ".89", 0.89},
    {"mc24a", ",89", 0.89},                   {"mc24b", ".8", 0.8},
    {"mc24c", ",8", 0.8},                     {"mc24d", "-.89", -0.89},
    {"mc24e", "-,89", -0.89},                 {"mc24f", "-.8", -0.8},
    {"mc24g", "-,8", -0.8},
};

struct Refused_case {
  std::string_view name;
  std::string_view text;
};

// Groups after the first need three digits, which 12.345.67 and the date-like 12.3.2019 do not
// have. A minus sign without digits is refused too.
constexpr Refused_case refused_cases[] = {
    {"money ctor fail 01", "12.345.67,89"}, {"money ctor fail 02", "12.345.67"},
    {"money ctor fail 03", "12.3.2019"},    {"money ctor fail 04", "junk"},
    {"money ctor fail 05", "1234!56"},      {"money ctor fail 06", "-"},
};

void writing() {
  // The bound is the number of rows in written_cases and has to follow the table when rows are
  // added or removed.
  for (int i = 0; i < 8; ++i)
    check_equal(written_cases[i].name, from_decimal(written_cases[i].amount).to_string(),
                std::string(written_cases[i].expected));
  // With false the minus sign is left out.
  check_equal("mc8a", from_decimal(-1234.56).to_string(false), "1.234,56");
  check_equal("mc9", from_decimal(20000.13).to_string(), "20.000,13");
  check_equal("mc10", from_kroner(17).to_string(), "17,00");
  // This amount does not fit in 32 bits, so it needs a 64-bit value from constructor to text.
  check_equal("mc11", from_kroner(200000000000).to_string(), "200.000.000.000,00");
  check_equal("mc12", from_kroner(12345678).to_string(), "12.345.678,00");
  check_equal("mc12a", from_decimal(0.89).to_string(), "0,89");
  check_equal("mc12b", from_decimal(-0.8).to_string(), "-0,80");
  check_equal("mc12c", from_decimal(0.8).to_string(), "0,80");
  check_equal("mc12d", from_decimal(-0.89).to_string(), "-0,89");
}

void reading() {
  check_equal("mc13", from_kroner(12), from_kroner(12));
  check_equal("mc14", from_kroner(12), from_kroner(12));
  check_equal("mc15", parsed("1234.56"), from_decimal(1234.56));
  check_equal("mc17", parsed("12345678"), from_kroner(12345678));
  for (const Read_case& c : decimal_read_cases) check_equal(c.name, parsed(c.text), from_decimal(c.expected));

  // An empty text is not an error: it reads as the empty amount, equal to Money() and written back
  // as an empty text.
  const Money empty_text = parsed("");
  check_equal("mc25", empty_text, Money());
  check_equal("mc26", empty_text.to_string(), "");
  check_equal("mc27", empty_text.is_valid(), false);
  const Money empty = checked(Money());
  check_equal("mc28", empty.is_null(), true);
  check_equal("mc29", empty.is_valid(), false);
  check_equal("mc30", empty.hundredths() == 0, true);
  check_equal("mc31", parsed(".89").is_null(), false);

  // Calls Money::parse directly, since no amount comes out whose invariant could be tested.
  for (const Refused_case& c : refused_cases)
    expect_exception<std::invalid_argument>(c.name, [&c] { (void)Money::parse(c.text); });
}

void arithmetic() {
  check_equal("madd1", checked(from_kroner(2) + from_kroner(3)), from_kroner(5));
  check_equal("madd2", checked(from_kroner(2) + from_kroner(-3)), from_kroner(-1));
  // An empty amount acts as zero beside a real one, but two empty amounts give an empty sum.
  check_equal("madd3", checked(Money() + from_kroner(17)), from_kroner(17));
  check_equal("madd4", !checked(Money() + Money()).is_valid(), true);
  check_equal("meq1", parsed("") == Money(), true);
  check_equal("meq2", Money() == Money(), true);
  check_equal("mumin1", checked(-from_decimal(-1234.56)), from_decimal(1234.56));
  check_equal("mumin2", checked(-Money()) == Money(), true);
  check_equal("mumin3", checked(-from_kroner(0)), from_kroner(0));
  // Half of 0.13 is 0.065 and rounds to 0.07. The rounding happens at the division, so doubling
  // the result gives 0.14 and not 0.13 again.
  check_equal("mdiv1", checked(from_decimal(0.13) / 2), from_decimal(0.07));
  check_equal("mdivmul", checked(checked(from_decimal(0.13) / 2) * 2), from_decimal(0.14));

  // A debit is a positive amount and a credit a negative one; a voucher whose
  // sides are equal balances to zero.
  const Money debit = from_kroner(5);
  const Money credit = from_kroner(-5);
  check_equal("debcr1", credit > Money(Money::nullvalue()), false);
  // Here is_null is true for a sum of zero, as it is for the empty amount in mc28, so it does not
  // tell the two apart.
  check_equal("debcr2", checked(debit + credit).is_null(), true);

  check_equal("ws1", parsed("  -1234.56").to_string(), "-1.234,56");
  check_equal("ws2", parsed("-1234.56  ").to_string(), "-1.234,56");
  check_equal("ws3", parsed(" 200000000000 ").to_string(), "200.000.000.000,00");
  // A zero is a real amount and writes as 0,00, where the empty amount in mc26 writes nothing.
  check_equal("ws4", from_decimal(0).to_string(), "0,00");
  check_equal("ws5", from_decimal(0).to_string(false), "0,00");

  // Both parts carry the sign: -1.17 splits into -1 and -17, which together make -117 hundredths
  // again.
  check_equal("mfrac1", from_decimal(1.17).cents_part(), 17);
  check_equal("mfrac2", from_decimal(-1.17).cents_part(), -17);
  check_equal("mwhol1", from_decimal(1.17).whole_part(), 1);
  check_equal("mwhol2", from_decimal(-1.17).whole_part(), -1);
  // Halves round away from zero: 1.50 becomes 2 and -1.50 becomes -2, while 1.49 and -1.49 become
  // 1 and -1.
  check_equal("mroun1", checked(from_decimal(1.17).rounded_to_whole()), from_decimal(1.00));
  check_equal("mroun2", checked(from_decimal(1.49).rounded_to_whole()), from_decimal(1.00));
  check_equal("mroun3", checked(from_decimal(1.50).rounded_to_whole()), from_decimal(2.00));
  check_equal("mroun4", checked(from_decimal(-1.17).rounded_to_whole()), from_decimal(-1.00));
  check_equal("mroun5", checked(from_decimal(-1.49).rounded_to_whole()), from_decimal(-1.00));
  check_equal("mroun6", checked(from_decimal(-1.50).rounded_to_whole()), from_decimal(-2.00));
}

}  // namespace

void post_test_money() {
  writing();
  reading();
  arithmetic();
}

}  // namespace sarnik
