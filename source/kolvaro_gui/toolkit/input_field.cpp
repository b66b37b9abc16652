#include "kolvaro_gui/toolkit/input_field.hpp"

#include <FL/Fl.H>

#include "foundation/contract.hpp"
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
  input_ = new Fl_Input(x, y, 100, 30);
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

void any_input_field::set_text(const std::string& text) {
  input_->value(utf_convert::sanitize(text, text_limit).c_str());
}

void any_input_field::clear_text() { input_->value(nullptr); }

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

}  // namespace sarnik
