/*
 * Checks how Text_field::format fits a text into a column whose width is counted in characters.
 * Each table row pairs a field and an input with the expected output, and one loop compares them.
 * Shorter texts are padded with blanks according to the alignment; longer ones turn into dollar
 * signs or are cut with an ellipsis, depending on the field's last member.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// Fitting texts into columns.
#include "kolvaro_gui/toolkit/text_field.hpp"

namespace sarnik {
namespace {

// The field's braces give width, alignment and the ellipsis flag, in that order.
struct Field_case {
  const char* name;
  Text_field field;
  std::string text;
  std::string expected;
};

TEST(Text_field, FitsTextsIntoTheirColumns) {
  const Field_case cases[] = {
      {"left pads after", {6, Text_field::left, false}, "ab", "ab    "},
      {"right pads before", {6, Text_field::right, false}, "ab", "    ab"},
      {"two letters centred in 6 get two blanks each side", {6, Text_field::centred, false}, "ab", "  ab  "},
      {"three letters centred in 6: one before, two after", {6, Text_field::centred, false}, "abc", " abc  "},
      {"an exact fit is unchanged", {3, Text_field::right, false}, "abc", "abc"},
      {"characters are counted, not bytes", {5, Text_field::right, false}, "æøå", "  æøå"},
      {"eleven digits in 10 without ellipsis: ten dollar signs", {10, Text_field::right, false}, "12345678901",
       "$$$$$$$$$$"},
      {"eleven digits in 10 with ellipsis: nine digits and the ellipsis", {10, Text_field::right, true},
       "12345678901", "123456789…"},
      {"an eight-letter word in 5 with ellipsis: four letters and the ellipsis", {5, Text_field::left, true},
       "abcdefgh", "abcd…"},
      {"a narrow column still says it was cut", {2, Text_field::left, true}, "abcdefgh", "a…"},
      {"width 1 holds the ellipsis alone", {1, Text_field::left, true}, "ab", "…"},
      {"a cut keeps whole characters", {8, Text_field::left, true}, "æøåæøåæøå", "æøåæøåæ…"},
      {"an empty text is all blanks", {4, Text_field::left, true}, "", "    "},
      {"width 0", {0, Text_field::left, true}, "abc", ""},
      {"an unknown alignment gives nothing", {6, 3, false}, "ab", ""},
  };
  // EXPECT_EQ goes on after a mismatch, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.field.format(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace sarnik
