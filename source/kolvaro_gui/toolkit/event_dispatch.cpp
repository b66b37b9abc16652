#include "kolvaro_gui/toolkit/event_dispatch.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/names.h>

#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

namespace sarnik {
namespace {

std::deque<Callback>& deferred_calls() {
  static std::deque<Callback> calls;
  return calls;
}

bool dispatcher_failed = false;
bool timeout_handler_failed = false;

const char* event_name(int event) {
  if (event >= 0 && static_cast<std::size_t>(event) < std::size(fl_eventnames)) return fl_eventnames[event];
  return "?";
}

// The text for the user of a failure that is no fault of the program, or
// none for any other (which ends on the fatal path).
std::optional<std::string> named_failure_text(const std::exception& e) {
  if (dynamic_cast<const Sentinel::lock_failed*>(&e) != nullptr || dynamic_cast<const Write_error*>(&e) != nullptr ||
      dynamic_cast<const Read_error*>(&e) != nullptr || dynamic_cast<const Open_error*>(&e) != nullptr ||
      dynamic_cast<const std::system_error*>(&e) != nullptr)
    return failure_text_for_user(e);
  return std::nullopt;
}

}  // namespace

int my_dispatcher(int event, Fl_Window* window) {
  try {
    return Fl::handle_(event, window);
  } catch (const std::exception& e) {
    // A failure the program can name (a lock another running copy holds, a
    // file that cannot be read or written) is the user's to know and no
    // reason to end the program: told, and the event counts as handled.
    if (const std::optional<std::string> text = named_failure_text(e); text && !dispatcher_failed) {
      fl_cursor(FL_CURSOR_DEFAULT);
      logging::log_error() << "dispatcher: " << e.what() << ", event was " << event_name(event) << "(" << event
                           << ")";
      show_error_message("Kolvaro", *text, 0);
      return 1;
    }
    if (dispatcher_failed) return 1;
    dispatcher_failed = true;
    fl_cursor(FL_CURSOR_DEFAULT);
    logging::log_fatal() << "dispatcher: " << e.what() << ", event was " << event_name(event) << "(" << event
                         << ")";
    contract_violation("my_dispatcher", e.what());
  }
}

void install_event_dispatcher() { Fl::event_dispatch(my_dispatcher); }

void post_deferred_call(Callback call) {
  deferred_calls().push_back(std::move(call));
  Fl::add_timeout(0.0, timeout_handler);
}

void timeout_handler(void*) {
  auto& calls = deferred_calls();
  if (calls.empty()) fatal_internal_error("Extended dispatcher: nothing queued");
  // The entry leaves the queue before it runs, so calls it posts go after
  // every call posted earlier.
  const Callback call = calls.front();
  calls.pop_front();
  try {
    call();
  } catch (const std::bad_function_call& e) {
    // An empty call was posted: the program itself is wrong.
    if (timeout_handler_failed) return;
    timeout_handler_failed = true;
    fl_cursor(FL_CURSOR_DEFAULT);
    logging::log_fatal() << "dispatcher, timeout_handler: " << e.what();
    contract_violation("dispatcher timeout_handler", e.what());
  } catch (const std::exception& e) {
    // A failure the call left to others (a file, a lock, the index that
    // cannot be had now) is the user's to know, and no reason to end the
    // program: it is told, and the event loop goes on. Not while the
    // program is ending on the fatal path.
    if (dispatcher_failed || timeout_handler_failed) return;
    fl_cursor(FL_CURSOR_DEFAULT);
    logging::log_error() << "dispatcher, timeout_handler: " << e.what();
    show_error_message("Kolvaro", failure_text_for_user(e), 0);
  }
}

std::size_t deferred_call_count() { return deferred_calls().size(); }

void discard_deferred_calls() {
  Fl::remove_timeout(timeout_handler);
  deferred_calls().clear();
  dispatcher_failed = false;
  timeout_handler_failed = false;
}

}  // namespace sarnik
