#include "kolvaro_gui/toolkit/input_field.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/contract.hpp"
#include "foundation/money.hpp"
#include "foundation/quantity.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

constexpr int text_limit = 256;

// Fields are made under the current group like every widget of add_widget;
// checked before the group itself is made.
int checked_x(int x) {
  check_precondition(Fl_Group::current() != nullptr, "add_widget", "Fl_Group::current() != nullptr");
  return x;
}

// The text box's callback: only a changed text is reported. FLTK also calls
// a read-only box back on every mouse click, and calls a box back again when
// it is hidden while its change is being reported (the flag is cleared only
// after the callback); clearing it first reports each change once.
void report_change(Fl_Widget* input, void* relay) {
  if (!input->changed()) return;
  input->clear_changed();
  run_std_function_callback(input, relay);
}

// FLTK's text box scrolls its text only when the text and this much room
// after it do not fit inside the frame.
constexpr int text_box_room = 4;

// The text box of a free-text field. While the user is in it, it follows
// the cursor as FLTK's box does. While the user is elsewhere it shows its
// text from the start, so a text too long for it shows its beginning (an
// amount its sign and leading digits) rather than its tail; the cursor
// comes back where FLTK had it when the focus does (after an alt-tab or a
// message the user types on where he was).
class Text_box : public Fl_Input {
 public:
  using Fl_Input::Fl_Input;

  void show_start() {
    // Once the start shows, a cursor at 0 is ours, not the one to give back.
    if (!showing_start_ || position() != 0 || mark() != 0) {
      kept_position_ = position();
      kept_mark_ = mark();
    }
    showing_start_ = true;
    position(0);
    redraw();
  }

  int handle(int event) override {
    if (event == FL_FOCUS && showing_start_) {
      showing_start_ = false;
      // Only focus coming from elsewhere brings the cursor back: FLTK also
      // asks a box that has the focus whether it takes it (a click gives
      // the focus, then places the cursor itself).
      if (Fl::focus() != this) position(kept_position_, kept_mark_);
    }
    Fl_Widget_Tracker alive(this);
    const int used = Fl_Input::handle(event);
    // The change is reported while the focus leaves, and its handler may
    // write the text anew: the start is shown after it.
    if (event == FL_UNFOCUS && alive.exists()) show_start();
    return used;
  }

 private:
  bool showing_start_ = false;
  int kept_position_ = 0;
  int kept_mark_ = 0;
};

// The text with each of its digits replaced by the digit that is widest in
// the look and feel's font and size: no figure of its form is wider.
std::string with_widest_digits(std::string text) {
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  char widest = '0';
  for (char digit = '1'; digit <= '9'; ++digit)
    if (fl_width(&digit, 1) > fl_width(&widest, 1)) widest = digit;
  for (char& c : text)
    if (c >= '0' && c <= '9') c = widest;
  return text;
}

// Every field's text box is a Text_box (made in any_input_field's
// constructor).
Text_box& text_box(Fl_Input* input) { return *static_cast<Text_box*>(input); }

}  // namespace

generic_input_field::generic_input_field(int x, int y, int w, int h, Callback* handler)
    : Fl_Group(checked_x(x), y, w, h), notify_relay_([this] { notify(); }), handler_(handler) {
  apply_label_style(this);
  if (handler_ != nullptr) callback(run_std_function_callback, handler_);
  when(FL_WHEN_NEVER);
}

generic_input_field::~generic_input_field() { notify_relay_ = nullptr; }

bool generic_input_field::is_valid() { return is_valid_text(get_text()); }
bool generic_input_field::is_valid_text(const std::string&) { return true; }
bool generic_input_field::is_blank() { return normalize(get_text()).empty(); }
std::string generic_input_field::normalize() { return normalize(get_text()); }
std::string generic_input_field::normalize(const std::string& text) { return text; }
std::string generic_input_field::format() { return format(get_text()); }
std::string generic_input_field::format(const std::string& text) { return normalize(text); }
std::string generic_input_field::display() { return display(get_text()); }
std::string generic_input_field::display(const std::string& text) { return format(text); }

void generic_input_field::set_colour(Fl_Color colour) { color(colour); }

void generic_input_field::set_colour(const Colour_pair& colours) {
  set_colour(static_cast<Fl_Color>(to_fl_color(colours.background)));
}

void generic_input_field::notify() {
  if (handler_ != nullptr) do_callback(this, user_data());
}

any_input_field::any_input_field(int x, int y, int w, int h, Callback* handler)
    : generic_input_field(x, y, 100, 30, handler) {
  // Made at the group's first size and then stretched with it, so the text
  // box always fills the field.
  input_ = new Text_box(x, y, 100, 30);
  input_->labelfont(look_and_feel.font_);
  input_->labelsize(look_and_feel.label_size_);
  input_->labelcolor(to_fl_color(look_and_feel.foreground_));
  input_->textfont(look_and_feel.font_);
  input_->textsize(look_and_feel.label_size_);
  input_->box(FL_BORDER_BOX);
  input_->callback(report_change, &notify_relay_);
  resizable(input_);
  end();
  resize(x, y, w, h);
}

std::string any_input_field::get_text() {
  const char* value = input_->value();
  const std::string repaired = utf_convert::repair_utf8(value != nullptr ? value : "", text_limit);
  return utf_convert::sanitize(repaired, text_limit);
}

std::string any_input_field::get_text_tabs_as_blanks() {
  const char* value = input_->value();
  std::string text = utf_convert::repair_utf8(value != nullptr ? value : "", text_limit);
  std::replace(text.begin(), text.end(), '\t', ' ');
  return utf_convert::sanitize(text, text_limit);
}

void any_input_field::set_text(const std::string& text) {
  input_->value(utf_convert::sanitize(text, text_limit).c_str());
  // FLTK puts the cursor after a new text; the user, when not in the field,
  // reads it from its start.
  if (Fl::focus() != input_) text_box(input_).show_start();
}

void any_input_field::clear_text() {
  input_->value(nullptr);
  if (Fl::focus() != input_) text_box(input_).show_start();
}

void any_input_field::set_colour(Fl_Color colour) {
  input_->color(colour);
  input_->redraw();
  color(colour);
}

void any_input_field::set_colour(const Colour_pair& colours) {
  set_colour(static_cast<Fl_Color>(to_fl_color(colours.background)));
  input_->textcolor(to_fl_color(colours.text));
  redraw();
}

void any_input_field::set_read_only(bool read_only) {
  if (read_only)
    input_->type(input_->type() | FL_INPUT_READONLY);
  else
    input_->type(input_->type() & ~FL_INPUT_READONLY);
}

int any_input_field::handle(int event) {
  if (event == FL_FOCUS) return input_->take_focus();
  return Fl_Group::handle(event);
}

int input_field_width(std::string_view text) {
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  const double width = fl_width(text.data(), static_cast<int>(text.size()));
  return static_cast<int>(std::ceil(width)) + text_box_room + Fl::box_dw(FL_BORDER_BOX);
}

std::string widest_amount_text() {
  return with_widest_digits(Money::from_hundredths(-Money::max_read_back_hundredths).to_string(true));
}

int figure_field_width() {
  // The longest quantity is 0 with the most decimals ("0,000000000000000001"):
  // its digits are bounded too, so whole digits take the place of decimals.
  const std::string widest_quantity = with_widest_digits("0," + std::string(Quantity::max_decimals, '0'));
  return std::max(input_field_width(widest_amount_text()), input_field_width(widest_quantity));
}

}  // namespace sarnik
