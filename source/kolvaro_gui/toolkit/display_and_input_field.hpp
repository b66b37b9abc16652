#pragma once
// A field that shows the record its text names as a plain label and turns
// into an input field, in the same place, only while it has the keyboard
// focus: focus arriving from outside hides the label and shows the input part
// (show_input), focus leaving the field shows the label again (hide_input).
// Moving the focus inside the field (text part to "..." button) changes
// nothing. A click on the label gives the field the focus.
//
// User-interface thread only.
#include <string>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"

namespace sarnik {

class Display_and_input_field_base : public generic_input_field {
 public:
  // Under the current FLTK group: the group with the label over all of it.
  Display_and_input_field_base(int x, int y, int w, int h, Callback* handler);

  // Records the flag; a concrete field passes it on to its input part.
  void set_read_only(bool read_only) override;
  int handle(int event) override;

  // Shows the input part and gives it the focus (`text` is for fields that
  // start editing with a text; the customer field ignores it).
  virtual void show_input(const std::string& text) = 0;
  virtual void hide_input() = 0;

  // Back to the label: hides the input part and shows the label with the
  // text; the next focus arriving from outside starts editing again.
  void show_label(const std::string& text);

  White_label* display_;
  bool read_only_ = false;
  bool editing_ = false;
};

}  // namespace sarnik
