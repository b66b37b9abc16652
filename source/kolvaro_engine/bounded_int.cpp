/*
 * Parses a decimal prefix by hand, writing the caller's value only on success.
 */
#include "kolvaro_engine/bounded_int.hpp"

#include <limits>

namespace sarnik {

bool read_leading_whole_number(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == n || text[i] < '0' || text[i] > '9') return false;
  // Gathered negatively, so the most negative number fits too.
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t v = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    // Tests beforehand that v * 10 - d stays at or above min; at v = -922337203685477580, digit 8
    // passes and 9 is refused.
    if (v < (min + d) / 10) return false;
    v = v * 10 - d;
  }
  if (!negative) {
    // Negating min would overflow: 9223372036854775808 fits only with a minus sign.
    if (v == min) return false;
    v = -v;
  }
  value = v;
  return true;
}

}  // namespace sarnik
