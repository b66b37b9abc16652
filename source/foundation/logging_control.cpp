#include "foundation/logging_control.hpp"

#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace sarnik::logging {
namespace {

// Read by every record without the lock. Info at start although no file is
// open; the start-up sets the level before anything is logged.
constinit std::atomic<std::int64_t> effective{static_cast<std::int64_t>(severity_level::info)};

std::int64_t thread_id() {
  thread_local const std::int64_t id = static_cast<std::int64_t>(::syscall(SYS_gettid));
  return id;
}

void append_two(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// The current UTC time in ISO extended form: the microseconds after a point
// only when they are not zero, then "Z".
void append_utc_timestamp(std::string& out) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::gmtime_r(&ts.tv_sec, &tm);
  const int year = tm.tm_year + 1900;
  append_two(out, year / 100);
  append_two(out, year % 100);
  out.push_back('-');
  append_two(out, tm.tm_mon + 1);
  out.push_back('-');
  append_two(out, tm.tm_mday);
  out.push_back('T');
  append_two(out, tm.tm_hour);
  out.push_back(':');
  append_two(out, tm.tm_min);
  out.push_back(':');
  append_two(out, tm.tm_sec);
  const long micros = ts.tv_nsec / 1000;
  if (micros != 0) {
    out.push_back('.');
    long divisor = 100000;
    for (int i = 0; i < 6; ++i, divisor /= 10) out.push_back(static_cast<char>('0' + micros / divisor % 10));
  }
  out.push_back('Z');
}

// Closes the log file when the program ends, after every static object made
// later than this one is gone.
struct Closer {
  ~Closer() { control().close_log_file(); }
} closer;

}  // namespace

severity_level effective_level() noexcept {
  return static_cast<severity_level>(effective.load(std::memory_order_relaxed));
}

struct Control::State {
  std::recursive_mutex mutex;
  std::int64_t requested = static_cast<std::int64_t>(severity_level::info);
  std::filesystem::path path;
  std::ofstream file;

  void apply_rule() {
    effective.store(path.empty() ? 0 : requested, std::memory_order_relaxed);
  }
};

Control::Control() : state_(new State) {}

Control::~Control() {
  close_log_file();
  delete state_;
}

void Control::log(severity_level s, const std::string& text) {
  const std::string_view name = severity_name(s);
  std::string line;
  line.reserve(text.size() + 64);
  line.push_back('[');
  append_utc_timestamp(line);
  line.append("][").append(name).append("][").append(std::to_string(thread_id())).append("] ");
  line.append(text).append("[$]\n");
  std::lock_guard lock(state_->mutex);
  if (state_->file.is_open()) {
    state_->file.write(line.data(), static_cast<std::streamsize>(line.size()));
    state_->file.flush();
  }
}

void Control::set_level(severity_level s) {
  std::lock_guard lock(state_->mutex);
  state_->requested = static_cast<std::int64_t>(s);
  state_->apply_rule();
}

severity_level Control::requested_level() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<severity_level>(state_->requested);
}

severity_level Control::level() const noexcept { return effective_level(); }

void Control::open_log_file(const std::filesystem::path& path) {
  std::lock_guard lock(state_->mutex);
  close_log_file();
  std::filesystem::path absolute = std::filesystem::absolute(path);
  state_->file.clear();
  state_->file.open(absolute, std::ios::out | std::ios::app);
  state_->path = std::move(absolute);
  log(severity_level::info, "log file '" + state_->path.string() + "' opened");
  state_->apply_rule();
}

void Control::close_log_file() noexcept {
  try {
    std::lock_guard lock(state_->mutex);
    effective.store(0, std::memory_order_relaxed);
    if (state_->path.empty()) return;
    log(severity_level::info, "logfile '" + state_->path.string() + "' closed");
    state_->file.close();
    state_->file.clear();
    state_->path.clear();
  } catch (...) {
  }
}

std::filesystem::path Control::log_file_path() const {
  std::lock_guard lock(state_->mutex);
  return state_->path;
}

Control& control() {
  // Never destroyed: records may be made while static objects are destroyed.
  static Control* const instance = new Control;
  return *instance;
}

logging_control::~logging_control() { control().close_log_file(); }

}  // namespace sarnik::logging
