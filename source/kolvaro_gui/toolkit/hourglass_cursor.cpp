/*
 * Switches the cursor through fl_cursor, swallowing exceptions because one leaving a noexcept
 * constructor or a destructor would end the program.
 */
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"

#include <FL/fl_draw.H>

namespace sarnik {

Hourglass_cursor::Hourglass_cursor() noexcept {
  try {
    fl_cursor(FL_CURSOR_WAIT);
  } catch (...) {
  }
}

Hourglass_cursor::~Hourglass_cursor() {
  try {
    fl_cursor(FL_CURSOR_DEFAULT);
  } catch (...) {
  }
}

}  // namespace sarnik
