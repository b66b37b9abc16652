/*
 * Hands out a text piece by piece, cut at a separator chosen per call, each piece sanitized with
 * limit 256.
 */
#include "foundation/line_tokenizer.hpp"

#include "foundation/utf_convert.hpp"

namespace sarnik {

Line_tokenizer::Line_tokenizer(std::string_view text) : text_(text) {}

std::string Line_tokenizer::next_token(char separator) {
  const std::string_view rest = std::string_view(text_).substr(position_);
  const std::size_t end = separator == '\0' ? std::string_view::npos : rest.find(separator);
  if (end == std::string_view::npos) {
    // Later calls find an empty rest and return empty tokens.
    position_ = text_.size();
    return utf_convert::sanitize(rest, 256);
  }
  position_ += end + 1;
  return utf_convert::sanitize(rest.substr(0, end), 256);
}

}  // namespace sarnik
