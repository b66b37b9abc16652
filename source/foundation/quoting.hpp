#pragma once
// Texts quoted for messages: names of files, codes and fields stand in double
// quote marks in the texts the user and the log see.
#include <string>
#include <string_view>

#include "foundation/utf_convert.hpp"

namespace sarnik {

// `text` between two double quote marks, as it is (no escaping).
inline std::string in_quotes(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result.append(text);
  result += '"';
  return result;
}

// A name of a file or a book between double quote marks as a reader can see
// it: each character that shows as nothing or turns the direction of text
// written out (utf_convert::visible_form), so that a message never points at
// one name while it shows another.
inline std::string in_visible_quotes(std::string_view name) { return in_quotes(utf_convert::visible_form(name)); }

}  // namespace sarnik
