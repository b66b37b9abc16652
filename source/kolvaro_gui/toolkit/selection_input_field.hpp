#pragma once
// An input field whose value may also be picked from a list: a text part for
// typing and, at its right end, a square "..." button. The button and F2 open
// the field's modal chooser (open_selection_window, supplied by each concrete
// field); a choice is written into the text part and the owner is told once
// (notify), a cancelled chooser changes nothing and tells nobody; either way
// the field has the keyboard focus afterwards. Tab passes the button by: it
// leaves the field for the next field or table cell.
//
// Text, validity and the three forms are those of the concrete field; the
// text part holds the text. A colour pair changes only the text part's
// background (the owner's error and normal colours). Read-only: nothing can
// be typed, the button is inactive and F2 opens nothing.
//
// User-interface thread only; the chooser runs a nested event loop, during
// which the field must stay alive (it belongs to the window the chooser
// blocks).
#include <string>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"

namespace sarnik {

class selection_input_field : public generic_input_field {
 public:
  // Under the current FLTK group (precondition of every field); the text part
  // is w - h wide, the button h by h at the right end.
  selection_input_field(int x, int y, int w, int h, Callback* handler);
  ~selection_input_field() override;

  std::string get_text() override;
  void set_text(const std::string& text) override;
  void clear_text() override;
  std::string normalize() override;
  std::string normalize(const std::string& text) override;
  // The text part's background; the pair form (inherited) uses it too.
  void set_colour(Fl_Color colour) override;
  using generic_input_field::set_colour;
  void set_read_only(bool read_only) override;
  // Lays the two parts out in the new rectangle.
  void resize(int x, int y, int w, int h) override;
  // F2 opens the chooser (unless read-only); the focus goes on to the text
  // part; Tab is left to the field's owner; everything else as for any
  // group.
  int handle(int event) override;

  // Opens the modal chooser; writes and notifies only when something was
  // chosen; gives the focus back to the field.
  virtual void open_selection_window() = 0;

  bool read_only() const { return read_only_; }

  any_input_field* field_;
  Button* button_;
  // The button's callback data: runs open_selection_window.
  Callback open_relay_;

 private:
  bool read_only_ = false;
};

}  // namespace sarnik
