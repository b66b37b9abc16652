/*
 * Both FLTK callback forms share one routine that casts the user data to a Callback and runs it.
 */
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

void run_std_function_callback(Fl_Widget*, void* data) { run_std_function_timeout(data); }

void run_std_function_timeout(void* data) {
  if (data == nullptr) return;
  auto& callable = *static_cast<Callback*>(data);
  if (callable) callable();
}

}  // namespace sarnik
