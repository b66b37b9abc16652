/*
 * Swaps a label and an input part as the keyboard focus enters and leaves the group. handle()
 * looks at where Fl::focus() is to tell a move from outside from one between children, and
 * editing_ records which of the two is in use. The part field forwards its calls to input_part_,
 * which the concrete field must set first.
 */
#include "kolvaro_gui/toolkit/display_and_input_field.hpp"

#include <FL/Fl.H>

#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Display_and_input_field_base::Display_and_input_field_base(int x, int y, int w, int h, Callback* handler)
    : generic_input_field(x, y, w, h, handler) {
  display_ = add_widget<White_label>(x, y, w, h);
  resizable(nullptr);
}

void Display_and_input_field_base::set_read_only(bool read_only) { read_only_ = read_only; }

void Display_and_input_field_base::show_label(const std::string& text) {
  hide_input();
  display_->show();
  display_->copy_label(literal_label(text).c_str());
  display_->redraw();
  // Left true, this would make the next FL_FOCUS skip show_input() and the label would stay.
  editing_ = false;
}

int Display_and_input_field_base::handle(int event) {
  switch (event) {
    case FL_FOCUS:
      // FLTK asks before it moves the focus: Fl::focus() is where it was.
      if (!contains(Fl::focus()) && !editing_) {
        // Set before show_input(), which itself moves the focus: an FL_FOCUS arriving during that
        // move then finds editing already on.
        editing_ = true;
        display_->hide();
        show_input({});
      }
      return 1;
    case FL_UNFOCUS:
      // FLTK tells after it moved the focus: Fl::focus() is where it went.
      if (!contains(Fl::focus()) && editing_) {
        editing_ = false;
        hide_input();
        display_->show();
      }
      return 1;
    case FL_PUSH:
      // Taking the focus first swaps the label for the input part, so the same click can then be
      // passed on to the input.
      take_focus();
      return Fl_Group::handle(event);
    default:
      return Fl_Group::handle(event);
  }
}

std::string Display_and_input_part_field::get_text() { return input_part_->get_text(); }

void Display_and_input_part_field::clear_text() {
  input_part_->clear_text();
  display_->copy_label("");
  display_->redraw();
}

bool Display_and_input_part_field::is_valid() { return input_part_->is_valid(); }
bool Display_and_input_part_field::is_valid_text(const std::string&) { return input_part_->is_valid(); }

void Display_and_input_part_field::set_colour(Fl_Color colour) {
  input_part_->set_colour(colour);
  display_->color(colour);
  display_->redraw();
}

void Display_and_input_part_field::set_read_only(bool read_only) {
  Display_and_input_field_base::set_read_only(read_only);
  input_part_->set_read_only(read_only);
}

void Display_and_input_part_field::show_input(const std::string&) {
  input_part_->show();
  input_part_->take_focus();
  input_part_->redraw();
}

void Display_and_input_part_field::hide_input() { input_part_->hide(); }

void Display_and_input_part_field::label_after_change(const std::string& text) {
  // With the focus still inside, only the hidden label's text changes; show_label() would hide the
  // input in use. FL_UNFOCUS later reveals the label with this text.
  if (contains(Fl::focus())) {
    display_->copy_label(literal_label(text).c_str());
  } else {
    show_label(text);
  }
}

}  // namespace sarnik
