/*
 * Checks the text functions by comparing their results with literals written out in advance. Each
 * result goes to check_equal, which records a mismatch and lets the group continue; the result is
 * computed before that call, though, so an exception from a text function leaves the group. The
 * sorting cases put one word list through two comparators, collate_less and danish_locale(), and
 * expect the same order from both.
 */
#include "startup_check/text_checks.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gsl/narrow>

#include "foundation/danish_locale.hpp"
#include "foundation/pdf_text_encoding.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/collation.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

using namespace utf_convert;

// UTF-8 of one code point appended to an empty text.
std::string one_code_point(char32_t code_point) {
  std::string text;
  append_utf8(text, code_point);
  return text;
}

std::string utf16_octets(std::string_view text, int byte_order) {
  utf16_encoder encoder(byte_order, true);
  return utf8_to_utf16be_octets(encoder, text);
}

// Kept out of order on purpose; each sort works on its own copy.
const std::vector<std::string>& danish_words() {
  static const std::vector<std::string> words{"åh, jeg dør", "zebra", "Cimbrol", "abe", "bavian", "sab", "saab"};
  return words;
}

// Differs from byte order, which would put "Cimbrol" first and "saab" before "sab": here case does
// not separate the words, aa sorts as å, and å comes after z.
constexpr std::string_view danish_order[] = {"abe", "bavian", "Cimbrol", "sab", "saab", "zebra", "åh, jeg dør"};

}  // namespace

void post_test_utf() {
  // The code points cover each UTF-8 length from one to four bytes. U+00A2 is binary 10100010: its
  // low six bits give A2 and the rest C2.
  check_equal("utf32_to_utf8 #1", one_code_point(U'\u0061'), "a");
  check_equal("utf32_to_utf8 #1a", utf32_to_utf8(std::u32string()), "");
  check_equal("utf32_to_utf8 #2", one_code_point(U'\u00A2'), "\xC2\xA2");
  check_equal("utf32_to_utf8 #3", one_code_point(U'\u0939'), "\xE0\xA4\xB9");
  check_equal("utf32_to_utf8 #4", one_code_point(U'\u20AC'), "\xE2\x82\xAC");
  check_equal("utf32_to_utf8 #5", one_code_point(U'\uD55C'), "\xED\x95\x9C");
  check_equal("utf32_to_utf8 #6", one_code_point(U'\U00010348'), "\xF0\x90\x8D\x88");

  check_equal("utf8_to_utf32 #1", utf8_to_utf32("a"), U"\u0061");
  check_equal("utf8_to_utf32 #1a", utf8_to_utf32(""), U"");
  check_equal("utf8_to_utf32 #2", utf8_to_utf32("\xC2\xA2"), U"\u00A2");
  check_equal("utf8_to_utf32 #3", utf8_to_utf32("\xE0\xA4\xB9"), U"\u0939");
  check_equal("utf8_to_utf32 #4", utf8_to_utf32("\xE2\x82\xAC"), U"\u20AC");
  check_equal("utf8_to_utf32 #5", utf8_to_utf32("\xED\x95\x9C"), U"\uD55C");
  check_equal("utf8_to_utf32 #1", utf8_to_utf32("\xF0\x90\x8D\x88"), U"\U00010348");

  // 14 code points in 21 bytes, as seven of the letters take two bytes each.
  check_equal("ucs_length 1", std::uint64_t{ucs_length("Aæueåæøiæå, æa")}, 14);
  check_equal("leading_ucs_code_points 1", leading_ucs_code_points("Æblegrøden", 7), "Æblegrø");
  // The first six characters take 1 + 2 + 3 + 3 + 3 + 4 = 16 bytes.
  check_equal("char_length_of_leading_ucs_code_points 1",
              std::uint64_t{char_length_of_leading_ucs_code_points("a£हẞႠ🜈bcdef", 6)}, 16);
  // The explicit length 4 is needed because the text holds a zero byte, which would otherwise end
  // it. The first two bytes are the byte-order mark.
  check_equal("utf8_to_utf16be_octets #1", utf16_octets("\xC2\xA2", utf16_encoder::big_endian),
              std::string("\xFE\xFF\x00\xA2", 4));
  check_equal("utf8_to_utf16be_octets #2", utf16_octets("\xC2\xA2", utf16_encoder::little_endian),
              std::string("\xFF\xFE\xA2\x00", 4));

  const std::wstring wide = utf8_to_wstring("åh, jeg dør");
  check_equal("utf8_to_wstring", wide, L"åh, jeg dør");
  check_equal("wstring_to_utf8", wstring_to_utf8(wide), "åh, jeg dør");
}

void post_test_sanitize() {
  check_equal("sanitize #1a", repair_utf8(std::string(), INT_MAX), "");
  // C2 opens a two-byte sequence, but C3 is no continuation byte, so C2 alone becomes U+FFFD (EF
  // BF BD) and the valid letters after it survive.
  check_equal("sanitize #1", repair_utf8("\xC2\xC3\xA6\xC3\xB8\xC3\xA5", INT_MAX), "\xEF\xBF\xBDæøå");
  // A default string_view has a null data pointer, unlike the empty string in #1a.
  check_equal("sanitize #1b", repair_utf8(std::string_view(), INT_MAX), "");
  check_equal("sanitize #2a", trim(std::string_view()), "");
  check_equal("sanitize #2", trim(" \t æøå\t  \t"), "æøå");
  check_equal("sanitize #3a", sanitize(std::string(), 256), "");
  check_equal("sanitize #3", sanitize(" \t æ\x03øå\t  \t", 256), "æøå");
  const std::string x200(200, 'x');
  // The control character is dropped before the limit counts; otherwise only 216 x would remain.
  check_equal("sanitize #4", sanitize(x200 + '\x03' + x200, 217), std::string(217, 'x'));

  check_equal("sanitize #5a", truncate_code_points(std::string(), 100), "");
  std::string digits;
  for (int i = 0; i < 5; ++i) digits += "123456789.";
  const std::string letters = "æøåÆØÅæøåÆØÅ½½½½öööööÖÖÖÖÖÆÆÆÆÆÆÆÆÆÆÆÆÆÆÆØØØØØØØØ.";
  // Digits and letters are 50 code points each, so the cut at 100 falls exactly between them and
  // the last digits, although the kept part is 149 bytes long.
  check_equal("sanitize #5", truncate_code_points(digits + letters + digits, 100), digits + letters);

  check_equal("sanitize #6a", byte_length_limit(std::string(), 100), "");
  // ह takes three bytes: 3 + 7 = 10 fills the limit exactly, and the second ह is left out.
  const std::int32_t limited_length = gsl::narrow<std::int32_t>(byte_length_limit("हxxxxxxxहx", 10).size());
  check_equal("sanitize #6", limited_length, 10);
  // 3 + 4 + 3 = 10, so the last ह still fits whole.
  check_equal("sanitize #7", byte_length_limit("ह!!!!हx", 10), "ह!!!!ह");
  // After 3 + 4 + 1 = 8 bytes the next ह would reach 11; it is dropped whole, leaving 8 bytes
  // rather than a split character.
  check_equal("sanitize #8", byte_length_limit("ह!!!!xह", 10), "ह!!!!x");

  check_equal("sanitize #9a", trim_trailing(std::string(), "æøåÆØÅ"), "");
  check_equal("sanitize #9b", trim_trailing("Æ", "æøåÆØÅ"), "");
  // Only the end is trimmed; the same letters at the front stay.
  check_equal("sanitize #9", trim_trailing("æøåÆØÅxyzzyæøåÆØÅ", "æøåÆØÅ"), "æøåÆØÅxyzzy");
  check_equal("sanitize #10", normalize_newlines("æøå\n"), "æøå\r\n");
  // An existing \r\n must not gain a second \r.
  check_equal("sanitize #11", normalize_newlines("æøå\r\n"), "æøå\r\n");
  // The simple mappings change ASCII letters only, leaving ÆØÅ and the white space alone; to_upper
  // and to_lower in the next group do map the Danish letters.
  check_equal("sanitize #12", to_lower_simple(" \tæøåZzÆØÅ \t "), "æøåzzÆØÅ");
  check_equal("sanitize #13", to_upper_simple(" \tæøåzZÆØÅ \t "), "æøåZZÆØÅ");
  check_equal("sanitize #14", collapse_whitespace("æ    æÅ  \t\r\n  Ö ö"), "æ æÅ Ö ö");
}

void post_test_danish_text() {
  check_equal("case #1.1", to_upper("æøåÆØÅ"), "ÆØÅÆØÅ");
  check_equal("case #1.2", to_lower("æøåÆØÅ"), "æøåæøå");
  check_equal("comp #1.1", collate_less("sab", "saab"), true);
  check_equal("comp #1.2", collate_less("saab", "sab"), false);
  check_equal("comp #1.3", collate_less("abe", "Cimbrol"), true);
  check_equal("comp #1.4", collate_less("Cimbrol", "abe"), false);
  check_equal("dafloat #1", dafloat(1.17), "1,17");
  check_equal("dafloat #2", dafloat(1.7), "1,7");
  check_equal("dafloat #3", dafloat(1.117), "1,117");
  check_equal("dafloat #4", dafloat(117.0), "117");

  static constexpr std::string_view by_collate_less[] = {"da sort #1.1", "da sort #1.2", "da sort #1.3",
                                                         "da sort #1.4", "da sort #1.5", "da sort #1.6",
                                                         "da sort #1.7"};
  std::vector<std::string> sorted = danish_words();
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return collate_less(a, b); });
  // The case names set the number of rounds, and danish_order is indexed unchecked: a word added
  // to the list needs a name in both arrays and a place in danish_order.
  for (std::size_t i = 0; i < std::size(by_collate_less); ++i)
    check_equal(by_collate_less[i], sorted.at(i), std::string(danish_order[i]));

  static constexpr std::string_view by_locale[] = {"da sort #2.1", "da sort #2.2", "da sort #2.3", "da sort #2.4",
                                                   "da sort #2.5", "da sort #2.6", "da sort #2.7"};
  std::vector<std::string> locale_sorted = danish_words();
  // The locale object is itself the comparator, ordering two strings by its collation rules.
  std::sort(locale_sorted.begin(), locale_sorted.end(), danish_locale());
  for (std::size_t i = 0; i < std::size(by_locale); ++i)
    check_equal(by_locale[i], locale_sorted.at(i), std::string(danish_order[i]));
}

}  // namespace sarnik
