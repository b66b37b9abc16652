/*
 * Keeps the user interface responsive while work goes on: a dialogue moves its "Vent" line on a
 * timer, and run_until pumps FLTK events under it until a test holds or the dialogue closes. Both
 * public runners pass their condition to run_until as that test. A job ends the wait through
 * signal_job_done, which sets the flag the test reads.
 */
#include "kolvaro_gui/toolkit/wait_indicator.hpp"

#include <FL/Fl.H>

#include "foundation/contract.hpp"

namespace sarnik {

const std::array<std::string_view, 9> wait_animation_frames = {
    ".....Vent", "....Vent.", "...Vent..", "..Vent...", ".Vent....",
    "Vent.....", "ent.....V", "nt.....Ve", "t.....Ven",
};

namespace {

std::string with_frame(const std::string& text, int frame) {
  return text + "\n" + std::string(wait_animation_frames[static_cast<std::size_t>(frame)]);
}

}  // namespace

Wait_indicator_dialogue::Wait_indicator_dialogue(const std::string& title, const std::string& text,
                                                 bool cancellable)
    : Choice_dialogue(title, with_frame(text, 0), cancellable ? "Afbryd (Esc)" : "", "", "", nullptr, "i",
                      Colour_pair{{0, 0, 0}, {255, 255, 255}}, -1.0),
      text_(text),
      cancellable_(cancellable) {
  // The timer is given this member's address, and removal must pass the same address to match it.
  animate_call_ = [this] { animate(); };
  if (text_label_ == nullptr)
    contract_violation("Wait_indicator_dialogue",
                       "the text passed to the ctor is too long to be used in a Wait_indicator_dialogue\n"
                       "'someone' should fix this...");
  Fl::add_timeout(0.3, run_std_function_timeout, &animate_call_);
}

Wait_indicator_dialogue::~Wait_indicator_dialogue() {
  Fl::remove_timeout(run_std_function_timeout, &animate_call_);
}

int Wait_indicator_dialogue::handle(int event) {
  // Esc reaches a window as a key press when a child has the focus, and as a
  // shortcut when none has; neither may close a dialogue without a button.
  if (!cancellable_ && (event == FL_KEYDOWN || event == FL_SHORTCUT) && Fl::event_key() == FL_Escape)
    return 1;
  return Fl_Window::handle(event);
}

void Wait_indicator_dialogue::hide() {
  Fl::remove_timeout(run_std_function_timeout, &animate_call_);
  Choice_dialogue::hide();
}

void Wait_indicator_dialogue::animate() {
  // Wraps after the last frame: (8 + 1) % 9 = 0.
  frame_ = (frame_ + 1) % static_cast<int>(wait_animation_frames.size());
  text_label_->copy_label(with_frame(text_, frame_).c_str());
  Fl::repeat_timeout(0.3, run_std_function_timeout, &animate_call_);
}

namespace {

void run_until(const std::function<bool()>& finished, const std::string& title, const std::string& text,
               bool with_cancel) {
  Current_group_guard guard;
  Wait_indicator_dialogue dialogue(title, text, with_cancel);
  // Returning here still destroys the dialogue, which removes the timer its constructor armed.
  if (finished()) return;
  dialogue.show();
  while (dialogue.shown()) {
    Fl::wait();
    // The events just handled may have closed the dialogue; the test is then not asked again.
    if (dialogue.shown() && finished()) dialogue.hide();
  }
}

}  // namespace

void run_with_wait_indicator(const std::atomic<bool>& done, const std::string& title, bool with_cancel) {
  run_until([&done] { return done.load(); }, title, "", with_cancel);
}

void run_with_wait_indicator_until(std::function<bool()> test, bool with_cancel) {
  run_until(test, "Fjernsikkerhedskopiering afsluttes", "Vent et øjeblik", with_cancel);
}

void signal_job_done(std::atomic<bool>& done) {
  // Set before the wake: woken first, the loop could find the flag unset and wait again.
  done.exchange(true);
  Fl::awake();
}

}  // namespace sarnik
