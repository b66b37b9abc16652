#pragma once
// A dialogue's refusal of OK that names the field to give the focus to: the
// OK handler catches the error, shows its text and focuses `fault_field`.
#include <stdexcept>

#include "kolvaro_gui/toolkit/input_field.hpp"

namespace sarnik {

// Sets `fault_field` to `field` and throws std::runtime_error(text).
[[noreturn]] inline void refuse_field(generic_input_field*& fault_field, generic_input_field* field,
                                      const char* text) {
  fault_field = field;
  throw std::runtime_error(text);
}

}  // namespace sarnik
