/*
 * Routes internal errors to a modal dialogue by way of two handlers, which both ask first which
 * thread they run on. A non-fatal error from another thread travels as a heap copy through FLTK's
 * awake queue and is shown once the user-interface thread handles it. The thread id recorded at
 * installation decides every such choice.
 */
#include "kolvaro_gui/toolkit/internal_error_dialogue.hpp"

#include <FL/Fl.H>

#include <cstdlib>
#include <memory>
#include <thread>

#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

const char* const error_report_contact = "fejlrapport@kolvaro.dk";

namespace {

// A default id equals that of no running thread, so until installation every caller counts as
// being off the user-interface thread.
std::thread::id user_interface_thread;
bool nonfatal_shown = false;

const char* const apology =
    "Vi beklager!\n\nDu er blevet offer for en håndkodet, intern fejl i Kolvaro\n\nKontakt meget gerne ";

void show_fatal(std::string_view text) {
  // Runs before the dialogue, so the error is on record even if showing a window fails.
  default_fatal_error_handler(text);
  if (!on_user_interface_thread()) return;
  run_error_dialogue("Ups... Intern fejl! - Kolvaro lukkes", fatal_error_message(text));
  std::exit(1);
}

void show_handed_over_nonfatal(void* data) {
  // Takes back ownership of the string released by show_nonfatal, so it is freed even if the
  // dialogue throws.
  std::unique_ptr<std::string> text(static_cast<std::string*>(data));
  nonfatal_internal_error(*text);
}

void show_nonfatal(std::string_view text) {
  if (on_user_interface_thread()) {
    nonfatal_internal_error(text);
    return;
  }
  // The view may refer to text that is gone by the time the other thread reads it, hence the copy.
  auto text_copy = std::make_unique<std::string>(text);
  // Fl::awake returns 0 when it has queued the call, and only then does the receiver own the copy.
  // It may already have freed it before release() runs, which is harmless as release() only drops
  // the pointer. Otherwise the copy is freed here and the default handler takes the error.
  if (Fl::awake(show_handed_over_nonfatal, text_copy.get()) == 0)
    text_copy.release();
  else
    default_internal_error_handler(text);
}

}  // namespace

Error_dialogue::Error_dialogue(const std::string& title, const std::string& text)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, title, -1.0) {
  const Look_and_feel& laf = look_and_feel;
  ok_call_ = [this] { hide(); };
  Place p;
  const int display_height = work_area.h - laf.button_area_height_;
  display_ = add_widget<Fl_Text_Display>(p.x, p.y, work_area.w, display_height);
  display_->labelfont(laf.font_);
  display_->labelsize(laf.label_size_);
  display_->textfont(laf.font_);
  display_->textsize(laf.label_size_);
  // A long line wraps rather than running out of sight to the right.
  display_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
  // The text display is itself an FLTK group; were it still the current one, the button row would
  // become its child.
  display_->end();
  Place below(p.x, p.y + display_height, p.dx, p.dy);
  auto* buttons = Widget_factory::create<Button_group>(&below, work_area.w, laf.button_area_height_);
  Place in_row;
  Widget_factory::create<OK_button>(&in_row, laf.button_width_, laf.widget_height_, &ok_call_);
  buttons->end();
  resizable(display_);
  end();
  buffer_.text(text.c_str());
  display_->buffer(&buffer_);
}

// Members are destroyed before the base class deletes the child widgets, so the display must let
// go of buffer_ first or its destructor would reach into a dead buffer.
Error_dialogue::~Error_dialogue() { display_->buffer(nullptr); }

void run_error_dialogue(const std::string& title, const std::string& text) {
  run_dialogue<Error_dialogue>([](Error_dialogue&) {}, title, text);
}

std::string fatal_error_message(std::string_view text) {
  return std::string(apology) + error_report_contact + " - på forhånd tak!\n\nFejlbeskrivelse:\n" +
         std::string(text);
}

std::string nonfatal_error_message(std::string_view text) {
  return std::string(apology) + error_report_contact +
         " - på forhånd tak!\nKolvaro vil prøve at rette op på problemet og fortsætte - men der kan være "
         "problemer forbundet hermed.\n\nFejlbeskrivelse:\n" +
         std::string(text);
}

void nonfatal_internal_error(std::string_view text) {
  if (nonfatal_shown) return;
  // Set before the dialogue runs, because its event loop can deliver a further error, which then
  // returns at once instead of opening a second window.
  nonfatal_shown = true;
  logging::log_error() << "Internal error: " << text;
  run_error_dialogue("Ups... Intern fejl!", nonfatal_error_message(text));
}

void install_internal_error_dialogues() {
  // Recorded before the handlers are set, since they compare against it as soon as they are
  // called.
  user_interface_thread = std::this_thread::get_id();
  set_fatal_error_handler(show_fatal);
  set_internal_error_handler(show_nonfatal);
}

bool on_user_interface_thread() { return std::this_thread::get_id() == user_interface_thread; }

}  // namespace sarnik
