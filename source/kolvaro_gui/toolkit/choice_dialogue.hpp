#pragma once
// All short messages and questions: an optional icon character in a box, a
// text and up to three buttons, sized to the content by measuring the texts in
// the look-and-feel font. Button 1 is rightmost and pressed by Enter.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <exception>
#include <string>
#include <utility>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// Width and height a text needs in font_ at label_size_: the widest line
// (measured without wrapping) plus the width of four zeros, and the number of
// lines times line_height_. A final line break starts no line; the empty text
// has no lines.
std::pair<int, int> measure_text(const std::string& text);

class Choice_dialogue : public Dialogue_window {
 public:
  // An empty button label leaves that button out. `choice`, when given, is
  // set to 0 now and to the number of the button pressed. The icon is no or
  // one code point. The text box is at most 57 "m" by 14 lines and no larger
  // than a framed window on the screen leaves (window_room), so the
  // dialogue shows whole, without scroll bars: a text that fits is shown in a label
  // of its own size, one too wide wraps at its blanks in a label of the
  // box's width, and one that is then too tall, or holds a word longer than
  // a line, goes into a display of the box's size that wraps it and scrolls
  // vertically. The text is shown as written ('@' is
  // no symbol). A timeout above 0 closes the dialogue after that many
  // seconds.
  Choice_dialogue(const std::string& title, const std::string& text, const std::string& button1,
                  const std::string& button2, const std::string& button3, int* choice,
                  const std::string& iconchar, const Colour_pair& icon_colours, double timeout_seconds);
  ~Choice_dialogue() override;
  // Stores n in the caller's int (when given), then hides.
  void choose(int n);
  // Detaches the text buffer from the display, then hides.
  void hide() override;
  // Shows the window and gives button 1 the focus (FLTK gives a window's
  // focus to its first child that takes it, which would be button 3).
  void show() override;

 protected:
  Fl_Text_Buffer buffer_{0, 1024};
  Fl_Text_Display* display_ = nullptr;
  int* choice_ = nullptr;
  Label* icon_label_ = nullptr;
  Label* text_label_ = nullptr;
  Button* button1_ = nullptr;
  Button* button2_ = nullptr;
  Button* button3_ = nullptr;
  Callback choose1_;
  Callback choose2_;
  Callback choose3_;
};

// Runs a Choice_dialogue made from the arguments modally and destroys it.
void run_choice_dialogue(const std::string& title, const std::string& text, const std::string& button1,
                         const std::string& button2, const std::string& button3, int* choice,
                         const std::string& iconchar, const Colour_pair& icon_colours,
                         const double& timeout_seconds);

// Icon "i", one button "OK". A timeout of 0 or less waits for the user.
void show_information_message(const std::string& title, const std::string& text, double timeout_seconds);
// The same titled "Kolvaro".
void show_information_with_product_title(const std::string& text, double timeout_seconds);
// Icon "!", one button "Luk".
void show_error_message(const std::string& title, const std::string& text, double timeout_seconds);
// The same titled "Kolvaro", waiting for the user.
void show_error_with_product_title(const std::string& text);
// Titled "Kolvaro", icon "?"; returns 1, 2 or 3 for the button pressed, 0 when
// the dialogue closed otherwise (Esc, close button, timeout).
int ask_question(const std::string& text, const std::string& button1, const std::string& button2,
                 const std::string& button3, double timeout_seconds);
// A question (titled `title`, icon "?") whose one answer deletes or discards
// the user's work: the answer that keeps it is the default (button 1:
// rightmost, with the focus, taken by Enter), and Esc or the close box keep
// too, so a key pressed by habit loses nothing. True only when the
// discarding button was pressed.
bool ask_before_discarding(const std::string& text, const std::string& keep_button, const std::string& discard_button,
                           const std::string& title = "Kolvaro");
// show_error_message with the exception's text for the user
// (failure_text_for_user: a lock that could not be had says whose it is and
// why, a system error gives its reason in Danish), waiting for the user.
void show_exception_message(const std::string& title, const std::exception& e);

}  // namespace sarnik
