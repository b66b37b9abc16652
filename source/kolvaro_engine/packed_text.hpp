#pragma once
// Texts kept back to back in one buffer, each after its length (seven bits a
// byte, the last byte below 0x80), so that a big register holds millions of
// them without one allocation each.
#include <cstddef>
#include <string>
#include <string_view>

namespace sarnik {

// Appends a number, seven bits a byte, the last byte below 0x80.
inline void append_packed_number(std::string& buffer, std::size_t number) {
  for (; number >= 0x80; number >>= 7) buffer.push_back(static_cast<char>(0x80 | (number & 0x7F)));
  buffer.push_back(static_cast<char>(number));
}

// The bytes append_packed_number takes for a number.
inline std::size_t packed_number_bytes(std::size_t number) {
  std::size_t bytes = 1;
  for (; number >= 0x80; number >>= 7) ++bytes;
  return bytes;
}

// The number that begins at `at`; `at` moves past it.
// Precondition: a number appended by append_packed_number begins there.
inline std::size_t next_packed_number(const char*& at) {
  std::size_t number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    number |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return number;
  }
}

// Appends `text` after its length.
inline void append_packed_text(std::string& buffer, std::string_view text) {
  append_packed_number(buffer, text.size());
  buffer.append(text);
}

// The text whose length begins at `at`; `at` moves past the text.
// Precondition: a text appended by append_packed_text begins there.
inline std::string_view next_packed_text(const char*& at) {
  const std::size_t length = next_packed_number(at);
  const std::string_view text(at, length);
  at += length;
  return text;
}

}  // namespace sarnik
