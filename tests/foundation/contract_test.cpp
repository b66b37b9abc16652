/*
 * Checks that failed contracts and other fatal errors print the expected text and end the process
 * with status 1, and also covers Luhn and string_of. The small helpers each trip one contract
 * macro. Death tests run their statement in a child process, so an exit or an installed handler
 * does not affect the other tests.
 */
#include "foundation/contract.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/internal_error.hpp"

namespace sarnik {
namespace {

// The macro reports the enclosing function and the condition as written, so renaming this helper
// or x changes the expected text.
void guarded(int x) { PRECONDITION(x >= 0); }
// A string literal is never null, so the condition equals ok and the literal only adds words to
// the report.
void holds_invariant(bool ok) { INVARIANT(ok && "state"); }
int result_checked(int x) {
  const int retval = x * 2;
  POSTCONDITION(retval != 4);
  return retval;
}

TEST(ContractTest, PassingChecksHaveNoEffect) {
  guarded(1);
  holds_invariant(true);
  EXPECT_EQ(result_checked(1), 2);
}

TEST(ContractDeathTest, FailedChecksFormExactTextAndExitWithOne) {
  // Regexes must match the whole stderr line by line; escape the punctuation.
  EXPECT_EXIT(guarded(-1), ::testing::ExitedWithCode(1),
              "Fejl detekteret i guarded: indgangsbetingelse ikke opfyldt:\nx >= 0\n$");
  EXPECT_EXIT(result_checked(2), ::testing::ExitedWithCode(1),
              "Fejl detekteret i result_checked: udgangsbetingelse ikke opfyldt:\nretval != 4\n$");
  EXPECT_EXIT(holds_invariant(false), ::testing::ExitedWithCode(1),
              "Fejl detekteret i holds_invariant: intern konsistenscheck ikke opfyldt:\nok && \"state\"\n$");
}

TEST(ContractDeathTest, ExpressionTextWithLineBreaksIsCopiedUnchanged) {
  // Called directly, since the macro would not allow a line break to be placed in the expression
  // text.
  EXPECT_EXIT(check_precondition(false, "f", "a\nb"), ::testing::ExitedWithCode(1),
              "^Fejl detekteret i f: indgangsbetingelse ikke opfyldt:\na\nb\n$");
}

TEST(ContractDeathTest, LuhnRefusesNegativePayload) {
  EXPECT_EXIT(Luhn(-1), ::testing::ExitedWithCode(1),
              "Fejl detekteret i Luhn: indgangsbetingelse ikke opfyldt:\npayload >= 0");
}

TEST(ContractDeathTest, FatalPathRunsItsHandlerOnlyOnce) {
  auto twice = [] {
    set_fatal_error_handler([](std::string_view text) {
      // A string_view need not end in a null character, so the length is passed as the precision,
      // which must be an int.
      std::fprintf(stderr, "handler: %.*s\n", static_cast<int>(text.size()), text.data());
      // A second fatal error while the first is handled ends the process at once.
      fatal_internal_error("second");
    });
    fatal_internal_error("first");
  };
  // Both anchors matter: a second handler run would add "handler: second" and break the match.
  EXPECT_EXIT(twice(), ::testing::ExitedWithCode(1), "^handler: first\n$");
}

TEST(ContractDeathTest, HandlerThatReturnsStillEndsWithStatusOne) {
  auto returning = [] {
    set_fatal_error_handler([](std::string_view) {});
    fatal_internal_error("x");
  };
  EXPECT_EXIT(returning(), ::testing::ExitedWithCode(1), "^$");
}

TEST(LuhnTest, CheckDigits) {
  struct Case {
    std::int64_t payload;
    int digit;
  };
  // For 123, doubling every other digit from the right gives 6 + 2 + 2 = 10, so the digit is 0.
  // The last payload is the largest std::int64_t.
  const Case cases[] = {
      {0, 0},   {1, 8},    {5, 9},          {7992739871, 3},  // the classic worked example
      {10, 9},  {123, 0},  {4992739871, 6}, {9223372036854775807, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(Luhn(c.payload), c.digit) << c.payload;
}

TEST(StringOfTest, ReturnsTextWrittenSoFar) {
  std::ostringstream os;
  os << "abc" << 12;
  EXPECT_EQ(string_of(os), "abc12");
}

}  // namespace
}  // namespace sarnik
