#include "kolvaro_gui/toolkit/event_dispatch.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/names.h>

#include <deque>
#include <exception>
#include <functional>
#include <iterator>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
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

}  // namespace

int my_dispatcher(int event, Fl_Window* window) {
  try {
    return Fl::handle_(event, window);
  } catch (const std::exception& e) {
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
    show_error_message("Kolvaro", user_error_text(e), 0);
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
