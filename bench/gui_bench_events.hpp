#pragma once
// What the GUI benchmarks do as the user does: press a dialogue's button
// found by its label, and press a key through a window.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <string>
#include <string_view>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik::bench {

// The button of the group (searched through its subgroups) whose label is
// `label` exactly; null when none.
inline Fl_Button* find_button(Fl_Group& group, std::string_view label) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (auto* button = dynamic_cast<Fl_Button*>(child); button != nullptr && button->label() != nullptr &&
                                                        label == button->label())
      return button;
    if (Fl_Group* inner = child->as_group())
      if (Fl_Button* found = find_button(*inner, label)) return found;
  }
  return nullptr;
}

// One key without modifiers and text (FL_KEYDOWN, then FL_KEYUP) through
// the window, then the drawing it caused.
inline void press_key(Fl_Window& window, int keysym) {
  Fl::e_keysym = keysym;
  Fl::e_original_keysym = keysym;
  Fl::e_state = 0;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  Fl::handle(FL_KEYDOWN, &window);
  Fl::handle(FL_KEYUP, &window);
  Fl::flush();
}

// The display opened and the start-up look and feel installed, once.
inline void initialise_gui() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

// One key with its text (FL_KEYDOWN, then FL_KEYUP) through the window, as
// FLTK delivers a typed key, then the drawing it caused.
inline void type_key(Fl_Window& window, int keysym, const char* text) {
  static std::string buffer;
  buffer = text;
  Fl::e_keysym = keysym;
  Fl::e_original_keysym = keysym;
  Fl::e_state = 0;
  Fl::e_text = buffer.data();
  Fl::e_length = static_cast<int>(buffer.size());
  Fl::handle(FL_KEYDOWN, &window);
  Fl::e_length = 0;
  Fl::handle(FL_KEYUP, &window);
  Fl::flush();
}

}  // namespace sarnik::bench
