/*
 * Pads or cuts one UTF-8 text to a column width, counting code points rather than bytes.
 */
#include "kolvaro_gui/toolkit/text_field.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/utf_convert.hpp"

namespace sarnik {

std::string Text_field::format(std::string_view text) const {
  if (alignment != left && alignment != centred && alignment != right) return {};
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t n = utf_convert::ucs_length(text);
  if (n <= w) {
    const std::size_t blanks = w - n;
    // An odd blank goes after centred text: 2 characters in a width of 5 leave 3 blanks, 1 before
    // and 2 after.
    const std::size_t before = alignment == left ? 0 : alignment == right ? blanks : blanks / 2;
    std::string out;
    out.reserve(text.size() + blanks);
    out.append(before, ' ');
    out.append(text);
    out.append(blanks - before, ' ');
    return out;
  }
  if (!cut_with_ellipsis) return std::string(w, '$');
  // Without this, w - 1 below would wrap round.
  if (w == 0) return {};
  // One character of the column says that the text goes on.
  return utf_convert::leading_ucs_code_points(text, static_cast<int>(w - 1)) + "\u2026";
}

}  // namespace sarnik
