#pragma once
// The program's two internal-error paths. The engine never shows anything
// itself: it calls these, and the user interface installs handlers at start-up
// that show the internal-error dialogues.
#include <functional>
#include <string_view>

namespace sarnik {

// The fatal path. Runs its handler once; a call while it runs or after it ran
// ends the process at once with status 1. Never returns, never throws.
[[noreturn]] void fatal_internal_error(std::string_view text);

// What the fatal path does with the text before the process ends. The default
// logs "Internal error: " and the text at fatal severity and writes the text to
// stderr. A handler that returns (or throws) is followed by exit status 1.
// For callers that meet a state that cannot occur: hands the text unchanged to
// fatal_internal_error. Never returns.
[[noreturn]] void fatal_error(std::string_view text);

using Fatal_error_handler = std::function<void(std::string_view)>;
void set_fatal_error_handler(Fatal_error_handler handler);  // empty: the default
void default_fatal_error_handler(std::string_view text);

// The non-fatal internal-error report: something is wrong but the program can
// go on. The default logs the text at error severity and writes it to stderr.
using Internal_error_handler = std::function<void(std::string_view)>;
void set_internal_error_handler(Internal_error_handler handler);  // empty: the default
void report_internal_error(std::string_view text);
void default_internal_error_handler(std::string_view text);

}  // namespace sarnik
