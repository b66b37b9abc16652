#pragma once
// The process test kit: runs the built program on a private X server and
// drives it from outside, as a user's keyboard and mouse would, through the
// X tools xdotool (input, window titles), xclip (the clipboard) and
// ImageMagick's import (screenshots).
//
//   process_kit::Display display;                     // own Xvfb, no window manager
//   testing::Temp_folder home;
//   process_kit::Program kolvaro(display, home.path()); // HOME=home, APPDATA=home/appdata
//   auto list = kolvaro.start_up();                    // start-up messages answered
//   kolvaro.keys(list, {"Return"});                    // xdotool key names
//   auto dialogue = kolvaro.wait_window("Opret nyt regnskab");
//   kolvaro.type(dialogue, "Testfirma ApS 2024");      // any UTF-8 text
//   kolvaro.click(dialogue, 30, 40);                   // inside the window
//   kolvaro.menu(main, {"alt+f", "l"});                // Filer > Luk, key by key
//   kolvaro.answer("Kolvaro", "alt+j");                // a message: waited for, answered, gone
//   kolvaro.choose_file("Vælg destinationsfil", path); // a file chooser answered
//   display.screenshot(KOLVARO_BINARY_DIR "/x.png");
//   display.clipboard();                               // what ctrl+K of a table copied
//   kolvaro.wait_until("what", [&] { return ...; });   // any condition, with a limit
//   Program dated(display, home.path(), {}, faked_clock("2024-06-14 10:00:00"));
//   kolvaro.kill_hard();  or  EXPECT_EQ(kolvaro.wait_exit(), 0);
//
// Windows are found by their exact title among the mapped windows: there is
// no window manager, so every window and dialogue sits at 0,0 and a new one
// is found by waiting for its title. Every wait has a time limit and throws
// Kit_failure (with the titles of the mapped windows, the end of the log and
// a screenshot in the build folder, process_failure_<pid>.png) when it runs
// out or the program ends meanwhile. keys/type/click first give
// the window the keyboard focus and wait until it has it.
//
// The program writes its log to home/kolvaro.log (--log, --debug) and its
// standard output and error to home/kolvaro.out; log() reads the log.
// FLTK's own file chooser is used (home/.fltk/fltk.org/fltk.prefs switches
// the GTK one off), so a chooser is a window titled as the program asks and
// answered by pasting a path: choose_file(), choose_folder(). The keyboard
// layout is Danish, so æøå and their capitals are typed as on a user's keys.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sarnik::process_kit {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;
using Window_id = unsigned long;

// A wait that ran out, a tool that failed, a program that ended unexpectedly.
struct Kit_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Default limit of a wait for a window, a file or an exit; generous, as the
// suite runs the journeys beside the other tests on a loaded machine.
inline constexpr Seconds default_limit = 60s;

// What a finished command gave back.
struct Command_result {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string output;  // standard output
};

// What the program may do to files. Tests may run as root, whom permission
// bits do not stop: `owner_bits` starts a program run by root without the
// capabilities that override them (through setpriv), so a folder without
// write permission is one it cannot write, as for any user. For any other
// user both are the same.
enum class File_rights { as_test, owner_bits };

// Runs `argv` (argv[0] looked up on PATH) with `environment` added to the
// test's own, standard output captured, standard error to /dev/null, and
// waits at most `limit` (then kills it and throws).
Command_result run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                           Seconds limit = 30s);

// `argv` as it is to be started with `rights` (see File_rights).
std::vector<std::string> with_rights(std::vector<std::string> argv, File_rights rights);

// Where a window lies on the screen and its size.
struct Geometry {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// A private Xvfb server, 1280x1024x24 (or the size asked for) at 96 dpi with
// a Danish keyboard layout, ended with the object.
class Display {
 public:
  explicit Display(int width = 1280, int height = 1024);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // ":N"
  const std::string& name() const { return name_; }
  // An X tool run on this display (see run_command).
  Command_result run(const std::vector<std::string>& argv, Seconds limit = 30s) const;
  // The whole screen as a PNG file; with a window, the part of the screen
  // that window covers (with the dialogues over it).
  void screenshot(const std::filesystem::path& png) const;
  void screenshot(const std::filesystem::path& png, Window_id window) const;
  // The window's place and size (its frame's when a window manager framed it).
  Geometry geometry(Window_id window) const;
  // The CLIPBOARD selection as UTF-8 text; empty when nobody owns it.
  std::string clipboard() const;
  // Puts `text` on the CLIPBOARD (xclip keeps it until another program
  // takes the clipboard).
  void set_clipboard(const std::string& text) const;
  // Ids of the mapped windows whose title is exactly `title`, oldest first.
  std::vector<Window_id> windows(const std::string& title) const;
  // Titles of all mapped windows with a title (for failure messages).
  std::vector<std::string> titles() const;
  // How many windows are mapped, menus (which have no title) included.
  std::size_t mapped_count() const;
  // Every mapped window with a title, by id.
  std::vector<std::pair<Window_id, std::string>> named_windows() const;

 private:
  pid_t server_ = -1;
  std::string name_;
};

// One run of the built program on a display.
class Program {
 public:
  // Starts the program with HOME=`home`, APPDATA=`home`/appdata (so its data
  // folder is `home`/appdata/Kolvaro), its log in `home`/kolvaro.log and its
  // output in `home`/kolvaro.out, and `arguments` after the log switches;
  // `environment` ("NAME=value") is added last, e.g. faked_clock().
  Program(const Display& display, const std::filesystem::path& home, const std::vector<std::string>& arguments = {},
          const std::vector<std::string>& environment = {}, File_rights rights = File_rights::as_test);
  // Kills a program still running.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  const Display& display() const { return display_; }
  // The program's data folder (home/appdata/Kolvaro).
  std::filesystem::path data_folder() const { return home_ / "appdata" / "Kolvaro"; }
  // True while the process has not ended.
  bool running();
  // SIGKILL, then reaps it.
  void kill_hard();
  // Waits for the end and returns the exit status (-signal when a signal ended it).
  int wait_exit(Seconds limit = default_limit);

  // The newest mapped window titled exactly `title`, waited for.
  Window_id wait_window(const std::string& title, Seconds limit = default_limit);
  // The newest mapped window whose title starts with `start`, waited for.
  Window_id wait_window_starting(const std::string& start, Seconds limit = default_limit);
  // Waits until no mapped window is titled `title`.
  void wait_window_gone(const std::string& title, Seconds limit = default_limit);
  // True when a mapped window is titled `title` now.
  bool has_window(const std::string& title) const;
  // Waits until `condition` holds, checking every few milliseconds; throws
  // with `what` when the limit runs out or the program ended.
  template <class Condition>
  void wait_until(const std::string& what, Condition condition, Seconds limit = default_limit);

  // Keys by xdotool's names ("Return", "ctrl+n", "F10", "alt+f", "Tab"), each
  // pressed and released in turn, the window focused first.
  void keys(Window_id window, const std::vector<std::string>& names);
  // A menu command by its mnemonics, e.g. {"alt+f", "i", "r"}: each key
  // after the first is pressed once the menu it opens has appeared.
  void menu(Window_id window, const std::vector<std::string>& keys);
  // Types UTF-8 text (æøå too) into the focused widget of `window`.
  void type(Window_id window, const std::string& text);
  // A left click at x, y inside `window`.
  void click(Window_id window, int x, int y);
  // The start as a user sees it: the message that lists the start-up
  // switches ("Kolvaro", shown because of the log switches) answered (the
  // remote backup, without settings here, shows nothing); returns the main
  // window titled `main_title`.
  Window_id start_up(const std::string& main_title = "Kolvaro - Vælg regnskab");
  // The window titled `title` waited for and `names` pressed in it (see
  // keys); returns it. For a window that opens another (a print dialogue
  // its file chooser) and so stays.
  Window_id press(const std::string& title, const std::vector<std::string>& names, Seconds limit = default_limit);
  // A modal message titled `title` answered with `key`: waited for, the key
  // pressed, and waited until it is gone. The main window (the one start_up
  // returned) is never taken for it: it is titled "Kolvaro" itself while a
  // dialogue of a menu command is open.
  void answer(const std::string& title, const std::string& key = "Return", Seconds limit = default_limit);
  // A file chooser titled `title` answered with `path`: the file name field
  // emptied, the path pasted into it (typed, every "/" would make the
  // chooser change folder under the typing), Enter.
  void choose_file(const std::string& title, const std::filesystem::path& path, Seconds limit = default_limit);

  // A folder chooser titled `title` answered with `folder`: the path pasted,
  // Enter to go into the folder and Enter again to take it.
  void choose_folder(const std::string& title, const std::filesystem::path& folder, Seconds limit = default_limit);

  // The log so far.
  std::string log() const;
  std::filesystem::path home() const { return home_; }

 private:
  void fail(const std::string& what) const;
  void press_until_gone(Window_id chooser, const std::string& title, Seconds limit);
  void focus(Window_id window);

  const Display& display_;
  std::filesystem::path home_;
  Window_id main_window_ = 0;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The environment that runs the program under a clock faked by libfaketime
// (Debian package faketime), starting at `start` ("2024-06-14 10:00:00",
// local time) and running on from there.
std::vector<std::string> faked_clock(const std::string& start);

// Waits until the file exists (and is not empty), with a limit.
void wait_for_file(const std::filesystem::path& file, Seconds limit = default_limit);
// The file's bytes.
std::string read_file(const std::filesystem::path& file);
// pdftotext -layout of a PDF file.
std::string pdf_text(const std::filesystem::path& pdf);

// ---- template

void sleep_briefly();

template <class Condition>
void Program::wait_until(const std::string& what, Condition condition, Seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return;
    if (!running()) fail("the program ended while waiting for " + what);
    if (std::chrono::steady_clock::now() > end) fail("waited in vain for " + what);
    sleep_briefly();
  }
}

}  // namespace sarnik::process_kit
