#pragma once
// Runs an action with the program's log going to a scratch file at a chosen
// level, and returns the texts of the lines it wrote (without time stamp,
// severity, thread id and end mark).
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/logging_control.hpp"

namespace sarnik::testing {

struct Log_line {
  std::string severity;  // "error--", "debug--", ...
  std::string text;
  bool operator==(const Log_line&) const = default;
};

// The file captured_log writes to; each line is flushed, so a test can read
// it while its action still runs.
inline std::filesystem::path captured_log_path() {
  return std::filesystem::temp_directory_path() / ("kolvaro-log-" + std::to_string(::getpid()) + ".log");
}

inline std::vector<Log_line> captured_log(logging::severity_level level, const std::function<void()>& action) {
  const auto path = captured_log_path();
  std::filesystem::remove(path);
  auto& control = logging::control();
  const auto previous = control.requested_level();
  control.set_level(level);
  control.open_log_file(path);
  try {
    action();
  } catch (...) {
    control.close_log_file();
    control.set_level(previous);
    std::filesystem::remove(path);
    throw;
  }
  control.close_log_file();
  control.set_level(previous);
  std::vector<Log_line> lines;
  std::ifstream in(path);
  std::string record;
  for (std::string line; std::getline(in, line);) {
    // "[time][severity][thread] text[$]"; a text with line breaks goes on
    // over further lines up to the end mark.
    record += line;
    if (!line.ends_with("[$]")) {
      record += '\n';
      continue;
    }
    const auto severity_start = record.find("][") + 2;
    const auto thread_start = record.find("][", severity_start) + 2;
    const auto text_start = record.find("] ", thread_start) + 2;
    lines.push_back({record.substr(severity_start, thread_start - 2 - severity_start),
                     record.substr(text_start, record.size() - 3 - text_start)});
    record.clear();
  }
  std::filesystem::remove(path);
  // Without the opening and closing lines of the log file itself.
  if (!lines.empty()) lines.erase(lines.begin());
  if (!lines.empty() && lines.back().text.starts_with("logfile '")) lines.pop_back();
  return lines;
}

}  // namespace sarnik::testing
