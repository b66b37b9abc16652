#pragma once
// What the GUI benchmarks do as the user does: press a dialogue's button
// found by its label, and press a key through a window.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <string_view>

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

}  // namespace sarnik::bench
