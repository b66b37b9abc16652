#pragma once
// Free-text fields that read their text as a value of one type: dates,
// amounts, quantities, voucher and invoice numbers. A text is valid when the value read
// from it is valid; a valid text is formatted to the value's canonical text,
// any other text is kept as typed. Reading never raises out of a field.
#include <exception>
#include <string>
#include <string_view>

#include "foundation/money.hpp"
#include "foundation/quantity.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"

namespace sarnik {

// How a field reads a value type: `read` may throw (std::exception), `valid`
// tells whether a read value counts, `canonical` is its text form. The
// general form fits the types with is_valid() and to_string().
template <class T>
struct interpreted_value_traits {
  static T read(const std::string& text) { return T(std::string_view{text}); }
  static bool valid(const T& value) { return value.is_valid(); }
  static std::string canonical(const T& value) { return value.to_string(); }
};

// A date is valid once a date was entered; the reader's bad_date counts as no
// date.
template <>
struct interpreted_value_traits<Simple_date> {
  static Simple_date read(const std::string& text) { return Simple_date(std::string_view{text}); }
  static bool valid(const Simple_date& value) { return value.is_set(); }
  static std::string canonical(const Simple_date& value) { return value.to_string(); }
};

template <class T>
class interpreted_input_field : public any_input_field {
 public:
  using traits = interpreted_value_traits<T>;

  interpreted_input_field(int x, int y, int w, int h, Callback* handler)
      : any_input_field(x, y, w, h, handler) {}

  // The value read from the text is valid; false when reading throws.
  bool is_valid_text(const std::string& text) override { return reading(text).valid; }

  // The canonical text of a valid value, else the text unchanged.
  std::string format(const std::string& text) override {
    const Reading& r = reading(text);
    return r.valid ? r.canonical : text;
  }
  using any_input_field::format;

  // The value of the current text; an invalid (default) value when reading
  // throws.
  T value() {
    try {
      return traits::read(get_text());
    } catch (const std::exception&) {
      return T{};
    }
  }

 private:
  struct Reading {
    std::string text;
    bool valid = false;
    std::string canonical;
  };
  // A table asks for validity, canonical and shown form of one text in a
  // row: the text is read once for the three.
  const Reading& reading(const std::string& text) {
    if (has_last_ && last_.text == text) return last_;
    last_.text = text;
    last_.valid = false;
    last_.canonical.clear();
    try {
      const T value = traits::read(text);
      if (traits::valid(value)) {
        last_.valid = true;
        last_.canonical = traits::canonical(value);
      }
    } catch (const std::exception&) {
    }
    has_last_ = true;
    return last_;
  }
  Reading last_;
  bool has_last_ = false;
};

using date_input_field = interpreted_input_field<Simple_date>;
using money_input_field = interpreted_input_field<Money>;
using transaction_or_invoice_number_input_field = interpreted_input_field<Transaction_or_invoice_number>;
using transaction_number_input_field = interpreted_input_field<Transaction_number>;
using invoice_number_input_field = interpreted_input_field<Invoice_number>;
// The quantity of an invoice line, kept with every decimal typed.
using quantity_input_field = interpreted_input_field<Quantity>;

}  // namespace sarnik
