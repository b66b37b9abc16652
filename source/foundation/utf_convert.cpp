#include "foundation/utf_convert.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gsl/narrow>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "foundation/contract.hpp"

namespace sarnik::utf_convert {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Bytes dropped by sanitize: control bytes and DEL.
bool is_control(unsigned char b) noexcept { return b < 0x20 || b == 0x7F; }

// Whether any of the eight bytes is below 0x20 or is 0x7F (exact for "any").
bool has_control_byte(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t below_space = (w - ones * 0x20) & ~w & high_bits;
  const std::uint64_t x = w ^ (ones * 0x7F);
  const std::uint64_t del = (x - ones) & ~x & high_bits;
  return (below_space | del) != 0;
}

// The position of the first control byte or DEL at or after `from`; the
// text's size when there is none.
std::size_t find_control_byte(std::string_view text, std::size_t from) noexcept {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
  for (; size - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    if (has_control_byte(w)) break;
  }
  for (; i < size; ++i)
    if (is_control(static_cast<unsigned char>(data[i]))) return i;
  return size;
}

bool is_blank_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank_or_tab(text[begin])) ++begin;
  while (end > begin && is_blank_or_tab(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void trim_in_place(std::string& s) {
  std::size_t end = s.size();
  while (end > 0 && is_blank_or_tab(s[end - 1])) --end;
  s.resize(end);
  std::size_t begin = 0;
  while (begin < s.size() && is_blank_or_tab(s[begin])) ++begin;
  if (begin > 0) s.erase(0, begin);
}

// Strict UTF-8: every sequence complete, shortest form, no surrogates, at
// most U+10FFFF. Text that passes decodes to itself.
bool is_strict_utf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & high_bits) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned b = *p;
    if (b < 0x80) {
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (end - p < 2 || !is_continuation(p[1])) return false;
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (end - p < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return false;
      if (b == 0xE0 && p[1] < 0xA0) return false;   // overlong
      if (b == 0xED && p[1] >= 0xA0) return false;  // surrogate
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (end - p < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]))
        return false;
      if (b == 0xF0 && p[1] < 0x90) return false;   // overlong
      if (b == 0xF4 && p[1] >= 0x90) return false;  // above U+10FFFF
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool starts_with_bom(std::string_view text) noexcept { return text.starts_with("\xEF\xBB\xBF"); }

// The code point of the shortest-form UTF-8 sequence of two to four bytes
// that starts at text[at], and its length; a length of 0 when none does.
struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};
Decoded decode_multibyte(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07U;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(at + i))) return {};
    c = (c << 6) | (byte(at + i) & 0x3FU);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// The number of bytes of the control character of U+0080 to U+009F or the
// invisible format character whose UTF-8 form starts at text[at]; 0 when
// none does.
std::size_t hidden_mark_length(std::string_view text, std::size_t at) noexcept {
  const Decoded decoded = decode_multibyte(text, at);
  if (decoded.length == 0) return 0;
  return is_control_character(decoded.c) || is_invisible_format(decoded.c) ? decoded.length : 0;
}

// Whether `c` shows as nothing: a control character, an invisible format
// character or a default-ignorable code point.
bool shows_as_nothing(char32_t c) noexcept {
  return is_control_character(c) || is_invisible_format(c) || is_default_ignorable(c);
}

icu::UnicodeString to_unicode(std::u32string_view code_points) {
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(code_points.data()),
                                       static_cast<int32_t>(code_points.size()));
}

std::string from_unicode(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// ICU's data ship with the library, so its calls fail only where that is
// broken: no text may then pass unnormalised.
void check_icu(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode-normalisering: ") + u_errorName(status));
}

// The normaliser to the compatibility form (NFKC).
const icu::Normalizer2& compatibility_normalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  check_icu(status);
  return *nfkc;
}

icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = normalizer.normalize(text, status);
  check_icu(status);
  return result;
}

// Whether `c` on its own shows as something other than it is: it shows as
// nothing or as a blank other than U+0020, no font draws it, it is the
// hyphen that shows as "-", or its compatibility form is another character
// (the no-break space, the ligature "fi", the ångström sign).
bool shows_other_than_written(char32_t c, const icu::Normalizer2& nfkc) {
  if (c < 0x7F) return c < 0x20;
  if (shows_as_nothing(c) || is_undrawable(c) || shows_as_blank(c) || c == 0x2010 || c == 0x2011) return true;
  UErrorCode status = U_ZERO_ERROR;
  return !nfkc.isNormalized(icu::UnicodeString(static_cast<UChar32>(c)), status) || U_FAILURE(status);
}

std::u32string decode_whole(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  utf8_to_utf32_converter decoder;
  decoder.convert(text, out);
  decoder.finish(out);
  return out;
}

std::string hex_dump_bytes(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t line = 0; line < size; line += 16) {
    if (line > 0) out.push_back('\n');
    const std::size_t n = std::min<std::size_t>(16, size - line);
    for (std::size_t i = 0; i < 16; ++i) {
      if (i < n) {
        out.push_back(' ');
        out.push_back(digits[bytes[line + i] >> 4]);
        out.push_back(digits[bytes[line + i] & 0xF]);
      } else {
        out.append("   ");
      }
    }
    out.append(" '");
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char b = bytes[line + i];
      out.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
    }
    out.push_back('\'');
  }
  return out;
}

}  // namespace

void utf8_to_utf32_converter::convert(std::string_view bytes, std::u32string& out) {
  const std::size_t first = out.size();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      if (expected_ != 0) {
        out.push_back(replacement_character);
        expected_ = 0;
      }
      out.push_back(b);
    } else if (b < 0xC0) {
      if (expected_ == 0) {
        out.push_back(replacement_character);
        continue;
      }
      value_ = (value_ << 6) | (b & 0x3F);
      if (--expected_ != 0) continue;
      bool bad = false;
      switch (length_) {
        case 2: bad = value_ < 0x80; break;
        case 3: bad = value_ < 0x800 || (value_ >= 0xD800 && value_ <= 0xDFFF); break;
        default: bad = value_ <= 0xFFFF || value_ > 0x10FFFF || basic_plane_only_; break;
      }
      out.push_back(bad ? replacement_character : value_);
    } else if (b < 0xF8) {
      if (expected_ != 0) out.push_back(replacement_character);
      if (b < 0xE0) {
        length_ = 2;
        value_ = b & 0x1F;
      } else if (b < 0xF0) {
        length_ = 3;
        value_ = b & 0x0F;
      } else {
        length_ = 4;
        value_ = b & 0x07;
      }
      expected_ = length_ - 1;
    } else {
      if (expected_ != 0) {
        out.push_back(replacement_character);
        expected_ = 0;
      }
      out.push_back(replacement_character);
    }
  }
  if (drop_bom_ && out.size() > first) {
    if (out[first] == 0xFEFF) out.erase(first, 1);
    drop_bom_ = false;
  }
}

void utf8_to_utf32_converter::finish(std::u32string& out) {
  if (expected_ != 0) {
    out.push_back(replacement_character);
    expected_ = 0;
  }
}

void utf16_to_utf8_converter::convert(std::u16string_view units, std::string& out) {
  for (const char16_t unit : units) {
    if (unit < 0xD800 || unit > 0xDFFF) {
      if (high_waiting_) {
        append_utf8(out, replacement_character);
        high_waiting_ = false;
      }
      append_utf8(out, unit);
    } else if (unit <= 0xDBFF) {
      if (high_waiting_) append_utf8(out, replacement_character);
      high_waiting_ = true;
      high_ = unit;
    } else if (!high_waiting_) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, 0x10000 + (((high_ & 0x3FF) << 10) | (unit & 0x3FF)));
      high_waiting_ = false;
    }
  }
}

void utf16_to_utf8_converter::finish(std::string& out) {
  if (high_waiting_) {
    append_utf8(out, replacement_character);
    high_waiting_ = false;
  }
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    out.append("\xEF\xBF\xBD");
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string utf8_to_utf32(std::string_view text) { return decode_whole(text); }

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t cp : decode_whole(text)) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(cp));
      throw std::runtime_error(
          std::string("Internal error: utf8_to_utf16_converter received illegal codepoint from "
                      "utf8_to_utf32_converter: ") +
          buffer);
    }
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  utf16_to_utf8_converter decoder;
  decoder.convert(units, out);
  decoder.finish(out);
  return out;
}

std::wstring utf8_to_wstring(std::string_view text) {
  static_assert(sizeof(wchar_t) == 4, "the wide string is UTF-32 here");
  const std::u32string code_points = decode_whole(text);
  return std::wstring(code_points.begin(), code_points.end());
}

std::string wstring_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) append_utf8(out, static_cast<char32_t>(c));
  return out;
}

std::filesystem::path narrow_to_path(std::string_view ascii_text) {
  return std::filesystem::path(std::string(ascii_text));
}

std::size_t ucs_length(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const char c : text) count += !is_continuation(static_cast<unsigned char>(c));
  return count;
}

std::size_t char_length_of_leading_ucs_code_points(std::string_view text, int n) noexcept {
  if (n > 0 && text.size() <= static_cast<std::size_t>(n)) return text.size();
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[i]))) {
      if (count >= n) return i;
      ++count;
    }
  }
  return text.size();
}

std::string leading_ucs_code_points(std::string_view text, int n) {
  return std::string(text.substr(0, char_length_of_leading_ucs_code_points(text, n)));
}

bool is_valid_utf8(std::string_view text) noexcept {
  // Eight bytes at a time, without branches: byte i must be a continuation
  // byte exactly when a lead byte at i-1 (any), i-2 (E0 up) or i-3 (F0 up)
  // asks for it, and no byte may be F8 or above. Requirements that reach past
  // the end are never checked, so a cut-off sequence passes. Masks hold one
  // flag per byte, in the byte's high bit.
  std::uint64_t prev2 = 0, prev3 = 0, prev4 = 0, bad = 0;
  auto check = [&](std::uint64_t w, std::uint64_t in_text) {
    const std::uint64_t top = w & high_bits;
    const std::uint64_t continuation = top & ~(w << 1);
    const std::uint64_t lead = top & (w << 1);      // C0 up
    const std::uint64_t lead3 = lead & (w << 2);    // E0 up
    const std::uint64_t lead4 = lead3 & (w << 3);   // F0 up
    const std::uint64_t too_high = lead4 & (w << 4);  // F8 up
    const std::uint64_t required = (lead << 8) | (prev2 >> 56) | (lead3 << 16) | (prev3 >> 48) |
                                   (lead4 << 24) | (prev4 >> 40);
    bad |= ((required ^ continuation) | too_high) & in_text;
    prev2 = lead;
    prev3 = lead3;
    prev4 = lead4;
  };
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    check(w, high_bits);
  }
  if (left > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, left);
    check(w, high_bits & ((std::uint64_t{1} << (8 * left)) - 1));
  }
  return bad == 0;
}

std::string byte_length_limit(std::string_view sv, int limit) {
  PRECONDITION(sarnik::utf_convert::is_valid_utf8 (sv));
  const int length = gsl::narrow<int>(sv.size());
  if (length <= limit) return std::string(sv);
  if (limit <= 0) return {};
  // Cut at the last code-point start at or before the limit.
  auto cut = static_cast<std::size_t>(limit);
  while (cut > 0 && is_continuation(static_cast<unsigned char>(sv[cut]))) --cut;
  return std::string(sv.substr(0, cut));
}

bool repairs_nothing(std::string_view text, int n) noexcept {
  return !starts_with_bom(text) && is_strict_utf8(text) &&
         char_length_of_leading_ucs_code_points(text, n) == text.size();
}

std::string repair_utf8(std::string_view text, int n) {
  if (!starts_with_bom(text) && is_strict_utf8(text)) return leading_ucs_code_points(text, n);
  return leading_ucs_code_points(utf32_to_utf8(decode_whole(text)), n);
}

std::string sanitize(std::string_view text, int n) {
  std::size_t control = find_control_byte(text, 0);
  std::string out;
  if (control == text.size()) {
    // Most texts hold no control byte: only the cut and the trim remain.
    std::string_view kept = text;
    if (n < 0 || kept.size() > static_cast<std::size_t>(n))
      kept = kept.substr(0, char_length_of_leading_ucs_code_points(kept, n));
    out.assign(trimmed(kept));
    return out;
  }
  // Copy the runs between dropped bytes whole.
  out.reserve(text.size());
  std::size_t run = 0;
  while (control < text.size()) {
    out.append(text.data() + run, control - run);
    run = control + 1;
    control = find_control_byte(text, run);
  }
  out.append(text.data() + run, text.size() - run);
  if (n < 0 || out.size() > static_cast<std::size_t>(n)) out.resize(char_length_of_leading_ucs_code_points(out, n));
  trim_in_place(out);
  return out;
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

bool is_blank(std::string_view text) {
  for (const char32_t c : decode_whole(text))
    if (!u_isUWhiteSpace(static_cast<UChar32>(c)) && !shows_as_blank(c) && !is_invisible_format(c) &&
        !is_default_ignorable(c))
      return false;
  return true;
}

std::string trim_trailing(std::string_view text, std::string_view set) {
  std::u32string code_points = decode_whole(text);
  const std::u32string remove = decode_whole(set);
  while (!code_points.empty() && remove.find(code_points.back()) != std::u32string::npos)
    code_points.pop_back();
  return utf32_to_utf8(code_points);
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split_lines(std::string_view text) {
  // Every line now ends in CR LF; sanitize drops the CR with the other
  // control bytes.
  std::vector<std::string> lines;
  const std::string normal = normalize_newlines(text);
  const std::string_view rest(normal);
  std::size_t start = 0;
  while (start < rest.size()) {
    const std::size_t lf = rest.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(sanitize(rest.substr(start), no_limit));
      break;
    }
    lines.push_back(sanitize(rest.substr(start, lf - start), no_limit));
    start = lf + 1;
  }
  return lines;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending = false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      pending = true;
    } else if (!is_control(b)) {
      if (pending) out.push_back(' ');
      pending = false;
      out.push_back(c);
    }
  }
  trim_in_place(out);
  return out;
}

std::string to_lower_simple(std::string_view text) {
  std::string out(trimmed(text));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string to_upper_simple(std::string_view text) {
  std::string out(trimmed(text));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_invisible_format(char32_t c) noexcept {
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool is_default_ignorable(char32_t c) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool shows_as_blank(char32_t c) noexcept {
  return c == U'\t' || c == 0x2800 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool is_undrawable(char32_t c) noexcept {
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_UNASSIGNED || category == U_PRIVATE_USE_CHAR || category == U_SURROGATE;
}

std::string nfc_form(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  check_icu(status);
  return from_unicode(normalized(*nfc, to_unicode(decode_whole(text))));
}

std::string shown_form(std::string_view text) {
  // What shows as nothing goes first, so that a mark hidden between a letter
  // and its accent cannot keep them apart; the compatibility form then makes
  // one of the ligature and its letters, of the ångström sign and Å, of the
  // letter with its accent and the letter written with it.
  std::u32string kept = decode_whole(text);
  std::erase_if(kept, shows_as_nothing);
  const icu::UnicodeString normal = normalized(compatibility_normalizer(), to_unicode(kept));
  std::string out;
  out.reserve(text.size());
  bool blank_pending = false;
  for (int32_t i = 0; i < normal.length();) {
    const auto c = static_cast<char32_t>(normal.char32At(i));
    i = normal.moveIndex32(i, 1);
    if (shows_as_nothing(c)) continue;
    if (shows_as_blank(c)) {
      blank_pending = !out.empty();
      continue;
    }
    if (blank_pending) out.push_back(' ');
    blank_pending = false;
    if (c == 0x2010 || c == 0x2011)
      out.push_back('-');
    else
      append_utf8(out, is_undrawable(c) ? replacement_character : c);
  }
  return out;
}

std::string sanitize_filename(std::string_view text) {
  static constexpr std::string_view punctuation = " !#$%&'()+,-.;=@[]_`{}";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (const std::size_t mark = hidden_mark_length(text, i); mark > 0) {
      i += mark - 1;
      continue;
    }
    const bool keep = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || punctuation.find(c) != std::string_view::npos;
    if (keep) out.push_back(c);
  }
  trim_in_place(out);
  return out;
}

bool is_control_character(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool has_hidden_character(std::string_view text) noexcept {
  // Walked byte by byte rather than decoded: the decoder passes over a
  // byte-order mark at the start, which shows as nothing all the same.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80 ? is_control_character(b) : hidden_mark_length(text, i) > 0) return true;
  }
  return false;
}

bool is_displayable_name(std::string_view text) { return is_strict_utf8(text) && !has_hidden_character(text); }

bool is_storable_name(std::string_view text) noexcept {
  return is_strict_utf8(text) && find_control_byte(text, 0) == text.size();
}

std::string visible_form(std::string_view text) {
  // Decoded first: whether a combining mark shows as written depends on the
  // characters before it.
  struct Item {
    char32_t c;
    std::size_t length;  // in bytes; 0 for a byte that is no shortest-form UTF-8 (then c is that byte)
  };
  std::vector<Item> items;
  items.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const Decoded decoded = b < 0x80 ? Decoded{b, 1} : decode_multibyte(text, i);
    items.push_back(decoded.length == 0 ? Item{b, 0} : Item{decoded.c, decoded.length});
    i += decoded.length == 0 ? 1 : decoded.length;
  }
  // A letter with the marks that follow it is one piece for the
  // normalisation: where the compatibility form of the piece is another (the
  // marks compose with the letter, or stand in another order), the marks
  // are written out and the letter stays.
  const icu::Normalizer2& nfkc = compatibility_normalizer();
  std::vector<bool> mark_written_out(items.size());
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    if (items[start].length > 0)
      while (end < items.size() && items[end].length > 0 &&
             !nfkc.hasBoundaryBefore(static_cast<UChar32>(items[end].c)))
        ++end;
    if (end - start > 1) {
      std::u32string piece;
      for (std::size_t k = start; k < end; ++k) piece.push_back(items[k].c);
      UErrorCode status = U_ZERO_ERROR;
      if (!nfkc.isNormalized(to_unicode(piece), status) || U_FAILURE(status))
        for (std::size_t k = start + 1; k < end; ++k) mark_written_out[k] = true;
    }
    start = end;
  }
  std::string out;
  out.reserve(text.size());
  char code[16];
  for (std::size_t k = 0, at = 0; k < items.size(); at += std::max<std::size_t>(items[k].length, 1), ++k) {
    const Item& item = items[k];
    if (item.length == 0) {
      std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned>(item.c));
      out += code;
    } else if (mark_written_out[k] || shows_other_than_written(item.c, nfkc) ||
               (item.c == U' ' && k > 0 && items[k - 1].c == U' ' && items[k - 1].length > 0)) {
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(item.c));
      out += code;
    } else {
      out.append(text.substr(at, item.length));
    }
  }
  return out;
}

std::string hex_dump(std::string_view bytes) {
  return hex_dump_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string hex_dump(std::u16string_view units) {
  return hex_dump_bytes(reinterpret_cast<const unsigned char*>(units.data()), units.size() * 2);
}

std::string hex_dump(std::u32string_view units) {
  return hex_dump_bytes(reinterpret_cast<const unsigned char*>(units.data()), units.size() * 4);
}

}  // namespace sarnik::utf_convert
