#pragma once
// The one program-wide log controller: the level, the log file and the writing
// of lines. Lines are written synchronously under one recursive mutex, so lines
// from different threads never interleave; each is flushed at once.
//
// Rule: the effective level (what records are tested against) is the requested
// level while a log file is open and 0 otherwise, so nothing is written and
// every record is disabled until a file is opened.
#include <filesystem>
#include <string>

#include "foundation/logging.hpp"

namespace sarnik::logging {

class Control {
 public:
  Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control();

  // Writes "[<UTC time>][<severity name>][<thread id>] <text>[$]" and a line
  // end to the log file, when one is open, and flushes it. Throws
  // std::out_of_range for a severity outside 0 to 6.
  void log(severity_level s, const std::string& text);

  // Stores the requested level; the effective level follows the rule above.
  void set_level(severity_level s);
  severity_level requested_level() const;
  severity_level level() const noexcept;  // the effective level

  // Closes any open file, makes `path` absolute (a failure throws
  // std::filesystem::filesystem_error before anything is opened), opens it for
  // appending, writes "log file '<absolute path>' opened" at info severity
  // whatever the level, and restores the requested level. A file that cannot
  // be opened counts as open: its lines go nowhere.
  void open_log_file(const std::filesystem::path& path);

  // Effective level 0; when a file is open writes "logfile '<path>' closed" at
  // info severity, closes it and forgets the path. Never throws.
  void close_log_file() noexcept;

  // The absolute path of the open log file; empty when none is open.
  std::filesystem::path log_file_path() const;

 private:
  struct State;
  State* state_;
};

// The program's controller. Made on first use and never destroyed, so records
// made during static destruction are safe; the log file itself is closed when
// the program ends (by logging_control, or at exit).
Control& control();

// Held by main for the whole run: its end closes the log file, so the closing
// line is the last line of a run.
class logging_control {
 public:
  logging_control() = default;
  logging_control(const logging_control&) = delete;
  logging_control& operator=(const logging_control&) = delete;
  ~logging_control();
};

}  // namespace sarnik::logging
