#pragma once
// Splits a text into cleaned pieces at a separator, one piece per call.
#include <string>
#include <string_view>

namespace sarnik {

class Line_tokenizer {
 public:
  explicit Line_tokenizer(std::string_view text);

  // The text from the current position up to the next `separator` (consumed)
  // or the end, cleaned by utf_convert::sanitize with a limit of 256 code
  // points. The NUL character as separator gives the whole rest. At the end of
  // the text every call gives the empty text.
  std::string next_token(char separator);

  // Bytes not yet consumed.
  std::size_t remaining() const { return text_.size() - position_; }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace sarnik
