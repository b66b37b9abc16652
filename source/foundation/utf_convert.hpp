#pragma once
// UTF-8 text and its conversions. All text in memory is UTF-8 in ordinary byte
// strings. No conversion fails on bad input: an invalid sequence becomes the
// replacement character U+FFFD (EF BF BD in UTF-8), so a damaged file degrades
// one character and nothing else. Counts and limits are in code points unless
// a name says bytes; a limit of no_limit means none.
#include <climits>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik::utf_convert {

inline constexpr char32_t replacement_character = 0xFFFD;
inline constexpr int no_limit = INT_MAX;

// Stateful UTF-8 decoder under every conversion from UTF-8. The state survives
// between calls, so a sequence split across two calls is completed by the
// second. Overlong forms, surrogates and values above U+10FFFF decode to
// U+FFFD. With `drop_leading_bom`, a U+FEFF at the start of the first
// non-empty output is removed; with `basic_plane_only`, code points above
// U+FFFF become U+FFFD.
class utf8_to_utf32_converter {
 public:
  explicit utf8_to_utf32_converter(bool drop_leading_bom = true, bool basic_plane_only = false) noexcept
      : drop_bom_(drop_leading_bom), basic_plane_only_(basic_plane_only) {}

  // Appends the code points decoded from `bytes` to `out`.
  void convert(std::string_view bytes, std::u32string& out);
  // True while a sequence is open (cut off by the end of the bytes so far).
  bool in_sequence() const noexcept { return expected_ != 0; }
  // Ends the input: an open sequence appends one U+FFFD.
  void finish(std::u32string& out);

 private:
  int expected_ = 0;  // continuation bytes still expected
  int length_ = 0;    // length of the open sequence
  char32_t value_ = 0;
  bool drop_bom_;
  bool basic_plane_only_;
};

// Stateful UTF-16 decoder: an unpaired surrogate becomes EF BF BD.
class utf16_to_utf8_converter {
 public:
  // Appends the UTF-8 of `units` to `out`.
  void convert(std::u16string_view units, std::string& out);
  // Ends the input: a high surrogate still waiting appends EF BF BD.
  void finish(std::string& out);

 private:
  bool high_waiting_ = false;
  char32_t high_ = 0;
};

// Appends the UTF-8 form of one code point; a surrogate or a value above
// U+10FFFF appends EF BF BD.
void append_utf8(std::string& out, char32_t code_point);

// One-shot conversions. Those from UTF-8 drop a leading U+FEFF and give one
// U+FFFD for a sequence cut off at the end.
std::u32string utf8_to_utf32(std::string_view text);
std::string utf32_to_utf8(std::u32string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view units);
// The platform's wide string: UTF-32, one unit per code point, where wchar_t
// has 32 bits (Linux).
std::wstring utf8_to_wstring(std::string_view text);
std::string wstring_to_utf8(std::wstring_view text);
// Only for texts of ASCII characters (UUID texts used as scratch-file names).
std::filesystem::path narrow_to_path(std::string_view ascii_text);

// The number of code points: every byte that is not a continuation byte.
std::size_t ucs_length(std::string_view text) noexcept;
// The number of bytes of the first n code points with the continuation bytes
// that follow the n-th lead byte (and any before the first lead byte). With
// n <= 0 only the continuation bytes at the very start.
std::size_t char_length_of_leading_ucs_code_points(std::string_view text, int n) noexcept;
// The text cut to its first n code points; a shorter text comes back whole.
std::string leading_ucs_code_points(std::string_view text, int n);
// The same cut under the name the text cleaners use.
inline std::string truncate_code_points(std::string_view text, int n) { return leading_ucs_code_points(text, n); }
// Light validity test: lead and continuation bytes in the right order, no byte
// from F8 up. A sequence cut off by the end passes, so do overlong forms and
// surrogates (the decoder replaces them).
bool is_valid_utf8(std::string_view text) noexcept;
// The longest beginning of whole code points of at most `limit` bytes.
// Precondition: is_valid_utf8(text). Throws gsl::narrowing_error for a text
// longer than INT_MAX bytes.
std::string byte_length_limit(std::string_view sv, int limit);
// Decoded and encoded again (bad sequences become U+FFFD, a leading U+FEFF is
// dropped), then cut to n code points.
std::string repair_utf8(std::string_view text, int n);
// Whether repair_utf8(text, n) gives the text back as it is (strict UTF-8
// without a leading byte-order mark, at most n code points), told without
// making the copy.
bool repairs_nothing(std::string_view text, int n) noexcept;

// Bytes below 0x20 and 0x7F removed (tabs and line ends too), cut to n code
// points, then trimmed.
std::string sanitize(std::string_view text, int n);
// Blanks and tabs removed at both ends; nothing else counts as space.
std::string trim(std::string_view text);
// Whether the text holds nothing a reader sees: no characters, or only
// white space (blanks, tabs, line ends, the no-break and other Unicode
// spaces), the blank Braille pattern, and characters that show as nothing
// (is_invisible_format, is_default_ignorable: zero-width spaces and joiners,
// the byte-order mark, the soft hyphen, ...).
bool is_blank(std::string_view text);
// Removes from the end every code point that occurs in `set`; the result is
// repaired as by repair_utf8 without a cut.
std::string trim_trailing(std::string_view text, std::string_view set);
// Every line end made CR LF: a lone CR or a lone LF becomes CR LF, and CR LF
// stays one CR LF.
std::string normalize_newlines(std::string_view text);
// normalize_newlines, split at LF, each line sanitised without a limit. An
// empty text gives no lines; a final LF starts no extra line.
std::vector<std::string> split_lines(std::string_view text);
// Runs of blanks, tabs, CRs and LFs become one blank before the next kept
// byte; other control bytes and 0x7F are dropped without ending a run; then
// trimmed.
std::string collapse_whitespace(std::string_view text);
// Trimmed, then A to Z lower-cased and nothing else (Danish letters stay).
std::string to_lower_simple(std::string_view text);
// Trimmed, then a to z upper-cased and nothing else.
std::string to_upper_simple(std::string_view text);
// Keeps ASCII letters and digits, bytes from 0x80 up and the punctuation
//  !#$%&'()+,-.;=@[]_`{} ; drops everything else, and of the characters
// beyond ASCII the control characters and the invisible format characters
// (is_invisible_format) too; then trimmed.
std::string sanitize_filename(std::string_view text);

// The character facts below come from ICU's Unicode data.
//
// Whether `c` shows as nothing, or as another text than it holds: a format
// character (general category Cf: the soft hyphen, the zero width
// characters, the byte order mark, the marks that turn the direction of
// text, the tags, ...) or the line or paragraph separator (U+2028, U+2029).
// A name holding one shows other than it is ("faktura\u202Egpj.pdf" shows as
// "fakturafdp.jpg", "a\u200Bb" as "ab").
bool is_invisible_format(char32_t c) noexcept;
// Whether `c` is a default-ignorable code point (the property
// Default_Ignorable_Code_Point): a character that shows as nothing where a
// font has no reason to draw it. Most invisible format characters are, and
// beyond them the combining grapheme joiner U+034F, the variation selectors
// (U+FE00 to U+FE0F, U+E0100 to U+E01EF) and the Hangul fillers (U+115F,
// U+1160, U+3164, U+FFA0).
bool is_default_ignorable(char32_t c) noexcept;
// Whether `c` shows as a blank: the tab, a space character (general category
// Zs: U+0020, the no-break space U+00A0, U+1680, U+2000 to U+200A, U+202F,
// U+205F, U+3000) or the blank Braille pattern U+2800.
bool shows_as_blank(char32_t c) noexcept;
// Whether no font draws `c`: an unassigned code point (the noncharacters
// U+FDD0 to U+FDEF and U+xFFFE, U+xFFFF among them), a private-use
// character or a surrogate. Each shows as the same empty box.
bool is_undrawable(char32_t c) noexcept;
// Whether `c` is a control character: U+0000 to U+001F, U+007F to U+009F.
bool is_control_character(char32_t c) noexcept;
// `text` in Unicode's composed form (NFC): "A\u030Arhus" gives "\u00C5rhus",
// the ångström sign U+212B gives U+00C5. Bytes that are no UTF-8 become
// U+FFFD.
std::string nfc_form(std::string_view text);
// `text` as the screen draws it, to tell whether two texts look alike:
// left out are what shows as nothing, the control characters (but the tab),
// the invisible format characters (is_invisible_format) but the soft hyphen,
// the default-ignorable code points and the object replacement character
// U+FFFC; the soft hyphen and the hyphens U+2010 and U+2011 become "-";
// the rest is composed (NFC), and folded to its compatibility form (NFKC)
// where it draws like that form: ligatures ("\uFB01" gives "fi"), full-width,
// narrow and no-break forms, letters of another style, Roman numerals, but
// not superscripts, subscripts, circled, fractions, squared, small and
// vertical forms ("m\u00B2", "\u2122", "\u2460", "\u00BD" stay), nor the
// spacing accents, the long s and the signs of small letters ("\u2116");
// "A\u030A" and "\u212B" give "\u00C5". Every character that shows as a
// blank (shows_as_blank, the tab too) is a blank U+0020 and a run of them
// one, trimmed at both ends; every character no font draws (is_undrawable)
// is U+FFFD. Bytes that are no UTF-8 become U+FFFD. "\u00A0Firma\u200B"
// shows as "Firma", "Bager  og\u2003S\u00F8n" as "Bager og S\u00F8n",
// "Bager\u00ADhuset" as "Bager-huset", "A\tB" as "A B". Letters that merely
// resemble each other stay apart: "rn" is not "m", "FIRMA" not "Firma".
std::string shown_form(std::string_view text);
// Whether `text` holds a character that draws on its own: not only blanks,
// combining marks and what shows as nothing. A name of "\u0301\u0308" or
// "\u20DD" has none, and shows as an empty row.
bool has_base_character(std::string_view text);
// Whether `text` holds a control character or an invisible format character
// (a byte-order mark at its start too); bytes that are no shortest-form
// UTF-8 are passed over.
bool has_hidden_character(std::string_view text) noexcept;
// Whether `text` is strict UTF-8 (complete shortest forms, no surrogates)
// without control characters (U+0000 to U+001F, U+007F to U+009F) and
// without invisible format characters: a name that shows what it holds.
bool is_displayable_name(std::string_view text);
// Whether `text` can be the name of a file that the program stores: strict
// UTF-8 without the ASCII control characters (U+0000 to U+001F, U+007F).
// Every name the program ever gave a file passes, also those that earlier
// versions kept with invisible format characters or with the control
// characters beyond ASCII, which is_displayable_name refuses.
bool is_storable_name(std::string_view text) noexcept;
// `text` as it is written, with what a reader cannot see as written written
// out: as "<U+XXXX>" (at least four hexadecimal digits, upper case) the
// control characters (the tab too), the invisible format characters (the
// soft hyphen too), the default-ignorable characters, the object
// replacement character U+FFFC, the characters no font draws, every blank
// but one U+0020 between two other characters (a U+0020 at either end or
// after another U+0020 too), and a combining mark with no character drawn
// as written before it to sit on; every byte that is no shortest-form UTF-8
// as "<0xXX>". "kvit\u200Btering" gives "kvit<U+200B>tering",
// "Firma\u00A0ApS" "Firma<U+00A0>ApS", "Bager  og" "Bager <U+0020>og";
// "\u00BD Pris ApS", "m\u00B2" and the decomposed "A\u030Arhus" stay as
// they are.
std::string visible_form(std::string_view text);
// The visible forms of names that a message sets side by side because they
// show alike: each as visible_form, and besides every character in which it
// differs from another of them that the shown form changes (a combining mark
// it joins to its letter, a ligature, the ångström sign, a hyphen U+2011)
// written out, while the letters stay: "A\u030Arhus" gives "A<U+030A>rhus"
// beside "\u00C5rhus", which stays. Two different names never get the same
// form: where they would, every character in which they differ is written
// out, and where that is not enough, every character.
std::vector<std::string> visible_forms_apart(const std::vector<std::string>& names);

// Diagnostic dump: 16 bytes a line, each as " xx", a short last line padded,
// then " '" and the printable characters ('.' for others) and "'". Lines are
// joined by LF; no bytes give an empty text.
std::string hex_dump(std::string_view bytes);
std::string hex_dump(std::u16string_view units);  // the units' bytes in memory order
std::string hex_dump(std::u32string_view units);

}  // namespace sarnik::utf_convert
