#pragma once
// Texts quoted for messages: names of files, codes and fields stand in double
// quote marks in the texts the user and the log see.
#include <string>
#include <string_view>
#include <vector>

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
// it: as it is written, with each character that shows as nothing or
// otherwise cannot be seen as written written out (utf_convert::visible_form),
// so that a message never points at one name while it shows another.
inline std::string in_visible_quotes(std::string_view name) { return in_quotes(utf_convert::visible_form(name)); }

// Names that show alike, set side by side in one message, each between
// double quote marks and told apart (utf_convert::visible_forms_apart).
inline std::vector<std::string> in_visible_quotes_apart(const std::vector<std::string>& names) {
  std::vector<std::string> quoted = utf_convert::visible_forms_apart(names);
  for (std::string& name : quoted) name = in_quotes(name);
  return quoted;
}

}  // namespace sarnik
