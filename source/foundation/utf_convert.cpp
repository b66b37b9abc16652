#include "foundation/utf_convert.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gsl/narrow>
#include <memory>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "foundation/contract.hpp"

namespace sarnik::utf_convert {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr char32_t soft_hyphen = 0x00AD;
constexpr char32_t object_replacement = 0xFFFC;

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

// Whether `c` shows as nothing: a control character other than the tab
// (which shows as a blank), an invisible format character other than the
// soft hyphen (which shows as "-"), a default-ignorable code point, or the
// object replacement character U+FFFC that text copied from documents
// carries in place of a picture.
bool shows_as_nothing(char32_t c) noexcept {
  if (c == U'\t' || c == soft_hyphen) return false;
  return c == object_replacement || is_control_character(c) || is_invisible_format(c) || is_default_ignorable(c);
}

// Whether `c` shows as the hyphen "-" without being one.
bool shows_as_hyphen(char32_t c) noexcept { return c == soft_hyphen || c == 0x2010 || c == 0x2011; }

// Whether `c` is a combining mark (general category Mn, Mc or Me): it draws
// on the character before it.
bool is_combining_mark(char32_t c) noexcept {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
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

icu::UnicodeString normalized(const icu::Normalizer2& normalizer, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = normalizer.normalize(text, status);
  check_icu(status);
  return result;
}

// The two steps from a text to the characters the screen draws for it: the
// composed form (NFC), then the compatibility form (NFKC) of only those
// characters that draw like what it makes of them. Built once.
class Drawn_form_normalizer {
 public:
  Drawn_form_normalizer() {
    UErrorCode status = U_ZERO_ERROR;
    nfc_ = icu::Normalizer2::getNFCInstance(status);
    check_icu(status);
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    check_icu(status);
    // Every character folds but those whose compatibility form draws unlike
    // them. Their kinds are told by the decomposition type: superscripts
    // ("m²", "™", "º"), subscripts, circled ("①"), fractions ("½"), squared
    // ("㎡"), small and vertical forms. Some of the plain compatibility kind
    // draw unlike their letters too: the spacing accents ("´", "¨", whose
    // form is a blank and a combining mark), the long s, and signs that draw
    // letters small or stacked ("№", "℡", "℻", "℀", "℅"). A character whose
    // composed form holds one of them keeps it (the long s with a dot).
    icu::UnicodeString excluded_kinds(u"[[:dt=super:][:dt=sub:][:dt=circle:][:dt=fraction:][:dt=square:]"
                                      u"[:dt=small:][:dt=vertical:]"
                                      u"\u017F\u2100\u2101\u2105\u2106\u2116\u2121\u213B]");
    icu::UnicodeString decomposable(u"[:^dt=none:]");
    icu::UnicodeSet unlike(excluded_kinds, status);
    check_icu(status);
    icu::UnicodeSet candidates(decomposable, status);
    check_icu(status);
    folded_.add(0, 0x10FFFF);
    const int32_t ranges = candidates.getRangeCount();
    for (int32_t r = 0; r < ranges; ++r)
      for (UChar32 c = candidates.getRangeStart(r); c <= candidates.getRangeEnd(r); ++c) {
        const icu::UnicodeString one(c);
        const icu::UnicodeString compatible = normalized(*nfkc, one);
        if (compatible == normalized(*nfc_, one)) continue;
        const auto kind = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        if (unlike.contains(c) || kind == U_DT_CANONICAL || compatible.startsWith(icu::UnicodeString(u' ')))
          folded_.remove(c);
      }
    folded_.freeze();
    filtered_ = std::make_unique<icu::FilteredNormalizer2>(*nfkc, folded_);
  }

  icu::UnicodeString normalize(const icu::UnicodeString& text) const {
    return normalized(*filtered_, normalized(*nfc_, text));
  }

  // Whether the normalisation leaves `text` as it is.
  bool leaves(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    const bool composed = nfc_->isNormalized(text, status);
    const bool kept = composed && filtered_->isNormalized(text, status);
    check_icu(status);
    return kept;
  }

  // Whether a normalisation can join `c` to the character before it.
  bool joins_before(char32_t c) const {
    return !nfc_->hasBoundaryBefore(static_cast<UChar32>(c)) ||
           !filtered_->hasBoundaryBefore(static_cast<UChar32>(c));
  }

 private:
  const icu::Normalizer2* nfc_ = nullptr;
  icu::UnicodeSet folded_;
  std::unique_ptr<icu::FilteredNormalizer2> filtered_;
};

const Drawn_form_normalizer& drawn_form_normalizer() {
  static const Drawn_form_normalizer normalizer;
  return normalizer;
}

// Whether `c` on its own shows as something other than it is, or the shown
// form changes it: it shows as nothing, as a blank other than U+0020 or as
// "-" without being one, no font draws it, or the normalisation of the shown
// form makes another character of it (the no-break space, the ligature
// "fi", the ångström sign).
bool changed_by_shown_form(char32_t c) {
  if (c < 0x7F) return c < 0x20;
  if (shows_as_nothing(c) || is_undrawable(c) || shows_as_blank(c) || shows_as_hyphen(c)) return true;
  return !drawn_form_normalizer().leaves(icu::UnicodeString(static_cast<UChar32>(c)));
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
  // and its accent cannot keep them apart; the normalisation then makes one
  // of the ligature and its letters, of the ångström sign and Å, of the
  // letter with its accent and the letter written with it.
  std::u32string kept = decode_whole(text);
  std::erase_if(kept, shows_as_nothing);
  for (char32_t& c : kept)
    if (shows_as_hyphen(c)) c = U'-';
  const icu::UnicodeString normal = drawn_form_normalizer().normalize(to_unicode(kept));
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
    if (shows_as_hyphen(c))
      out.push_back('-');
    else
      append_utf8(out, is_undrawable(c) ? replacement_character : c);
  }
  return out;
}

bool has_base_character(std::string_view text) {
  for (const char32_t c : decode_whole(text))
    if (!shows_as_nothing(c) && !shows_as_blank(c) && !is_combining_mark(c)) return true;
  return false;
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

namespace {

// One piece of a text for its visible forms: a code point in shortest-form
// UTF-8, or a byte that is none.
struct Text_item {
  char32_t c;
  std::size_t at;      // where its bytes start
  std::size_t length;  // in bytes; 0 for a byte that is no shortest-form UTF-8 (then c is that byte)
  friend bool operator==(const Text_item& a, const Text_item& b) {
    return a.c == b.c && (a.length == 0) == (b.length == 0);
  }
};

std::vector<Text_item> text_items(std::string_view text) {
  std::vector<Text_item> items;
  items.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const Decoded decoded = b < 0x80 ? Decoded{b, 1} : decode_multibyte(text, i);
    items.push_back(decoded.length == 0 ? Text_item{b, i, 0} : Text_item{decoded.c, i, decoded.length});
    i += decoded.length == 0 ? 1 : decoded.length;
  }
  return items;
}

bool is_blank_item(const Text_item& item) { return item.length > 0 && item.c == U' '; }

// The items a reader cannot see as written: bytes that are no UTF-8,
// characters that show as nothing or that no font draws, every blank but
// one U+0020 between two other characters, and a combining mark with no
// character drawn as written to sit on (at the start, after a blank, after
// what is written out).
std::vector<bool> unseen_items(const std::vector<Text_item>& items) {
  std::vector<bool> unseen(items.size());
  bool base_seen = false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Text_item& item = items[k];
    const char32_t c = item.c;
    bool mark = false;
    if (item.length == 0)
      unseen[k] = true;
    else if (c == U' ')
      unseen[k] = k == 0 || k + 1 == items.size() || is_blank_item(items[k - 1]);
    else if (is_control_character(c) || is_invisible_format(c) || is_default_ignorable(c) || shows_as_nothing(c) ||
             is_undrawable(c) || shows_as_blank(c))
      unseen[k] = true;
    else if (is_combining_mark(c)) {
      mark = true;
      unseen[k] = !base_seen;
    }
    if (unseen[k])
      base_seen = false;
    else if (!mark)
      base_seen = c != U' ';
  }
  return unseen;
}

// The items the shown form changes: those a reader cannot see as written,
// those the shown form makes another character of, and the combining marks
// that its normalisation joins to the letter before them or puts in another
// order.
std::vector<bool> items_changed_by_shown_form(const std::vector<Text_item>& items) {
  std::vector<bool> changed = unseen_items(items);
  for (std::size_t k = 0; k < items.size(); ++k)
    if (!changed[k] && changed_by_shown_form(items[k].c)) changed[k] = true;
  const Drawn_form_normalizer& normalizer = drawn_form_normalizer();
  for (std::size_t start = 0; start < items.size();) {
    std::size_t end = start + 1;
    if (items[start].length > 0)
      while (end < items.size() && items[end].length > 0 && normalizer.joins_before(items[end].c)) ++end;
    if (end - start > 1) {
      std::u32string piece;
      for (std::size_t k = start; k < end; ++k) piece.push_back(items[k].c);
      if (!normalizer.leaves(to_unicode(piece)))
        for (std::size_t k = start + 1; k < end; ++k) changed[k] = true;
    }
    start = end;
  }
  return changed;
}

// The items of `a` and of `b` outside a longest common subsequence of the
// two: the characters in which they differ.
std::pair<std::vector<bool>, std::vector<bool>> differing_items(const std::vector<Text_item>& a,
                                                                const std::vector<Text_item>& b) {
  std::vector<bool> in_a(a.size()), in_b(b.size());
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
  // Names are short; past a few million steps the middle counts as
  // different whole.
  if (n * m > 4'000'000) {
    std::fill(in_a.begin() + head, in_a.begin() + head + n, true);
    std::fill(in_b.begin() + head, in_b.begin() + head + m, true);
    return {in_a, in_b};
  }
  // lengths[i][j]: the longest common subsequence of the middles from i and j on.
  std::vector<std::vector<std::uint32_t>> lengths(n + 1, std::vector<std::uint32_t>(m + 1));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      lengths[i][j] = a[head + i] == b[head + j] ? lengths[i + 1][j + 1] + 1
                                                 : std::max(lengths[i + 1][j], lengths[i][j + 1]);
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[head + i] == b[head + j]) {
      ++i, ++j;
    } else if (j == m || (i < n && lengths[i + 1][j] >= lengths[i][j + 1])) {
      in_a[head + i++] = true;
    } else {
      in_b[head + j++] = true;
    }
  }
  return {in_a, in_b};
}

std::string written_out(std::string_view text, const std::vector<Text_item>& items, const std::vector<bool>& out) {
  std::string result;
  result.reserve(text.size());
  char code[16];
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Text_item& item = items[k];
    if (item.length == 0) {
      std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned>(item.c));
      result += code;
    } else if (out[k]) {
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(item.c));
      result += code;
    } else {
      result.append(text.substr(item.at, item.length));
    }
  }
  return result;
}

}  // namespace

std::string visible_form(std::string_view text) {
  const std::vector<Text_item> items = text_items(text);
  return written_out(text, items, unseen_items(items));
}

std::vector<std::string> visible_forms_apart(const std::vector<std::string>& names) {
  const std::size_t count = names.size();
  std::vector<std::vector<Text_item>> items(count);
  std::vector<std::vector<bool>> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    items[i] = text_items(names[i]);
    out[i] = unseen_items(items[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<bool> changed = items_changed_by_shown_form(items[i]);
    for (std::size_t j = 0; j < count; ++j) {
      if (j == i || names[j] == names[i]) continue;
      const std::vector<bool> differing = differing_items(items[i], items[j]).first;
      for (std::size_t k = 0; k < items[i].size(); ++k)
        if (differing[k] && changed[k]) out[i][k] = true;
    }
  }
  std::vector<std::string> forms(count);
  for (std::size_t i = 0; i < count; ++i) forms[i] = written_out(names[i], items[i], out[i]);
  // Two names that still read alike (one holds the very text "<U+200B>" that
  // the other's character is written as) have every character in which they
  // differ written out, and where that is not enough, every character: the
  // forms written out whole of two names are never one.
  for (bool collided = true; collided;) {
    collided = false;
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = i + 1; j < count; ++j) {
        if (names[i] == names[j] || forms[i] != forms[j]) continue;
        collided = true;
        const auto [differing_i, differing_j] = differing_items(items[i], items[j]);
        bool grew = false;
        for (std::size_t k = 0; k < items[i].size(); ++k)
          if (differing_i[k] && !out[i][k]) out[i][k] = grew = true;
        for (std::size_t k = 0; k < items[j].size(); ++k)
          if (differing_j[k] && !out[j][k]) out[j][k] = grew = true;
        if (!grew) {
          out[i].assign(items[i].size(), true);
          out[j].assign(items[j].size(), true);
        }
        forms[i] = written_out(names[i], items[i], out[i]);
        forms[j] = written_out(names[j], items[j], out[j]);
      }
  }
  return forms;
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
