// The self-test's report operations and its four check forms: what a passed
// and a failed case log, the failure list, and the exact failure messages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "startup_check/post_report.hpp"
#include "support/captured_log.hpp"

namespace sarnik {
namespace {

using testing::Log_line;
using logging::severity_level;

// The failure list and the verbosity are shared by the report functions and outlive a single test.
// Both are reset before and after each test, so a failure produced on purpose here cannot be
// counted in a later test.
class PostReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failed_tests.clear();
    post_verbosity = 0;
  }
  void TearDown() override {
    failed_tests.clear();
    post_verbosity = 0;
  }

  // The one failure line a check that is meant to fail leaves behind.
  template <class Check>
  std::string failure_of(Check&& check) {
    // Clearing first makes the count below speak of this check alone, so one test can call this
    // helper many times. It also drops earlier failures, so a test that wants to look at the list
    // must do so before the call.
    failed_tests.clear();
    const bool result = check();
    EXPECT_FALSE(result);
    // Calling front() on an empty vector is undefined, so any count but one ends here. ADD_FAILURE
    // is used because FAIL returns void and cannot stand in a function with a result; the empty
    // string then fails the caller's comparison too.
    if (failed_tests.size() != 1) {
      ADD_FAILURE() << "expected one failure, got " << failed_tests.size();
      return {};
    }
    return failed_tests.front();
  }
};

TEST_F(PostReportTest, PassedCasesLogAtDebugOnlyAndFailedCasesAtErrorAndJoinTheList) {
  const auto debug = testing::captured_log(severity_level::debug, [] {
    // The report calls have results of their own: true for a passed case, false for a failed one,
    // the same meaning as the results of the check functions tested below.
    EXPECT_TRUE(test_passed("alpha"));
    EXPECT_FALSE(test_failed("beta", "what went wrong"));
    EXPECT_TRUE(test_passed("alpha"));  // names may repeat; each case reports
  });
  // Comparing the whole vector checks the order and also that no further line was logged.
  EXPECT_EQ(debug, (std::vector<Log_line>{{"debug--", "test alpha passed"},
                                          {"error--", "test beta failed: what went wrong"},
                                          {"debug--", "test alpha passed"}}));
  // Only the failed case joins the list, with the same text as its log line but without the
  // severity.
  EXPECT_EQ(failed_tests, std::vector<std::string>{"test beta failed: what went wrong"});

  // At the default level only the failure shows.
  const auto info = testing::captured_log(severity_level::info, [] {
    // The list is not cleared between the two captures, so the entry of "beta" is still there when
    // "delta" fails.
    test_passed("gamma");
    test_failed("delta", "x");
  });
  EXPECT_EQ(info, (std::vector<Log_line>{{"error--", "test delta failed: x"}}));
  // One entry from each capture, 1 + 1 = 2: the log level filters the lines, not the list.
  EXPECT_EQ(failed_tests.size(), 2u);
}

TEST_F(PostReportTest, VerbosityDecidesWhatReachesStandardOutput) {
  // The levels build on each other: 0 prints nothing, 1 prints the failures, 2 prints the passed
  // cases as well, in the order they ran.
  const struct {
    int verbosity;
    std::string output;
  } rows[] = {
      {0, ""},
      {1, "test b failed: m\n"},
      {2, "test a passed\ntest b failed: m\n"},
  };
  // Each row adds another failure to the shared list. That does not matter here, since only
  // standard output is compared and TearDown empties the list.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.verbosity);
    post_verbosity = row.verbosity;
    ::testing::internal::CaptureStdout();
    test_passed("a");
    test_failed("b", "m");
    // GetCapturedStdout also ends the capture. It has to run once per row, because GoogleTest
    // allows only one capture of standard output at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.output);
  }
}

// Each row fails on purpose, since the text forms of both values show only in a failure message. A
// changed text form of one of these types therefore breaks its row here, even when the type's
// equality is unchanged.
TEST_F(PostReportTest, CheckEqualWritesBothValuesInTheirTextForms) {
  // In the hex dumps a character takes four bytes, lowest first, so "A" gives 41 00 00 00. The 12
  // * 3 spaces fill the places of the 12 bytes missing from a row of 16, and zero bytes show as
  // dots in the text column. An empty wide text gives no dump at all. The wide row relies on a
  // wchar_t of four bytes.
  const struct {
    const char* name;
    // Each row calls check_equal with other argument types; std::function hides them behind one
    // signature so that they fit in one table.
    std::function<bool()> check;
    std::string line;
  } rows[] = {
      {"truth values as 1 and 0", [] { return check_equal("t", false, true); }, R"(test t failed: lhs is "0", expected "1")"},
      {"32-bit numbers", [] { return check_equal("i", std::int32_t{-17}, 17); }, R"(test i failed: lhs is "-17", expected "17")"},
      {"64-bit numbers", [] { return check_equal("l", std::int64_t{-12345678901}, 1); },
       R"(test l failed: lhs is "-12345678901", expected "1")"},
      {"counts", [] { return check_equal("u", std::uint64_t{18446744073709551615u}, 2); },
       R"(test u failed: lhs is "18446744073709551615", expected "2")"},
      {"texts as their bytes", [] { return check_equal("s", std::string("æøå"), "abc"); },
       R"(test s failed: lhs is "æøå", expected "abc")"},
      {"the empty text", [] { return check_equal("e", std::string(), "x"); }, R"(test e failed: lhs is "", expected "x")"},
      {"UTF-32 texts as a hex dump", [] { return check_equal("w32", std::u32string(U"A"), U"B"); },
       "test w32 failed: lhs is \" 41 00 00 00" + std::string(12 * 3, ' ') + " 'A...'\", expected \" 42 00 00 00" +
           std::string(12 * 3, ' ') + " 'B...'\""},
      {"wide texts as a hex dump", [] { return check_equal("w", std::wstring(L"a"), L""); },
       "test w failed: lhs is \" 61 00 00 00" + std::string(12 * 3, ' ') + " 'a...'\", expected \"\""},
      {"dates, the computed one first",
       [] { return check_equal("d", Simple_date(2019, 6, 7), Simple_date(2019, 6, 8)); },
       R"(test d failed: lhs is "2019-06-07", expected "2019-06-08")"},
      {"date-times",
       [] { return check_equal("dt", Simple_date_time(2020, 1, 10, 9, 30, 0), Simple_date_time(2020, 1, 10, 10, 30, 0)); },
       R"(test dt failed: lhs is "2020-01-10T09:30:00", expected "2020-01-10T10:30:00")"},
      {"amounts with sign; the missing amount empty",
       [] { return check_equal("m", Money::from_hundredths(-123456), Money()); },
       R"(test m failed: lhs is "-1.234,56", expected "")"},
      {"the valid zero differs from the missing amount",
       [] { return check_equal("z", Money::from_hundredths(0), Money()); },
       R"(test z failed: lhs is "0,00", expected "")"},
      {"account numbers; an invalid one empty",
       [] { return check_equal("a", Account_number(1), Account_number()); }, R"(test a failed: lhs is "1", expected "")"},
      {"invoice numbers with their letter",
       [] { return check_equal("f", Invoice_number("F117").next(), Invoice_number(117)); },
       R"(test f failed: lhs is "F118", expected "F117")"},
      {"account-or-invoice keys",
       [] { return check_equal("k", Account_or_invoice_number("f12"), Account_or_invoice_number("12")); },
       R"(test k failed: lhs is "F12", expected "12")"},
      {"voucher-or-invoice keys",
       [] { return check_equal("v", Transaction_or_invoice_number("7"), Transaction_or_invoice_number("F7")); },
       R"(test v failed: lhs is "7", expected "F7")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // failure_of empties the list before each check, so the rows do not depend on each other.
    EXPECT_EQ(failure_of(row.check), row.line);
  }
}

TEST_F(PostReportTest, CheckEqualPassesOnTheTypesOwnEquality) {
  const auto lines = testing::captured_log(severity_level::debug, [] {
    EXPECT_TRUE(check_equal("n", Account_number(), Account_number("0")));  // invalid numbers are equal
    EXPECT_TRUE(check_equal("f", Invoice_number("f118"), Invoice_number("F118")));
    // The dot groups thousands and the comma starts the decimals, so the parsed text and the
    // number 1234.56 are the same amount.
    EXPECT_TRUE(check_equal("m", Money::parse("1.234,56"), Money(1234.56)));
    // The explicit length 3 is needed: built from the literal alone, the string would end at the
    // zero byte and hold only "a".
    EXPECT_TRUE(check_equal("s", std::string("a\0b", 3), std::string("a\0b", 3)));
  });
  // One debug line for each of the four checks, so a passing check is logged too.
  EXPECT_EQ(lines.size(), 4u);
  // This has to be tested before the calls of failure_of below, which empty the list.
  EXPECT_TRUE(failed_tests.empty());
  // Bytes count, the zero byte and the length too.
  const std::string zero(1, '\0');
  EXPECT_EQ(failure_of([] { return check_equal("z", std::string("a\0b", 3), std::string("a\0c", 3)); }),
            "test z failed: lhs is \"a" + zero + "b\", expected \"a" + zero + "c\"");
  // The two values differ only in length, 2 bytes against 1. A comparison that stopped at the zero
  // byte would call them equal.
  EXPECT_EQ(failure_of([] { return check_equal("len", std::string("a\0", 2), "a"); }),
            "test len failed: lhs is \"a" + zero + "\", expected \"a\"");
}

// A value whose comparison or text form throws.
struct Awkward {
  bool throw_on_compare = false;
  // Without the flag the result is false, even for an object compared with itself. That makes
  // check_equal go on to the text forms, where to_string throws.
  bool operator==(const Awkward&) const {
    if (throw_on_compare) throw std::runtime_error("vergleich");
    return false;
  }
  std::string to_string() const { throw std::length_error("tekstform"); }
};

// failure_of catches nothing, so an exception that left check_equal would fail this test. It has
// to come back as an ordinary failed case carrying the what() text.
TEST_F(PostReportTest, CheckEqualReportsAnExceptionOfTheComparisonOrTheTextForms) {
  // The flag is set on the computed value only, so this row also needs that value to be the one
  // whose operator== is called.
  EXPECT_EQ(failure_of([] { return check_equal("c", Awkward{true}, Awkward{}); }),
            "test c failed: exception caught: vergleich");
  EXPECT_EQ(failure_of([] { return check_equal("w", Awkward{}, Awkward{}); }),
            "test w failed: exception caught: tekstform");
}

// It has no what() and no standard base class, so only a catch-all handler can take it.
struct Not_a_std_exception {};

TEST_F(PostReportTest, ExpectException) {
  // The first and third rows throw the same text with different types, which shows that the type
  // decides here and the text does not.
  const struct {
    const char* name;
    std::function<void()> operation;
    std::string failure;  // empty: the case passes
  } rows[] = {
      {"the type itself", [] { throw Simple_date::bad_date("Datoen er ikke gyldig"); }, ""},
      {"a derived type", [] { throw std::invalid_argument("x"); }, ""},  // checked as std::logic_error
      {"another std::exception", [] { throw std::runtime_error("Datoen er ikke gyldig"); },
       R"(test e failed: unexpected exception type: std::exception caught: "Datoen er ikke gyldig")"},
      {"not a std::exception", [] { throw Not_a_std_exception{}; }, "test e failed: unexpected exception type caught"},
      {"nothing thrown", [] {}, "test e failed: no exception caught"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // failure_of cannot be used here, as some rows are meant to pass; the list is cleared by hand
    // so that a passing row can be compared with an empty one.
    failed_tests.clear();
    // The expected type is a template argument and cannot be stored in the table, so the row's
    // name selects it. Renaming the row "a derived type" without changing this line would check
    // std::invalid_argument against bad_date, and the row would fail.
    const bool passed = std::string(row.name) == "a derived type"
                            ? expect_exception<std::logic_error>("e", row.operation)
                            : expect_exception<Simple_date::bad_date>("e", row.operation);
    EXPECT_EQ(passed, row.failure.empty());
    EXPECT_EQ(failed_tests, row.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.failure});
  }
}

// The type and the text are judged separately, so a wrong type with the right text gets another
// message than a wrong type with the wrong text. The pattern may match in the middle of the text:
// "linie 3.*Kundenavn" is found although words stand before and after it.
TEST_F(PostReportTest, ExpectExceptionMatchingSearchesThePatternAnywhere) {
  const struct {
    const char* name;
    std::function<void()> operation;
    const char* pattern;
    std::string failure;  // empty: the case passes
  } rows[] = {
      {"match after other words",
       [] { throw std::runtime_error("Fejl ved behandling af linie 3 af kundeliste: Kundenavn må ikke være tomt"); },
       "linie 3.*Kundenavn", ""},
      {"a match of part of the text", [] { throw std::runtime_error("Filen er i UTF-16 format"); }, "UTF-16", ""},
      {"a derived type", [] { throw Simple_date::bad_date("Datoen er ikke gyldig"); }, "ikke", ""},
      {"ECMAScript grammar", [] { throw std::runtime_error("linie 12: x"); }, R"(linie \d+:)", ""},
      {"the pattern not found",
       [] { throw std::runtime_error("Fejl ved behandling af linie 4 af kontoplan: Kontonavn mangler"); },
       "linie 3.*Kontonavn",
       R"(test m failed: unexpected what(): "Fejl ved behandling af linie 4 af kontoplan: Kontonavn mangler", expected pattern "linie 3.*Kontonavn")"},
      {"another type, right text", [] { throw std::logic_error("linie 3: Kontonavn mangler"); }, "linie 3.*Kontonavn",
       "test m failed: unexpected exception type std::exception, but correct what() pattern"},
      {"another type, wrong text", [] { throw std::logic_error("noget andet"); }, "linie 3",
       R"(test m failed: unexpected exception type std::exception and unexpected pattern: "noget andet")"},
      {"not a std::exception", [] { throw 17; }, "x", "test m failed: unknown exception type caught"},
      {"nothing thrown", [] {}, "x", "test m failed: no exception caught"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    failed_tests.clear();
    // Every row is checked against std::runtime_error. The derived row passes because bad_date is
    // one, while std::logic_error is only a sibling and counts as another type.
    const bool passed = expect_exception_matching<std::runtime_error>("m", row.operation, row.pattern);
    EXPECT_EQ(passed, row.failure.empty());
    EXPECT_EQ(failed_tests, row.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.failure});
  }
}

TEST_F(PostReportTest, ExpectNoException) {
  const struct {
    const char* name;
    std::function<void()> operation;
    // Empty when the case passes. Unlike in expect_exception, the caught text stands in the
    // message without quotes.
    std::string failure;
  } rows[] = {
      {"returns normally", [] {}, ""},
      {"a std::exception", [] { throw std::runtime_error("Genvej må ikke være tom"); },
       "test n failed: exception caught: Genvej må ikke være tom"},
      {"anything else", [] { throw Not_a_std_exception{}; }, "test n failed: unexpected exception type caught"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    failed_tests.clear();
    EXPECT_EQ(expect_no_exception("n", row.operation), row.failure.empty());
    EXPECT_EQ(failed_tests, row.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.failure});
  }
}

TEST_F(PostReportTest, APatternIsCompiledOncePerRun) {
  const std::regex& first = post_pattern("linie 4.*navn");
  // The same pattern is put together at run time, so an equal address shows that the lookup goes
  // by the text and not by the address of a literal.
  EXPECT_EQ(&post_pattern(std::string("linie 4.*") + "navn"), &first);
  EXPECT_NE(&post_pattern("linie 3"), &first);
  // A pattern that does not compile reaches the caller as std::regex_error; it is not turned into
  // a failed case.
  EXPECT_THROW(post_pattern("(unclosed"), std::regex_error);
}

}  // namespace
}  // namespace sarnik
