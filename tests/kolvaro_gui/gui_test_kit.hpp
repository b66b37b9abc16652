#pragma once
// The GUI test kit: every screen test drives real FLTK widgets under Xvfb with
// it, as a user would, and fails fast with a message that says what went
// wrong. Include this header FIRST in every GUI test file (GoogleTest must be
// parsed before FLTK pulls in Xlib, whose macros None and Bool clash with it).
//
//   class My_screen_test : public gui_test::Gui_test {};
//   TEST_F(My_screen_test, DeletesALine) {
//     Main_window window(...);
//     gui_test::show_and_draw(window);
//     gui_test::Modal_driver driver;
//     driver.dialogue("Kolvaro").expect_text("Slet linjen?").press("Sle&t");
//     gui_test::pick_menu(window.menu_bar(), "&Rediger/&Slet linje");
//     EXPECT_TRUE(driver.finished());
//   }
//
// Fixture  Gui_test: FLTK prepared once per process; after every test the
//          program-wide GUI state is reset (reset_gui_state); a
//          modal dialogue that no script step expects fails the test with its
//          title and text and is closed; every test has a time limit (60 s,
//          set_time_limit; KOLVARO_GUI_TIME_LIMIT=0 switches it off when
//          debugging) after which it fails naming what it waited for.
// Keys     press_key(window, keysym, state), press_shortcut(window, FL_CTRL +
//          's'), type_text(window, "Køb 12,50"): through the window to the
//          focused widget, one event per UTF-8 character with the whole
//          character as text; Ctrl+letter carries its control character.
// Mouse    click(widget), click_at(window, x, y), hover(widget).
// Widgets  find_button, find_input(group, "&Konto") (by the input's own label,
//          its field's, or the label just before it), find_child<T>, input_value,
//          enter_text / set_input (click, select all, type, Tab out),
//          paste_text / paste_into (the same through the clipboard).
// Menus    pick_menu(menu, "&Vis/&Kassekladde"), pick_menu_by_shortcut(
//          window, menu, FL_CTRL + 'k').
// Dialogues Modal_driver: a script of steps, each run on the open modal
//          dialogue: dialogue("T") binds the steps after it to the dialogue
//          titled T (wait indicators are waited through, another dialogue
//          fails); press, key, type, set_input, expect_text, close,
//          wait_until_closed, then(action). A press on a missing button
//          fails; a script left unfinished fails when the driver ends.
//          snapshot(window): title, texts, buttons and input values.
// Seams    Scripted_choosers (file choosers), File_opener_recorder.
// Pixels   read_pixels(window): the window drawn afresh (layout checks);
//          screen_pixels(window): what the X server holds after Fl::flush, so
//          a part that was not redrawn after a change shows its old content;
//          Pixels::at, count and region (comparable with ==).
// Waiting  pump(seconds), pump_until(condition, timeout, what),
//          pump_until_before_timer(condition, seconds, what) (bounded by a
//          timer of the event loop, not the clock), Waiting_for guard
//          (names a wait in the time-limit message).
// Failing  fail_test(message): records the failure and leaves the test at once
//          (throws Test_abort, which passes FLTK's loops and our dispatcher).
// Others   Log_capture, close_error_dialogues_to_stderr (death tests).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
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
#include <utility>
#include <vector>

#include "foundation/logging.hpp"
#include "foundation/logging_control.hpp"
#include "foundation/open_file.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/internal_error_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

#undef None
#undef Bool

namespace sarnik::gui_test {

// ---- failing fast ----

// Thrown by the kit after it recorded a failure, to end the test at once from
// wherever it is (inside modal loops, callbacks, our event dispatcher: it is
// no std::exception, so nothing of the program catches it). GoogleTest
// reports it as an unknown exception after the kit's own message.
struct Test_abort {};

// Records `message` as a failure of the running test and throws Test_abort.
[[noreturn]] void fail_test(const std::string& message);

// ---- set-up and state ----

// Once per process: FLTK's lock (so other threads may call Fl::awake), the
// display, every top-level window kept in a picture of its own by the X server
// (so screen_pixels reads a window's own pixels even under windows of other
// test processes), FLTK's own file chooser instead of GTK's, and the start-up
// look and feel of a 96-dpi screen.
void initialise_gui();

// Puts the program-wide GUI state back as initialise_gui left it: windows
// still shown are hidden; our event dispatcher, the deferred calls, the PDF
// output folder, the fatal and non-fatal error handlers, the data folder
// closed to chosen output, the file-chooser, file-opener and print-job seams,
// the look and feel, FLTK's current group, focus, grab and event state are
// cleared. Gui_test calls it after every test, so a binary run whole behaves
// as one test per process.
void reset_gui_state();

// ---- waiting ----

// Handles pending events and timeouts for at least `seconds` (one pass when 0).
void pump(double seconds = 0.0);

// Runs the event loop until `condition` holds or `timeout_seconds` passed;
// false on timeout. `what` names the wait in a time-limit failure.
bool pump_until(const std::function<bool()>& condition, double timeout_seconds = 5.0,
                std::string_view what = {});

// Runs the event loop until `condition` holds, as pump_until, but bounded
// by a timer of the same loop (Fl::add_timeout) armed `seconds` from now,
// not by the clock: false when that timer fired first, `condition` looked
// at as it fires, after every timer due before it. A loaded machine holds
// up this timer as it holds up the program's own timers of the loop, so a
// bound the program keeps in their time is checked without room for load.
// A loop that hangs meets the test's time limit, which names `what`.
bool pump_until_before_timer(const std::function<bool()>& condition, double seconds, std::string_view what = {});

// While it lives, names what the test waits for in the message of a
// time-limit failure ("the backup to finish").
class Waiting_for {
 public:
  explicit Waiting_for(std::string what);
  Waiting_for(const Waiting_for&) = delete;
  Waiting_for& operator=(const Waiting_for&) = delete;
  ~Waiting_for();
};

// Shows the window, waits until it is mapped and drawn, and counts it as the
// test's own: a modal window of the test is no unexpected dialogue.
void show_and_draw(Fl_Window& window);

// Counts a window the test shows itself (run_modal_loop, show) as its own.
void own_window(Fl_Window& window);

// The titles of the modal dialogues the kit has seen open during this test,
// in order of first sight (wait indicators included).
const std::vector<std::string>& dialogues_seen();

// ---- keys ----

// The text X11 gives a key press: Enter "\r", Esc, Tab, BackSpace, printable
// ASCII as itself (upper case with Shift), Ctrl+letter its control character
// ("\x13" for Ctrl+S); empty for keys without text.
std::string key_text(int keysym, int state = 0);

// Sends one key press (FL_KEYDOWN, then FL_KEYUP) to `window` through
// Fl::handle, the way the X11 event loop does: to the focused widget, then as
// a shortcut to the others. `state` holds the modifiers (FL_SHIFT, FL_CTRL,
// ...); `text` is the key's text (key_text when empty). Returns what
// FL_KEYDOWN gave (non-zero: some widget used the key).
int press_key(Fl_Window& window, int keysym, int state = 0, std::string text = {});

// A shortcut as FLTK writes it (FL_CTRL + 's', FL_ALT + 'v', FL_F + 5): its
// key with its modifiers. Returns what press_key returned.
int press_shortcut(Fl_Window& window, int shortcut);

// Types UTF-8 text: one key press per character, the whole character as the
// event text, the keysym of its unshifted key with Shift for capitals;
// '\n' is Enter and '\t' is Tab.
void type_text(Fl_Window& window, std::string_view text);

// ---- mouse ----

// Position of a widget inside its window (children of a window use
// coordinates relative to it).
void window_position(Fl_Widget& widget, int& x, int& y);

// Success when the widget lies wholly inside the window's client area, else
// a failure that gives both rectangles.
::testing::AssertionResult inside_window(Fl_Window& window, Fl_Widget& widget);

// A mouse click (FL_MOVE, FL_PUSH, FL_RELEASE) at window coordinates (x, y).
void click_at(Fl_Window& window, int x, int y, int button = FL_LEFT_MOUSE, int clicks = 1, int state = 0);

// A click in the middle of a widget. Fails the test when the widget has no
// window.
void click(Fl_Widget& widget, int button = FL_LEFT_MOUSE, int clicks = 1, int state = 0);

// The mouse moved over the middle of a widget, nothing pressed.
void hover(Fl_Widget& widget);

// ---- widgets ----

// A label as the user reads it: FLTK's '&' marks dropped ("&&" is one '&'),
// blanks and a final ':' trimmed. "Sle&t" and "Slet" are the same label.
std::string plain_label(std::string_view label);

// The visible button of the group (searched through its subgroups) whose
// label is `label`, or whose plain label is; null when none.
Fl_Button* find_button(Fl_Group& group, std::string_view label);

// The label of a text input: its own, that of the input field around it, or
// the text of the label widget just before it (or its field) in its group,
// else of the one just after it.
std::string input_label(Fl_Input_& input);

// The visible text input of the group whose input_label is `label` (compared
// as plain labels). Fails the test, listing the labels there are, when there
// is none or more than one.
Fl_Input_& find_input(Fl_Group& group, std::string_view label);

// The first widget of type W among the group's descendants (depth first),
// or null.
template <class W>
W* find_child(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (auto* found = dynamic_cast<W*>(child)) return found;
    if (Fl_Group* inner = child->as_group())
      if (W* found = find_child<W>(*inner)) return found;
  }
  return nullptr;
}

// The input's text as shown.
std::string input_value(Fl_Input_& input);
std::string input_value(Fl_Group& group, std::string_view label);

// Enters a text as a user does: clicks the input, selects all (Ctrl+A), types
// the text and leaves with Tab, so the field's change handling runs.
void enter_text(Fl_Input_& input, std::string_view text);
void set_input(Fl_Group& group, std::string_view label, std::string_view text);

// Pastes a text as a user does: puts it on the clipboard and presses Ctrl+V
// in `window`, so the focused input takes it as FLTK takes a paste (a TAB
// inside kept, shown as "^I"; blanks at the end dropped).
void paste_text(Fl_Window& window, std::string_view text);
// As enter_text, with the text pasted instead of typed.
void paste_into(Fl_Input_& input, std::string_view text);

// ---- menus ----

// Picks the item of a menu (bar) by its label path as FLTK writes it
// ("&Vis/&Kassekladde"): the menu's pick runs the item's callback as a click
// on it would. Fails the test when the path names no item, or the item or a
// menu on its way is inactive or hidden; the message lists the items there.
void pick_menu(Fl_Menu_& menu, std::string_view path);

// Presses the shortcut through the window and returns the item of `menu` it
// picked. Fails the test when the key picked no item of the menu.
const Fl_Menu_Item& pick_menu_by_shortcut(Fl_Window& window, Fl_Menu_& menu, int shortcut);

// ---- dialogues ----

// What a dialogue shows: its title, the texts of its labels and text displays
// (in widget order), the labels of its buttons from left to right, and its
// text inputs with their labels and values.
struct Dialogue_snapshot {
  std::string title;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;
  std::vector<std::pair<std::string, std::string>> inputs;

  // All texts joined by line breaks.
  std::string text() const;
  // The value of the input with this (plain) label; empty when none.
  std::string input(std::string_view label) const;
};

Dialogue_snapshot snapshot(Fl_Window& window);

// Answers modal dialogues from a script. The kit offers the open modal
// dialogue to the first driver with steps left whenever the event loop is
// about to wait; each step runs from a zero timeout, so a dialogue that a step
// opens runs its own loop, in which the next step runs. Steps that do not
// close their dialogue run on the same one next. A driver that ends with steps
// left fails the test naming the first of them.
class Modal_driver {
 public:
  using Action = std::function<void(Fl_Window& dialogue, const Dialogue_snapshot& seen)>;

  Modal_driver();
  Modal_driver(const Modal_driver&) = delete;
  Modal_driver& operator=(const Modal_driver&) = delete;
  ~Modal_driver();

  // Binds the steps that follow to the dialogue titled `title`: they wait
  // while a wait indicator of another title is open, or the dialogue of the
  // step before (it may still be closing); another dialogue open instead
  // fails the test with its title and text.
  Modal_driver& dialogue(std::string title);

  // Any action on the open dialogue; `description` names the step in
  // failures.
  Modal_driver& then(Action action, std::string description = "an action");
  // Fails when the dialogue's title is not `title` (the script goes on).
  Modal_driver& expect_title(std::string title);
  // Fails when the dialogue's texts do not contain `part` (the script goes on).
  Modal_driver& expect_text(std::string part);
  // Clicks the button with this label (or plain label). A missing button fails
  // the test at once, naming the buttons there are.
  Modal_driver& press(std::string label);
  // Sends a key press to the dialogue.
  Modal_driver& key(int keysym, int state = 0);
  // Types text into the dialogue's focused widget (type_text).
  Modal_driver& type(std::string text);
  // Enters a text into the dialogue's input with this label (set_input).
  Modal_driver& set_input(std::string label, std::string text);
  // The title bar's close button: FLTK runs the window's callback.
  Modal_driver& close();
  // Leaves the dialogue alone until it closes by itself (its time-out, the
  // program); the step is done when the dialogue is gone.
  Modal_driver& wait_until_closed();
  // Does nothing until the open dialogue has this title (older form of
  // dialogue(title), without its failure for another dialogue).
  Modal_driver& wait_for_title(std::string title);
  // Leaves the dialogue alone for `seconds` (it may close itself meanwhile).
  Modal_driver& wait(double seconds);

  // Every step ran.
  bool finished();
  // Snapshots of the dialogues the steps ran on, one per step.
  const std::vector<Dialogue_snapshot>& seen() const { return seen_; }
  // The next step's description and binding, for failure messages.
  std::string next_step() const;

  // ---- the kit's side ----
  enum class Offer { act, wait, not_mine };
  // Whether the next step takes the open dialogue `modal` (null: none open).
  Offer offer(Fl_Window* modal);
  // Runs the next step on `modal` (from the kit's zero timeout).
  void run_step(Fl_Window& modal);

 private:
  enum class Result { done, again };
  using Step_action = std::function<Result(Fl_Window&, const Dialogue_snapshot&)>;
  struct Step {
    std::string title;  // empty: any dialogue
    std::string description;
    Step_action action;
    bool closes_by_itself = false;
  };
  Modal_driver& add(Step_action action, std::string description, bool closes_by_itself = false);
  void advance_past_closed();

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::string binding_;
  std::vector<Dialogue_snapshot> seen_;
  // The dialogue the last step ran on, and the one a wait_until_closed step
  // watches.
  std::unique_ptr<Fl_Widget_Tracker> last_dialogue_;
  std::unique_ptr<Fl_Widget_Tracker> closing_;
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

  Scripted_choosers();
  Scripted_choosers(const Scripted_choosers&) = delete;
  Scripted_choosers& operator=(const Scripted_choosers&) = delete;
  ~Scripted_choosers();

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
  Chooser_reply answer_request(const Chooser_request& r);

  std::map<Chooser_kind, std::deque<Chooser_reply>> replies_;
  std::vector<Request> requests_;
};

// Records the files handed to os_open_file instead of opening them; restores
// the desktop opener when it ends.
class File_opener_recorder {
 public:
  File_opener_recorder();
  File_opener_recorder(const File_opener_recorder&) = delete;
  File_opener_recorder& operator=(const File_opener_recorder&) = delete;
  ~File_opener_recorder();
  const std::vector<std::filesystem::path>& opened() const { return opened_; }

 private:
  std::vector<std::filesystem::path> opened_;
};

// ---- pixels ----

struct Pixels {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // Number of pixels of the colour in the rectangle.
  int count(Rgb colour, int x, int y, int w, int h) const;
  // The pixels of a rectangle (clipped to the picture).
  Pixels region(int x, int y, int w, int h) const;
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

// The window drawn afresh by its own draw code into an image of its size
// (call after show_and_draw): what a full redraw shows, for layout checks.
Pixels read_pixels(Fl_Window& window);

// The window's pixels as the X server holds them after Fl::flush: what the
// user sees after the events so far, parts not redrawn included. The window
// must be shown (show_and_draw).
Pixels screen_pixels(Fl_Window& window);

// ---- logs and death tests ----

// A log file of its own at `level` for the life of the object; the texts of
// its records (between "] " and "[$]", the line ends of a text of several
// lines kept) are read back with lines().
class Log_capture {
 public:
  explicit Log_capture(logging::severity_level level = logging::severity_level::debug);
  Log_capture(const Log_capture&) = delete;
  Log_capture& operator=(const Log_capture&) = delete;
  ~Log_capture();

  std::vector<std::string> lines() const;
  std::size_t count(std::string_view text) const;

 private:
  logging::severity_level saved_level_;
  std::filesystem::path path_;
};

// For death tests: installs the internal-error dialogues and a driver that,
// for every dialogue that opens, writes "dialogue title: <title>" and
// "dialogue text: <text>" to stderr and presses its OK button.
void close_error_dialogues_to_stderr();

// ---- the fixture ----

// The fixture of every GUI test (a fixture deriving from it that overrides
// SetUp or TearDown calls these first and last).
class Gui_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialise_gui(); }
  void SetUp() override;
  void TearDown() override;
  // Changes this test's time limit (default 60 s), counted from now.
  void set_time_limit(double seconds);
};

}  // namespace sarnik::gui_test
