/*
 * Checks the Danish text rules: case mapping, sort order and numbers with a decimal comma. The
 * locale behind them is created per thread and handed out again on later calls, and the tests make
 * sure that using it leaves the process-wide C and C++ locales alone.
 */
#include "foundation/danish_locale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace sarnik {
namespace {

// Mapping can change the length of a text: ß becomes SS, and an invalid byte becomes the
// three-byte replacement character. Results therefore cannot be written over the input byte by
// byte.
TEST(DanishLocaleTest, CaseMapping) {
  const struct {
    const char* name;
    std::string text, upper, lower;
  } rows[] = {
      {"danish letters", "æøåÆØÅ", "ÆØÅÆØÅ", "æøåæøå"},
      {"customer name", "Æble Ørsted & Co. 12", "ÆBLE ØRSTED & CO. 12", "æble ørsted & co. 12"},
      {"digits and punctuation stay", "0123-+;:!", "0123-+;:!", "0123-+;:!"},
      {"greek", "αβγ ΔΕΖ", "ΑΒΓ ΔΕΖ", "αβγ δεζ"},
      {"german sharp s by full mapping", "straße", "STRASSE", "straße"},
      {"accented latin", "éüñ", "ÉÜÑ", "éüñ"},
      {"empty", "", "", ""},
      {"invalid byte repaired", "a\xFF", "A\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_upper(row.text), row.upper) << row.name;
    EXPECT_EQ(to_lower(row.text), row.lower) << row.name;
  }
}

TEST(DanishLocaleTest, CollationPutsDanishLettersLastAndAaWithAring) {
  const std::locale danish = danish_locale();
  std::vector<std::string> words{"aa", "å", "ø", "z", "æ", "a", "Ø", "b"};
  // A std::locale is itself a comparison object that orders strings by its collation rules.
  std::sort(words.begin(), words.end(), danish);
  // Danish puts the capital first among letters that differ only in case.
  const std::vector<std::string> expected{"a", "b", "z", "æ", "Ø", "ø", "å", "aa"};
  EXPECT_EQ(words, expected);
  EXPECT_TRUE(danish(std::string("z"), std::string("aa")));
  EXPECT_TRUE(danish(std::string("æble"), std::string("øl")));
  EXPECT_TRUE(danish(std::string("øl"), std::string("ål")));
  // Equal strings must not compare as less, or std::sort would have undefined behaviour.
  EXPECT_FALSE(danish(std::string("ål"), std::string("ål")));
}

TEST(DanishLocaleTest, GlobalLocalesStayUntouched) {
  const std::string global_before = std::locale().name();
  // Given a null pointer, setlocale only reports. The text is copied because later calls may
  // overwrite it.
  const std::string c_before = std::setlocale(LC_ALL, nullptr);
  (void)danish_locale();
  (void)to_upper("æøå");
  EXPECT_EQ(std::locale().name(), global_before);
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), c_before);
  EXPECT_EQ(std::locale().name(), "C");
}

TEST(DanishLocaleTest, EachThreadKeepsItsOwnLocale) {
  // Unnamed locales compare equal only when one is a copy of the other.
  const std::locale first = danish_locale();
  EXPECT_TRUE(first == danish_locale());
  // Both flags start opposite to what is expected, so a thread body that did nothing would fail.
  bool same_as_main = true;
  bool stable_on_thread = false;
  std::string upper_on_thread;
  std::thread([&] {
    const std::locale own = danish_locale();
    same_as_main = own == first;
    stable_on_thread = own == danish_locale();
    upper_on_thread = to_upper("å");
  }).join();
  EXPECT_FALSE(same_as_main);
  EXPECT_TRUE(stable_on_thread);
  EXPECT_EQ(upper_on_thread, "Å");
}

TEST(DanishLocaleTest, DafloatWritesDecimalComma) {
  // Six significant digits are kept, so 1234567 is rounded to 1,23457e+06 while 123456 stands
  // unchanged.
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {1.17, "1,17"},        {1.117, "1,117"}, {2.0, "2"},         {0.5, "0,5"},     {1234567.0, "1,23457e+06"},
      {1e-05, "1e-05"},      {-1.5, "-1,5"},   {100.0, "100"},     {0.1 + 0.2, "0,3"}, {0.0, "0"},
      {123456.0, "123456"},  {1.25e-7, "1,25e-07"},
  };
  for (const auto& row : rows) EXPECT_EQ(dafloat(row.value), row.text) << row.value;
}

}  // namespace
}  // namespace sarnik
