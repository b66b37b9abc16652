/*
 * Passes the text of an internal error to an installed handler or, with none installed, to the log
 * and stderr. The fatal and the non-fatal path each copy their handler under one shared mutex,
 * call it unlocked and swallow what it throws. Only the fatal path then ends the process.
 */
#include "foundation/internal_error.hpp"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <unistd.h>

#include "foundation/logging.hpp"

namespace sarnik {
namespace {

std::mutex handler_mutex;
Fatal_error_handler fatal_handler;
Internal_error_handler internal_handler;
std::atomic<bool> fatal_running{false};

void write_stderr(std::string_view text) {
  std::string line(text);
  line += '\n';
  // write(2) directly: the fatal path must not depend on iostream state.
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop goes on from the first byte not taken.
  while (done < line.size()) {
    const ssize_t n = ::write(2, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void default_fatal_error_handler(std::string_view text) {
  logging::log_fatal() << "Internal error: " << text;
  write_stderr(text);
}

void set_fatal_error_handler(Fatal_error_handler handler) {
  std::lock_guard lock(handler_mutex);
  fatal_handler = std::move(handler);
}

void fatal_internal_error(std::string_view text) {
  // exchange returns the old value, so one caller gets past; a handler that fails fatally itself
  // ends here instead of recursing.
  if (fatal_running.exchange(true)) std::_Exit(1);
  Fatal_error_handler handler;
  {
    // Held for the copy only: a handler that installs another would otherwise deadlock.
    std::lock_guard lock(handler_mutex);
    handler = fatal_handler;
  }
  try {
    if (handler)
      handler(text);
    else
      default_fatal_error_handler(text);
  } catch (...) {
  }
  std::_Exit(1);
}

void default_internal_error_handler(std::string_view text) {
  logging::log_error() << text;
  write_stderr(text);
}

void fatal_error(std::string_view text) { fatal_internal_error(text); }

void set_internal_error_handler(Internal_error_handler handler) {
  std::lock_guard lock(handler_mutex);
  internal_handler = std::move(handler);
}

void report_internal_error(std::string_view text) {
  Internal_error_handler handler;
  {
    std::lock_guard lock(handler_mutex);
    handler = internal_handler;
  }
  try {
    if (handler)
      handler(text);
    else
      default_internal_error_handler(text);
  } catch (...) {
  }
}

}  // namespace sarnik
