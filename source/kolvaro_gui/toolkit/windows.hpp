#pragma once
// The window classes between FLTK's Fl_Window and every window of the program,
// and the one way a dialogue is run: modally, in a nested event loop that ends
// when the dialogue hides.
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <string>

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

// The base of every top-level window; the title is copied into the label.
class Window : public Fl_Window {
 public:
  Window(int w, int h, const std::string& title);
  // The first showing fits the window to the screen (fit_to_screen).
  void show() override;
  using Fl_Window::show;
};

// The work area (the screen less its panels and docks) of the screen FLTK
// puts a new window on.
Work_area screen_work_area();

// The largest size of a framed window that fits the work area with its
// window manager's frame (the work area less room for the frame).
Work_area window_room();

// Fits a window that is not shown yet to the screen's work area. First a
// table that is the window's resizable widget and asks for more width than
// it has (Expanding_input_table::wanted_width) widens the window, as far as
// the work area goes, so its columns show what they hold. Then a window
// wider or taller than the work area (less room for a window manager's
// frame) is made that size; its resizable widget takes the change, so a
// table in it scrolls instead. Widgets of such a window that still reach
// past its edges then go, with the rest of its content, into an area that
// scrolls and keeps the focused widget in view.
void fit_to_screen(Fl_Window& window);

// A modal window that logs "Modal window open" and "Modal window close" with
// its title (debug severity), ticks every 0.1 s while it exists and, with a
// timeout above 0, hides itself that many seconds after it was made (on the
// steady clock, however late the event loop runs its timeouts).
class Timed_modal_window : public Window {
 public:
  Timed_modal_window(int w, int h, const std::string& title, double timeout_seconds);
  ~Timed_modal_window() override;
  // Removes this window's tick and close timeouts, logs the close and hides.
  void hide() override;
  // Called every 0.1 s while the window exists and is not hidden; the base
  // does nothing. The 0.1 s timer is re-armed before it runs.
  virtual void tick() {}

 protected:
  // What the close and tick timeouts run.
  Callback hide_call_;
  Callback tick_call_;

 private:
  // Hides the window when its time is up, else waits for the rest of it.
  void hide_when_due();
  std::chrono::steady_clock::time_point hide_at_;
};

// The base of every dialogue: a timed modal window made current, with a
// resizable corner box and a work area inside the margins.
class Dialogue_window : public Timed_modal_window {
 public:
  Dialogue_window(int w, int h, const std::string& title, double timeout_seconds);
  // Recomputes the work area from the window's present size.
  void update_work_area();
  Work_area work_area;
};

// Remembers FLTK's current group and clears it, so a dialogue made meanwhile
// becomes a top-level window; puts the group back when it ends, also when an
// exception leaves the modal loop.
class Current_group_guard {
 public:
  Current_group_guard() : saved_(Fl_Group::current()) { Fl_Group::current(nullptr); }
  Current_group_guard(const Current_group_guard&) = delete;
  Current_group_guard& operator=(const Current_group_guard&) = delete;
  ~Current_group_guard() { Fl_Group::current(saved_); }

 private:
  Fl_Group* saved_;
};

// Shows the window and handles events and timeouts until it is hidden.
void run_modal_loop(Fl_Window& window);

// The modal run of a dialogue: current group cleared, the dialogue made from
// `args`, shown, the loop run until it hides, the group restored; `read`
// takes what the dialogue left before it is destroyed. Exceptions propagate
// with the group restored and the dialogue destroyed.
template <class Dialogue, class Read, class... Args>
auto run_dialogue(Read&& read, Args&&... args) {
  Current_group_guard guard;
  Dialogue dialogue(std::forward<Args>(args)...);
  run_modal_loop(dialogue);
  return read(dialogue);
}

}  // namespace sarnik
