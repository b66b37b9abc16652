#pragma once
// The basic widget classes every screen is built from: labels, buttons (each
// label names its key), the button row, the Tab-wrapping group and Panel, the
// base of every view in the main window.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <ostream>
#include <string>
#include <string_view>

#include "foundation/money.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

// Left-aligned, inside, wrapped text (a copy); an empty text gives no label.
class Label : public Fl_Box {
 public:
  Label(int x, int y, int w, int h, const std::string& text = {});
};

// A label that runs its callback when its shortcut key is pressed; its text
// names the key. The callback is kept, or given by address (null: none).
class Active_label : public Label {
 public:
  Active_label(int x, int y, int w, int h, const std::string& text, Callback callback,
               int shortcut_key);
  Active_label(int x, int y, int w, int h, const std::string& text, const Callback* callback,
               int shortcut_key);
  int handle(int event) override;

 private:
  Callback callback_;
  const Callback* callback_address_ = nullptr;
  int shortcut_key_;
};

// A label on a white bordered box, as a field shows its value: one line
// that stays inside the box. A text too wide for the box is drawn cut, ending
// in "…"; the label keeps the whole text. The label's text is literal
// (literal_label).
class White_label : public Label {
 public:
  White_label(int x, int y, int w, int h, const std::string& text = {});
  void draw() override;
};


// A push button. Its label's '&' letter presses it as well as a key given as
// its shortcut ("&Gem" with F10 or Enter answers Alt+G too), where FLTK
// would drop the letter once a shortcut is set.
class Button : public Fl_Button {
 public:
  // Keeps the callback; sets the shortcut only when it is not 0.
  Button(int x, int y, int w, int h, const std::string& label, Callback callback, int shortcut_key = 0);
  // Runs the caller's callable at `callback` (not kept; null: no callback).
  Button(int x, int y, int w, int h, const std::string& label, const Callback* callback);
  int handle(int event) override;

 private:
  Callback callback_;
};

// A button pressed by Enter too.
class Return_button : public Button {
 public:
  Return_button(int x, int y, int w, int h, const std::string& label, Callback callback);
  Return_button(int x, int y, int w, int h, const std::string& label, const Callback* callback);
};

// "OK (Enter)".
class OK_button : public Return_button {
 public:
  OK_button(int x, int y, int w, int h, const Callback* callback);
};

// A button pressed by Esc too; its label names the key ("Fortryd (Esc)").
class Cancel_button : public Button {
 public:
  Cancel_button(int x, int y, int w, int h, const std::string& label, Callback callback);
  Cancel_button(int x, int y, int w, int h, const std::string& label, const Callback* callback);
};

// "Udskriv (ctrl+P)", pressed by ctrl+P too.
class Print_button : public Button {
 public:
  Print_button(int x, int y, int w, int h, Callback callback);
  Print_button(int x, int y, int w, int h, const Callback* callback);
};

// An FLTK button class (check or round radio button) with a kept callable,
// empty when made; its label is set when not empty.
template <class T>
class FLButton : public T {
 public:
  FLButton(int x, int y, int w, int h, const std::string& label = {}) : T(x, y, w, h) {
    if (!label.empty()) this->copy_label(label.c_str());
    this->callback(run_std_function_callback, &callback_);
  }
  Callback callback_;
};

// A row of buttons; made current, with a resizable corner box.
class Button_group : public Fl_Group {
 public:
  Button_group(int x, int y, int w, int h);
};

// A group in which Tab and Shift+Tab move the focus among the children and
// wrap at either end instead of leaving the group.
class Tab_corrected_group : public Fl_Group {
 public:
  Tab_corrected_group(int x, int y, int w, int h);
  int handle(int event) override;
};

struct Work_area {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The base of every view of the main window: at the current group's corner
// and of its size (the main window's client area, as the user sized it), or
// in a window of its own main_window_width_ (no wider than the screen takes)
// by main_window_height_; its work area lies inside the margins. Made
// current. Precondition: a current group.
class Panel : public Tab_corrected_group {
 public:
  Panel();
  // Prints the view; the base prints nothing.
  virtual void print() {}
  Work_area work_area;
};

// A text as an FLTK label shows it literally: each '@' doubled, since FLTK
// takes an '@' in a label for the start of a symbol and drops the rest.
std::string literal_label(std::string_view text);

// Sets the title of the window that holds `widget` to the stream's text.
void set_window_title_from_stream(Fl_Widget* widget, std::ostream& os);

// The amount's Danish text without a minus sign (debit and credit columns show
// the sign by their place); empty for the missing amount.
std::string money_text_unsigned(const Money& amount);

}  // namespace sarnik
