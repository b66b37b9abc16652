/*
 * Pins down how text is decoded, encoded, checked, cut, cleaned and made visible, with the
 * emphasis on broken input. Most tests hold a local table whose rows pair an input with its exact
 * result, and a loop compares them with the row's name as the failure text, so a new case is
 * normally one more row. The tests share no state and can run in any order; within the stateful
 * decoder test, though, each call builds on the one before. Two slow byte-wise functions act as a
 * second opinion on the fast scans and are run against them on random texts.
 */
#include "foundation/utf_convert.hpp"

#include <gtest/gtest.h>

#include <gsl/narrow>
#include <random>
#include <string>
#include <vector>

namespace sarnik::utf_convert {
namespace {

// The text member is built from a plain literal and so ends at the first NUL; a row with an
// embedded NUL would need an explicit length. Literals such as "\xC3" "A" are split on purpose: a
// hex escape takes every hex digit that follows, so "\xC3A" would be read as one oversized escape.
struct Decode_row {
  const char* name;
  std::string bytes;
  std::u32string code_points;
};

// A broken sequence gives one U+FFFD, not one per byte: F4 90 80 80 yields a single mark. A byte
// that interrupts a sequence is not swallowed with it but judged afresh. In E6 C3 A6 the E6
// becomes U+FFFD and C3 A6 still decodes to U+00E6, while in E2 82 F8 the F8 earns a second mark
// of its own.
TEST(UtfConvertTest, DecodingRepairsToReplacementCharacter) {
  const Decode_row rows[] = {
      {"ascii", "Ab1", U"Ab1"},
      {"danish", "æøåÆØÅ", U"æøåÆØÅ"},
      {"four-byte", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"leading BOM dropped", "\xEF\xBB\xBF" "A", U"A"},
      {"inner BOM kept", "A\xEF\xBB\xBF", U"A\uFEFF"},
      {"only a BOM", "\xEF\xBB\xBF", U""},
      {"cut-off sequence", "\xC3", U"\uFFFD"},
      {"cut-off before ascii", "\xC3" "A", U"\uFFFDA"},
      {"overlong two bytes", "\xC0\x80", U"\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"lone continuation", "\x80" "a", U"\uFFFDa"},
      {"byte F8 and up", "\xF8" "a\xFF", U"\uFFFDa\uFFFD"},
      {"lead interrupted by lead", "\xE6\xC3\xA6", U"\uFFFD\u00E6"},
      {"F8 inside a sequence", "\xE2\x82\xF8", U"\uFFFD\uFFFD"},
  };
  for (const auto& row : rows) EXPECT_EQ(utf8_to_utf32(row.bytes), row.code_points) << row.name;
}

// The calls below form one stream: the decoder carries its unfinished sequence and its BOM flag
// from call to call, and the output is appended to, so each expectation holds everything decoded
// so far. Reordering the calls changes the results.
TEST(UtfConvertTest, DecoderKeepsStateAcrossCalls) {
  utf8_to_utf32_converter decoder;
  std::u32string out;
  decoder.convert("\xEF\xBB", out);  // half a BOM: nothing yet, the flag waits
  EXPECT_TRUE(decoder.in_sequence());
  // BF completes the BOM, which is dropped, and the trailing C3 is held back, so only the letter
  // comes out. The next call's A6 completes it: C3 gives 3, A6 gives 0x26, and 3 * 64 + 0x26 is
  // 0xE6.
  decoder.convert("\xBF" "a\xC3", out);
  EXPECT_EQ(out, U"a");
  decoder.convert("\xA6", out);
  EXPECT_EQ(out, U"a\u00E6");
  decoder.convert("\xEF\xBB\xBF", out);  // only the first output may lose a BOM
  decoder.convert("\xE2", out);
  // Without this call the lone E2 would stay pending and leave no trace in the output; finishing
  // turns the unfinished sequence into one U+FFFD.
  decoder.finish(out);
  EXPECT_EQ(out, U"a\u00E6\uFEFF\uFFFD");

  // With both arguments true, a code point above U+FFFF comes out as one U+FFFD for its four
  // bytes, and the letters around it are untouched. The table above shows the same bytes decoding
  // to U+1F600 through utf8_to_utf32.
  utf8_to_utf32_converter basic_plane(true, true);
  std::u32string bmp;
  basic_plane.convert("x\xF0\x9F\x98\x80y", bmp);
  EXPECT_EQ(bmp, U"x\uFFFDy");
}

TEST(UtfConvertTest, EncodingAndUtf16RoundTrips) {
  EXPECT_EQ(utf32_to_utf8(U"aæ€\U0001F600"), "aæ€\xF0\x9F\x98\x80");
  EXPECT_EQ(utf32_to_utf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(utf32_to_utf8(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");

  EXPECT_EQ(utf8_to_utf16("aæ\xF0\x9F\x98\x80"), u"aæ\U0001F600");
  // Four units for three characters: U+1F600 lies above U+FFFF and needs a pair. 0x1F600 - 0x10000
  // is 0xF600, whose upper ten bits give D83D and whose lower ten give DE00.
  EXPECT_EQ(utf8_to_utf16("aæ\xF0\x9F\x98\x80").size(), 4u);
  EXPECT_EQ(utf8_to_utf16("\xEF\xBB\xBFx\xC3"), u"x\uFFFD");

  // An unpaired surrogate becomes U+FFFD without taking its neighbour along. In the row with two
  // highs, D83D D83D DE00, the first is replaced and the second must still be free to pair with
  // DE00.
  const struct {
    const char* name;
    std::u16string units;
    std::string utf8;
  } rows[] = {
      {"plain", u"åh, jeg dør", "åh, jeg dør"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high at end", std::u16string{u'a', char16_t{0xD83D}}, "a\xEF\xBF\xBD"},
      {"lone high before unit", std::u16string{char16_t{0xD83D}, u'b'}, "\xEF\xBF\xBD" "b"},
      {"two highs", std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"lone low", std::u16string{char16_t{0xDE00}, u'c'}, "\xEF\xBF\xBD" "c"},
  };
  for (const auto& row : rows) EXPECT_EQ(utf16_to_utf8(row.units), row.utf8) << row.name;

  const std::wstring wide = utf8_to_wstring("åh, jeg dør");
  // Eleven characters, though the UTF-8 text has thirteen bytes. They all lie below U+10000, so
  // the count holds whether wchar_t has 16 or 32 bits.
  EXPECT_EQ(wide.size(), 11u);
  EXPECT_EQ(wstring_to_utf8(wide), "åh, jeg dør");
  EXPECT_EQ(narrow_to_path("0f1e-aa.tmp").string(), "0f1e-aa.tmp");
}

TEST(UtfConvertTest, MeasuringAndCuttingByCodePoints) {
  EXPECT_EQ(ucs_length("Aæueåæøiæå, æa"), 14u);
  EXPECT_EQ(ucs_length(""), 0u);
  // The count goes by bytes that start a code point, and the cut falls just before the one that
  // would exceed n. Continuation bytes are copied without being counted, which is why stray ones
  // at the front survive even n = 0 and those after the last counted character stay with it.
  const struct {
    const char* name;
    std::string text;
    int n;
    std::string cut;
  } rows[] = {
      {"danish word", "Æblegrøden", 7, "Æblegrø"},
      {"shorter text whole", "æøå", 10, "æøå"},
      {"exact length", "æøå", 3, "æøå"},
      {"zero", "æøå", 0, ""},
      {"negative", "æøå", -5, ""},
      {"four-byte kept whole", "a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
      {"leading continuations copied uncounted", "\x80\x80" "ab", 1, "\x80\x80" "a"},
      {"leading continuations with n zero", "\x80\x80" "ab", 0, "\x80\x80"},
      {"stray continuations follow the last", "a\x80\x80" "b", 1, "a\x80\x80"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(leading_ucs_code_points(row.text, row.n), row.cut) << row.name;
    // The length function must give the size in bytes of what the cutting function returns. For
    // "Æblegrø" that is 9: seven code points, two of which take two bytes.
    EXPECT_EQ(char_length_of_leading_ucs_code_points(row.text, row.n), row.cut.size()) << row.name;
  }
}

// The check is light: it looks only at whether lead bytes are followed by the right number of
// continuation bytes. A true result therefore does not promise a decoding without U+FFFD: C0 80
// passes here, yet utf8_to_utf32 replaces it.
TEST(UtfConvertTest, LightValidity) {
  // Some rows are sized for a scan in words of eight bytes: 26 letters are three words and a tail
  // of two, and in "abcdefgh\x80" the bad byte is the first one after a whole word.
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } rows[] = {
      {"empty", "", true},
      {"ascii longer than a word", "abcdefghijklmnopqrstuvwxyz", true},
      {"danish", "Kassekladde æøå ÆØÅ", true},
      {"cut off at the end passes", "abc\xE2\x82", true},
      {"overlong passes", "\xC0\x80", true},
      {"surrogate passes", "\xED\xA0\x80", true},
      {"lone continuation", "abcdefgh\x80", false},
      {"ascii inside a sequence", "\xC3" "a", false},
      {"lead inside a sequence", "\xE2\xC3\xA6", false},
      {"byte F8", "\xF8\x80\x80\x80\x80", false},
      {"byte FF", "abc\xFF", false},
      {"too many continuations", "\xC3\xA6\xA6", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_valid_utf8(row.text), row.valid) << row.name;
}

// The validity test and sanitize work on eight bytes at a time; these are the
// byte-at-a-time rules they must agree with.
bool reference_valid(std::string_view text) {
  // Counts the continuation bytes still owed to the current sequence. ASCII and lead bytes are
  // allowed only at zero, continuation bytes only above it.
  int expected = 0;
  for (const char c : text) {
    // Where char is signed, C3 would be negative and pass for ASCII in the comparison below, hence
    // the cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      if (expected != 0) return false;
    } else if (b < 0xC0) {
      if (expected == 0) return false;
      --expected;
    } else if (b < 0xF8) {
      if (expected != 0) return false;
      expected = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    } else {
      return false;
    }
  }
  // True even when bytes are still owed: "abc\xE2\x82" ends with one missing and passes, as the
  // table above demands. Requiring zero here would make the random test fail on texts that were
  // cut off.
  return true;
}

// The order of the three steps is part of the rule. Control bytes go first, so they use up none of
// n; the cut comes next and counts leading blanks, so "  abc" with n = 3 keeps "  a"; trimming
// comes last and removes what the cut exposed, so "ab cd" with n = 3 ends as "ab".
std::string reference_sanitize(std::string_view text, int n) {
  std::string kept;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) kept.push_back(c);
  std::string cut;
  int count = 0;
  for (const char c : kept) {
    // The counter moves only on bytes that start a code point, because && skips the right side for
    // continuation bytes. With n = 2, "aæb" copies a, then both bytes of æ, and stops at b, where
    // the count is already 2.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && count++ >= n) break;
    cut.push_back(c);
  }
  const auto first = cut.find_first_not_of(" \t");
  // An empty or all-blank text has no first character to keep; passing npos to substr would throw.
  if (first == std::string::npos) return "";
  return cut.substr(first, cut.find_last_not_of(" \t") - first + 1);
}

TEST(UtfConvertTest, WordAtATimeScansAgreeWithByteRules) {
  // Bytes drawn from the classes that matter, in every alignment.
  const std::string alphabet = std::string("a \t\r\n\x01\x7F\x80\xA6\xBF\xC3\xC0\xE2\xED\xF0\xF4\xF7\xF8\xFF", 19);
  // A fixed seed makes each run try the same texts, so a failure can be repeated. An added or
  // removed draw shifts all that follow it.
  std::mt19937 random(7);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 39, that is up to four whole words of eight bytes with tails of 0 to 7
    // bytes.
    std::string text(random() % 40, 'a');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (random() % 2 == 0) {  // mostly well-formed text, to reach the valid side too
      text.clear();
      const char* pieces[] = {"a", " ", "\t", "\r\n", "æ", "€", "\xF0\x9F\x98\x80", "xyz", "\x7F"};
      for (int k = static_cast<int>(random() % 20); k > 0; --k) text += pieces[random() % 9];
      // Dropping one byte shortens only the last piece, so "€" loses its third byte and the text
      // still counts as valid by the light rule.
      if (!text.empty() && random() % 4 == 0) text.pop_back();  // sometimes cut off
    }
    const bool expected = reference_valid(text);
    valid += expected;
    // Asserted rather than expected, so that the first disagreement ends the test instead of
    // filling the log; the dump shows bytes that would not print.
    ASSERT_EQ(is_valid_utf8(text), expected) << hex_dump(text);
    // Runs from -2 to 27, to cover negative and zero limits as well as limits beyond the text. The
    // cast comes before the subtraction, as the generator's unsigned result would otherwise wrap.
    const int n = static_cast<int>(random() % 30) - 2;
    ASSERT_EQ(sanitize(text, n), reference_sanitize(text, n)) << hex_dump(text) << " n=" << n;
  }
  // Guards the test itself: about half of the 20000 rounds build well-formed text, so a count this
  // low would mean that the generator had stopped exercising the accepting side.
  EXPECT_GT(valid, 5000);
}

TEST(UtfConvertTest, ByteLengthLimitNeverSplitsACodePoint) {
  // The limit is in bytes, and "ह" takes three. In "ह!!!!xह" the first six characters make 8 bytes
  // and the last would make 11, so under a limit of 10 it is dropped whole and the result stays at
  // 8.
  const struct {
    const char* name;
    std::string text;
    int limit;
    std::string result;
  } rows[] = {
      {"ends on a whole code point", "ह!!!!हx", 10, "ह!!!!ह"},
      {"drops a code point that would not fit", "ह!!!!xह", 10, "ह!!!!x"},
      {"cut between ascii bytes", "हxxxxxxxहx", 10, "हxxxxxxx"},
      {"short text unchanged", "æøå", 6, "æøå"},
      {"zero limit", "æøå", 0, ""},
      {"negative limit", "æ", -1, ""},
      {"one byte short", "æøå", 5, "æø"},
      {"cut-off tail kept when it fits", "ab\xC3", 3, "ab\xC3"},
  };
  for (const auto& row : rows) EXPECT_EQ(byte_length_limit(row.text, row.limit), row.result) << row.name;
}

TEST(UtfConvertDeathTest, ByteLengthLimitRefusesInvalidText) {
  // The statement runs in a child process, since a broken precondition ends the program with code
  // 1. The bad byte lies beyond the limit of 1, which shows that the whole text is checked and not
  // just the part kept.
  EXPECT_EXIT(byte_length_limit("a\xFF", 1), ::testing::ExitedWithCode(1),
              "^Fejl detekteret i byte_length_limit: indgangsbetingelse ikke opfyldt:\n"
              "sarnik::utf_convert::is_valid_utf8 \\(sv\\)\n$");
}

TEST(UtfConvertTest, RepairDecodesEncodesAndCuts) {
  // The limit counts code points after the repair, so a replaced sequence uses up one of them: C0
  // 80 x y z cut to 2 is U+FFFD and x. The result can be longer in bytes than the input, as U+FFFD
  // takes three: "a\xFFb\xC3" grows from 4 to 8.
  const struct {
    const char* name;
    std::string text;
    int n;
    std::string result;
  } rows[] = {
      {"valid text cut", "æøåÆØÅ", 4, "æøåÆ"},
      {"leading BOM dropped", "\xEF\xBB\xBFæø", 4096, "æø"},
      {"bad bytes replaced", "a\xFF" "b\xC3", 4096, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"overlong replaced then cut", "\xC0\x80xyz", 2, "\xEF\xBF\xBDx"},
      {"surrogate replaced", "\xED\xA0\x80", 10, "\xEF\xBF\xBD"},
      {"inner BOM kept", "a\xEF\xBB\xBF", 10, "a\xEF\xBB\xBF"},
  };
  for (const auto& row : rows) EXPECT_EQ(repair_utf8(row.text, row.n), row.result) << row.name;
}

TEST(UtfConvertTest, SanitizeDropsControlBytesCutsAndTrims) {
  const struct {
    const char* name;
    std::string text;
    int n;
    std::string result;
  } rows[] = {
      {"blanks and tabs around", " \t æøå\t  \t", 256, "æøå"},
      {"inner tab removed not blanked", "a\tb", no_limit, "ab"},
      {"cut to code points", "æøåÆØÅ", 3, "æøå"},
      {"line ends and DEL removed", "a\r\nb\x7F" "c\x01", no_limit, "abc"},
      {"inner blanks kept", "  a  b  ", no_limit, "a  b"},
      {"blanks count before the cut", "  abc", 3, "a"},
      {"control bytes do not count", "\x01\x02" "ab", 1, "a"},
      {"cut then trimmed", "ab cd", 3, "ab"},
      {"zero limit", "abc", 0, ""},
      {"only controls", "\t\r\n", no_limit, ""},
      {"non-breaking space kept", "\xC2\xA0x", no_limit, "\xC2\xA0x"},
  };
  for (const auto& row : rows) EXPECT_EQ(sanitize(row.text, row.n), row.result) << row.name;
  const std::string owned = " x ";
  EXPECT_EQ(sanitize(owned, 10), "x");
}

TEST(UtfConvertTest, BlankOfAnyKind) {
  // Blank here is much wider than what trim removes: characters that show as nothing count too,
  // and so does an empty text. The test goes by characters, not bytes, so a lone A0 is not taken
  // for the no-break space C2 A0.
  const struct {
    const char* name;
    std::string text;
    bool blank;
  } rows[] = {
      {"empty", "", true},
      {"blanks and tabs", " \t ", true},
      {"a no-break space", "\xC2\xA0", true},
      {"narrow no-break, em and ideographic spaces", "\xE2\x80\xAF\xE2\x80\x83\xE3\x80\x80", true},
      {"zero-width space and byte-order mark", "\xE2\x80\x8B\xEF\xBB\xBF", true},
      {"a letter among blanks", "\xC2\xA0" "a ", false},
      {"a dot", ".", false},
      {"a broken byte is no blank", "\xA0", false},
      {"a blank Braille pattern and a soft hyphen", "\u2800\u00AD", true},
      {"a control character is no blank", "\x01", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_blank(row.text), row.blank) << row.name;
}

TEST(UtfConvertTest, TrimmingAndNewlines) {
  EXPECT_EQ(trim(" \t a b \t "), "a b");
  EXPECT_EQ(trim("\r a \n"), "\r a \n");
  EXPECT_EQ(trim("\xC2\xA0" "a"), "\xC2\xA0" "a");
  EXPECT_EQ(trim_trailing("æøåÆØÅxyzzyæøåÆØÅ", "æøåÆØÅ"), "æøåÆØÅxyzzy");
  EXPECT_EQ(trim_trailing("line\r\n\r\n", "\r\n"), "line");
  // Trimming the end also repairs the whole text: the BOM in front disappears and FF becomes
  // U+FFFD, although only the line feed was asked for.
  EXPECT_EQ(trim_trailing("\xEF\xBB\xBF" "a\xFF\n", "\n"), "a\xEF\xBF\xBD");
  EXPECT_EQ(normalize_newlines("æøå\n"), "æøå\r\n");
  EXPECT_EQ(normalize_newlines("æøå\r\n"), "æøå\r\n");
  // CR LF is taken as one line end before a lone CR or LF is, so "\r\r\n" is two line ends and not
  // three, and text already normalized stays as it is.
  EXPECT_EQ(normalize_newlines("a\rb\r\r\nc\n\nd"), "a\r\nb\r\n\r\nc\r\n\r\nd");
  EXPECT_EQ(normalize_newlines(""), "");
}

TEST(UtfConvertTest, SplitLines) {
  using Lines = std::vector<std::string>;
  // A line end closes a line and does not open another: "a\nb\n" would give two lines, a lone "\n"
  // gives one empty line and an empty text gives none.
  const struct {
    const char* name;
    std::string text;
    Lines lines;
  } rows[] = {
      {"mixed line ends", "a\r\nb\rc\n", {"a", "b", "c"}},
      {"empty text", "", {}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"empty line between", "a\n\nb", {"a", "", "b"}},
      {"single line end", "\n", {""}},
      {"lines sanitised", " \tæ\tø \x01\n  x  ", {"æø", "x"}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_lines(row.text), row.lines) << row.name;
}

TEST(UtfConvertTest, CollapseWhitespaceAndSimpleLowerCase) {
  EXPECT_EQ(collapse_whitespace(" a \t\r\n b"), "a b");
  EXPECT_EQ(collapse_whitespace("æ    æÅ  \t\r\n  Ö ö"), "æ æÅ Ö ö");
  // The control byte vanishes without ending the run of blanks, so the blanks on either side of it
  // shrink to one.
  EXPECT_EQ(collapse_whitespace("a \x01 b\x7F" "c  "), "a bc");
  EXPECT_EQ(collapse_whitespace("a\x01 b"), "a b");
  // Only ASCII letters change case; ÆØÅ stay as they are. The surrounding blanks and tabs are
  // trimmed as well.
  EXPECT_EQ(to_lower_simple(" \tæøåZzÆØÅ \t "), "æøåzzÆØÅ");
  EXPECT_EQ(to_lower_simple("MAJ"), "maj");
  EXPECT_EQ(to_upper_simple(" \tæøåzZÆØÅ \t "), "æøåZZÆØÅ");
  EXPECT_EQ(to_upper_simple("maj 7"), "MAJ 7");
}

TEST(UtfConvertTest, SanitizeFilename) {
  const struct {
    const char* name;
    std::string text;
    std::string result;
  } rows[] = {
      {"separators and wildcards", "  Bog/24: *kopi*?  ", "Bog24 kopi"},
      {"tilde and caret", "Æble ~ 1^2", "Æble  12"},
      {"all kept punctuation", " !#$%&'()+,-.;=@[]_`{}", "!#$%&'()+,-.;=@[]_`{}"},
      {"all dropped punctuation", "a\"*/:<>?\\^|~\x7F\t\x01" "b", "ab"},
      {"non-ascii kept whole", "Årsregnskab € 2024.kolbak", "Årsregnskab € 2024.kolbak"},
      {"right-to-left override dropped", "faktura\u202Egpj.pdf", "fakturagpj.pdf"},
      {"every bidirectional mark dropped",
       "a\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069b", "ab"},
      {"marks at the ends go before the trim", "\u2067 Bog \u2069", "Bog"},
      {"control characters beyond ASCII dropped", "a\u0080\u0085\u009Fb\u00A0c", "ab\u00A0c"},
      {"invisible and separating characters dropped",
       "a\u00AD\u180E\u200B\u200D\u2028\u2029\u2060\uFEFF\uFFF9\U000110BD\U0001D173\U000E0001\U000E007Fb", "ab"},
      {"neighbours of the marks kept", "\u00AC\u061B\u200A\u2010\u2027\u2030\u2065\u2070\uFEFE\uFFFC\U000E0080",
       "\u00AC\u061B\u200A\u2010\u2027\u2030\u2065\u2070\uFEFE\uFFFC\U000E0080"},
      {"a mark's bytes cut short kept", "a\xE2\x80", "a\xE2\x80"},
  };
  for (const auto& row : rows) EXPECT_EQ(sanitize_filename(row.text), row.result) << row.name;
}

// Which names show what they hold, which a file the program stores may
// have (earlier versions kept invisible format characters and the control
// characters beyond ASCII in voucher file names), and how each is shown
// when every character that shows as nothing is to be seen.
TEST(UtfConvertTest, DisplayableAndStorableNamesAndTheirVisibleForm) {
  // In these rows a displayable name is also storable, but not the reverse: ASCII controls and
  // invalid UTF-8 fail both, while C1 controls and format characters fail only the first. The
  // visible form is stricter than either, writing out odd blanks, the second of two blanks, and
  // marks with no character to sit on, even in names that pass both.
  const struct {
    const char* name;
    std::string text;
    bool displayable;
    bool storable;
    std::string visible;
  } rows[] = {
      {"plain", "1/bilag/faktura.pdf", true, true, "1/bilag/faktura.pdf"},
      {"Danish and other letters", "Årsregnskab € 2024 – ünïcødé", true, true,
       "Årsregnskab € 2024 – ünïcødé"},
      {"empty", "", true, true, ""},
      {"line break", "a\nb", false, false, "a<U+000A>b"},
      {"tab", "a\tb", false, false, "a<U+0009>b"},
      {"DEL", "a\x7F", false, false, "a<U+007F>"},
      {"C1 control", "a\u0085b", false, true, "a<U+0085>b"},
      {"right-to-left override", "faktura\u202Egpj.pdf", false, true, "faktura<U+202E>gpj.pdf"},
      {"right-to-left mark", "a\u200Fb", false, true, "a<U+200F>b"},
      {"Arabic letter mark", "a\u061Cb", false, true, "a<U+061C>b"},
      {"first isolate", "a\u2068b", false, true, "a<U+2068>b"},
      {"line separator", "a\u2028b", false, true, "a<U+2028>b"},
      {"paragraph separator", "a\u2029b", false, true, "a<U+2029>b"},
      {"zero width space", "a\u200Bb", false, true, "a<U+200B>b"},
      {"zero width joiner", "a\u200Db", false, true, "a<U+200D>b"},
      {"word joiner", "a\u2060b", false, true, "a<U+2060>b"},
      {"byte order mark", "\uFEFFa", false, true, "<U+FEFF>a"},
      {"soft hyphen", "fak\u00ADtura", false, true, "fak<U+00AD>tura"},
      {"Mongolian vowel separator", "a\u180Eb", false, true, "a<U+180E>b"},
      {"interlinear annotation anchor", "a\uFFF9b", false, true, "a<U+FFF9>b"},
      {"Arabic number sign", "\u0600a", false, true, "<U+0600>a"},
      {"Arabic pound mark above", "a\u0890", false, true, "a<U+0890>"},
      {"Kaithi number sign", "a\U000110BD", false, true, "a<U+110BD>"},
      {"Egyptian hieroglyph format control", "a\U0001343F", false, true, "a<U+1343F>"},
      {"shorthand format", "a\U0001BCA0", false, true, "a<U+1BCA0>"},
      {"musical beam", "a\U0001D17A", false, true, "a<U+1D17A>"},
      {"language tag", "a\U000E0001", false, true, "a<U+E0001>"},
      {"tag character", "a\U000E0041", false, true, "a<U+E0041>"},
      {"the neighbours of those", "\u00AC\u00AE\u061B\u2027\u2030\U00013440", true, true,
       "\u00AC\u00AE\u061B\u2027\u2030\U00013440"},
      {"the object replacement character", "Bager\uFFFChuset", true, true, "Bager<U+FFFC>huset"},
      {"neighbours that show as something else", "\u200A\u2010\u2065\u2070\uFEFE\U000E0000\U000E0080", true,
       true, "<U+200A>\u2010<U+2065>\u2070<U+FEFE><U+E0000><U+E0080>"},
      {"a combining grapheme joiner", "Firma\u034F", true, true, "Firma<U+034F>"},
      {"an emoji variation selector", "Firma\uFE0F", true, true, "Firma<U+FE0F>"},
      {"a Hangul filler", "Firma\u3164", true, true, "Firma<U+3164>"},
      {"a no-break space", "Firma\u00A0ApS", true, true, "Firma<U+00A0>ApS"},
      {"an em space", "Firma\u2003ApS", true, true, "Firma<U+2003>ApS"},
      {"a doubled blank", "Bager  og   Søn", true, true, "Bager <U+0020>og <U+0020><U+0020>Søn"},
      {"blanks at the ends", " Firma ", true, true, "<U+0020>Firma<U+0020>"},
      {"a letter and a combining ring", "A\u030Arhus", true, true, "A\u030Arhus"},
      {"marks out of their order", "a\u0301\u0323", true, true, "a\u0301\u0323"},
      {"a mark that composes with nothing", "q\u0301", true, true, "q\u0301"},
      {"marks with nothing to sit on", "\u0301\u0308", true, true, "<U+0301><U+0308>"},
      {"a mark after a blank", "Firma \u20DD", true, true, "Firma <U+20DD>"},
      {"a mark after what is written out", "a\u200B\u0301", false, true, "a<U+200B><U+0301>"},
      {"the ångström sign", "\u212Bboulevarden", true, true, "\u212Bboulevarden"},
      {"the fi ligature", "Pro\uFB01l", true, true, "Pro\uFB01l"},
      {"a non-breaking hyphen", "Jensen\u2011Hansen", true, true, "Jensen\u2011Hansen"},
      {"a fraction", "\u00BD Pris ApS", true, true, "\u00BD Pris ApS"},
      {"a superscript and the micro sign", "Byg m\u00B2 \u00B5-Tech ApS", true, true, "Byg m\u00B2 \u00B5-Tech ApS"},
      {"the trade mark sign, an ordinal and a circled digit", "Nordic\u2122 N\u00BA \u2460\u00B3", true, true,
       "Nordic\u2122 N\u00BA \u2460\u00B3"},
      {"full-width letters", "\uFF21BC", true, true, "\uFF21BC"},
      {"private use and a noncharacter", "Bog\uE000\uFDD0", true, true, "Bog<U+E000><U+FDD0>"},
      {"invalid byte", "a\xFF" "b", false, false, "a<0xFF>b"},
      {"cut-off sequence", "a\xC3", false, false, "a<0xC3>"},
      {"overlong form", "\xC0\xAF", false, false, "<0xC0><0xAF>"},
      {"surrogate", "\xED\xA0\x80", false, false, "<0xED><0xA0><0x80>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_displayable_name(row.text), row.displayable);
    EXPECT_EQ(is_storable_name(row.text), row.storable);
    EXPECT_EQ(visible_form(row.text), row.visible);
  }
}

// Which characters show as nothing or as a blank, at the ends of their
// ranges, and what two names that only look alike have in common.
TEST(UtfConvertTest, CharactersThatShowAsNothingOrAsABlankAndTheShownForm) {
  const struct {
    char32_t c;
    bool ignorable;
    bool blank;
    // Defaults to false so that rows name it only where it matters. It can be true together with
    // ignorable, as for U+2065.
    bool undrawable = false;
  } characters[] = {
      {U'a', false, false},   {0x00AC, false, false}, {0x00AD, true, false},  {0x034E, false, false},
      {0x034F, true, false},  {0x115F, true, false},  {0x1160, true, false},  {0x1161, false, false},
      {0x17B4, true, false},  {0x180B, true, false},  {0x180F, true, false},  {0x200B, true, false},
      {0x200F, true, false},  {0x2010, false, false}, {0x2065, true, false, true},  {0x3164, true, false},
      {0xFDFF, false, false}, {0xFE00, true, false},  {0xFE0F, true, false},  {0xFE10, false, false},
      {0xFEFF, true, false},  {0xFFA0, true, false},  {0xFFF8, true, false, true},  {0xFFF9, false, false},
      {0xE0000, true, false, true}, {0xE0100, true, false}, {0xE0FFF, true, false, true}, {0xE1000, false, false, true},
      {U' ', false, true},    {U'\t', false, true},   {0x00A0, false, true},  {0x1680, false, true},
      {0x2000, false, true},  {0x200A, false, true},  {0x202F, false, true},  {0x205F, false, true},
      {0x2800, false, true},  {0x3000, false, true},  {0x2801, false, false}, {0x0085, false, false},
      {0x0378, false, false, true},  {0xE000, false, false, true},   {0xF8FF, false, false, true},
      {0xFDD0, false, false, true},  {0xFDEF, false, false, true},   {0xFFFE, false, false, true},
      {0x10FFFF, false, false, true}, {0xFFFD, false, false, false}, {0x00C5, false, false, false},
  };
  for (const auto& row : characters) {
    SCOPED_TRACE(static_cast<unsigned>(row.c));
    EXPECT_EQ(is_default_ignorable(row.c), row.ignorable);
    EXPECT_EQ(shows_as_blank(row.c), row.blank);
    EXPECT_EQ(is_undrawable(row.c), row.undrawable);
  }
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } texts[] = {
      {"plain", "Firma", "Firma"},
      {"no-break space after", "Firma\u00A0", "Firma"},
      {"no-break space before", "\u00A0Firma", "Firma"},
      {"ideographic and thin spaces inside", "Bager\u3000og\u2009Søn", "Bager og Søn"},
      {"emoji variation selector", "Firma\uFE0F", "Firma"},
      {"combining grapheme joiner", "Fir\u034Fma", "Firma"},
      {"Hangul filler", "Firma\u3164", "Firma"},
      {"soft hyphen shows as a hyphen", "Bager\u00ADhuset", "Bager-huset"},
      {"object replacement character", "Bager\uFFFChuset", "Bagerhuset"},
      {"a tab is a blank", "A\tB", "A B"},
      {"zero width space", "Firma\u200B", "Firma"},
      {"byte-order marks anywhere", "\uFEFF\uFEFFFir\uFEFFma", "Firma"},
      {"direction marks", "\u200EFirma\u202E", "Firma"},
      {"control characters", "Fir\x01ma\u0085", "Firma"},
      {"blanks of every width at the ends", " \t\u2003Firma\u205F\u202F ", "Firma"},
      {"a run of blanks inside is one", "Bager \u00A0og\t\u2003S\u00F8n", "Bager og S\u00F8n"},
      {"nothing that shows", "\u200B\u00A0\uFE0F\u2800", ""},
      {"a letter and a combining ring", "A\u030Arhus", "\u00C5rhus"},
      {"a mark hidden between letter and accent", "Cafe\u200B\u0301", "Caf\u00E9"},
      {"the ångström sign", "\u212Bboulevarden", "\u00C5boulevarden"},
      {"the fi ligature", "Pro\uFB01l", "Profil"},
      {"full-width, narrow and no-break forms", "\uFF21\uFF22 \uFF76 a\u2011b", "AB \u30AB a-b"},
      {"a letter of another style", "\U0001D400BC", "ABC"},
      {"superscripts and subscripts stay", "M\u00B2 Byg H\u2082O Nordic\u2122 N\u00BA",
       "M\u00B2 Byg H\u2082O Nordic\u2122 N\u00BA"},
      {"circled, fractions and squared stay", "Butik \u2460 \u00BD \u33A1", "Butik \u2460 \u00BD \u33A1"},
      {"small and vertical forms stay", "a\uFE50b\uFE10", "a\uFE50b\uFE10"},
      {"spacing accents, the long s and the numero sign stay", "x\u00B4 \u00A8 \u017F \u2116 1",
       "x\u00B4 \u00A8 \u017F \u2116 1"},
      {"the long s with a dot, composed or not", "\u017F\u0307", "\u1E9B"},
      {"hyphen and non-breaking hyphen", "a\u2010b\u2011c", "a-b-c"},
      {"characters no font draws show as one box", "Bog\uE000\u0378\uFDD0", "Bog\uFFFD\uFFFD\uFFFD"},
      {"m against r and n stay apart", "Modern", "Modern"},
      {"capitals stay", "FIRMA", "FIRMA"},
  };
  for (const auto& row : texts) EXPECT_EQ(shown_form(row.text), row.shown) << row.name;
  // Names of marks and blanks alone hold nothing that draws on its own.
  const struct {
    std::string text;
    bool base;
  } bases[] = {{"Firma", true}, {"\u00C5", true}, {"\uFFFD", true},   {"", false},
               {"\u0301\u0308", false}, {"\u20DD", false}, {" \u0301 ", false}, {"\u200B\u0903", false}};
  // These rows have no names, and some would print as nothing, so the failure text shows their
  // visible form.
  for (const auto& row : bases) EXPECT_EQ(has_base_character(row.text), row.base) << visible_form(row.text);
}

// Names that show alike, set side by side, are told apart: what each holds
// that the shown form changes, where the other differs, is written out,
// the letters stay; and two different names never read the same.
TEST(UtfConvertTest, NamesSetSideBySideAreToldApart) {
  // Forms come back in the order of the names. A character is written out only if the names differ
  // there, so a ligature in two equal names stays. A name that literally contains "<U+200B>" has
  // those eight characters written out one by one, or it would read the same as a name holding the
  // real U+200B.
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> forms;
  } rows[] = {
      {"a letter and its ring apart", {"A\u030Arhus", "\u00C5rhus"}, {"A<U+030A>rhus", "\u00C5rhus"}},
      {"an accent apart", {"\u00E9", "e\u0301"}, {"\u00E9", "e<U+0301>"}},
      {"the ångström sign", {"\u212Bboulevarden", "\u00C5boulevarden"}, {"<U+212B>boulevarden", "\u00C5boulevarden"}},
      {"a ligature", {"Pro\uFB01l ApS", "Profil ApS"}, {"Pro<U+FB01>l ApS", "Profil ApS"}},
      {"a non-breaking hyphen", {"Jensen\u2011Hansen", "Jensen-Hansen"}, {"Jensen<U+2011>Hansen", "Jensen-Hansen"}},
      {"a full-width letter", {"\uFF21BC", "ABC"}, {"<U+FF21>BC", "ABC"}},
      {"a soft hyphen", {"Bager\u00ADhuset", "Bager-huset"}, {"Bager<U+00AD>huset", "Bager-huset"}},
      {"an object replacement character", {"Bager\uFFFChuset", "Bagerhuset"}, {"Bager<U+FFFC>huset", "Bagerhuset"}},
      {"byte-order marks in front",
       {"\uFEFF\uFEFFDobbelt BOM", "Dobbelt BOM"},
       {"<U+FEFF><U+FEFF>Dobbelt BOM", "Dobbelt BOM"}},
      {"three names",
       {"Firma\u2003ApS", "Firma ApS", "Firma\u00A0ApS"},
       {"Firma<U+2003>ApS", "Firma ApS", "Firma<U+00A0>ApS"}},
      {"one name twice", {"Pro\uFB01l", "Pro\uFB01l"}, {"Pro\uFB01l", "Pro\uFB01l"}},
      {"a name that holds the written form of the other's character", {"<U+200B>Bog", "\u200BBog"},
       {"<U+003C><U+0055><U+002B><U+0032><U+0030><U+0030><U+0042><U+003E>Bog", "<U+200B>Bog"}},
      {"a name that holds the written form of the other's byte", {"<0xFF>", "\xFF"},
       {"<U+003C><U+0030><U+0078><U+0046><U+0046><U+003E>", "<0xFF>"}},
  };
  for (const auto& row : rows) EXPECT_EQ(visible_forms_apart(row.names), row.forms) << row.name;
}

TEST(UtfConvertTest, HexDump) {
  // A row has room for 16 bytes at three characters each; the 14 missing ones are padded so that
  // the quoted column lines up.
  EXPECT_EQ(hex_dump(std::string_view("A\n")), " 41 0a" + std::string(14 * 3, ' ') + " 'A.'");
  EXPECT_EQ(hex_dump(std::string_view()), "");
  EXPECT_EQ(hex_dump(std::string_view("0123456789abcdefZ")),
            " 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 '0123456789abcdef'\n"
            " 5a" + std::string(15 * 3, ' ') + " 'Z'");
  // Wider units are dumped as they lie in memory. The low byte is expected first, so this line and
  // the next hold on little-endian machines.
  EXPECT_EQ(hex_dump(std::u16string_view(u"A")), " 41 00" + std::string(14 * 3, ' ') + " 'A.'");
  EXPECT_EQ(hex_dump(std::u32string_view(U"A")).substr(0, 12), " 41 00 00 00");
}

}  // namespace
}  // namespace sarnik::utf_convert
