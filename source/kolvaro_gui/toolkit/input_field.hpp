#pragma once
// The family of input fields: every place where the user types a value. A
// field is an FLTK group that owns its child widgets and offers one set of
// virtual operations: read and write its text, judge a text, turn a text into
// its stored (normalize), canonical (format) and shown (display) forms, colour
// itself, become read-only, and tell its owner that the user changed it.
//
// A field never decides its own colours: its owner re-colours it after a
// change (normal_colours_ for a valid or empty text, error_colours_ otherwise).
//
// Change notification: the owner's handler (a std::function<void()> the owner
// keeps alive as long as the field) is called without arguments when the user
// leaves a changed text box; set_text and clear_text never call it. A field
// inside another field is made with the outer field's notify_relay_ as its
// handler, so a change travels outwards.
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

#include <string>
#include <string_view>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

class generic_input_field : public Fl_Group {
 public:
  // Made under the current FLTK group (precondition, reported for
  // "add_widget"). `handler` may be null: then nobody is told of changes.
  generic_input_field(int x, int y, int w, int h, Callback* handler);
  ~generic_input_field() override;

  // The field's text (cleaned: valid UTF-8, at most 256 code points, no
  // control bytes, trimmed).
  virtual std::string get_text() = 0;
  // Replaces the text (cleaned the same way); never notifies.
  virtual void set_text(const std::string& text) = 0;
  // Empties the text; never notifies.
  virtual void clear_text() = 0;
  // is_valid_text of the current text.
  virtual bool is_valid();
  // Whether the field accepts the text; the base accepts every text.
  virtual bool is_valid_text(const std::string& text);
  // normalize of the current text is empty.
  virtual bool is_blank();
  // The stored form of the current text / of a text (base: unchanged).
  virtual std::string normalize();
  virtual std::string normalize(const std::string& text);
  // The canonical form written back after a valid entry (base: normalize).
  virtual std::string format();
  virtual std::string format(const std::string& text);
  // The form shown in a table cell that is not being edited (base: format).
  virtual std::string display();
  virtual std::string display(const std::string& text);
  // The base sets only the group's own colour, without a redraw; the pair
  // form uses the pair's background.
  virtual void set_colour(Fl_Color colour);
  virtual void set_colour(const Colour_pair& colours);
  virtual void set_read_only(bool read_only) = 0;
  // Runs the owner's handler when the field has one.
  virtual void notify();

  // What an inner widget calls to report a change: runs notify.
  Callback notify_relay_;

 private:
  Callback* handler_;
};

// A free-text field: one Fl_Input that always fills the field. A text too
// long for the box shows from its start whenever the user is not in the
// field (after set_text, clear_text and when the focus leaves), so what is
// read there is never the tail of a longer text; while the user is in it,
// the box follows the cursor.
class any_input_field : public generic_input_field {
 public:
  // Preconditions and handler as generic_input_field. The text box takes the
  // look and feel's font, size and colour and fires its callback when it
  // loses the focus after its text changed (Enter is left to the window).
  any_input_field(int x, int y, int w, int h, Callback* handler);

  std::string get_text() override;
  // get_text with each TAB, which the box takes from a paste and shows as
  // "^I", read as a blank instead of dropped: for texts that name something
  // (a customer, a book), where "Hansen<TAB>Byg" stands for "Hansen Byg".
  std::string get_text_tabs_as_blanks();
  void set_text(const std::string& text) override;
  void clear_text() override;
  // Sets the text box's background (redrawn) and the group's colour.
  void set_colour(Fl_Color colour) override;
  // Background, then text colour, then a redraw: both colours apply.
  void set_colour(const Colour_pair& colours) override;
  void set_read_only(bool read_only) override;
  // The focus given to the field goes on to its text box.
  int handle(int event) override;

  Fl_Input* input_;
};

// The width of an any_input_field that shows `text` whole, with the cursor
// after it, in the look and feel's font and size: the text, the room FLTK's
// text box keeps beside it, and the frame.
int input_field_width(std::string_view text);

// A text at least as wide as any amount written in the look and feel's font
// and size: the bound ("-10.000.000.000.000,00") with every digit the
// font's widest.
std::string widest_amount_text();

// The width of a figure field (an amount, a quantity) that shows every
// figure a line can hold whole, with its sign, also with the cursor after
// it: any amount up to the bound (widest_amount_text) and any quantity (to
// its most decimals), at the present text size. A text longer than these
// (no figure) shows from its start while the user is not in the field.
int figure_field_width();

}  // namespace sarnik
