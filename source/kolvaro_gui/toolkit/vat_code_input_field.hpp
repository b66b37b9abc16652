#pragma once
// The VAT-code field: valid for "-" and for the codes of the book; shown and
// stored trimmed in Danish upper case ("i25 " gives "I25").
#include <string>

#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"

namespace sarnik {

class vat_code_input_field : public any_input_field {
 public:
  // `vat_codes` is the book's register, not owned; it must outlive the field.
  vat_code_input_field(int x, int y, int w, int h, Callback* handler, const Vat_codes* vat_codes);

  bool is_valid_text(const std::string& text) override;
  std::string format(const std::string& text) override;
  using any_input_field::format;

  const Vat_codes* vat_codes_;
};

}  // namespace sarnik
