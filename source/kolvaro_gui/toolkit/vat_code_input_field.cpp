/*
 * Accepts a lone dash or a code found in the register, and normalises typed text by trimming and
 * upper-casing it.
 */
#include "kolvaro_gui/toolkit/vat_code_input_field.hpp"

#include "foundation/danish_locale.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {

vat_code_input_field::vat_code_input_field(int x, int y, int w, int h, Callback* handler,
                                           const Vat_codes* vat_codes)
    : any_input_field(x, y, w, h, handler), vat_codes_(vat_codes) {}

bool vat_code_input_field::is_valid_text(const std::string& text) {
  if (text == "-") return true;
  // Upper-cases without trimming: "i25" is looked up as "I25". Without a register only "-" is
  // valid.
  return vat_codes_ != nullptr && vat_codes_->code_exists(to_upper(text));
}

std::string vat_code_input_field::format(const std::string& text) {
  return to_upper(utf_convert::trim(text));
}

}  // namespace sarnik
