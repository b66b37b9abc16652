#include "kolvaro_gui/toolkit/windows.hpp"

#include <FL/Fl.H>

#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Window::Window(int w, int h, const std::string& title) : Fl_Window(w, h) { copy_label(title.c_str()); }

Timed_modal_window::Timed_modal_window(int w, int h, const std::string& title, double timeout_seconds)
    : Window(w, h, title) {
  hide_call_ = [this] { hide(); };
  tick_call_ = [this] {
    Fl::repeat_timeout(0.1, run_std_function_timeout, &tick_call_);
    tick();
  };
  logging::log_debug() << "Modal window open \"" << title << "\"";
  set_modal();
  if (timeout_seconds > 0) Fl::add_timeout(timeout_seconds, run_std_function_timeout, &hide_call_);
  Fl::add_timeout(0.1, run_std_function_timeout, &tick_call_);
}

Timed_modal_window::~Timed_modal_window() {
  Fl::remove_timeout(run_std_function_timeout, &tick_call_);
  Fl::remove_timeout(run_std_function_timeout, &hide_call_);
}

void Timed_modal_window::hide() {
  Fl::remove_timeout(run_std_function_timeout, &tick_call_);
  Fl::remove_timeout(run_std_function_timeout, &hide_call_);
  logging::log_debug() << "Modal window close \"" << (label() != nullptr ? label() : "") << "\"";
  Fl_Window::hide();
}

Dialogue_window::Dialogue_window(int w, int h, const std::string& title, double timeout_seconds)
    : Timed_modal_window(w, h, title, timeout_seconds) {
  update_work_area();
  add_resizable_corner_box();
}

void Dialogue_window::update_work_area() {
  // Children of a window are placed relative to it.
  work_area = {look_and_feel.margin_, look_and_feel.vertical_margin_, w() - 2 * look_and_feel.margin_,
               h() - 2 * look_and_feel.vertical_margin_};
}

void run_modal_loop(Fl_Window& window) {
  window.show();
  while (window.shown()) Fl::wait();
}

}  // namespace sarnik
