/*
 * Turns each case's outcome into a log line and, as post_verbosity asks, a console line, and
 * gathers the failure lines whose number decides the whole run. The check templates end in
 * test_passed or test_failed and hand on the returned bool; the pattern check takes its regex from
 * a cache shared by the run.
 */
#include "startup_check/post_report.hpp"

#include <iostream>
#include <map>
#include <mutex>

#include "foundation/logging.hpp"

namespace sarnik {

bool test_passed(std::string_view name) {
  const bool to_console = post_verbosity >= 2;
  auto record = logging::log_debug();
  // Most runs neither log nor print passed cases: build no line for them.
  if (!to_console && !record.enabled()) return true;
  std::string line = "test ";
  line += name;
  line += " passed";
  if (to_console) std::cout << line << std::endl;
  std::move(record) << line;
  return true;
}

bool test_failed(std::string_view name, std::string_view message) {
  std::string line = "test ";
  line += name;
  line += " failed: ";
  line += message;
  logging::log_error() << line;
  if (post_verbosity >= 1) std::cout << line << std::endl;
  // Moved from only here, after the log and the console have read the line.
  failed_tests.push_back(std::move(line));
  return false;
}

std::string mismatch_message(std::string_view value_text, std::string_view expected_text) {
  std::string message = "lhs is \"";
  message += value_text;
  message += "\", expected \"";
  message += expected_text;
  message += '"';
  return message;
}

const std::regex& post_pattern(std::string_view pattern) {
  static std::mutex mutex;
  // Map nodes stay put on insertion, so a returned reference stays valid after the lock is
  // released and later patterns are added.
  static std::map<std::string, std::regex, std::less<>> compiled;
  const std::lock_guard lock(mutex);
  auto found = compiled.find(pattern);
  if (found == compiled.end())
    found = compiled.emplace(std::string(pattern), std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript))
                .first;
  return found->second;
}

bool post_pattern_found(std::string_view text, std::string_view pattern) {
  return std::regex_search(text.begin(), text.end(), post_pattern(pattern));
}

}  // namespace sarnik
