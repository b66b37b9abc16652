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

// A display-and-input field around one input part (a field made as its
// child with notify_relay_ as handler, which the concrete field sets), to
// which text, validity, colour, read-only and editing go.
class Display_and_input_part_field : public Display_and_input_field_base {
 public:
  using Display_and_input_field_base::Display_and_input_field_base;

  std::string get_text() override;
  // The input part is emptied and the label shows nothing.
  void clear_text() override;
  // Whether the input part's text is valid (the argument is not read).
  bool is_valid() override;
  bool is_valid_text(const std::string& text) override;
  // The input part and the label.
  void set_colour(Fl_Color colour) override;
  using Display_and_input_field_base::set_colour;
  void set_read_only(bool read_only) override;
  // Shows the input part and gives it the focus.
  void show_input(const std::string& text) override;
  void hide_input() override;

 protected:
  // After the input part reported a change: the label shows `text`, at once
  // when the focus left the field, else when it leaves (the focus went from
  // the text part to "..." and the field still edits).
  void label_after_change(const std::string& text);

  generic_input_field* input_part_ = nullptr;
};

}  // namespace sarnik
