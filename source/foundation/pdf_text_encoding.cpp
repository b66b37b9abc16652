/*
 * Both encoders turn UTF-8 into code points first and then map these one by one to bytes. The
 * Windows-1252 path decodes a whole text with a decoder of its own, while the UTF-16 path uses the
 * decoder kept in the caller's encoder. A text given in pieces must therefore go through the same
 * encoder in order.
 */
#include "foundation/pdf_text_encoding.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace sarnik {

std::string utf16_byte_order_mark(int byte_order) {
  return byte_order == utf_convert::utf16_encoder::little_endian ? "\xFF\xFE" : "\xFE\xFF";
}

std::string utf16_byte_order_mark_le() { return "\xFF\xFE"; }

namespace utf_convert {
namespace {

// The characters that Windows-1252 places from 0x80 to 0x9F.
constexpr std::array<std::pair<char16_t, unsigned char>, 27> upper_controls{{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// U+00E6 keeps its number as byte 0xE6, U+20AC becomes 0x80 through the table, and U+0085 gives
// '?' although it would fit in a byte.
char cp1252_byte(char32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (const auto& [unit, byte] : upper_controls)
    if (unit == cp) return static_cast<char>(byte);
  return '?';
}

// Takes one 16-bit unit; higher bits are masked off, so the caller splits larger code points
// first.
void append_unit(std::string& out, char32_t unit, int byte_order) {
  const auto high = static_cast<char>((unit >> 8) & 0xFF);
  const auto low = static_cast<char>(unit & 0xFF);
  if (byte_order == utf16_encoder::little_endian) {
    out.push_back(low);
    out.push_back(high);
  } else {
    out.push_back(high);
    out.push_back(low);
  }
}

}  // namespace

std::string utf8_to_cp1252(std::string_view text) {
  utf8_to_utf32_converter decoder(true, true);
  std::u32string code_points;
  code_points.reserve(text.size());
  decoder.convert(text, code_points);
  decoder.finish(code_points);
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t cp : code_points) out.push_back(cp1252_byte(cp));
  return out;
}

std::string utf8_to_utf16be_octets(utf16_encoder& encoder, std::string_view text) {
  std::u32string code_points;
  encoder.decoder_.convert(text, code_points);
  std::string out;
  out.reserve(2 * code_points.size() + 2);
  for (const char32_t cp : code_points) {
    // Past 0x10FFFF the surrogate arithmetic breaks: 0x110000 would give 0xDC00 as its first half.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(cp));
      throw std::runtime_error(
          std::string("Internal error: utf16_encoder received illegal codepoint from utf8_to_utf32_converter: ") +
          hex);
    }
    if (cp < 0x10000) {
      append_unit(out, cp, encoder.byte_order_);
    } else {
      // U+1F600 leaves v = 0xF600, which gives the pair D83D DE00.
      const char32_t v = cp - 0x10000;
      append_unit(out, 0xD800 + (v >> 10), encoder.byte_order_);
      append_unit(out, 0xDC00 + (v & 0x3FF), encoder.byte_order_);
    }
  }
  // A call that yields no bytes, such as one holding just the start of a sequence, leaves the mark
  // pending.
  if (encoder.mark_pending_ && !out.empty()) {
    const std::string mark = utf16_byte_order_mark(encoder.byte_order_);
    if (!out.starts_with(mark)) out.insert(0, mark);
    encoder.mark_pending_ = false;
  }
  return out;
}

}  // namespace utf_convert
}  // namespace sarnik
