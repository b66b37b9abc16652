#pragma once
// The animated wait dialogue shown while a background job runs, and the
// runners that pump the event loop under it until the job is done.
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

namespace sarnik {

// The moving "Vent" line: the ring "Vent....." read from successive starts.
extern const std::array<std::string_view, 9> wait_animation_frames;

// A modal message with an "i" icon, the title, the text and a "Vent" line
// that moves every 0.3 s, and, when cancellable, the button "Afbryd (Esc)".
// A non-cancellable one swallows Esc. A text that would not fit a label is a
// contract violation (fatal).
class Wait_indicator_dialogue : public Choice_dialogue {
 public:
  Wait_indicator_dialogue(const std::string& title, const std::string& text, bool cancellable);
  ~Wait_indicator_dialogue() override;
  int handle(int event) override;
  // Stops the animation, then hides as a Choice_dialogue.
  void hide() override;
  // Shows the next frame and re-arms the 0.3 s timer.
  virtual void animate();
  int frame() const { return frame_; }

 private:
  std::string text_;
  bool cancellable_;
  int frame_ = 0;
  Callback animate_call_;
};

// Runs the event loop under a wait dialogue until `done` is set or the user
// closes the dialogue; no dialogue is shown when `done` is set already. The
// caller tells the two ends apart by `done`. User-interface thread only.
void run_with_wait_indicator(const std::atomic<bool>& done, const std::string& title, bool with_cancel);

// The same under "Fjernsikkerhedskopiering afsluttes" / "Vent et øjeblik",
// until `test` returns true; it is asked once before the dialogue is shown
// and after each event. An empty test throws std::bad_function_call.
void run_with_wait_indicator_until(std::function<bool()> test, bool with_cancel);

// A job's completion, run on the job's thread: sets `done` and wakes the event
// loop so the runner sees it at once. Touches no widget.
void signal_job_done(std::atomic<bool>& done);

}  // namespace sarnik
