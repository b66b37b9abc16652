// Arbitrary bytes through the UTF-8 conversions and cleaning steps: nothing
// crashes, repaired text is valid, the word-at-a-time scans agree with the
// byte rules, and the shown and visible forms keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/pdf_text_encoding.hpp"
#include "foundation/utf_convert.hpp"

namespace {

using namespace sarnik::utf_convert;

void require(bool condition) {
  if (!condition) std::abort();
}

bool reference_valid(std::string_view text) {
  int expected = 0;
  for (const char c : text) {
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
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int n = data[0] % 64 - 4;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  require(is_valid_utf8(text) == reference_valid(text));

  const std::string repaired = repair_utf8(text, no_limit);
  require(is_valid_utf8(repaired));
  require(repaired == utf32_to_utf8(utf8_to_utf32(text)));
  require(utf16_to_utf8(utf8_to_utf16(text)) == repaired);
  // Repair is idempotent, except that each pass drops one leading U+FEFF.
  if (!repaired.starts_with("\xEF\xBB\xBF")) require(repair_utf8(repaired, no_limit) == repaired);

  const std::string clean = sanitize(text, n);
  for (const char c : clean) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  require(clean.empty() || (clean.front() != ' ' && clean.back() != ' '));
  const auto limit = static_cast<std::size_t>(std::max(n, 0));
  require(ucs_length(clean) <= limit);

  const std::string cut = byte_length_limit(repaired, n);
  require(cut.size() <= limit || cut == repaired);
  require(repaired.starts_with(cut) && is_valid_utf8(cut));

  // One Windows-1252 byte per character, also for characters it cannot hold.
  require(utf8_to_cp1252(text).size() == utf8_to_utf32(text).size());

  for (const std::string& line : split_lines(text))
    require(line.find_first_of("\r\n") == std::string::npos);
  // How a text shows is how its shown form shows, and the visible form
  // hides nothing.
  const std::string shown = shown_form(text);
  require(is_valid_utf8(shown) && shown_form(shown) == shown);
  require(shown.find("  ") == std::string::npos && (shown.empty() || (shown.front() != ' ' && shown.back() != ' ')));
  // The visible form hides nothing: whatever shows as nothing, no font draws
  // or is a blank other than one U+0020 between two characters is written
  // out. It begins with no byte-order mark for the decoder to pass over.
  const std::string visible = visible_form(text);
  require(is_displayable_name(visible) && !visible.starts_with("\xEF\xBB\xBF"));
  require(visible.find("  ") == std::string::npos);
  require(visible.empty() || (visible.front() != ' ' && visible.back() != ' '));
  for (const char32_t c : utf8_to_utf32(visible))
    require(!is_default_ignorable(c) && !is_undrawable(c) && c != 0xFFFC && (c == U' ' || !shows_as_blank(c)));
  // Two different names set side by side never read alike, also where the
  // second is the first with what shows as nothing taken out.
  const std::size_t half = text.size() / 2;
  const std::string first(text.substr(0, half)), second(text.substr(half));
  for (const std::string& other : {second, shown_form(first)}) {
    const std::vector<std::string> apart = visible_forms_apart({first, other});
    require(apart.size() == 2 && (first == other) == (apart[0] == apart[1]));
  }
  (void)collapse_whitespace(text);
  (void)sanitize_filename(text);
  (void)trim_trailing(text, "\r\n");
  return 0;
}
