/*
 * Joins a text part and a square button into one field. Text, normalising and colour calls go
 * straight to the text part, which holds the value, while the button and F2 both end in the
 * derived class's open_selection_window. The read-only state is also kept here, because F2 does
 * not pass through the button.
 */
#include "kolvaro_gui/toolkit/selection_input_field.hpp"

#include <FL/Fl.H>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

selection_input_field::selection_input_field(int x, int y, int w, int h, Callback* handler)
    : generic_input_field(x, y, w, h, handler) {
  // The virtual call is made at click time, so it reaches the derived class's chooser although it
  // is bound in the base constructor.
  open_relay_ = [this] { open_selection_window(); };
  field_ = new any_input_field(x, y, w - h, h, &notify_relay_);
  apply_label_style(field_);
  button_ = new Button(x + w - h, y, h, h, "...", &open_relay_);
  apply_label_style(button_);
  resizable(nullptr);
  end();
}

selection_input_field::~selection_input_field() { open_relay_ = nullptr; }

std::string selection_input_field::get_text() { return field_->get_text(); }
void selection_input_field::set_text(const std::string& text) { field_->set_text(text); }
void selection_input_field::clear_text() { field_->clear_text(); }
std::string selection_input_field::normalize() { return field_->normalize(); }
std::string selection_input_field::normalize(const std::string& text) { return field_->normalize(text); }
void selection_input_field::set_colour(Fl_Color colour) { field_->set_colour(colour); }

void selection_input_field::set_read_only(bool read_only) {
  read_only_ = read_only;
  field_->set_read_only(read_only);
  if (read_only)
    button_->deactivate();
  else
    button_->activate();
}

void selection_input_field::resize(int x, int y, int w, int h) {
  // Fl_Group::resize is bypassed and the parts are placed by hand: with w 200 and h 25 the text
  // part is 175 wide and the button starts at x + 175.
  Fl_Widget::resize(x, y, w, h);
  field_->resize(x, y, w - h, h);
  button_->resize(x + w - h, y, h, h);
}

int selection_input_field::handle(int event) {
  // The key is consumed even when read-only, so it does not travel on to a parent.
  if (event == FL_KEYDOWN && Fl::event_key() == FL_F + 2) {
    if (!read_only_) open_selection_window();
    return 1;
  }
  if (event == FL_FOCUS) return field_->take_focus();
  // Tab leaves the field for the next field or table cell, not for "...":
  // the chooser is F2's, or the mouse's.
  if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab) return 0;
  return Fl_Group::handle(event);
}

}  // namespace sarnik
