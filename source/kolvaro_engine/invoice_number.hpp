#pragma once
// The number of an issued invoice or credit note, 1..9999999, shown as "F" and
// the digits ("F117").
#include <cstdint>
#include <string>
#include <string_view>

#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

// True when the text names an invoice: at least two characters, 'F' or 'f',
// then a digit.
bool starts_as_invoice_number(std::string_view text);

class Invoice_number : public bounded_int<1, 9999999, 0> {
 public:
  using base = bounded_int<1, 9999999, 0>;

  // Invalid.
  Invoice_number() = default;
  template <std::integral Integer>
  explicit Invoice_number(Integer v) : base(v) {}
  explicit Invoice_number(const base& n) : base(n) {}
  // "F117", "f117" and "117" all give F117: the letter is dropped when a digit
  // follows it, and the rest is read as any bounded number ("F-1" and "F 1"
  // are read whole and so are invalid).
  explicit Invoice_number(std::string_view text);
  explicit Invoice_number(const std::string& text) : Invoice_number(std::string_view{text}) {}
  explicit Invoice_number(const char* text) : Invoice_number(std::string_view{text}) {}

  // "F" and the digits; empty text when invalid.
  std::string to_string() const override;

  // One higher; invalid at F9999999; F1 when this is invalid.
  Invoice_number next() const;
};

}  // namespace sarnik
