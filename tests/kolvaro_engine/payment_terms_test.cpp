// The payment term read from the company information.
#include <gtest/gtest.h>

#include <optional>

#include "kolvaro_engine/payment_terms.hpp"

namespace sarnik {
namespace {

// Feeds company maps to get_payment_days and checks the days read: whole numbers from 0 to 365
// count, with blanks before or a word after allowed, and anything else gives 14, still as a valid
// value.
TEST(PaymentTerms, RespitReadAsDays) {
  struct Case {
    const char* name;
    std::optional<std::string> respit;  // none: the key is missing
    int days;
  };
  const Case cases[] = {
      {"missing key", std::nullopt, 14}, {"empty", "", 14},        {"no digits", "abc", 14},
      {"negative", "-1", 14},            {"above a year", "366", 14}, {"zero", "0", 0},
      {"blanks first", " 30", 30},       {"a word after", "30 dage", 30}, {"the last day", "365", 365},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> company{{"firmanavn", "Firma"}};
    // A missing key and an empty text are separate cases, so nullopt leaves the key out.
    if (c.respit) company["respit"] = *c.respit;
    const Respite_days days = get_payment_days(company);
    EXPECT_TRUE(days.is_valid()) << c.name;
    EXPECT_EQ(days.value(), c.days) << c.name;
  }
}

}  // namespace
}  // namespace sarnik
