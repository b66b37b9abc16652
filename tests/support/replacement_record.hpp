#pragma once
// A replacement record of the safe writer as anyone can write one: the
// entries' three paths (temporary, target, kept copy) stored as given, and the
// end line's sum computed as the writer computes it. For tests that hand the
// reader a record the writer never made.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sarnik::testing {

inline std::string whole_replacement_record(const std::vector<std::array<std::string, 3>>& entries) {
  std::string text = "kolvaro replacement record 1\n" + std::to_string(entries.size()) + "\n";
  for (const auto& entry : entries)
    for (const std::string& path : entry) text += std::to_string(path.size()) + ":" + path + "\n";
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string sum(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) sum[static_cast<std::size_t>(i)] = digits[hash & 15];
  return text + "end " + sum + "\n";
}

}  // namespace sarnik::testing
