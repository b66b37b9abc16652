#pragma once
// Keeps the user-interface thread orderly: the event-dispatch hook tells a
// failure the program can name that escapes an event handler, and turns any
// other exception into a fatal internal error, and the
// deferred-call queue runs calls after the current event, one per zero-delay
// timeout, in posting order. User-interface thread only.
#include <cstddef>

#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

class Fl_Window;

namespace sarnik {

// FLTK's dispatch function: lets FLTK handle the event. A failure the program
// can name that escapes (a lock that cannot be had, Sentinel::lock_failed,
// told as lock_failure_text; a file that cannot be read or written,
// Write_error, Read_error, Open_error or another system error, told by
// user_error_text) is logged and shown in an error message titled "Kolvaro",
// and the event counts as handled. Any other std::exception that escapes is
// logged with the event's name and number and ends on the fatal path as a
// contract violation in "my_dispatcher" (once; later ones are swallowed and
// the event counts as handled).
int my_dispatcher(int event, Fl_Window* window);

// Installs my_dispatcher with Fl::event_dispatch; start-up does this right
// before the event loop.
void install_event_dispatcher();

// Queues a copy of `call` and arms one zero-delay timeout to run it.
void post_deferred_call(Callback call);

// The zero-delay timeout: runs the oldest queued call (fatal "Extended
// dispatcher: nothing queued" when none is). A std::exception that escapes
// the call is logged and shown in an error message titled "Kolvaro" with its
// text for the user (failure_text_for_user), and the program goes on; an empty
// call (std::bad_function_call) ends on the fatal path as a contract
// violation in "dispatcher timeout_handler".
void timeout_handler(void* unused);

// Number of calls queued and not yet run.
std::size_t deferred_call_count();

// Drops every queued call with its timeout, and lets the dispatcher and the
// runner take the fatal path again: the state of a program just started.
void discard_deferred_calls();

}  // namespace sarnik
