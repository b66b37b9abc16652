/*
 * Builds two texts from installation files and shows one at a time in a single display. Both begin
 * with the version text and separator from head; the constructor composes each once into its own
 * buffer, and the buttons change which buffer the display is attached to. The display does not own
 * its buffer, so hide and the destructor detach it before the buffers go.
 */
#include "kolvaro_gui/books/about_dialogue.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/regular_file.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const separator = "\n-----------\n\n";

std::string file_content(const std::filesystem::path& path) {
  Regular_ifstream in(path);
  // Stream buffer iterators keep white space and line breaks; a stream that is at its end from the
  // start gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The default leaves the note about remote backup out, which is how the version history text goes
// without it.
std::string head(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up = true) {
  // Said here, because a user who finds no remote copy of a book looks for
  // why in the about box.
  const char* const remote_backup = remote_backup_set_up ? "" : "\nFjernsikkerhedskopiering er ikke sat op.\n";
  return installation_files.get_about_text() + remote_backup + "\n" + separator;
}

}  // namespace

std::string compose_about_text(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up) {
  return head(installation_files, remote_backup_set_up) + file_content(installation_files.get_terms_file()) + separator +
         file_content(installation_files.get_notices_file());
}

std::string compose_version_history_text(const Kolvaro_installation_files& installation_files) {
  return head(installation_files) + file_content(installation_files.get_version_history_file());
}

Help_about_dialogue::Help_about_dialogue(const Kolvaro_installation_files& installation_files,
                                         bool remote_backup_set_up)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, "Kolvaro - Om Kolvaro", -1.0) {
  entry_trace("Help_about_dialogue::Help_about_dialogue");
  show_about_call_ = [this] { show_about_handler(); };
  show_version_history_call_ = [this] { show_version_history_handler(); };
  close_call_ = [this] { hide(); };
  // The files are read here, once; a file changed while the dialogue is open shows in the next
  // dialogue made.
  about_.text(compose_about_text(installation_files, remote_backup_set_up).c_str());
  version_history_.text(compose_version_history_text(installation_files).c_str());

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  Place p;
  display_ = Widget_factory::create<Fl_Text_Display>(&p, work_area.w, work_area.h - laf.button_area_height_);
  display_->textfont(laf.font_);
  display_->textsize(laf.label_size_);
  p.new_row(display_->h());
  auto* buttons = Widget_factory::create<Button_group>(&p, work_area.w, laf.button_area_height_);
  Place in_group;
  Widget_factory::create<Button>(&in_group, laf.button_width_, h, "Om Kolvaro", &show_about_call_);
  Widget_factory::create<Button>(&in_group, laf.button_width_, h, "Versionshistorik", &show_version_history_call_);
  Widget_factory::create<OK_button>(&in_group, laf.button_width_, h, &close_call_);
  buttons->end();
  resizable(display_);
  end();
  display_->buffer(about_);
}

Help_about_dialogue::~Help_about_dialogue() {
  // After hide the display is already without a buffer, and clearing it twice does no harm.
  if (display_ != nullptr) display_->buffer(nullptr);
}

void Help_about_dialogue::show_about_handler() { display_->buffer(about_); }

void Help_about_dialogue::show_version_history_handler() { display_->buffer(version_history_); }

void Help_about_dialogue::hide() {
  // From here on the display has no text until one of the two handlers attaches a buffer again.
  display_->buffer(nullptr);
  Timed_modal_window::hide();
}

void run_about_dialogue(const Kolvaro_installation_files& installation_files, bool remote_backup_set_up) {
  // Closing the dialogue yields no result for the caller, hence the constant.
  run_dialogue<Help_about_dialogue>([](Help_about_dialogue&) { return 0; }, installation_files,
                                    remote_backup_set_up);
}

}  // namespace sarnik
