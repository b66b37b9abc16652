#include "process/process_kit.hpp"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sarnik::process_kit {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The test's environment with `changes` ("NAME=value" replaces NAME, "NAME"
// alone removes it).
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool changed = std::any_of(changes.begin(), changes.end(),
                                     [&](const std::string& c) { return name_of(c) == name_of(entry); });
    if (!changed) result.push_back(entry);
  }
  for (const std::string& c : changes)
    if (c.find('=') != std::string::npos) result.push_back(c);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Starts argv with the given environment; standard output to `out_fd` (or
// /dev/null when -1), standard error to `err_fd` (or /dev/null).
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    ::posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0)
    ::posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  else
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, so a test's Ctrl+C does not reach it first.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  auto args = pointers(argv);
  auto env = pointers(environment);
  const int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) throw Kit_failure("cannot start " + argv[0] + ": " + std::strerror(error));
  return pid;
}

// Waits for `pid` until `deadline`; the raw wait status, or nothing.
std::optional<int> wait_until_deadline(pid_t pid, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

int exit_code(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return -1;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string result;
  for (const std::string& t : texts) result += (result.empty() ? "\"" : ", \"") + t + "\"";
  return result.empty() ? "(none)" : result;
}

}  // namespace

void sleep_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

Command_result run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           Seconds limit) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Kit_failure("pipe failed");
  pid_t pid = -1;
  try {
    pid = spawn(argv, environment_with(environment), pipe_fds[1], -1);
  } catch (...) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw;
  }
  ::close(pipe_fds[1]);
  Command_result result;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  const std::optional<int> status = wait_until_deadline(pid, deadline + std::chrono::seconds(1));
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw Kit_failure(argv[0] + " did not end within its time limit");
  }
  result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  return result;
}

// ---- Display

Display::Display(int width, int height) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw Kit_failure("pipe failed");
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  // The write end stays open in Xvfb (no close-on-exec), which writes the
  // number of the display it chose there once it accepts clients.
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-dpi", "96",
                   "-nolisten", "tcp", "-noreset"},
                  environment_with({}), -1, -1);
  ::close(pipe_fds[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    if (::read(pipe_fds[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    throw Kit_failure("Xvfb did not start");
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  // A Danish keyboard: æ, ø, å and their capitals have keys of their own, so
  // xdotool types them without remapping a spare key for each letter (which
  // the program may read before the new mapping reaches it, losing the
  // letter).
  if (run({"setxkbmap", "-layout", "dk"}).status != 0) throw Kit_failure("setxkbmap -layout dk failed");
}

Display::~Display() {
  ::kill(server_, SIGTERM);
  if (!wait_until_deadline(server_, Clock::now() + std::chrono::seconds(10))) {
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
  }
}

Command_result Display::run(const std::vector<std::string>& argv, Seconds limit) const {
  return run_command(argv, {"DISPLAY=" + name_}, limit);
}

void Display::screenshot(const fs::path& png) const {
  const Command_result r = run({"import", "-window", "root", png.string()}, 60s);
  if (r.status != 0) throw Kit_failure("screenshot to " + png.string() + " failed");
}

Geometry Display::geometry(Window_id window) const {
  const Command_result result = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  Geometry g;
  for (const std::string& line : lines_of(result.output)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.w = value;
    if (key == "HEIGHT") g.h = value;
  }
  if (result.status != 0 || g.w <= 0 || g.h <= 0) throw Kit_failure("no geometry of window " + std::to_string(window));
  return g;
}

void Display::screenshot(const fs::path& png, Window_id window) const {
  const Geometry g = geometry(window);
  const std::string crop = std::to_string(g.w) + "x" + std::to_string(g.h) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y);
  // A window is found once it is mapped, which can be before the program
  // has drawn it: a picture of one colour is taken again, for a while.
  const auto end = Clock::now() + 20s;
  for (;;) {
    const Command_result r = run({"import", "-window", "root", "-crop", crop, "+repage", png.string()}, 60s);
    if (r.status != 0) throw Kit_failure("screenshot to " + png.string() + " failed");
    const Command_result colours = run({"identify", "-format", "%k", png.string()}, 60s);
    if (colours.status != 0 || std::atoi(colours.output.c_str()) > 1 || Clock::now() > end) return;
    sleep_briefly();
  }
}

void Display::set_clipboard(const std::string& text) const {
  // xclip reads a file and stays behind, detached, as the clipboard's owner.
  char name[] = "/tmp/kolvaro-clip-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw Kit_failure("mkstemp failed");
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  const pid_t pid = written ? spawn({"xclip", "-selection", "clipboard", "-i", name},
                                    environment_with({"DISPLAY=" + name_}), -1, -1)
                            : -1;
  const std::optional<int> status = pid > 0 ? wait_until_deadline(pid, Clock::now() + std::chrono::seconds(20))
                                            : std::nullopt;
  ::unlink(name);
  if (!status || exit_code(*status) != 0) throw Kit_failure("xclip could not take the clipboard");
  // The clipboard holds the text once xclip answers for it.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (clipboard() != text) {
    if (Clock::now() > end) throw Kit_failure("the clipboard did not take the text");
    sleep_briefly();
  }
}

std::string Display::clipboard() const {
  return run({"xclip", "-o", "-selection", "clipboard"}).output;
}

std::vector<std::pair<Window_id, std::string>> Display::named_windows() const {
  // Every mapped window, its name compared here: the search's pattern
  // matching is not to be trusted with non-ASCII titles.
  const Command_result ids = run({"xdotool", "search", "--onlyvisible", "--name", "."});
  std::vector<std::pair<Window_id, std::string>> result;
  for (const std::string& line : lines_of(ids.output)) {
    if (line.empty()) continue;
    const Command_result name = run({"xdotool", "getwindowname", line});
    if (name.status == 0 && name.output.size() > 1)
      result.emplace_back(std::stoul(line), name.output.substr(0, name.output.size() - 1));
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::size_t Display::mapped_count() const {
  return lines_of(run({"xdotool", "search", "--onlyvisible", "--classname", ".*"}).output).size();
}

std::vector<Window_id> Display::windows(const std::string& title) const {
  std::vector<Window_id> result;
  for (const auto& [id, name] : named_windows())
    if (name == title) result.push_back(id);
  return result;
}

std::vector<std::string> Display::titles() const {
  std::vector<std::string> result;
  for (const auto& window : named_windows()) result.push_back(window.second);
  return result;
}

// ---- Program

std::vector<std::string> with_rights(std::vector<std::string> argv, File_rights rights) {
  if (rights == File_rights::as_test || ::geteuid() != 0) return argv;
  // The inheritable set goes too: a capability kept there would come back
  // with the program.
  argv.insert(argv.begin(), {"setpriv", "--inh-caps=-all",
                             "--bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable", "--"});
  return argv;
}

Program::Program(const Display& display, const fs::path& home, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, File_rights rights)
    : display_(display), home_(home) {
  fs::create_directories(home_ / "appdata");
  // FLTK's own file chooser, the same on every machine, GTK installed or not.
  fs::create_directories(home_ / ".fltk" / "fltk.org");
  {
    std::ofstream prefs(home_ / ".fltk" / "fltk.org" / "fltk.prefs");
    prefs << "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
             "[.]\n\n[./options]\nFNFCUsesGTK:0\n";
  }
  fs::remove(home_ / "kolvaro.log");
  std::vector<std::string> argv = {KOLVARO_PROGRAM, "--log", (home_ / "kolvaro.log").string(), "--debug"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const int out = ::open((home_ / "kolvaro.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) throw Kit_failure("cannot open " + (home_ / "kolvaro.out").string());
  std::vector<std::string> settings = {
      "DISPLAY=" + display.name(), "HOME=" + home_.string(), "APPDATA=" + (home_ / "appdata").string(),
      "XDG_DATA_HOME", "TZ=Europe/Copenhagen",
      "LSAN_OPTIONS=suppressions=" KOLVARO_SOURCE_DIR "/tests/support/lsan.supp"};
  settings.insert(settings.end(), environment.begin(), environment.end());
  try {
    pid_ = spawn(with_rights(argv, rights), environment_with(settings), out, out);
  } catch (...) {
    ::close(out);
    throw;
  }
  ::close(out);
}

Program::~Program() {
  if (running()) kill_hard();
}

bool Program::running() {
  if (status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = exit_code(status);
    return false;
  }
  return true;
}

void Program::kill_hard() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = exit_code(status);
}

int Program::wait_exit(Seconds limit) {
  if (status_) return *status_;
  const std::optional<int> status =
      wait_until_deadline(pid_, Clock::now() + std::chrono::duration_cast<Clock::duration>(limit));
  if (!status) fail("the program did not end");
  status_ = exit_code(*status);
  return *status_;
}

void Program::fail(const std::string& what) const {
  std::string text = what + "; windows: " + joined(display_.titles());
  if (status_) text += "; program ended with status " + std::to_string(*status_);
  // What the screen showed, for the one who reads the failure.
  const fs::path shot = fs::path(KOLVARO_BINARY_DIR) / ("process_failure_" + std::to_string(pid_) + ".png");
  try {
    display_.screenshot(shot);
    text += "; screen in " + shot.string();
  } catch (const Kit_failure&) {
  }
  // The end of the log says what the program did last.
  const std::vector<std::string> lines = lines_of(log());
  text += "\nlast lines of the log:";
  for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) text += "\n" + lines[i];
  throw Kit_failure(text);
}

Window_id Program::wait_window(const std::string& title, Seconds limit) {
  std::vector<Window_id> found;
  wait_until("a window \"" + title + "\"", [&] { return !(found = display_.windows(title)).empty(); }, limit);
  return found.back();
}

Window_id Program::wait_window_starting(const std::string& start, Seconds limit) {
  Window_id found = 0;
  wait_until("a window \"" + start + "...\"", [&] {
    for (const auto& [id, name] : display_.named_windows())
      if (name.rfind(start, 0) == 0) found = id;
    return found != 0;
  }, limit);
  return found;
}

// A program that has ended has no windows left: the answer that ends it
// (as "Kolvaro kan ikke starte" does) may end it between the look at the
// windows and the look at the process.
void Program::wait_window_gone(const std::string& title, Seconds limit) {
  wait_until("the window \"" + title + "\" to go", [&] { return display_.windows(title).empty() || !running(); },
             limit);
}

bool Program::has_window(const std::string& title) const { return !display_.windows(title).empty(); }

void Program::focus(Window_id window) {
  const Command_result r = display_.run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, 20s);
  if (r.status != 0) fail("could not focus window " + std::to_string(window));
}

void Program::keys(Window_id window, const std::vector<std::string>& names) {
  focus(window);
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay", "30"};
  argv.insert(argv.end(), names.begin(), names.end());
  if (display_.run(argv).status != 0) fail("xdotool key failed");
}

void Program::menu(Window_id window, const std::vector<std::string>& keys) {
  focus(window);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t before = display_.mapped_count();
    if (display_.run({"xdotool", "key", "--clearmodifiers", keys[i]}).status != 0) fail("xdotool key failed");
    if (i + 1 < keys.size())
      wait_until("the menu opened by " + keys[i], [&] { return display_.mapped_count() > before; });
  }
}

void Program::type(Window_id window, const std::string& text) {
  focus(window);
  if (display_.run({"xdotool", "type", "--clearmodifiers", "--delay", "20", text}, 120s).status != 0)
    fail("xdotool type failed");
}

void Program::click(Window_id window, int x, int y) {
  focus(window);
  const Command_result r = display_.run({"xdotool", "mousemove", "--window", std::to_string(window),
                                         std::to_string(x), std::to_string(y), "click", "1"});
  if (r.status != 0) fail("xdotool click failed");
}

Window_id Program::start_up(const std::string& main_title) {
  // The message also closes by itself after 10 s, so the log, not the
  // screen, tells when it has gone.
  const std::string title = "Kolvaro";
  wait_until("the start-up message", [&] {
    if (log().find("Modal window close \"" + title + "\"") != std::string::npos) return true;
    for (Window_id window : display_.windows(title)) {
      // The message may close by itself meanwhile: then nothing is pressed.
      try {
        if (display_.run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, 5s).status == 0)
          display_.run({"xdotool", "key", "--clearmodifiers", "Return"});
      } catch (const Kit_failure&) {
      }
    }
    return false;
  });
  main_window_ = wait_window(main_title);
  return main_window_;
}

Window_id Program::press(const std::string& title, const std::vector<std::string>& names, Seconds limit) {
  const Window_id window = wait_window(title, limit);
  keys(window, names);
  return window;
}

void Program::answer(const std::string& title, const std::string& key, Seconds limit) {
  Window_id window = 0;
  wait_until("a message \"" + title + "\"", [&] {
    for (const Window_id id : display_.windows(title))
      if (id != main_window_) window = id;
    return window != 0;
  }, limit);
  keys(window, {key});
  wait_until("the window \"" + title + "\" to go", [&] {
    const auto left = display_.windows(title);
    return std::find(left.begin(), left.end(), window) == left.end() || !running();
  }, limit);
}

void Program::choose_file(const std::string& title, const fs::path& path, Seconds limit) {
  const Window_id chooser = wait_window(title, limit);
  display_.set_clipboard(path.string());
  keys(chooser, {"ctrl+a", "BackSpace", "ctrl+v", "Return"});
  press_until_gone(chooser, title, limit);
}

void Program::choose_folder(const std::string& title, const fs::path& folder, Seconds limit) {
  // The first Enter goes into the folder; the next takes it.
  choose_file(title, folder, limit);
}

void Program::press_until_gone(Window_id chooser, const std::string& title, Seconds limit) {
  // The pasted text comes to the program by a round of X messages of its
  // own, which a loaded machine may deliver after the Enter: an Enter on the
  // empty field does nothing, and Enter is pressed again, in the chooser
  // itself (so it can never reach the window beneath), while it stays.
  auto open = [&] {
    const auto left = display_.windows(title);
    return std::find(left.begin(), left.end(), chooser) != left.end();
  };
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  while (open()) {
    if (!running()) fail("the program ended with the chooser \"" + title + "\" open");
    if (Clock::now() > end) fail("the chooser \"" + title + "\" stayed");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (open()) display_.run({"xdotool", "key", "--window", std::to_string(chooser), "Return"});
  }
}

std::string Program::log() const {
  std::error_code ec;
  return fs::exists(home_ / "kolvaro.log", ec) ? read_file(home_ / "kolvaro.log") : std::string();
}

// ---- Files

void wait_for_file(const fs::path& file, Seconds limit) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  std::error_code ec;
  while (!(fs::exists(file, ec) && fs::file_size(file, ec) > 0)) {
    if (Clock::now() > end) throw Kit_failure("waited in vain for the file " + file.string());
    sleep_briefly();
  }
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Kit_failure("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> faked_clock(const std::string& start) {
  // The sanitizer runtime wants to be the first library loaded; the faked
  // clock comes before it, which it allows when told so.
  const fs::path library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
  if (!fs::exists(library)) throw Kit_failure(library.string() + " is missing (Debian package faketime)");
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = sanitizer != nullptr && *sanitizer != 0 ? std::string(sanitizer) + ":" : std::string();
  // Only the calendar clock is faked: timed waits on the monotonic clock
  // under a faked one end in glibc's futex abort.
  return {"LD_PRELOAD=" + library.string(), "FAKETIME=@" + start, "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_FORCE_MONOTONIC_FIX=1",
          "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}

std::string pdf_text(const fs::path& pdf) {
  const Command_result r = run_command({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
  if (r.status != 0) throw Kit_failure("pdftotext failed on " + pdf.string());
  return r.output;
}

}  // namespace sarnik::process_kit
