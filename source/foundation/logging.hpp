#pragma once
// The program's diagnostic log: English one-line records with a UTC time
// stamp, a severity and the writing thread's id. A record is a short-lived
// Log_object; values streamed into it are gathered and the line is written
// once, when the record that holds the text ends. Logging never throws.
//
//   log_info() << "opened '" << name << "', " << count << " lines";
//
// Any value with an std::ostream inserter can be streamed; a disabled record
// (below the level, or no log file open) formats nothing. The controller that
// owns the file and the level is in logging_control.hpp.
#include <concepts>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace sarnik::logging {

enum class severity_level : std::int64_t {
  off = 0,
  fatal = 1,
  error = 2,
  warning = 3,
  info = 4,
  trace = 5,
  debug = 6,
};

// The seven-character name of a severity ("off----" ... "debug--").
// Throws std::out_of_range for a value outside 0 to 6.
std::string_view severity_name(severity_level s);

// The level records are tested against: the requested level while a log file
// is open, 0 otherwise. One atomic read.
severity_level effective_level() noexcept;

class Log_object {
 public:
  // Enabled when the effective level is at least `s`. The context, when not
  // empty, starts the line as "<context>: "; it must outlive the record.
  explicit Log_object(severity_level s) noexcept;
  Log_object(severity_level s, std::string_view context) noexcept;
  // A copy starts with the text gathered so far; a moved-from record is empty
  // and writes nothing.
  Log_object(const Log_object& other);
  Log_object(Log_object&& other) noexcept;
  Log_object& operator=(const Log_object&) = delete;
  Log_object& operator=(Log_object&&) = delete;
  // Writes the line when the record is enabled, holds text and the level still
  // admits it. Every failure is dropped.
  ~Log_object();

  bool enabled() const noexcept { return enabled_; }
  severity_level severity() const noexcept { return severity_; }
  // Appends to the text when enabled; otherwise does nothing.
  void append(std::string_view text);
  void append(char c);

 private:
  bool enabled_;
  severity_level severity_;
  std::string_view context_;
  std::string text_;
};

Log_object log_fatal() noexcept;
Log_object log_error() noexcept;
Log_object log_warning() noexcept;
Log_object log_info() noexcept;
Log_object log_trace() noexcept;
Log_object log_debug() noexcept;

// Inserters: take the record by value and hand it on, so a chain started by
// one of the level functions carries one record to the end of the expression.
Log_object operator<<(Log_object r, std::string_view text);
Log_object operator<<(Log_object r, const std::string& text);
Log_object operator<<(Log_object r, const char* text);
Log_object operator<<(Log_object r, char c);
Log_object operator<<(Log_object r, int value);
Log_object operator<<(Log_object r, unsigned value);
Log_object operator<<(Log_object r, long value);
Log_object operator<<(Log_object r, unsigned long value);
Log_object operator<<(Log_object r, long long value);
Log_object operator<<(Log_object r, unsigned long long value);

// Everything else that an std::ostream can take (file-system paths in their
// quoted form, stream positions, the program's own value types).
// (The record's type is a deduced parameter so that this template is never a
// candidate for an insertion into an std::ostream.)
template <std::same_as<Log_object> Record, class T>
  requires requires(std::ostream& os, const T& v) { os << v; }
Record operator<<(Record r, const T& value) {
  if (r.enabled()) {
    std::ostringstream os;
    os << value;
    r.append(os.view());
  }
  return r;
}

}  // namespace sarnik::logging
