// The GUI test kit's code. It is compiled once into the GUI test binary; the
// X11 parts stay here, out of the header, whose users also include GoogleTest.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "foundation/internal_error.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/system_printer_driver.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"
#include "kolvaro_gui/gui_test_x11.hpp"

namespace sarnik::gui_test {
namespace {

using Clock = std::chrono::steady_clock;

// Applies when KOLVARO_GUI_TIME_LIMIT is unset or empty. A test stuck inside one call gets this
// and then the grace period: with 60 and 15 the process ends about 75 seconds after the limit was
// started.
constexpr double default_time_limit_seconds = 60.0;
// How long after the time limit a test that does not come back to the event
// loop is given before the process ends.
constexpr double hard_end_grace_seconds = 15.0;

// The watchdog of one test: on its own thread, it waits for the time limit,
// then asks the user-interface thread (through Fl::awake) to fail the test;
// when that thread does not come back to the event loop, it ends the process.
class Time_limit {
 public:
  Time_limit(double seconds, std::uintptr_t generation, std::string test_name)
      : thread_([this, seconds, generation, name = std::move(test_name)] { watch(seconds, generation, name); }) {}
  Time_limit(const Time_limit&) = delete;
  Time_limit& operator=(const Time_limit&) = delete;
  // The flag is set under the mutex, so the thread cannot miss it between testing its predicate
  // and going to sleep. The lock must be given up before the join, because the thread has to take
  // the mutex again to leave its wait. Without the wake-up, ending a test would block until the
  // limit ran out.
  ~Time_limit() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void watch(double seconds, std::uintptr_t generation, const std::string& test_name);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Must stay the last member: members are initialised in the order of their declaration, and the
  // thread uses the mutex, the condition variable and the flag as soon as it starts.
  std::thread thread_;
};

// Everything the kit keeps between calls. User-interface thread only, but for
// the text the watchdog may print, which has a mutex of its own.
struct Kit {
  bool initialised = false;
  bool composite = false;
  Look_and_feel start_look_and_feel;

  std::vector<Modal_driver*> drivers;
  // Windows the test opened itself, which the watch must not report as unexpected. Trackers are
  // kept instead of plain pointers because a test may destroy its window first; the tracker's
  // widget is then null and matches no open window.
  std::vector<std::unique_ptr<Fl_Widget_Tracker>> owned;
  std::vector<std::string> waits;
  std::vector<std::string> seen_titles;
  std::unique_ptr<Fl_Widget_Tracker> last_seen;

  bool watching = false;
  bool dialogues_to_stderr = false;
  // The action the watch scheduled and its dialogue; run from a zero timeout.
  std::function<void()> pending;
  // Guards the raw window pointer that the pending action captured: when the window is destroyed
  // before the timeout fires, run_pending drops the action.
  std::unique_ptr<Fl_Widget_Tracker> pending_window;
  bool wake_armed = false;
  int shown_windows = 0;
  Fl_Window* last_modal = nullptr;

  double time_limit_seconds = 0;
  // Number of the current time limit, raised at each start and stop. A message the watchdog queued
  // carries the number it was made with, so one that arrives late is recognised and ignored.
  std::uintptr_t generation = 0;
  std::unique_ptr<Time_limit> limit;

  // A copy of `waits` for the watchdog.
  std::mutex text_mutex;
  std::string waits_text;
};

Kit& kit() {
  static Kit k;
  return k;
}

std::string joined_waits() {
  std::string text;
  for (const auto& w : kit().waits) text += (text.empty() ? "" : "; ") + w;
  return text.empty() ? "(nothing the test named)" : text;
}

// The text is put together before the lock is taken, since only the user-interface thread touches
// the list of waits; the mutex covers just the copy that the watchdog reads.
void update_waits_text() {
  std::string text = joined_waits();
  std::lock_guard lock(kit().text_mutex);
  kit().waits_text = std::move(text);
}

// Both waits return true when the destructor has set stopping_, which is the normal end of a test.
// Only a wait that runs its full time goes on: the first one to the message for the user-interface
// thread, the second to the end of the process.
void Time_limit::watch(double seconds, std::uintptr_t generation, const std::string& test_name) {
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; })) return;
  Fl::awake(
      [](void* data) {
        // Runs on the user-interface thread, possibly after this watchdog was destroyed, so it
        // gets the generation as a plain number and no pointer to the object. For example, a
        // message queued under generation 3 does nothing once a new limit has made it 4.
        Kit& k = kit();
        if (k.limit == nullptr || reinterpret_cast<std::uintptr_t>(data) != k.generation) return;
        std::ostringstream message;
        message << "the test's time limit of " << k.time_limit_seconds << " s is reached";
        message << "\n  waiting for: " << joined_waits();
        for (Modal_driver* d : k.drivers)
          if (!d->finished()) message << "\n  dialogue script's next step: " << d->next_step();
        if (Fl_Window* open = Fl::modal(); open != nullptr && open->shown()) {
          const Dialogue_snapshot s = snapshot(*open);
          message << "\n  open dialogue \"" << s.title << "\": " << s.text();
        }
        // Throws out of the event loop, so even a test that is deep inside a modal loop is left,
        // after the report has been built from the state still on the screen.
        fail_test(message.str());
      },
      reinterpret_cast<void*>(generation));
  if (wake_.wait_for(lock, std::chrono::duration<double>(hard_end_grace_seconds), [this] { return stopping_; }))
    return;
  std::string waits;
  {
    std::lock_guard text_lock(kit().text_mutex);
    waits = kit().waits_text;
  }
  std::fprintf(stderr,
               "\n%s: the time limit of %g s is reached and the test does not return to the event loop; "
               "waiting for: %s. The process ends.\n",
               test_name.c_str(), seconds, waits.c_str());
  std::fflush(stderr);
  // Ends the process without running destructors or exit handlers, which could block on the thread
  // that hangs. That is why stderr is flushed by hand just before.
  std::_Exit(1);
}

double configured_time_limit() {
  // A value of 0 switches the watchdog off, which start_time_limit does for any number that is not
  // positive.
  if (const char* text = std::getenv("KOLVARO_GUI_TIME_LIMIT"); text != nullptr && *text != '\0')
    return std::atof(text);
  return default_time_limit_seconds;
}

void start_time_limit(double seconds) {
  Kit& k = kit();
  // Destroying the old watchdog joins its thread, so two limits do not run side by side. Raising
  // the generation afterwards also voids a message that the old thread queued just before it
  // ended.
  k.limit.reset();
  ++k.generation;
  k.time_limit_seconds = seconds;
  if (seconds <= 0) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "GUI test";
  k.limit = std::make_unique<Time_limit>(seconds, k.generation, std::move(name));
}

void stop_time_limit() {
  Kit& k = kit();
  k.limit.reset();
  ++k.generation;
}

bool is_owned(Fl_Window* window) {
  for (const auto& t : kit().owned)
    if (t->widget() == window) return true;
  return false;
}

bool is_wait_indicator(Fl_Window* window) { return dynamic_cast<Wait_indicator_dialogue*>(window) != nullptr; }

std::string title_of(const Fl_Window& window) { return window.label() != nullptr ? window.label() : ""; }

// The modal window the user would answer now, when there is one: menus and
// tooltips do not count.
Fl_Window* open_dialogue() {
  Fl_Window* modal = Fl::modal();
  if (modal == nullptr || !modal->shown() || modal->menu_window() || modal->tooltip_window()) return nullptr;
  return modal;
}

std::string describe(const Dialogue_snapshot& s) {
  std::string text = "\"" + s.title + "\": " + s.text();
  if (!s.buttons.empty()) {
    text += " [buttons:";
    for (const auto& b : s.buttons) text += " \"" + b + "\"";
    text += "]";
  }
  return text;
}

// The callback has nothing to do but allow the next arming: the expiry of the timeout is itself
// what brings the loop round to the check again.
void wake_up(void*) { kit().wake_armed = false; }

// A driver waits for something that comes without an event (a title that
// changes, time that passes): the loop is woken now and then meanwhile.
void arm_wake_up() {
  Kit& k = kit();
  if (k.wake_armed) return;
  k.wake_armed = true;
  Fl::add_timeout(0.02, wake_up);
}

void run_pending(void*) {
  Kit& k = kit();
  // The action is taken out and the slot emptied before it runs. A step may open a dialogue and
  // stay inside its event loop; while `pending` was still set, watch would return early there and
  // no later step could be run.
  auto action = std::move(k.pending);
  k.pending = nullptr;
  const bool window_alive = k.pending_window != nullptr && !k.pending_window->deleted();
  k.pending_window.reset();
  if (action && window_alive) action();
}

// Runs `action` from a zero timeout, out of the check, and cuts short the
// wait that the loop is about to begin.
void schedule(Fl_Window& window, std::function<void()> action) {
  Kit& k = kit();
  k.pending = std::move(action);
  k.pending_window = std::make_unique<Fl_Widget_Tracker>(&window);
  Fl::add_timeout(0.0, run_pending);
  Fl::awake();
}

void fail_unexpected(Fl_Window* window, const std::string& why) {
  // Time passed between the check and this timeout, so the dialogue may have closed or been
  // covered by another; then there is nothing left to report.
  if (window == nullptr || !window->shown() || window != Fl::modal()) return;
  const Dialogue_snapshot s = snapshot(*window);
  ADD_FAILURE() << why << " " << describe(s) << "\n  (the dialogue is closed)";
  // Hiding ends the modal loop that waits on this dialogue. ADD_FAILURE does not stop the test, so
  // the code that opened the dialogue runs on instead of hanging until the time limit.
  window->hide();
}

// FLTK's check: runs whenever the event loop is about to wait. It offers the
// open dialogue to the drivers and fails a dialogue nobody expects.
void watch(void*) {
  Kit& k = kit();
  // A window shown or hidden by a timeout (a step, a time-out of the program)
  // may end a loop that waits on it, but FLTK waits for the next event after
  // its timeouts: wake it, so that loop looks again.
  int shown = 0;
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) ++shown;
  if (shown != k.shown_windows || Fl::modal() != k.last_modal) {
    k.shown_windows = shown;
    k.last_modal = Fl::modal();
    Fl::awake();
  }
  // One action at a time: the check may run again before the zero timeout fires, and offering the
  // dialogue once more would schedule the same step twice.
  if (k.pending) return;
  Fl_Window* modal = open_dialogue();
  // Only the latest dialogue is remembered, so a title is recorded again when its dialogue comes
  // back to the front. When A opens B and B closes, the list reads A, B, A.
  if (modal != nullptr && (k.last_seen == nullptr || k.last_seen->widget() != modal)) {
    k.last_seen = std::make_unique<Fl_Widget_Tracker>(modal);
    k.seen_titles.push_back(title_of(*modal));
  }
  // Drivers are asked in the order they were made, and the first that acts or waits ends the
  // round. A dialogue counts as unexpected only when every driver has answered not_mine.
  for (Modal_driver* driver : k.drivers) {
    switch (driver->offer(modal)) {
      case Modal_driver::Offer::act:
        schedule(*modal, [driver, modal] {
          // When another window has become the open dialogue meanwhile, the step is not run and
          // not counted; the next check offers it again.
          if (open_dialogue() == modal) driver->run_step(*modal);
        });
        return;
      case Modal_driver::Offer::wait: arm_wake_up(); return;
      case Modal_driver::Offer::not_mine: break;
    }
  }
  // Tolerated without a script: the test's own windows, the program's wait indicator, and any
  // dialogue while close_error_dialogues_to_stderr is at work, since its own timer answers them.
  if (modal == nullptr || is_owned(modal) || is_wait_indicator(modal) || k.dialogues_to_stderr) return;
  std::string why = "unexpected dialogue";
  for (Modal_driver* driver : k.drivers)
    if (!driver->finished()) why = "dialogue not in the script (next step: " + driver->next_step() + "):";
  schedule(*modal, [modal, why] { fail_unexpected(modal, why); });
}

void start_watch() {
  Kit& k = kit();
  // Both the fixture and the constructor of a driver call this. FLTK would register the check a
  // second time and then run it twice per turn.
  if (k.watching) return;
  k.watching = true;
  Fl::add_check(watch);
}

void stop_watch() {
  Kit& k = kit();
  if (!k.watching) return;
  k.watching = false;
  Fl::remove_check(watch);
  // The timeouts have to go with the check, or they would fire in a later test. The armed flag is
  // cleared with them: if it stayed set, arm_wake_up would return at once from then on and a
  // waiting driver would no longer wake the loop.
  Fl::remove_timeout(run_pending);
  Fl::remove_timeout(wake_up);
  k.pending = nullptr;
  k.pending_window.reset();
  k.wake_armed = false;
}

// One UTF-8 character of `text` from `at`: its code point and its bytes
// (a broken sequence counts as one byte).
std::pair<char32_t, std::string_view> next_character(std::string_view text, std::size_t& at) {
  // Needs `at` inside the text. Example: "ø" is the bytes C3 B8. C3 >> 5 is 6, so the length is 2;
  // C3 & 1F leaves 3, and (3 << 6) | 38 hex gives F8. The caller gets code F8 with both bytes, and
  // `at` has moved on by 2.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (at + length > text.size()) length = 1;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    // Not a continuation byte: the lead byte is handed out alone and the next call starts at the
    // byte after it. As the length is at least 1 in each case, a caller's loop comes to its end
    // even on broken text.
    if ((c & 0xC0) != 0x80) {
      length = 1;
      code = lead;
      break;
    }
    code = (code << 6) | (c & 0x3F);
  }
  const std::string_view bytes = text.substr(at, length);
  at += length;
  return {code, bytes};
}

std::string shortcut_name(int shortcut) {
  const char* name = fl_shortcut_label(static_cast<unsigned>(shortcut));
  return name != nullptr ? name : std::to_string(shortcut);
}

bool is_label_widget(Fl_Widget& w) {
  return dynamic_cast<Fl_Box*>(&w) != nullptr && w.visible() && w.label() != nullptr && *w.label() != '\0';
}

void collect_inputs(Fl_Group& group, std::vector<Fl_Input_*>& inputs) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (auto* input = dynamic_cast<Fl_Input_*>(w)) {
      if (input->visible_r()) inputs.push_back(input);
    } else if (auto* g = w->as_group()) {
      collect_inputs(*g, inputs);
    }
  }
}

// Walks the widgets in child order and sorts them into texts, inputs and buttons. The order of the
// tests matters: a text display is itself a group in FLTK, so it must be caught before the group
// case, which would go into its scrollbars and miss its text. Buttons keep their x position so
// that snapshot can order them.
void collect(Fl_Group& group, Dialogue_snapshot& s, std::vector<std::pair<int, std::string>>& buttons) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (auto* display = dynamic_cast<Fl_Text_Display*>(w)) {
      if (display->buffer() != nullptr) {
        // FLTK returns a copy allocated with malloc, owned by the caller; it goes back with free
        // once the string has been made.
        char* t = display->buffer()->text();
        s.texts.emplace_back(t);
        std::free(t);
      }
      continue;
    }
    if (auto* button = dynamic_cast<Fl_Button*>(w)) {
      if (button->visible() && button->label() != nullptr) buttons.emplace_back(button->x(), button->label());
      continue;
    }
    // There is no `continue` here, so a visible input that carries a label of its own goes on to
    // the last test and adds that label to the texts as well.
    if (auto* input = dynamic_cast<Fl_Input_*>(w); input != nullptr && input->visible_r())
      s.inputs.emplace_back(input_label(*input), input->value());
    if (auto* child_group = w->as_group()) {
      collect(*child_group, s, buttons);
      continue;
    }
    if (w->visible() && w->label() != nullptr && *w->label() != '\0') s.texts.emplace_back(w->label());
  }
}

// The items of one menu level: the array from `first` to its end mark.
std::vector<const Fl_Menu_Item*> level_items(const Fl_Menu_Item* first) {
  std::vector<const Fl_Menu_Item*> items;
  // next() skips what is nested in a submenu, so the list holds this level only. The level ends at
  // the item whose text is null.
  for (const Fl_Menu_Item* m = first; m != nullptr && m->text != nullptr; m = m->next()) items.push_back(m);
  return items;
}

const Fl_Menu_Item* submenu_of(const Fl_Menu_Item* item) {
  // FLTK knows two kinds of submenu: one whose items are a separate array, held in the user data,
  // and one whose items follow directly in the same array. Null means that the item opens nothing.
  if ((item->flags & FL_SUBMENU_POINTER) != 0) return static_cast<const Fl_Menu_Item*>(item->user_data());
  if ((item->flags & FL_SUBMENU) != 0) return item + 1;
  return nullptr;
}

}  // namespace

// ---- failing fast ----

void fail_test(const std::string& message) {
  // ADD_FAILURE only records the failure; the throw is what leaves the caller. Code after a failed
  // check relies on that, for example when it dereferences a pointer that was just found to be
  // null.
  ADD_FAILURE() << message;
  throw Test_abort{};
}

// ---- set-up and state ----

void initialise_gui() {
  Kit& k = kit();
  if (k.initialised) return;
  k.initialised = true;
  // Switches on FLTK's thread support. The watchdog depends on it, because it calls Fl::awake from
  // its own thread.
  Fl::lock();
  fl_open_display();
  // Every top-level window gets a picture of its own in the X server, which
  // it draws into and from which the screen is composed: a window's pixels
  // stay its own under windows of other test processes on the same display.
  k.composite = x11::keep_windows_in_own_pictures();
  // With GTK's chooser off, FLTK opens its own file chooser, whose window and widgets the kit can
  // see and drive like any other.
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl::visible_focus(1);
  install_start_up_look_and_feel(1.0);
  k.start_look_and_feel = look_and_feel;
}

void reset_gui_state() {
  Kit& k = kit();
  // Hiding takes a window out of FLTK's list, so the first one is hidden until none is left. The
  // bound keeps a window that stays shown in spite of hide() from turning this into an endless
  // loop.
  for (int guard = 0; guard < 1000; ++guard) {
    Fl_Window* shown = Fl::first_window();
    if (shown == nullptr) break;
    shown->hide();
  }
  // These are FLTK's global pointers to widgets. They are cleared before the next test, so that no
  // event of that test goes to a widget of this one.
  Fl::grab(nullptr);
  Fl::focus(nullptr);
  Fl::pushed(nullptr);
  Fl::belowmouse(nullptr);
  Fl::event_dispatch(nullptr);
  discard_deferred_calls();
  pdf_output_folder.clear();
  set_fatal_error_handler({});
  set_internal_error_handler({});
  for (auto kind : {Chooser_kind::save_file, Chooser_kind::open_file, Chooser_kind::folder, Chooser_kind::open_files})
    set_native_chooser(kind, {});
  set_data_folder_closed_to_output({});
  open_chooser_count = 0;
  set_file_opener({});
  set_print_job_opener({});
  if (k.initialised) {
    look_and_feel = k.start_look_and_feel;
    hand_base_colours_to_fltk(look_and_feel);
  }
  // A group left open by a test that was aborted while building a window would otherwise adopt the
  // widgets the next test creates.
  Fl_Group::current(nullptr);
  Fl::e_state = 0;
  Fl::e_keysym = 0;
  Fl::e_clicks = 0;
  Fl::e_is_click = 0;
  Fl::e_length = 0;
  k.owned.clear();
  k.waits.clear();
  update_waits_text();
  k.last_seen.reset();
  k.dialogues_to_stderr = false;
  // Takes in the events that hiding the windows has caused, so they do not turn up in the next
  // test.
  if (k.initialised) pump();
}

// ---- waiting ----

void pump(double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The loop turns at least once, so pump(0) still handles what is waiting.
  do {
    Fl::wait(0.01);
  } while (Clock::now() < end);
}

bool pump_until(const std::function<bool()>& condition, double timeout_seconds, std::string_view what) {
  Waiting_for naming(what.empty() ? "a condition of the test (pump_until)" : std::string(what));
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
  // The condition is tested before the clock, so one that came true during the last wait still
  // counts as met after the time has run out.
  while (!condition()) {
    if (Clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

bool pump_until_before_timer(const std::function<bool()>& condition, double seconds, std::string_view what) {
  Waiting_for naming(what.empty() ? "a condition of the test before a timer (pump_until_before_timer)"
                                  : std::string(what));
  struct Bound {
    const std::function<bool()>& condition;
    bool fired = false;
    bool held = false;
  } bound{condition};
  // The condition is evaluated inside a timer and not after the wait. FLTK runs expired timers in
  // the order they fall due, so on a slow machine, where this timer and a later one of the program
  // expire in the same turn, the condition is still judged before the later one has run.
  const Fl_Timeout_Handler fire = [](void* data) {
    Bound& b = *static_cast<Bound*>(data);
    b.fired = true;
    b.held = b.condition();
  };
  // Also when the test leaves from inside the loop (Test_abort): no timer
  // is left to reach this frame.
  struct Disarm {
    Fl_Timeout_Handler fire;
    Bound* bound;
    ~Disarm() { Fl::remove_timeout(fire, bound); }
  } disarm{fire, &bound};
  Fl::add_timeout(seconds, fire, &bound);
  while (!bound.fired) {
    if (condition()) return true;
    Fl::wait(0.01);
  }
  return bound.held;
}

// Waits work as a stack: the constructor pushes and the destructor pops the last one, so the
// objects have to nest as scopes do. The destructor tolerates an empty list because
// reset_gui_state clears it.
Waiting_for::Waiting_for(std::string what) {
  kit().waits.push_back(std::move(what));
  update_waits_text();
}

Waiting_for::~Waiting_for() {
  if (!kit().waits.empty()) kit().waits.pop_back();
  update_waits_text();
}

void show_and_draw(Fl_Window& window) {
  // Must come before show(): a modal window of the test that is not yet registered would be failed
  // as an unexpected dialogue in the first turn of the loop.
  own_window(window);
  Waiting_for naming("window \"" + title_of(window) + "\" to be shown and drawn");
  window.show();
  pump_until([&] { return window.shown() && window.visible(); });
  pump(0.05);
  Fl::flush();
  pump(0.05);
}

void own_window(Fl_Window& window) {
  if (!is_owned(&window)) kit().owned.push_back(std::make_unique<Fl_Widget_Tracker>(&window));
}

const std::vector<std::string>& dialogues_seen() { return kit().seen_titles; }

// ---- keys ----

std::string key_text(int keysym, int state) {
  const bool ctrl = (state & FL_CTRL) != 0;
  switch (keysym) {
    case FL_Enter:
    case FL_KP_Enter: return "\r";
    case FL_Escape: return "\x1b";
    case FL_Tab: return "\t";
    case FL_BackSpace: return "\b";
    default: break;
  }
  // Letters come as lower-case key codes with the modifier apart. Ctrl with 'a' gives the control
  // character 1 ('a' - 'a' + 1), Shift with 'a' gives "A". Keys without a text, such as F10, end
  // at the empty string below.
  if (keysym >= 'a' && keysym <= 'z') {
    if (ctrl) return std::string(1, static_cast<char>(keysym - 'a' + 1));
    if ((state & FL_SHIFT) != 0) return std::string(1, static_cast<char>(keysym - 'a' + 'A'));
  }
  if (keysym >= 32 && keysym < 127) return std::string(1, static_cast<char>(keysym));
  return {};
}

namespace {

// One key press through the window as the X11 event loop sends it.
int send_key(Fl_Window& window, int keysym, int original_keysym, int state, std::string text) {
  // FLTK keeps only the pointer to the text, so the buffer has to outlive this call.
  static std::string text_buffer;
  text_buffer = std::move(text);
  Fl::e_keysym = keysym;
  Fl::e_original_keysym = original_keysym;
  Fl::e_state = state;
  Fl::e_text = text_buffer.data();
  Fl::e_length = static_cast<int>(text_buffer.size());
  Fl::e_is_click = 0;
  const int handled = Fl::handle(FL_KEYDOWN, &window);
  // The key-down may have opened a dialogue and run its whole event loop, in which other keys were
  // sent through this same function and changed these globals. They are set again so that the
  // key-up belongs to this key.
  Fl::e_keysym = keysym;
  Fl::e_state = state;
  Fl::e_length = 0;
  Fl::handle(FL_KEYUP, &window);
  Fl::e_state = 0;
  return handled;
}

}  // namespace

int press_key(Fl_Window& window, int keysym, int state, std::string text) {
  return send_key(window, keysym, keysym, state, text.empty() ? key_text(keysym, state) : std::move(text));
}

int press_shortcut(Fl_Window& window, int shortcut) {
  const int modifiers = shortcut & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
  return press_key(window, shortcut & ~(FL_SHIFT | FL_CTRL | FL_ALT | FL_META), modifiers);
}

void type_text(Fl_Window& window, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [code, bytes] = next_character(text, at);
    switch (code) {
      case '\n': press_key(window, FL_Enter); continue;
      case '\t': press_key(window, FL_Tab); continue;
      case '\b': press_key(window, FL_BackSpace); continue;
      default: break;
    }
    // X11 reports the unshifted key with Shift for a capital, and Latin-1 and
    // other characters by their own keysyms.
    int keysym = code < 0x100 ? static_cast<int>(code) : static_cast<int>(0x1000000 + code);
    int state = 0;
    // The Latin-1 capitals run from C0 to DE, each 20 hex below its small letter, as in ASCII; D7
    // in their midst is the multiplication sign. So "Æ", C6, is sent as the key E6 with Shift.
    const bool latin_capital = (code >= 0xC0 && code <= 0xDE && code != 0xD7);
    if ((code >= 'A' && code <= 'Z') || latin_capital) {
      keysym += 0x20;
      state = FL_SHIFT;
    }
    // The text is the character's own UTF-8 bytes, since key_text knows only ASCII. Characters
    // from 100 hex on use X11's Unicode keysyms: the euro sign, 20AC, becomes 10020AC.
    send_key(window, keysym, code < 0x100 ? static_cast<int>(code) : keysym, state, std::string(bytes));
  }
}

// ---- mouse ----

void window_position(Fl_Widget& widget, int& x, int& y) {
  x = widget.x();
  y = widget.y();
  // A child's x and y count from its window's corner, but those of a top-level window are its
  // place on the screen. Within itself that window begins at 0, 0.
  if (widget.as_window() != nullptr && widget.window() == nullptr) x = y = 0;
}

::testing::AssertionResult inside_window(Fl_Window& window, Fl_Widget& widget) {
  int x = 0;
  int y = 0;
  window_position(widget, x, y);
  if (x >= 0 && y >= 0 && x + widget.w() <= window.w() && y + widget.h() <= window.h())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << widget.w() << "x" << widget.h() << "+" << x << "+" << y
                                       << " reaches outside the window's " << window.w() << "x" << window.h();
}

void click_at(Fl_Window& window, int x, int y, int button, int clicks, int state) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window.x() + x;
  Fl::e_y_root = window.y() + y;
  Fl::e_state = state;
  // The move comes first so that FLTK finds the widget below the pointer before the button goes
  // down, as it would with a real mouse.
  Fl::handle(FL_MOVE, &window);
  Fl::e_keysym = FL_Button + button;
  // FLTK counts the clicks beyond the first: a double click, `clicks` 2, is sent as 1. The mask
  // two lines on shifts the same way, so button 3 gives FL_BUTTON1 << 2.
  Fl::e_clicks = clicks > 1 ? clicks - 1 : 0;
  Fl::e_is_click = 1;
  Fl::e_state = state | (FL_BUTTON1 << (button - 1));
  Fl::handle(FL_PUSH, &window);
  Fl::e_state = state;
  Fl::handle(FL_RELEASE, &window);
  Fl::e_state = 0;
}

void hover(Fl_Widget& widget) {
  Fl_Window* window = widget.window();
  if (window == nullptr) fail_test("hover: the widget is in no window");
  int x = 0, y = 0;
  window_position(widget, x, y);
  Fl::e_x = x + widget.w() / 2;
  Fl::e_y = y + widget.h() / 2;
  Fl::e_x_root = window->x() + Fl::e_x;
  Fl::e_y_root = window->y() + Fl::e_y;
  Fl::e_state = 0;
  Fl::handle(FL_MOVE, window);
}

void click(Fl_Widget& widget, int button, int clicks, int state) {
  Fl_Window* window = widget.window();
  // window() is null for a top-level window, which is then clicked itself.
  if (window == nullptr) window = widget.as_window();
  if (window == nullptr)
    fail_test("click: the widget \"" + std::string(widget.label() != nullptr ? widget.label() : "") +
              "\" is in no window");
  int x = 0, y = 0;
  window_position(widget, x, y);
  click_at(*window, x + widget.w() / 2, y + widget.h() / 2, button, clicks, state);
}

// ---- widgets ----

std::string plain_label(std::string_view label) {
  // Brings labels to the form a user reads, so that a test need not know the shortcut marks:
  // "&Slet fakturaen" becomes "Slet fakturaen" and "A && B: " becomes "A & B". Spaces and colons
  // at the end and spaces at the start are dropped.
  std::string plain;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        plain += '&';
        ++i;
      }
      continue;
    }
    plain += label[i];
  }
  while (!plain.empty() && (plain.back() == ' ' || plain.back() == ':')) plain.pop_back();
  const auto start = plain.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : plain.substr(start);
}

// An exact label wins wherever it stands in the window. The first button that matches only without
// its marks is kept aside during the search and returned when the whole tree holds no exact match.
// The result is null when neither is found, and the caller has to handle that.
Fl_Button* find_button(Fl_Group& group, std::string_view label) {
  Fl_Button* by_plain = nullptr;
  const std::string wanted = plain_label(label);
  std::function<Fl_Button*(Fl_Group&)> search = [&](Fl_Group& g) -> Fl_Button* {
    for (int i = 0; i < g.children(); ++i) {
      Fl_Widget* w = g.child(i);
      if (auto* button = dynamic_cast<Fl_Button*>(w); button != nullptr && button->visible() && button->label() != nullptr) {
        if (label == button->label()) return button;
        if (by_plain == nullptr && plain_label(button->label()) == wanted) by_plain = button;
      }
      if (auto* sub = w->as_group())
        if (Fl_Button* found = search(*sub)) return found;
    }
    return nullptr;
  };
  if (Fl_Button* exact = search(group)) return exact;
  return by_plain;
}

// Looks for the label from near to far: the input's own, that of the field around it, then a label
// box directly before it and at last one directly after it. The order matters in a row of label,
// input, label, input, where both neighbours of the first input are labels and the one before
// belongs to it.
std::string input_label(Fl_Input_& input) {
  if (input.label() != nullptr && *input.label() != '\0') return input.label();
  Fl_Widget* field = &input;
  if (auto* outer = dynamic_cast<generic_input_field*>(input.parent())) {
    if (outer->label() != nullptr && *outer->label() != '\0') return outer->label();
    // From here on the neighbours of the outer field count, because the input itself sits inside
    // that field and has no label box beside it there.
    field = outer;
  }
  Fl_Group* group = field->parent();
  if (group == nullptr) return {};
  const int at = group->find(field);
  if (at > 0 && at < group->children() && is_label_widget(*group->child(at - 1))) return group->child(at - 1)->label();
  // FLTK's own file chooser puts the label after its input.
  if (at + 1 < group->children() && is_label_widget(*group->child(at + 1))) return group->child(at + 1)->label();
  return {};
}

// The label must name exactly one visible input. Two matches fail the test as none does, since
// picking the first could fill the wrong field unnoticed. When none matches, the message lists the
// labels that were there.
Fl_Input_& find_input(Fl_Group& group, std::string_view label) {
  std::vector<Fl_Input_*> inputs;
  collect_inputs(group, inputs);
  const std::string wanted = plain_label(label);
  std::vector<Fl_Input_*> found;
  std::string labels;
  for (Fl_Input_* input : inputs) {
    const std::string own = input_label(*input);
    labels += (labels.empty() ? "\"" : ", \"") + own + "\"";
    if (plain_label(own) == wanted) found.push_back(input);
  }
  if (found.size() == 1) return *found.front();
  const std::string where = group.label() != nullptr ? std::string(" in \"") + group.label() + "\"" : "";
  if (found.empty())
    fail_test("no input labelled \"" + std::string(label) + "\"" + where +
              "; the inputs there are labelled: " + (labels.empty() ? "(no inputs)" : labels));
  fail_test(std::to_string(found.size()) + " inputs labelled \"" + std::string(label) + "\"" + where);
}

std::string input_value(Fl_Input_& input) { return input.value() != nullptr ? input.value() : ""; }

std::string input_value(Fl_Group& group, std::string_view label) { return input_value(find_input(group, label)); }

// Goes the way a user does, so the field's own handling of focus and keys takes part: click,
// select everything, type over it, leave with Tab. The focus is checked before typing because the
// keys go to whichever widget holds it.
void enter_text(Fl_Input_& input, std::string_view text) {
  Fl_Window* window = input.window();
  if (window == nullptr) fail_test("enter_text: the input \"" + input_label(input) + "\" is in no window");
  if (!input.active_r()) fail_test("enter_text: the input \"" + input_label(input) + "\" is inactive");
  click(input);
  if (Fl::focus() != &input) fail_test("enter_text: a click on the input \"" + input_label(input) + "\" did not focus it");
  press_key(*window, 'a', FL_CTRL);
  // Typing nothing would leave the selected old text in place, so an empty text has to delete the
  // selection.
  if (text.empty())
    press_key(*window, FL_BackSpace);
  else
    type_text(*window, text);
  press_key(*window, FL_Tab);
}

void set_input(Fl_Group& group, std::string_view label, std::string_view text) {
  enter_text(find_input(group, label), text);
}

void paste_text(Fl_Window& window, std::string_view text) {
  // Destination 1 is the clipboard that Ctrl+V reads; 0 would be the X11 selection for the middle
  // mouse button.
  Fl::copy(text.data(), static_cast<int>(text.size()), 1, Fl::clipboard_plain_text);
  press_key(window, 'v', FL_CTRL);
}

void paste_into(Fl_Input_& input, std::string_view text) {
  Fl_Window* window = input.window();
  if (window == nullptr) fail_test("paste_into: the input \"" + input_label(input) + "\" is in no window");
  click(input);
  if (Fl::focus() != &input)
    fail_test("paste_into: a click on the input \"" + input_label(input) + "\" did not focus it");
  press_key(*window, 'a', FL_CTRL);
  paste_text(*window, text);
  press_key(*window, FL_Tab);
}

// ---- menus ----

void pick_menu(Fl_Menu_& menu, std::string_view path) {
  // Follows the path one segment at a time. For "&Debitormodul/&Kunder" it finds "&Debitormodul"
  // in the top level, takes its submenu as the next level, finds "&Kunder" there and stops, as no
  // slash follows. The checks for hidden and inactive apply to each item on the way.
  const Fl_Menu_Item* level = menu.menu();
  const Fl_Menu_Item* item = nullptr;
  std::size_t start = 0;
  std::string walked;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (level == nullptr)
      fail_test("menu path \"" + std::string(path) + "\": \"" + walked + "\" opens no submenu");
    item = nullptr;
    std::string there;
    for (const Fl_Menu_Item* m : level_items(level)) {
      there += (there.empty() ? "\"" : ", \"") + std::string(m->label()) + "\"";
      if (item == nullptr && (segment == m->label() || plain_label(segment) == plain_label(m->label()))) item = m;
    }
    walked += (walked.empty() ? "" : "/") + std::string(segment);
    if (item == nullptr)
      fail_test("menu path \"" + std::string(path) + "\": no item \"" + std::string(segment) + "\"; there are " +
                (there.empty() ? "no items" : there));
    // picked() runs the item's callback without asking whether a user could have reached it, so
    // that has to be checked here.
    if (!item->visible()) fail_test("menu item \"" + walked + "\" is hidden");
    if (!item->active()) fail_test("menu item \"" + walked + "\" is inactive");
    if (slash == std::string_view::npos) break;
    level = submenu_of(item);
    start = slash + 1;
  }
  if (item->submenu()) fail_test("menu path \"" + std::string(path) + "\" names a submenu, not an item");
  menu.picked(item);
}

const Fl_Menu_Item& pick_menu_by_shortcut(Fl_Window& window, Fl_Menu_& menu, int shortcut) {
  // Clears the earlier choice, so that a value found after the key press can only come from this
  // shortcut.
  menu.value(static_cast<const Fl_Menu_Item*>(nullptr));
  press_shortcut(window, shortcut);
  const Fl_Menu_Item* picked = menu.mvalue();
  if (picked == nullptr)
    fail_test("the shortcut " + shortcut_name(shortcut) + " picked no item of the menu" +
              (Fl::focus() != nullptr ? " (another widget may have used the key)" : ""));
  return *picked;
}

// ---- dialogues ----

std::string Dialogue_snapshot::text() const {
  std::string all;
  for (const auto& t : texts) {
    if (!all.empty()) all += '\n';
    all += t;
  }
  return all;
}

// Gives the first match. An unknown label yields an empty string, the same as an input without
// text, so a test that expects emptiness does not prove that the input exists.
std::string Dialogue_snapshot::input(std::string_view label) const {
  const std::string wanted = plain_label(label);
  for (const auto& [l, value] : inputs)
    if (plain_label(l) == wanted) return value;
  return {};
}

Dialogue_snapshot snapshot(Fl_Window& window) {
  Dialogue_snapshot s;
  s.title = title_of(window);
  std::vector<std::pair<int, std::string>> buttons;
  collect(window, s, buttons);
  // Buttons are listed from left to right as they are seen, whatever the order in which they were
  // created; the stable sort keeps child order for buttons at the same x.
  std::stable_sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& b : buttons) s.buttons.push_back(std::move(b.second));
  return s;
}

Modal_driver::Modal_driver() {
  kit().drivers.push_back(this);
  // A driver works outside Gui_test too (death tests).
  start_watch();
}

Modal_driver::~Modal_driver() {
  auto& drivers = kit().drivers;
  // The driver must leave the list first: the check keeps running after its end and would
  // otherwise offer dialogues to a destroyed object.
  drivers.erase(std::remove(drivers.begin(), drivers.end(), this), drivers.end());
  // During the unwinding from a Test_abort the real failure is already recorded, and a script cut
  // short by it is no news.
  if (std::uncaught_exceptions() == 0 && !finished())
    ADD_FAILURE() << "the dialogue script ended before its step " << next_step();
}

// Each step copies the title set by the last call of dialogue(). Steps added before any such call
// have an empty title, and offer lets them act on whatever dialogue is open.
Modal_driver& Modal_driver::add(Step_action action, std::string description, bool closes_by_itself) {
  steps_.push_back({binding_, std::move(description), std::move(action), closes_by_itself});
  return *this;
}

Modal_driver& Modal_driver::dialogue(std::string title) {
  binding_ = std::move(title);
  return *this;
}

Modal_driver& Modal_driver::then(Action action, std::string description) {
  return add(
      [action = std::move(action)](Fl_Window& w, const Dialogue_snapshot& s) {
        action(w, s);
        return Result::done;
      },
      std::move(description));
}

Modal_driver& Modal_driver::expect_title(std::string title) {
  return then([title](Fl_Window&, const Dialogue_snapshot& s) { EXPECT_EQ(s.title, title); },
              "expect the title \"" + title + "\"");
}

Modal_driver& Modal_driver::expect_text(std::string part) {
  return then(
      [part](Fl_Window&, const Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find(part), std::string::npos)
            << "dialogue \"" << s.title << "\" does not show \"" << part << "\"; it shows:\n"
            << s.text();
      },
      "expect the text \"" + part + "\"");
}

Modal_driver& Modal_driver::press(std::string label) {
  return then(
      [label](Fl_Window& w, const Dialogue_snapshot& s) {
        Fl_Button* button = find_button(w, label);
        if (button == nullptr) fail_test("no button \"" + label + "\" in dialogue " + describe(s));
        if (!button->active_r()) fail_test("the button \"" + label + "\" is inactive in dialogue " + describe(s));
        click(*button);
      },
      "press \"" + label + "\"");
}

Modal_driver& Modal_driver::key(int keysym, int state) {
  return then([keysym, state](Fl_Window& w, const Dialogue_snapshot&) { press_key(w, keysym, state); },
              "key " + shortcut_name(keysym | state));
}

Modal_driver& Modal_driver::type(std::string text) {
  return then([text](Fl_Window& w, const Dialogue_snapshot&) { type_text(w, text); }, "type \"" + text + "\"");
}

Modal_driver& Modal_driver::set_input(std::string label, std::string text) {
  return then([label, text](Fl_Window& w, const Dialogue_snapshot&) { gui_test::set_input(w, label, text); },
              "enter \"" + text + "\" in \"" + label + "\"");
}

Modal_driver& Modal_driver::close() {
  // Calls the window's callback, as its close box does, and not hide(), so a dialogue that asks
  // before it closes gets to ask.
  return then([](Fl_Window& w, const Dialogue_snapshot&) { w.do_callback(); }, "close the dialogue");
}

// The step itself is done at once; what holds the script back is closing_. Until that window is
// hidden or destroyed, offer lets no further step act and finished() stays false.
Modal_driver& Modal_driver::wait_until_closed() {
  return add(
      [this](Fl_Window& w, const Dialogue_snapshot&) {
        closing_ = std::make_unique<Fl_Widget_Tracker>(&w);
        return Result::done;
      },
      "wait until the dialogue closes", true);
}

Modal_driver& Modal_driver::wait_for_title(std::string title) {
  return add([title](Fl_Window&, const Dialogue_snapshot& s) { return s.title == title ? Result::done : Result::again; },
             "wait for the title \"" + title + "\"");
}

Modal_driver& Modal_driver::wait(double seconds) {
  // Shared, because the action is copied along with its std::function and the copies have to agree
  // on the end time. It is set when the step first runs, not when the script is written; until
  // then the default time point means "not started".
  auto until = std::make_shared<Clock::time_point>();
  return add(
      [seconds, until](Fl_Window&, const Dialogue_snapshot&) {
        const auto now = Clock::now();
        if (*until == Clock::time_point{})
          *until = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        return now < *until ? Result::again : Result::done;
      },
      "leave the dialogue alone for " + std::to_string(seconds) + " s");
}

// A destroyed window has to be recognised before its pointer is used, hence the order of the two
// tests.
void Modal_driver::advance_past_closed() {
  if (closing_ != nullptr && (closing_->deleted() || !static_cast<Fl_Window*>(closing_->widget())->shown()))
    closing_.reset();
}

bool Modal_driver::finished() {
  advance_past_closed();
  return next_ == steps_.size() && closing_ == nullptr;
}

std::string Modal_driver::next_step() const {
  // The waiting step is already counted in next_, so next_ is its number counted from 1: with
  // next_ at 3 the script waits in step 3, which is steps_[2].
  if (closing_ != nullptr && next_ > 0) return std::to_string(next_) + " (" + steps_[next_ - 1].description + ")";
  if (next_ >= steps_.size()) return "(none)";
  const Step& s = steps_[next_];
  std::string text = std::to_string(next_ + 1) + " (" + s.description;
  if (!s.title.empty()) text += " in dialogue \"" + s.title + "\"";
  return text + ")";
}

Modal_driver::Offer Modal_driver::offer(Fl_Window* modal) {
  advance_past_closed();
  // While a dialogue is awaited to close, it is left alone; a different one on top of it is not
  // this script's, and the watch may report it.
  if (closing_ != nullptr) return closing_->widget() == modal ? Offer::wait : Offer::not_mine;
  if (next_ >= steps_.size() || modal == nullptr) return Offer::not_mine;
  const Step& step = steps_[next_];
  // The test's own window: the dialogue has not opened yet.
  if (is_owned(modal)) return Offer::wait;
  // The title is compared at each offer, so a dialogue that changes its title can become the one
  // the next step waits for.
  if (step.title.empty() || title_of(*modal) == step.title) return Offer::act;
  if (is_wait_indicator(modal)) return Offer::wait;
  // The dialogue the last step worked on may need a few more turns to close or to open the next
  // one, so it is given time instead of being called unexpected.
  if (last_dialogue_ != nullptr && last_dialogue_->widget() == modal) return Offer::wait;
  return Offer::not_mine;
}

void Modal_driver::run_step(Fl_Window& modal) {
  // The step counts as taken before its action runs. Pressing F10, for example, can open a message
  // whose event loop runs inside this very call; the following steps must then be on offer there,
  // or the message would stay unanswered and the call would not return.
  const std::size_t index = next_++;
  seen_.push_back(snapshot(modal));
  last_dialogue_ = std::make_unique<Fl_Widget_Tracker>(&modal);
  const Result result = steps_[index].action(modal, seen_.back());
  if (result == Result::again) {
    seen_.pop_back();
    // Steps back only when nothing else has moved the script on meanwhile. A step run in a nested
    // loop has already raised next_ further, and setting it back would repeat that step.
    if (next_ == index + 1) next_ = index;
    arm_wake_up();
  }
}

// ---- seams ----

Scripted_choosers::Scripted_choosers() {
  for (auto kind : {Chooser_kind::save_file, Chooser_kind::open_file, Chooser_kind::folder, Chooser_kind::open_files})
    set_native_chooser(kind, [this](const Chooser_request& r) { return answer_request(r); });
}

// The handlers hold a pointer to this object, so they must not outlive it.
Scripted_choosers::~Scripted_choosers() {
  for (auto kind : {Chooser_kind::save_file, Chooser_kind::open_file, Chooser_kind::folder, Chooser_kind::open_files})
    set_native_chooser(kind, {});
}

Chooser_reply Scripted_choosers::answer_request(const Chooser_request& r) {
  // Recorded before the answer is looked up, so a request without a scripted reply appears in the
  // list too. The count of open choosers is stored as it stood at this moment.
  requests_.push_back({r, open_chooser_count});
  auto& queue = replies_[r.kind];
  if (queue.empty()) {
    ADD_FAILURE() << "file chooser \"" << r.title << "\" opened without a scripted answer";
    return {};
  }
  Chooser_reply answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

File_opener_recorder::File_opener_recorder() {
  set_file_opener([this](const std::filesystem::path& p) { opened_.push_back(p); });
}

File_opener_recorder::~File_opener_recorder() { set_file_opener({}); }

// ---- pixels ----

int Pixels::count(Rgb colour, int x0, int y0, int width, int height) const {
  // Only the part of the rectangle inside the picture is counted, so a rectangle that lies outside
  // it gives 0.
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y0 + height, h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + width, w); ++x) n += at(x, y) == colour;
  return n;
}

Pixels Pixels::region(int x0, int y0, int width, int height) const {
  Pixels r;
  // The edges are clamped, not the sizes. In a picture 100 wide, x0 = -5 with width 20 gives left
  // 0 and right 15, so the result is 15 wide, narrower than asked for. Callers must go by the w
  // and h of the result.
  const int left = std::clamp(x0, 0, w), right = std::clamp(x0 + width, 0, w);
  const int top = std::clamp(y0, 0, h), bottom = std::clamp(y0 + height, 0, h);
  r.w = right - left;
  r.h = bottom - top;
  for (int y = top; y < bottom; ++y) {
    const auto line = rgb.begin() + (static_cast<std::ptrdiff_t>(y) * w + left) * 3;
    r.rgb.insert(r.rgb.end(), line, line + static_cast<std::ptrdiff_t>(r.w) * 3);
  }
  return r;
}

// Draws the window afresh into a surface off the screen, so the result does not depend on what
// covers the window. It shows what the widgets would draw now, whereas screen_pixels reads what
// was really drawn.
Pixels read_pixels(Fl_Window& window) {
  Pixels p;
  p.w = window.w();
  p.h = window.h();
  Fl_Image_Surface surface(p.w, p.h);
  surface.set_current();
  surface.draw(&window);
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  // Drawing has to be led back to the display here, or whatever is drawn next would land in the
  // surface.
  Fl_Display_Device::display_device()->set_current();
  const int depth = image->d();
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  // A line size of 0 is FLTK's way of saying that the rows follow each other without padding. With
  // a depth below 3, the first channel is copied into red, green and blue in the loop below.
  const int line = image->ld() != 0 ? image->ld() : p.w * depth;
  p.rgb.resize(static_cast<std::size_t>(p.w) * p.h * 3);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int c = 0; c < 3; ++c)
        p.rgb[(static_cast<std::size_t>(y) * p.w + x) * 3 + c] =
            data[static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * depth + (depth >= 3 ? c : 0)];
  return p;
}

Pixels screen_pixels(Fl_Window& window) {
  if (!window.shown()) fail_test("screen_pixels: the window \"" + title_of(window) + "\" is not shown");
  if (!kit().composite)
    fail_test("screen_pixels: the X server lacks the Composite extension, so windows of other processes may cover "
              "this one");
  Fl::flush();
  x11::synchronise();
  Pixels p;
  p.w = window.w();
  p.h = window.h();
  // fl_read_image without a buffer reads from the current window and returns a new array, three
  // bytes per pixel as no alpha is asked for; the unique_ptr frees it.
  window.make_current();
  std::unique_ptr<unsigned char[]> data(fl_read_image(nullptr, 0, 0, p.w, p.h));
  if (data == nullptr) fail_test("screen_pixels: the X server gave no image of \"" + title_of(window) + "\"");
  p.rgb.assign(data.get(), data.get() + static_cast<std::size_t>(p.w) * p.h * 3);
  return p;
}

// ---- logs and death tests ----

Log_capture::Log_capture(logging::severity_level level) : saved_level_(logging::control().requested_level()) {
  // mkstemp replaces the X's in this array and creates the file, which gives test processes that
  // run side by side a log each. The descriptor is closed at once because the logger opens the
  // file by its path.
  char name[] = "/tmp/kolvaro_gui_log_XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  path_ = name;
  logging::control().set_level(level);
  logging::control().open_log_file(path_);
}

Log_capture::~Log_capture() {
  // The log is closed before its file is removed. The error code overload keeps the destructor
  // from throwing when the file is already gone.
  logging::control().close_log_file();
  logging::control().set_level(saved_level_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

// Drops what stands before the first "] " of a record and the "[$]" at its end. The lines "[x]
// Cannot open" and "no such file[$]" become one text, with a line end between the two parts. A
// record whose end mark has not been written yet is left out.
std::vector<std::string> Log_capture::lines() const {
  std::vector<std::string> texts;
  std::ifstream in(path_);
  std::string line;
  // A record whose text holds line ends (a message with the system's reason
  // on a line of its own) goes on until the line that ends it.
  std::optional<std::string> open;
  while (std::getline(in, line)) {
    if (!open) {
      const auto start = line.find("] ");
      if (start == std::string::npos) continue;
      line.erase(0, start + 2);
      open.emplace();
    } else {
      *open += '\n';
    }
    if (line.ends_with("[$]")) {
      texts.push_back(*open + line.substr(0, line.size() - 3));
      open.reset();
    } else {
      *open += line;
    }
  }
  return texts;
}

std::size_t Log_capture::count(std::string_view text) const {
  std::size_t n = 0;
  // Compares whole messages, not parts of them.
  for (const auto& l : lines()) n += l == text;
  return n;
}

void close_error_dialogues_to_stderr() {
  install_internal_error_dialogues();
  // Makes the watch leave these dialogues alone, so that the timer set up below gets to print and
  // answer them.
  kit().dialogues_to_stderr = true;
  struct Closer {
    static void poll(void*) {
      // Armed again before the click, because the click may open another dialogue or end the
      // process and not return here; polling then goes on in the new event loop.
      Fl::repeat_timeout(0.02, poll);
      Fl_Window* dialogue = Fl::modal();
      if (dialogue == nullptr || !dialogue->shown()) return;
      const Dialogue_snapshot s = snapshot(*dialogue);
      std::fprintf(stderr, "dialogue title: %s\ndialogue text: %s\n", s.title.c_str(), s.text().c_str());
      std::fflush(stderr);
      if (Fl_Button* ok = find_button(*dialogue, "OK (Enter)"))
        click(*ok);
      else
        dialogue->hide();
    }
  };
  Fl::add_timeout(0.02, Closer::poll);
}

// ---- the fixture ----

void Gui_test::SetUp() {
  // The state was reset when the test before ended; seams that the fixture's
  // members installed meanwhile stay.
  initialise_gui();
  // Cleared at the start and not in reset_gui_state, so the titles stay readable after a test
  // until the next one begins.
  kit().seen_titles.clear();
  start_watch();
  start_time_limit(configured_time_limit());
}

void Gui_test::TearDown() {
  // The order matters: with the limit and the watch stopped first, the reset can hide windows and
  // turn the event loop without a late time-out or a complaint about a dialogue that is just being
  // cleared away.
  stop_time_limit();
  stop_watch();
  reset_gui_state();
}

void Gui_test::set_time_limit(double seconds) {
  // The new limit counts from this call, not from the start of the test. A limit switched off in
  // the environment stays off, even for tests that ask for one of their own; otherwise the
  // configured number gives way to `seconds`.
  const double configured = configured_time_limit();
  start_time_limit(configured <= 0 ? 0 : seconds);
}

}  // namespace sarnik::gui_test
