#pragma once
// Widget callbacks and FLTK timeouts run stored callables. A callable lives in
// the widget, or in its owner when the widget is given its address; the
// address is the FLTK user data of the callback or timeout.
#include <functional>

class Fl_Widget;

namespace sarnik {

using Callback = std::function<void()>;

// FLTK widget callback: runs the Callback at `data` when data is not null and
// the callable holds a target; does nothing otherwise.
void run_std_function_callback(Fl_Widget* widget, void* data);

// FLTK timeout callback, same rule as run_std_function_callback.
void run_std_function_timeout(void* data);

}  // namespace sarnik
