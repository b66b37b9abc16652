#pragma once
// Texts quoted for messages: names of files, codes and fields stand in double
// quote marks in the texts the user and the log see.
#include <string>
#include <string_view>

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

}  // namespace sarnik
