#include "kolvaro_gui/main_window/kolvaro_main.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "foundation/contract.hpp"
#include "foundation/environment.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/logging_control.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/utf8_console.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/main_window/command_line.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/fltk_texts.hpp"
#include "kolvaro_gui/toolkit/internal_error_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "remote_backup/uploader.hpp"
#include "remote_backup/uploader_parameters.hpp"
#include "startup_check/power_on_self_test.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {
namespace {

constexpr const char* abort_text = "Noget gik fuldstændig, helt og aldeles galt: abort() blev kaldt...";
constexpr const char* pointer_error_text = "Noget gik helt galt (formentlig pointerfejl)...  Kolvaro lukkes";
constexpr const char* start_failure_title = "Kolvaro kan ikke starte";

// What --trap throws: no std::exception, so only the catch-all handler takes
// it, as it takes a memory fault in the program's own code.
struct Provoked_fault {};

// The data folder's locks could not be had at start-up: another running
// Kolvaro holds them (a system backup holds them for its whole run), or a
// lock file cannot be used. The text says which, in Danish, and what to do.
struct Data_folder_locked : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The user's files of the data folder, read under their locks; a lock that
// cannot be had is the user's to see to, not a fault of the program.
Kolvaro_user_files open_user_files(const std::filesystem::path& folder) {
  try {
    return Kolvaro_user_files(folder, version_text(), version_line());
  } catch (const Sentinel::lock_failed& e) {
    logging::log_error() << "the data folder could not be locked: " << e.what();
    throw Data_folder_locked(lock_failure_text(e));
  }
}

// ---- The SIGABRT handler. It may run on any thread, in the middle of
// anything (a lock held, the heap being changed), so it only writes with
// write(2) into buffers of its own and ends with _exit.

volatile std::sig_atomic_t signal_handler_running = 0;
int signal_log_fd = -1;  // the log file, opened for appending before the handler is set

void write_all(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

std::size_t text_length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Appends to `out` at `at`, never past `size`.
void put(char* out, std::size_t size, std::size_t& at, const char* text) {
  for (; *text != '\0' && at < size; ++text) out[at++] = *text;
}

void put_number(char* out, std::size_t size, std::size_t& at, long long value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 23);
  while (n < width && n < 23) digits[n++] = '0';
  if (negative && at < size) out[at++] = '-';
  while (n > 0 && at < size) out[at++] = digits[--n];
}

// A fatal-level line of the log's form, with the UTC time worked out by hand
// (the calendar functions are not safe here).
void write_signal_log_line(const char* text) {
  if (signal_log_fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long seconds = now.tv_sec;
  long long days = seconds / 86400;
  const long long in_day = seconds % 86400;
  // Civil date from days since 1970-01-01.
  days += 719468;
  const long long era = days / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long mp = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  char line[512];
  const std::size_t size = sizeof line;
  std::size_t at = 0;
  put(line, size, at, "[");
  put_number(line, size, at, year, 4);
  put(line, size, at, "-");
  put_number(line, size, at, month, 2);
  put(line, size, at, "-");
  put_number(line, size, at, day, 2);
  put(line, size, at, "T");
  put_number(line, size, at, in_day / 3600, 2);
  put(line, size, at, ":");
  put_number(line, size, at, in_day / 60 % 60, 2);
  put(line, size, at, ":");
  put_number(line, size, at, in_day % 60, 2);
  put(line, size, at, ".");
  put_number(line, size, at, now.tv_nsec / 1000, 6);
  put(line, size, at, "Z][fatal--][");
  put_number(line, size, at, static_cast<long long>(::syscall(SYS_gettid)), 1);
  put(line, size, at, "] ");
  put(line, size, at, text);
  put(line, size, at, "[$]\n");
  write_all(signal_log_fd, line, at);
}

extern "C" void on_signal(int signal_number) {
  if (signal_handler_running != 0) ::_exit(1);
  signal_handler_running = 1;
  if (signal_number == SIGABRT) {
    write_signal_log_line("SIGABRT");
    write_all(STDERR_FILENO, "SIGABRT\n", 8);
    write_all(STDERR_FILENO, abort_text, text_length(abort_text));
    write_all(STDERR_FILENO, "\n", 1);
  } else {
    write_signal_log_line("Unexpected signal");
    write_all(STDERR_FILENO, "Unexpected signal\n", 18);
  }
  ::_exit(1);
}

// std::terminate (an exception with nowhere to go, a thread left joinable)
// still shows the internal-error dialogue on the user-interface thread; the
// fatal path ends the process without one on any other thread.
[[noreturn]] void on_terminate() {
  logging::log_fatal() << "std::terminate called";
  fatal_internal_error(abort_text);
}

// Hands the log file to the signal handler.
void open_signal_log() {
  const std::filesystem::path log_path = logging::control().log_file_path();
  if (!log_path.empty()) signal_log_fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

void close_signal_log() {
  if (signal_log_fd >= 0) ::close(signal_log_fd);
  signal_log_fd = -1;
}

// FLTK is kept from reading the command line: the program's switches are
// not FLTK's.
int skip_all_arguments(int, char**, int& index) {
  index += 999;
  return 999;
}

std::unique_ptr<Kolvaro_main_window> make_main_window(const Kolvaro_installation_files& installation_files,
                                                      Kolvaro_user_files& user_files,
                                                      const General_settings& general_settings,
                                                      Temporary_settings& temporary_settings, Uploader& uploader,
                                                      int argc, char** argv, const std::string& start_up_text) {
  return std::make_unique<Kolvaro_main_window>(installation_files, user_files, general_settings, temporary_settings,
                                               uploader, argc, argv, start_up_text);
}

// FLTK ends the process through Fl::fatal, in English, when it cannot open
// the display: the user is told in Danish what is missing instead, and the
// process ends as FLTK would have ended it.
[[noreturn]] void no_display(const char*, ...) {
  const std::string display = get_environment_variable("DISPLAY");
  const std::string text =
      "Kolvaro kan ikke starte: programmet skal bruge en grafisk skærm, " +
      (display.empty() ? std::string("og miljøvariablen DISPLAY er ikke sat.")
                       : "men skærmen \"" + display + "\" (miljøvariablen DISPLAY) kan ikke åbnes.");
  logging::log_fatal() << text;
  std::cerr << text << std::endl;
  logging::control().close_log_file();
  std::exit(1);
}

// The system font and the look and feel from the screen's scale.
void open_display_and_look_and_feel() {
  void (*const fltk_fatal)(const char*, ...) = Fl::fatal;
  Fl::fatal = no_display;
  fl_open_display();
  Fl::fatal = fltk_fatal;
  const double screen_scale = get_monitor_scaling();
  check_invariant(screen_scale > 0, "get_monitor_scaling", "ydpi > 0");
  install_start_up_look_and_feel(screen_scale);
}

// A start the user can mend (a folder Kolvaro cannot use, its data folder held
// by another copy): told plainly under the start's failure title, no bug
// report asked for; the status to end with.
int refuse_start(const std::exception& e) {
  fl_cursor(FL_CURSOR_DEFAULT);
  std::cerr << e.what() << std::endl;
  show_error_message(start_failure_title, e.what(), 0);
  return 1;
}

// The run from the log level on (the guarded part): returns the event loop's
// value, or 1 after --help and --version.
int run(int argc, char** argv, const std::filesystem::path& program_file, const General_settings& general_settings,
        Temporary_settings& temporary_settings, Uploader_parameters& uploader_parameters) {
  logging::control().set_level(logging::severity_level::info);
  int index = 0;
  Fl::args(argc, argv, index, skip_all_arguments);
  Command_line options = read_command_line(argc, argv);
  if (options.stop != Command_line::Stop::none) {
    std::cout << help_version_text();
    if (options.stop == Command_line::Stop::help) std::cout << usage_text();
    std::cout.flush();
    return 1;
  }
  // Only now the display: --help and --version answer in a terminal without
  // one (over ssh, in a script).
  open_display_and_look_and_feel();
  logging::log_info() << version_line();
  for (int i = 0; i < argc; ++i) logging::log_info() << "command-line: '" << argv[i] << "'";
  const std::string program_path = program_file.string();
  logging::log_debug() << "arg0: \"" << (argc > 0 ? argv[0] : "") << '"';
  std::string start_up_text = std::move(options.start_up_text);
  if (!options.uploader_config.empty()) {
    read_uploader_config_file(options.uploader_config, uploader_parameters);
    start_up_text += uploader_startup_lines(uploader_parameters);
  }
  open_signal_log();
  if (std::signal(SIGABRT, on_signal) == SIG_ERR)
    throw std::runtime_error("Initialiseringsfejl: opsætning af signal handler for SIG_ERR fejlede");
  std::set_terminate(on_terminate);
  if (options.trap_requested) throw Provoked_fault{};
  if (options.throw_requested) throw std::runtime_error("du bad selv om det!");

  const std::filesystem::path user_data = user_data_folder();
  int result = 0;
  {
    const Kolvaro_installation_files installation_files(program_file, user_data, version_text(), version_line());
    const Temporary_directory_guard temporary_folder = create_temporary_directory(temporary_directory_prefix);
    power_on_self_test(program_path);
    Kolvaro_user_files user_files = open_user_files(installation_files.get_user_file_dir());
    look_and_feel.set_zoom(options.size_switch ? options.zoom : user_files.get_zoom());
    if (options.purge_requested) purge_upload_data(user_files);
    logging::log_info() << "user_agent_string is \"" << uploader_parameters.user_agent_string << '"';
    // Checks the parameters (fatal for an empty user agent or a lone override).
    Uploader uploader(user_files, uploader_parameters, general_settings);
    auto window = make_main_window(installation_files, user_files, general_settings, temporary_settings, uploader,
                                   argc, argv, start_up_text);
    install_event_dispatcher();
    result = Fl::run();
    logging::log_info() << "Fl::run() ended, retval " << result;
    window.reset();
    // An upload thread stuck where no stop reaches it would hold the end for
    // ever: the program ends as a killed one would, which everything it
    // writes is made to survive.
    if (uploader.left_running()) {
      logging::log_info() << "returning from main without the upload thread, retval " << result;
      logging::control().close_log_file();
      ::_exit(result);
    }
  }
  logging::log_info() << "returning from main, retval " << result;
  return result;
}

}  // namespace

int kolvaro_main(int argc, char** argv, const std::filesystem::path& program_file) {
  check_precondition(Fl::lock() == 0, "main", "Fl::lock() == 0");
  install_internal_error_dialogues();
  const logging::logging_control log_guard;
  const auto console = winutf8::install_console_utf8({&std::cin, &std::cout, &std::cerr});
  const Utf8_command_line command_line(argc, argv);
  use_danish_fltk_texts();
  const General_settings general_settings;
  Temporary_settings temporary_settings{};
  Uploader_parameters uploader_parameters;
  int result = 1;
  try {
    result = run(argc, argv, program_file, general_settings, temporary_settings, uploader_parameters);
  } catch (const Data_folder_unwritable& e) {
    result = refuse_start(e);
  } catch (const Data_folder_locked& e) {
    // A second copy without the index has nothing to show.
    result = refuse_start(e);
  } catch (const Temporary_folder_unusable& e) {
    result = refuse_start(e);
  } catch (const std::exception& e) {
    fl_cursor(FL_CURSOR_DEFAULT);
    logging::log_fatal() << "kolvaro main exception: " << e.what();
    fatal_internal_error(e.what());
  } catch (...) {
    fl_cursor(FL_CURSOR_DEFAULT);
    logging::log_fatal() << "kolvaro main unknown exception";
    fatal_internal_error(pointer_error_text);
  }
  close_signal_log();
  return result;
}

}  // namespace sarnik
