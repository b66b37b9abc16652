// The main window's exit path and its supervision of the remote backup: the
// uploader started and prepared with the window, changed books handed to it
// as they are dropped, its problems shown every 2 s, and at the end the
// daybook saved, the changed books backed up into the automatic-backup
// folder and the uploader let finish (or broken off by the user) before the
// window hides and the event loop ends.
#include <FL/Fl.H>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/user_cancel.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/background_job.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"
#include "remote_backup/uploader.hpp"
#include "remote_backup/uploader_parameters.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// The books of the closing message, each as it is listed: the lists name
// them as every message does, told apart from each other even where their
// written forms coincide (by their folders), so the user sees which book has
// no new backup.
std::vector<std::string> listed_books(const Kolvaro_user_files& user_files, const std::vector<std::string>& names) {
  // The names are the index's own; a book gone since has no folder. Read
  // without the index's lock, which a stop of the backup may have met held
  // by another running copy: the labels need no more than the file shows.
  std::map<std::string, std::string> folder_of;
  try {
    for (const Book_index_entry& entry : user_files.read_index_as_it_stands())
      folder_of.emplace(entry.name, entry.folder_name());
  } catch (const std::exception& e) {
    logging::log_debug() << "closing message: the index did not read: " << e.what();
  }
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const auto it = folder_of.find(name);
    folders.push_back(it == folder_of.end() ? std::string() : it->second);
  }
  return listed_name_forms(names, folders);
}

}  // namespace

void Kolvaro_main_window::start_remote_backup() {
  if (const std::string problem = uploader_.settings_problem(); !problem.empty()) {
    // A setting the user typed wrong: told once, and nothing is tried with it.
    logging::log_error() << "remote backup is off: " << problem;
    show_error_message("Problem ved fjernsikkerhedskopiering", problem, 0);
    return;
  }
  if (!uploader_.switched_on()) {
    // Without a server the user could only be told, at every start, that the
    // network fails, and every changed book would leave an archive that is
    // never sent. Jobs an earlier run queued stay for a run with settings.
    logging::log_info() << "remote backup is off: no handshake constant, or neither a lookup host nor a server "
                           "and port given";
    return;
  }
  {
    const Hourglass_cursor wait;
    bool started = false;
    try {
      started = uploader_.start();
    } catch (const std::exception& e) {
      // An upload folder that cannot be looked into or made (no access, a
      // file where the folder belongs, a failing disk) fails the remote
      // backup alone: told once, with the system's reason and what to do,
      // and the program runs on without it, as without a thread.
      std::string problem =
          "Kolvaro kunne ikke gøre sin mappe til fjernsikkerhedskopiering klar:\n" + failure_text_for_user(e);
      if (const auto* system_error = dynamic_cast<const std::system_error*>(&e))
        problem += "\n" + danish_remedy(system_error->code(), true);
      problem += remote_backup_off_text;
      logging::log_error() << "remote backup is off: " << problem;
      show_error_message("Problem ved fjernsikkerhedskopiering", problem, 0);
      return;
    }
    try {
      if (!started) {
        // No thread to be had (a process limit reached) is no fault of the
        // program, and everything but the remote backup does without one:
        // told once, as a setting that cannot work is, and the program runs
        // on. Nothing is queued, so the exit has no upload to wait for.
        const std::string problem =
            "Kolvaro kunne ikke starte sit arbejde med fjernsikkerhedskopiering,\nfordi systemet ikke kunne give "
            "programmet flere tråde at arbejde i\n(måske kører der for mange programmer på én gang)." +
            std::string(remote_backup_off_text);
        logging::log_error() << "remote backup is off: " << problem;
        show_error_message("Problem ved fjernsikkerhedskopiering", problem, 0);
        return;
      }
      // Only sets the flag: the wait sees the end at its next animation step.
      Background_job job([this](const std::atomic<bool>&, const std::function<void()>& completion) {
        struct Completion {
          const std::function<void()>& run;
          ~Completion() { run(); }
        } at_end{completion};
        uploader_.add_books_requiring_upload();
      },
                         false);
      while (!job.done()) job.wait("Forbereder fjernsikkerhedskopiering", false);
      job.finish();
    } catch (const std::exception& e) {
      // The scan reads the book index, which can fail as any read can: told
      // once, and what is queued is sent all the same; the next start scans
      // again.
      const std::string problem =
          "Kolvaro kunne ikke finde de regnskaber, der venter på fjernsikkerhedskopiering:\n" + failure_text_for_user(e) +
          "\nDe findes, næste gang Kolvaro startes.";
      logging::log_error() << "remote backup: the start-up scan failed: " << e.what();
      show_error_message("Problem ved fjernsikkerhedskopiering", problem, 0);
    }
  }
  Fl::add_timeout(upload_problem_poll_seconds, upload_problem_timer_callback, this);
}

void Kolvaro_main_window::upload_problem_timer_callback(void* window) {
  auto* self = static_cast<Kolvaro_main_window*>(window);
  // No failure of a timer may end the program; the poll goes on.
  try {
    self->poll_upload_problems();
  } catch (const std::exception& e) {
    logging::log_error() << "the upload problems could not be shown: " << e.what();
  }
  // Armed anew rather than repeated: a message shown by the poll runs its
  // own loop, after which a repeat would count from a stale time.
  Fl::add_timeout(upload_problem_poll_seconds, upload_problem_timer_callback, window);
}

void Kolvaro_main_window::poll_upload_problems() {
  // Taken under the uploader's mutex and shown after it: the upload thread
  // never waits on a message.
  for (const std::string& text : uploader_.take_problems())
    show_error_message("Problem ved fjernsikkerhedskopiering", text, 10.0);
}

void Kolvaro_main_window::hand_to_uploader(const Book& book) {
  if (!uploader_.started || !book.has_owner()) return;
  try {
    uploader_.add(book.get_owner(), book.get_metadata().uuid2());
  } catch (const std::exception& e) {
    logging::log_error() << "Fjernsikkerhedskopiering af \"" << book.get_name() << "\": " << e.what();
  }
}

void Kolvaro_main_window::hide() {
  logging::log_debug() << "Kolvaro_main_window::hide()";
  user_files_.set_folder_setting("pdf_udskrift", pdf_output_folder);
  const bool daybook_shown = now_showing_type_ == Showing_type::daybook;
  // A view that cannot be saved keeps the window open on it, unless the
  // user chooses to close without saving.
  if (!leave_current_view(Leaving::to_close)) return;
  logging::log_debug() << (daybook_shown ? "main window: daybook left" : "main window: no daybook table");
  drop_current_book();
  if (uploader_.started) uploader_.conclude();

  const fs::path backup_folder = user_files_.get_folder_setting("autokopi");
  if (!backup_folder.empty()) {
    try {
      std::vector<std::string> names;
      std::vector<Book_not_backed_up> left_out;
      std::vector<std::string> stopped_before;  // books not backed up because the run stopped
      std::string stop_text;
      Background_job job([&](const std::atomic<bool>& cancel, const std::function<void()>& completion) {
        backup_changed_books(
            user_files_, backup_folder, changed_books_,
            [this](const Book_owner& owner) {
              return automatic_backup_file_name(owner.get_name(), clock_(), general_settings_.backup_extension);
            },
            &cancel, completion, &names, &left_out);
      });
      while (!job.done() && !job.cancelled()) {
        job.wait("Sikkerhedskopiering af ændrede regnskaber", true);
        if (!job.done()) job.cancel();
      }
      while (!job.done()) job.wait("Sikkerhedskopiering afbrydes\n(kan tage lidt tid)", false);
      try {
        job.finish();
      } catch (const Automatic_backup_stopped& e) {
        // The target (or the data folder) failed: what was done before the
        // stop is told with it, so the user knows which books have a fresh
        // backup and which have none.
        logging::log_error() << "automatisk sikkerhedskopiering:" << e.what();
        stop_text = e.what();
        stopped_before = e.not_backed_up();
      }
      std::vector<std::string> all = names;
      for (const Book_not_backed_up& book : left_out) all.push_back(book.name);
      all.insert(all.end(), stopped_before.begin(), stopped_before.end());
      const std::vector<std::string> listed = listed_books(user_files_, all);
      const auto backed_up_at = [&](std::size_t i) { return listed[i]; };
      const auto left_out_at = [&](std::size_t i) { return listed[names.size() + i]; };
      const auto stopped_at = [&](std::size_t i) { return listed[names.size() + left_out.size() + i]; };
      std::string left_out_text;
      if (!left_out.empty()) {
        // A book left out stays without a new backup until it is mended:
        // told apart from the others, and shown until the user closes it.
        left_out_text = "Følgende regnskaber kunne ikke sikkerhedskopieres:\n";
        for (std::size_t i = 0; i < left_out.size(); ++i)
          left_out_text += "\n" + left_out_at(i) + ":\n" + left_out[i].reason + "\n";
      }
      if (!stop_text.empty()) {
        std::string text = stop_text + "\n\n";
        if (names.empty()) {
          text += "Intet regnskab blev sikkerhedskopieret før fejlen.\n";
        } else {
          text += "Sikkerhedskopieret før fejlen, til mappen " + in_quotes(path_text(backup_folder)) + ":\n";
          for (std::size_t i = 0; i < names.size(); ++i) text += backed_up_at(i) + "\n";
        }
        if (!stopped_before.empty()) {
          text += "\nIkke sikkerhedskopieret på grund af fejlen:\n";
          for (std::size_t i = 0; i < stopped_before.size(); ++i) text += stopped_at(i) + "\n";
        }
        if (!left_out_text.empty()) text += "\n" + left_out_text;
        // Logged as told: what the user learnt of the books' backups stays
        // when the message has gone (the information closes by itself).
        logging::log_info() << "backup at exit, told: " << text;
        show_error_message("Fejl ved automatisk sikkerhedskopiering", text, 0);
      } else {
        std::string text;
        if (names.empty()) {
          text = "Ingen regnskaber blev sikkerhedskopierede";
        } else {
          text = "Følgende regnskaber blev automatisk sikkerhedskopierede:\n\n";
          for (std::size_t i = 0; i < names.size(); ++i) text += backed_up_at(i) + "\n";
          text += "\ntil mappen:\n" + path_text(backup_folder);
        }
        if (left_out.empty()) {
          logging::log_info() << "backup at exit, told: " << text;
          show_information_message("Kolvaro", text, names.empty() ? 5.0 : 10.0);
        } else {
          text += "\n\n" + left_out_text;
          logging::log_info() << "backup at exit, told: " << text;
          show_error_message("Kolvaro", text, 0);
        }
      }
    } catch (const user_cancel&) {
      show_error_message("Kolvaro", "Automatisk sikkerhedskopiering afbrudt", 0);
    } catch (const std::exception& e) {
      logging::log_error() << "automatisk sikkerhedskopiering:" << e.what();
      show_exception_message("Fejl ved automatisk sikkerhedskopiering", e);
    }
  }

  try {
    if (uploader_.started) {
      uploader_.conclude();
      // "Afbryd (Esc)" breaks a transfer off: its job stays queued for the
      // next start, and a dead link never holds the exit. A thread stuck
      // where no stop reaches it (a hanging disk) is left to the end of the
      // program, which does not wait for it.
      if (!uploader_.finished.load())
        run_with_wait_indicator_until([this] { return uploader_.finished.load(); }, true);
      uploader_.stop_or_abandon();
    }
    Fl::remove_timeout(upload_problem_timer_callback, this);
    poll_upload_problems();
  } catch (const std::exception& e) {
    logging::log_error() << "Fjernsikkerhedskopiering:" << e.what();
    show_exception_message("Fejl ved fjernsikkerhedskopiering", e);
  }
  Window::hide();
}

}  // namespace sarnik
