/*
 * Checks two conversions of UTF-8 text byte for byte: to the single-byte cp1252 code page and to
 * UTF-16 octets. The cp1252 call keeps nothing between rows, but the UTF-16 call works on a
 * utf16_encoder that carries the pending mark and any unfinished sequence from call to call. The
 * expectations on one encoder therefore depend on the calls above them and can't be reordered.
 */
#include "foundation/pdf_text_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sarnik::utf_convert {
namespace {

TEST(PdfTextEncodingTest, Cp1252) {
  const struct {
    const char* name;
    std::string text;
    // A literal is split where the letter after an escape is a hex digit; unsplit, "\xC6ble" would
    // take the b into the escape.
    std::string bytes;
  } rows[] = {
      {"danish letters", "æøåÆØÅ", "\xE6\xF8\xE5\xC6\xD8\xC5"},
      {"euro sign", "Æble 12 €", "\xC6" "ble 12 \x80"},
      {"right single quote", "’", "\x92"},
      {"all 27 upper characters",
       "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",
       "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
      {"edges of the direct ranges", " ~\xC2\xA0ÿ", " ~\xA0\xFF"},
      {"tab and line end", "\t\n", "??"},
      {"DEL", "\x7F", "?"},
      {"C1 control U+0080", "\xC2\x80", "?"},
      {"outside the code page", "Ā", "?"},
      {"beyond the basic plane is one character", "😀", "?"},
      {"invalid byte", "a\xFF" "b", "a?b"},
      {"cut-off sequence at the end", "a\xC3", "a?"},
      {"leading BOM dropped", "\xEF\xBB\xBF" "A", "A"},
  };
  for (const auto& row : rows) EXPECT_EQ(utf8_to_cp1252(row.text), row.bytes) << row.name;
}

TEST(PdfTextEncodingTest, Utf16EncoderWritesMarkOnceAndKeepsState) {
  utf16_encoder be;
  // Empty input must not use up the mark, or the first real text would go out without it.
  EXPECT_EQ(utf8_to_utf16be_octets(be, ""), "");
  EXPECT_TRUE(be.mark_pending());
  EXPECT_EQ(utf8_to_utf16be_octets(be, "A"), std::string("\xFE\xFF\x00\x41", 4));
  EXPECT_FALSE(be.mark_pending());
  EXPECT_EQ(utf8_to_utf16be_octets(be, "B"), std::string("\x00\x42", 2));
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D, its lower ten 0x200 give
  // DE00.
  EXPECT_EQ(utf8_to_utf16be_octets(be, "😀"), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(utf8_to_utf16be_octets(be, "æ"), std::string("\x00\xE6", 2));
  // A sequence split between calls is completed by the next one.
  EXPECT_EQ(utf8_to_utf16be_octets(be, "\xC3"), "");
  EXPECT_TRUE(be.in_sequence());
  EXPECT_EQ(utf8_to_utf16be_octets(be, "\xB8"), std::string("\x00\xF8", 2));

  utf16_encoder le(utf16_encoder::little_endian);
  // Little endian swaps the bytes within each unit, but the high surrogate still comes first.
  EXPECT_EQ(utf8_to_utf16be_octets(le, "A😀"), std::string("\xFF\xFE\x41\x00\x3D\xD8\x00\xDE", 8));

  // A text that already starts with U+FEFF (kept by the decoder) gets no second mark.
  utf16_encoder keeps_bom(utf16_encoder::big_endian, true, false);
  EXPECT_EQ(utf8_to_utf16be_octets(keeps_bom, "\xEF\xBB\xBF" "A"), std::string("\xFE\xFF\x00\x41", 4));
  // The leading U+FEFF is dropped by default, then the mark is put in front.
  utf16_encoder drops_bom;
  EXPECT_EQ(utf8_to_utf16be_octets(drops_bom, "\xEF\xBB\xBF" "A"), std::string("\xFE\xFF\x00\x41", 4));

  utf16_encoder no_mark(utf16_encoder::big_endian, false);
  EXPECT_EQ(utf8_to_utf16be_octets(no_mark, "a\xFF"), std::string("\x00\x61\xFF\xFD", 4));
}

TEST(PdfTextEncodingTest, ByteOrderMarks) {
  EXPECT_EQ(utf16_byte_order_mark(1), "\xFE\xFF");
  EXPECT_EQ(utf16_byte_order_mark(2), "\xFF\xFE");
  EXPECT_EQ(utf16_byte_order_mark(0), "\xFE\xFF");
  EXPECT_EQ(utf16_byte_order_mark_le(), "\xFF\xFE");
}

}  // namespace
}  // namespace sarnik::utf_convert
