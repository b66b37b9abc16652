#pragma once
// The internal-error dialogues: the fatal one, after which the program ends
// with status 1, and the non-fatal one, shown at most once per run. Start-up
// installs them as the handlers of foundation's internal-error paths.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>
#include <string_view>

#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// The address named in the internal-error texts.
extern const char* const error_report_contact;

// Title and scrolling text with one "OK (Enter)" button.
class Error_dialogue : public Dialogue_window {
 public:
  Error_dialogue(const std::string& title, const std::string& text);
  ~Error_dialogue() override;

 private:
  Fl_Text_Buffer buffer_{0, 1024};
  Fl_Text_Display* display_ = nullptr;
  Callback ok_call_;
};

// Runs an Error_dialogue modally.
void run_error_dialogue(const std::string& title, const std::string& text);

// The texts of the two dialogues for an error text.
std::string fatal_error_message(std::string_view text);
std::string nonfatal_error_message(std::string_view text);

// Logs "Internal error: " and the text at error severity and shows the
// dialogue "Ups... Intern fejl!"; returns. Only the first call in a run does
// anything. User-interface thread only.
void nonfatal_internal_error(std::string_view text);

// Makes the calling thread the user-interface thread and installs the
// dialogues as foundation's fatal and non-fatal internal-error handlers:
// - fatal, on the user-interface thread: logs (foundation's default), shows
//   "Ups... Intern fejl! - Kolvaro lukkes" and ends the process with exit(1)
//   when the user closes it;
// - fatal, on another thread: logs and ends with status 1, no dialogue (a
//   window may only be touched by the user-interface thread);
// - non-fatal: nonfatal_internal_error, handed to the user-interface thread
//   through Fl::awake when raised on another thread.
// Needs Fl::lock() to have been called for the hand-over.
void install_internal_error_dialogues();

// Whether the caller runs on the thread that installed the dialogues.
bool on_user_interface_thread();

}  // namespace sarnik
