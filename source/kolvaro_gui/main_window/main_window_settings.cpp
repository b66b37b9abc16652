// The settings, text size and help commands of the main window.
#include <FL/Fl.H>

#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_gui/books/about_dialogue.hpp"
#include "kolvaro_gui/books/autobackup_dialogue.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/books/temporary_settings_dialogue.hpp"
#include "kolvaro_gui/books/zoom_level_dialogue.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/file_showing.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "remote_backup/uploader.hpp"

namespace sarnik {

void Kolvaro_main_window::temporary_settings_handler() {
  entry_trace("Kolvaro_main_window::temporary_settings_handler");
  if (!leave_current_view()) return;
  run_temporary_settings_dialogue(general_settings_, temporary_settings_);
  // Built anew, the view sees the new flags.
  show_previous();
}

void Kolvaro_main_window::setup_autobackup_handler() {
  entry_trace("Kolvaro_main_window::setup_autobackup_handler");
  // Takes effect at the next exit; the view stays.
  run_autobackup_dialogue(user_files_);
}

void Kolvaro_main_window::zoom_level_handler() {
  entry_trace("Kolvaro_main_window::zoom_level_handler");
  const auto non_negative = [](double zoom) { return zoom < 0 ? 0.0 : zoom; };
  const double before = non_negative(look_and_feel.zoom_);
  run_zoom_level_dialogue();
  const double after = non_negative(look_and_feel.zoom_);
  if (after == before) return;
  user_files_.set_zoom(after);
  // The menu bar whose item runs this command must outlive its callback, so
  // the window is rebuilt right after it.
  post_deferred_call([this] {
    if (!leave_current_view()) return;
    build_window();
    show_previous();
  });
}

void Kolvaro_main_window::help_help_handler() {
  entry_trace("Kolvaro_main_window::help_help_handler");
  // Without a program for web pages nothing would open: the user learns
  // where the help lies, to open it another way.
  const std::filesystem::path help_file = installation_files_.get_help_file();
  show_file_or_tell(help_file,
                    "Hjælpen kunne ikke vises, da der ikke blev fundet et program, der kan vise html-filer "
                    "(en browser).\n\nHjælpen ligger i filen:\n" +
                        path_text(help_file));
}

void Kolvaro_main_window::help_about_handler() {
  entry_trace("Kolvaro_main_window::help_about_handler");
  run_about_dialogue(installation_files_, uploader_.switched_on());
}

}  // namespace sarnik
