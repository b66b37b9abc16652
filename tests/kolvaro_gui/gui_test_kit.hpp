#pragma once
// The GUI test kit: every screen test drives real FLTK widgets under Xvfb with
// it. Header-only, so each *_test.cpp of the gui_tests binary just includes it.
//
//   class My_screen_test : public gui_test::Gui_test {};
//   TEST_F(My_screen_test, EscCloses) {
//     gui_test::Modal_driver driver;
//     driver.expect_title("Kolvaro").press("Sle&t");
//     EXPECT_EQ(ask_question("Slet?", "Nej, fortryd", "Sle&t", "", -1), 2);
//     EXPECT_TRUE(driver.finished());
//   }
//
// - Gui_test: a fixture that prepares FLTK once per process (display, lock for
//   Fl::awake, GTK chooser off, the 96-dpi start-up look and feel) and keeps
//   the program-wide look and feel and current group unchanged across tests.
// - press_key / type_text / click: events through FLTK's own event variables
//   and Fl::handle, so shortcuts, focus and the dispatch hook work as for a
//   user.
// - Modal_driver: armed with Fl::add_timeout, it finds the open modal window
//   (Fl::modal()), records its title, texts and buttons, and runs the next
//   scripted step (press a button, send a key, close it, or any action).
// - Scripted_choosers: answers the four file choosers through their seam and
//   records what they were asked.
// - File_opener_recorder: records the files os_open_file is asked to open.
// - read_pixels: the contents of a window as its draw code paints them.
// - Log_capture: a temporary log file at a chosen level, read back as lines.
// - close_error_dialogues_to_stderr: for death tests of the internal-error
//   dialogues: writes each dialogue's title and text to stderr and closes it.
//
// Include this header FIRST in every GUI test file: GoogleTest must be parsed
// before FLTK's drawing headers pull in Xlib, whose macros None and Bool clash
// with it. The kit removes those two macros after its own includes.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "foundation/logging.hpp"
#include "foundation/logging_control.hpp"
#include "foundation/open_file.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/internal_error_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

#undef None
#undef Bool

// From FLTK's platform header, which is kept out: its X11 macros clash with
// GoogleTest.
FL_EXPORT void fl_open_display();

namespace sarnik::gui_test {

// Once per process: FLTK's lock (so other threads may call Fl::awake), the
// display, FLTK's own file chooser instead of GTK's, and the start-up look and
// feel of a 96-dpi screen.
inline void initialise_gui() {
  static bool done = false;
  if (done) return;
  done = true;
  Fl::lock();
  fl_open_display();
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl::visible_focus(1);
  install_start_up_look_and_feel(1.0);
}

// Handles pending events and timeouts for at least `seconds` (one pass when 0).
inline void pump(double seconds = 0.0) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::duration<double>(seconds);
  do {
    Fl::wait(0.01);
  } while (clock::now() < end);
}

// Runs the event loop until `condition` holds or `timeout_seconds` passed.
inline bool pump_until(const std::function<bool()>& condition, double timeout_seconds = 5.0) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (!condition()) {
    if (clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Shows the window and waits until it is mapped and drawn.
inline void show_and_draw(Fl_Window& window) {
  window.show();
  pump_until([&] { return window.shown() && window.visible(); });
  pump(0.05);
  Fl::flush();
  pump(0.05);
}

// The text FLTK gives a key press, for the keys whose text matters to
// shortcuts and inputs.
inline std::string key_text(int keysym) {
  switch (keysym) {
    case FL_Enter:
    case FL_KP_Enter: return "\r";
    case FL_Escape: return "\x1b";
    case FL_Tab: return "\t";
    case FL_BackSpace: return "\b";
    default:
      if (keysym >= 32 && keysym < 127) return std::string(1, static_cast<char>(keysym));
      return {};
  }
}

// Sends one key press (FL_KEYDOWN, then FL_KEYUP) to `window` through
// Fl::handle, with the modifier `state` (FL_SHIFT, FL_CTRL, ...) and the key's
// text (its usual text when `text` is empty). Returns what FL_KEYDOWN gave.
inline int press_key(Fl_Window& window, int keysym, int state = 0, std::string text = {}) {
  static std::string text_buffer;
  text_buffer = text.empty() ? key_text(keysym) : std::move(text);
  Fl::e_keysym = keysym;
  Fl::e_original_keysym = keysym;
  Fl::e_state = state;
  Fl::e_text = text_buffer.data();
  Fl::e_length = static_cast<int>(text_buffer.size());
  Fl::e_is_click = 0;
  const int handled = Fl::handle(FL_KEYDOWN, &window);
  Fl::e_keysym = keysym;
  Fl::e_state = state;
  Fl::e_length = 0;
  Fl::handle(FL_KEYUP, &window);
  Fl::e_state = 0;
  return handled;
}

// Types each byte of ASCII `text` as a key press; other bytes go as text of a
// key press without a keysym.
inline void type_text(Fl_Window& window, std::string_view text) {
  for (char c : text) press_key(window, static_cast<unsigned char>(c), 0, std::string(1, c));
}

// Position of a widget inside its window (children of a window use
// coordinates relative to it).
inline void window_position(Fl_Widget& widget, int& x, int& y) {
  x = widget.x();
  y = widget.y();
  if (widget.as_window() != nullptr && widget.window() == nullptr) x = y = 0;
}

// A mouse click (FL_PUSH, FL_RELEASE) at window coordinates (x, y).
inline void click_at(Fl_Window& window, int x, int y, int button = FL_LEFT_MOUSE, int clicks = 1,
                     int state = 0) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window.x() + x;
  Fl::e_y_root = window.y() + y;
  Fl::e_state = state;
  Fl::handle(FL_MOVE, &window);
  Fl::e_keysym = FL_Button + button;
  Fl::e_clicks = clicks > 1 ? clicks - 1 : 0;
  Fl::e_is_click = 1;
  Fl::e_state = state | (FL_BUTTON1 << (button - 1));
  Fl::handle(FL_PUSH, &window);
  Fl::e_state = state;
  Fl::handle(FL_RELEASE, &window);
  Fl::e_state = 0;
}

// A click in the middle of a widget.
inline void click(Fl_Widget& widget, int button = FL_LEFT_MOUSE, int clicks = 1, int state = 0) {
  Fl_Window* window = widget.window();
  if (window == nullptr) window = widget.as_window();
  ASSERT_NE(window, nullptr);
  int x = 0, y = 0;
  window_position(widget, x, y);
  click_at(*window, x + widget.w() / 2, y + widget.h() / 2, button, clicks, state);
}

// What a dialogue shows: its title, the texts of its labels and text displays
// (in widget order) and the labels of its buttons from left to right.
struct Dialogue_snapshot {
  std::string title;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;

  // All texts joined by line breaks.
  std::string text() const {
    std::string all;
    for (const auto& t : texts) {
      if (!all.empty()) all += '\n';
      all += t;
    }
    return all;
  }
};

inline void collect(Fl_Group& group, Dialogue_snapshot& s,
                    std::vector<std::pair<int, std::string>>& buttons) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (auto* display = dynamic_cast<Fl_Text_Display*>(w)) {
      if (display->buffer() != nullptr) {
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
    if (auto* child_group = w->as_group()) {
      collect(*child_group, s, buttons);
      continue;
    }
    if (w->visible() && w->label() != nullptr && *w->label() != '\0') s.texts.emplace_back(w->label());
  }
}

inline Dialogue_snapshot snapshot(Fl_Window& window) {
  Dialogue_snapshot s;
  s.title = window.label() != nullptr ? window.label() : "";
  std::vector<std::pair<int, std::string>> buttons;
  collect(window, s, buttons);
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& b : buttons) s.buttons.push_back(std::move(b.second));
  return s;
}

// The visible button of `window` with that label, or null.
inline Fl_Button* find_button(Fl_Group& group, std::string_view label) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (auto* button = dynamic_cast<Fl_Button*>(w))
      if (button->visible() && button->label() != nullptr && label == button->label()) return button;
    if (auto* g = w->as_group())
      if (Fl_Button* found = find_button(*g, label)) return found;
  }
  return nullptr;
}

// Answers modal dialogues from a script. Each step runs on the modal window
// that is open when the driver's timer (every 20 ms, inside any Fl::wait)
// finds one; the snapshot of every window a step ran on is kept. Steps that
// do not close the window run on the same window at the next tick.
class Modal_driver {
 public:
  using Action = std::function<void(Fl_Window& dialogue, const Dialogue_snapshot& seen)>;

  Modal_driver() { Fl::add_timeout(interval, poll, this); }
  Modal_driver(const Modal_driver&) = delete;
  Modal_driver& operator=(const Modal_driver&) = delete;
  ~Modal_driver() { Fl::remove_timeout(poll, this); }

  // Any action on the open dialogue.
  Modal_driver& then(Action action) {
    steps_.push_back(std::move(action));
    return *this;
  }
  // Checks the open dialogue's title (a failed check is reported, the script
  // goes on).
  Modal_driver& expect_title(std::string title) {
    return then([title](Fl_Window&, const Dialogue_snapshot& s) { EXPECT_EQ(s.title, title); });
  }
  // Clicks the button with this label; a missing button fails the test and
  // hides the dialogue so the test cannot hang.
  Modal_driver& press(std::string label) {
    return then([label](Fl_Window& w, const Dialogue_snapshot& s) {
      Fl_Button* button = find_button(w, label);
      if (button == nullptr) {
        ADD_FAILURE() << "no button \"" << label << "\" in dialogue \"" << s.title << "\"";
        w.hide();
        return;
      }
      click(*button);
    });
  }
  // Does nothing until the open dialogue has this title: a dialogue opened by
  // the previous step may take a moment to become the modal one.
  Modal_driver& wait_for_title(std::string title) {
    return then([this, title](Fl_Window&, const Dialogue_snapshot& s) {
      if (s.title != title) repeat_ = true;
    });
  }
  // Sends a key press to the dialogue.
  Modal_driver& key(int keysym, int state = 0) {
    return then([keysym, state](Fl_Window& w, const Dialogue_snapshot&) { press_key(w, keysym, state); });
  }
  // The title bar's close button: FLTK runs the window's callback.
  Modal_driver& close() {
    return then([](Fl_Window& w, const Dialogue_snapshot&) { w.do_callback(); });
  }
  // Leaves the dialogue alone for `seconds` (it may close itself meanwhile).
  Modal_driver& wait(double seconds) {
    auto until = std::make_shared<std::chrono::steady_clock::time_point>();
    return then([this, seconds, until](Fl_Window&, const Dialogue_snapshot&) {
      const auto now = std::chrono::steady_clock::now();
      if (*until == std::chrono::steady_clock::time_point{})
        *until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
      if (now < *until) repeat_ = true;
    });
  }

  bool finished() const { return next_ == steps_.size(); }
  // Snapshots of the dialogues the steps ran on, one per step.
  const std::vector<Dialogue_snapshot>& seen() const { return seen_; }

 private:
  static constexpr double interval = 0.02;

  static void poll(void* data) {
    auto* self = static_cast<Modal_driver*>(data);
    Fl::repeat_timeout(interval, poll, data);
    Fl_Window* dialogue = Fl::modal();
    if (dialogue == nullptr || !dialogue->shown() || self->finished()) return;
    self->seen_.push_back(snapshot(*dialogue));
    self->repeat_ = false;
    const Action& step = self->steps_[self->next_];
    step(*dialogue, self->seen_.back());
    if (self->repeat_)
      self->seen_.pop_back();
    else
      ++self->next_;
  }

  std::vector<Action> steps_;
  std::size_t next_ = 0;
  bool repeat_ = false;
  std::vector<Dialogue_snapshot> seen_;
};

// Answers the four file choosers from queued replies and records every
// request with the open-chooser count seen meanwhile. A chooser asked without
// a queued reply fails the test and is cancelled. Restores FLTK's choosers
// when it ends.
class Scripted_choosers {
 public:
  struct Request {
    Chooser_request request;
    int open_chooser_count;
  };

  Scripted_choosers() {
    for (auto kind : kinds())
      set_native_chooser(kind, [this](const Chooser_request& r) { return answer_request(r); });
  }
  Scripted_choosers(const Scripted_choosers&) = delete;
  Scripted_choosers& operator=(const Scripted_choosers&) = delete;
  ~Scripted_choosers() {
    for (auto kind : kinds()) set_native_chooser(kind, {});
  }

  void reply(Chooser_kind kind, Chooser_reply r) { replies_[kind].push_back(std::move(r)); }
  void choose(Chooser_kind kind, std::vector<std::string> names) {
    reply(kind, {Chooser_reply::Outcome::chosen, std::move(names), {}});
  }
  void cancel(Chooser_kind kind) { reply(kind, {Chooser_reply::Outcome::cancelled, {}, {}}); }
  void fail(Chooser_kind kind, std::string error_text) {
    reply(kind, {Chooser_reply::Outcome::failed, {}, std::move(error_text)});
  }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  static std::vector<Chooser_kind> kinds() {
    return {Chooser_kind::save_file, Chooser_kind::open_file, Chooser_kind::folder, Chooser_kind::open_files};
  }
  Chooser_reply answer_request(const Chooser_request& r) {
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

  std::map<Chooser_kind, std::deque<Chooser_reply>> replies_;
  std::vector<Request> requests_;
};

// Records the files handed to os_open_file instead of opening them; restores
// the desktop opener when it ends.
class File_opener_recorder {
 public:
  File_opener_recorder() {
    set_file_opener([this](const std::filesystem::path& p) { opened_.push_back(p); });
  }
  File_opener_recorder(const File_opener_recorder&) = delete;
  File_opener_recorder& operator=(const File_opener_recorder&) = delete;
  ~File_opener_recorder() { set_file_opener({}); }
  const std::vector<std::filesystem::path>& opened() const { return opened_; }

 private:
  std::vector<std::filesystem::path> opened_;
};

// The drawn contents of a window (call after show_and_draw).
struct Pixels {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The window is drawn by its own draw code into an image of its size, so
// windows of other test processes on the same display cannot cover it.
inline Pixels read_pixels(Fl_Window& window) {
  Pixels p;
  p.w = window.w();
  p.h = window.h();
  Fl_Image_Surface surface(p.w, p.h);
  surface.set_current();
  surface.draw(&window);
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  Fl_Display_Device::display_device()->set_current();
  const int depth = image->d();
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  const int line = image->ld() != 0 ? image->ld() : p.w * depth;
  p.rgb.resize(static_cast<std::size_t>(p.w) * p.h * 3);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int c = 0; c < 3; ++c)
        p.rgb[(static_cast<std::size_t>(y) * p.w + x) * 3 + c] =
            data[static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * depth + (depth >= 3 ? c : 0)];
  return p;
}

// A log file of its own at `level` for the life of the object; the texts of
// its lines (between "] " and "[$]") are read back with lines().
class Log_capture {
 public:
  explicit Log_capture(logging::severity_level level = logging::severity_level::debug)
      : saved_level_(logging::control().requested_level()) {
    char name[] = "/tmp/kolvaro_gui_log_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
    logging::control().set_level(level);
    logging::control().open_log_file(path_);
  }
  Log_capture(const Log_capture&) = delete;
  Log_capture& operator=(const Log_capture&) = delete;
  ~Log_capture() {
    logging::control().close_log_file();
    logging::control().set_level(saved_level_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> texts;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      const auto start = line.find("] ");
      const auto end = line.rfind("[$]");
      if (start == std::string::npos || end == std::string::npos || end < start) continue;
      texts.push_back(line.substr(start + 2, end - start - 2));
    }
    return texts;
  }
  std::size_t count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& l : lines()) n += l == text;
    return n;
  }

 private:
  logging::severity_level saved_level_;
  std::filesystem::path path_;
};

// For death tests: installs the internal-error dialogues and a driver that,
// for every dialogue that opens, writes "dialogue title: <title>" and
// "dialogue text: <text>" to stderr and presses its OK button.
inline void close_error_dialogues_to_stderr() {
  install_internal_error_dialogues();
  struct Closer {
    static void poll(void*) {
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

// The fixture of every GUI test.
class Gui_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialise_gui(); }
  void SetUp() override {
    saved_look_and_feel_ = look_and_feel;
    Fl_Group::current(nullptr);
  }
  void TearDown() override {
    look_and_feel = saved_look_and_feel_;
    hand_base_colours_to_fltk(look_and_feel);
    Fl_Group::current(nullptr);
    pump();
  }

 private:
  Look_and_feel saved_look_and_feel_;
};

}  // namespace sarnik::gui_test
