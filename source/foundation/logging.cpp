/*
 * Turns a chain of insertions into one log line. A record fixes at construction whether it is
 * enabled; each inserter takes it by value, appends to it and moves it on, and the destructor of
 * the last holder passes the gathered text to control(). Moving empties the source, so the
 * intermediate records of a chain write nothing. The level is read again at the end, so a filled
 * record can still be dropped.
 */
#include "foundation/logging.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

#include "foundation/logging_control.hpp"

namespace sarnik::logging {
namespace {

constexpr std::array<std::string_view, 7> severity_names{
    "off----", "fatal--", "error--", "warning", "info---", "trace--", "debug--"};

template <class Int>
Log_object append_number(Log_object r, Int value) {
  if (r.enabled()) {
    // The longest 64-bit values take 20 characters, sign included, so 24 hold any result and the
    // error code needs no test.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    r.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  return r;
}

}  // namespace

std::string_view severity_name(severity_level s) {
  const auto index = static_cast<std::int64_t>(s);
  // The index is signed so that a negative value is caught here too; the cast below then stays
  // within the table.
  if (index < 0 || index >= static_cast<std::int64_t>(severity_names.size()))
    throw std::out_of_range("severity_name: no such severity level");
  return severity_names[static_cast<std::size_t>(index)];
}

// With the effective level at info (4), a warning (3) is enabled and a trace (5) is not.
Log_object::Log_object(severity_level s) noexcept
    : enabled_(effective_level() >= s), severity_(s) {}

Log_object::Log_object(severity_level s, std::string_view context) noexcept
    : enabled_(effective_level() >= s), severity_(s), context_(context) {}

Log_object::Log_object(const Log_object& other)
    : enabled_(other.enabled_), severity_(other.severity_), context_(other.context_), text_(other.text_) {}

Log_object::Log_object(Log_object&& other) noexcept
    : enabled_(other.enabled_),
      severity_(other.severity_),
      context_(other.context_),
      text_(std::move(other.text_)) {
  // A moved-from string has an unspecified value; without the clear, the source's destructor could
  // write the same text again.
  other.text_.clear();
}

Log_object::~Log_object() {
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  try {
    if (!enabled_ || text_.empty()) return;
    // The level may have dropped since the record was made.
    if (effective_level() < severity_) return;
    if (context_.empty()) {
      control().log(severity_, text_);
    } else {
      std::string line;
      line.reserve(context_.size() + 2 + text_.size());
      line.append(context_).append(": ").append(text_);
      control().log(severity_, line);
    }
  } catch (...) {
  }
}

void Log_object::append(std::string_view text) {
  if (enabled_) text_.append(text);
}

void Log_object::append(char c) {
  if (enabled_) text_.push_back(c);
}

Log_object log_fatal() noexcept { return Log_object(severity_level::fatal); }
Log_object log_error() noexcept { return Log_object(severity_level::error); }
Log_object log_warning() noexcept { return Log_object(severity_level::warning); }
Log_object log_info() noexcept { return Log_object(severity_level::info); }
Log_object log_trace() noexcept { return Log_object(severity_level::trace); }
Log_object log_debug() noexcept { return Log_object(severity_level::debug); }

Log_object operator<<(Log_object r, std::string_view text) {
  r.append(text);
  return r;
}
Log_object operator<<(Log_object r, const std::string& text) {
  r.append(std::string_view(text));
  return r;
}
Log_object operator<<(Log_object r, const char* text) {
  // A string_view must not be built from a null pointer, so null adds nothing.
  if (text != nullptr) r.append(std::string_view(text));
  return r;
}
Log_object operator<<(Log_object r, char c) {
  r.append(c);
  return r;
}
Log_object operator<<(Log_object r, int value) { return append_number(std::move(r), value); }
Log_object operator<<(Log_object r, unsigned value) { return append_number(std::move(r), value); }
Log_object operator<<(Log_object r, long value) { return append_number(std::move(r), value); }
Log_object operator<<(Log_object r, unsigned long value) { return append_number(std::move(r), value); }
Log_object operator<<(Log_object r, long long value) { return append_number(std::move(r), value); }
Log_object operator<<(Log_object r, unsigned long long value) {
  return append_number(std::move(r), value);
}

}  // namespace sarnik::logging
