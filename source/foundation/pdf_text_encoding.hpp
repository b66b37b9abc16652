#pragma once
// The two byte encodings that PDF output needs: Windows-1252 for text drawn on
// pages, and UTF-16 with a byte-order mark for the document's text strings.
// Neither fails: what cannot be encoded becomes '?' in Windows-1252 and U+FFFD
// in UTF-16.
#include <string>
#include <string_view>

#include "foundation/utf_convert.hpp"

namespace sarnik {

// FE FF for byte order 1 (big-endian, and anything but 2); FF FE for 2.
std::string utf16_byte_order_mark(int byte_order);
std::string utf16_byte_order_mark_le();

namespace utf_convert {

// The Windows-1252 bytes of a UTF-8 text, one byte per character. Only the 218
// printable characters of the code page are mapped; everything else (control
// characters, U+0080 to U+009F, characters above U+FFFF, bad sequences) gives
// '?'. A leading U+FEFF is dropped.
std::string utf8_to_cp1252(std::string_view text);

// Stateful encoder of UTF-8 into UTF-16 bytes; the UTF-8 decoder's state
// carries over between calls.
class utf16_encoder {
 public:
  static constexpr int big_endian = 1;
  static constexpr int little_endian = 2;

  explicit utf16_encoder(int byte_order = big_endian, bool byte_order_mark = true, bool drop_leading_bom = true)
      : byte_order_(byte_order), mark_pending_(byte_order_mark), decoder_(drop_leading_bom) {}

  int byte_order() const noexcept { return byte_order_; }
  // Whether the mark is still to be put before the next non-empty output.
  bool mark_pending() const noexcept { return mark_pending_; }
  // Whether the decoder is inside a sequence cut off by the end of the input.
  bool in_sequence() const noexcept { return decoder_.in_sequence(); }

 private:
  friend std::string utf8_to_utf16be_octets(utf16_encoder& encoder, std::string_view text);
  int byte_order_;
  bool mark_pending_;
  utf8_to_utf32_converter decoder_;
};

// The UTF-16 bytes of `text` in the encoder's byte order; the first non-empty
// output gets the byte-order mark when the encoder asks for one (unless it
// already starts with it). Code points above U+FFFF become surrogate pairs.
std::string utf8_to_utf16be_octets(utf16_encoder& encoder, std::string_view text);

}  // namespace utf_convert
}  // namespace sarnik
