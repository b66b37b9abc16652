#pragma once
// Texts kept back to back in one buffer, each after its length (seven bits a
// byte, the last byte below 0x80), so that a big register holds millions of
// them without one allocation each.
#include <cstddef>
#include <string>
#include <string_view>

namespace sarnik {

// Appends `text` after its length.
inline void append_packed_text(std::string& buffer, std::string_view text) {
  std::size_t length = text.size();
  while (length >= 0x80) {
    buffer.push_back(static_cast<char>(0x80 | (length & 0x7F)));
    length >>= 7;
  }
  buffer.push_back(static_cast<char>(length));
  buffer.append(text);
}

// The text whose length begins at `at`; `at` moves past the text.
// Precondition: a text appended by append_packed_text begins there.
inline std::string_view next_packed_text(const char*& at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  const std::string_view text(at, length);
  at += length;
  return text;
}

}  // namespace sarnik
