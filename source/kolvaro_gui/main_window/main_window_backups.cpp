// The main window's backups and restores: one book or everything backed up
// on a job thread under the wait dialogue (which the user may cancel), a book
// restored from its own backup or from a system backup, and everything
// restored from a system backup. Nothing is overwritten unasked, and an
// existing book is replaced only once its restored copy stands.
#include <FL/Fl.H>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/tar_archive.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/restore.hpp"
#include "kolvaro_engine/restore_failure_text.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/books/list_chooser.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/background_job.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// A working folder that goes when the command ends, in every case.
struct Removed_at_end {
  fs::path folder;
  Removed_at_end() = default;
  explicit Removed_at_end(fs::path f) : folder(std::move(f)) {}
  Removed_at_end(const Removed_at_end&) = delete;
  Removed_at_end& operator=(const Removed_at_end&) = delete;
  ~Removed_at_end() {
    if (!folder.empty()) remove_quietly(folder);
  }
};

// An unpacked system backup, opened; its folder is removed after its user
// files have been let go.
struct Opened_system_backup {
  Removed_at_end cleanup;
  Unpacked_system_backup backup;
  Opened_system_backup(const fs::path& archive, const fs::path& data_folder)
      : backup(unpack_system_backup(archive, data_folder)) {
    cleanup.folder = backup.folder;
  }
};

// A book whose lock could not be had: open elsewhere, or why its lock file
// (or the index's) cannot be used.
std::string lock_failed_text(const std::string& name, const Sentinel::lock_failed& e) {
  return "Regnskabet " + in_visible_quotes(name) + " kunne ikke indlæses\n" + lock_failure_text(e);
}

// The warning of the whole-system restore: every book goes, and each closed
// or write-protected one is named, so nobody replaces a protected year
// without reading its name. An index that cannot be read names none: the
// restore is the way back from it.
std::string system_restore_warning(const Kolvaro_user_files& user_files) {
  std::string named;
  try {
    // The index is read once, and each book's master data: a moment for a
    // data folder of thousands of books, under the wait cursor.
    const Hourglass_cursor wait;
    std::vector<Book_index_entry> entries = user_files.read_index_locked();
    sort_by_name(entries);
    std::vector<std::string> names;
    std::vector<const char*> kinds;
    for (const Book_index_entry& entry : entries) {
      const Stored_book_protection protection = stored_book_protection(user_files.book_folder_path(entry));
      if (!protection.read_only && !protection.closed) continue;
      names.push_back(entry.name);
      kinds.push_back(protection.read_only && protection.closed ? "afsluttet og skrivebeskyttet"
                      : protection.closed                      ? "afsluttet"
                                                               : "skrivebeskyttet");
    }
    const std::vector<std::string> listed = listed_name_forms(names);
    for (std::size_t i = 0; i < listed.size(); ++i) named += "\n" + in_quotes(listed[i]) + " (" + kinds[i] + ")";
  } catch (const std::exception& e) {
    logging::log_error() << "system restore: the books could not be listed: " << e.what();
  }
  std::string warning = "ALLE eksisterende regnskaber slettes!";
  if (!named.empty()) warning += "\n\nDet gælder også disse afsluttede eller skrivebeskyttede regnskaber:" + named;
  return warning;
}

// Asks for the archive to restore from, starting in the remembered "restore"
// folder, and remembers the chosen file's folder. Empty when none was chosen.
fs::path choose_archive_to_restore(Kolvaro_user_files& user_files, const std::string& title,
                                   const std::string& filter) {
  const fs::path archive = choose_file_to_open(title, filter, user_files.get_folder_setting("restore"));
  if (!archive.empty()) user_files.set_folder_setting("restore", archive.parent_path());
  return archive;
}

// What tells the failures of the two single-book restores apart.
struct Book_restore_failure_texts {
  std::string in_use_title;
  std::string named_title;  // once the book's name is known
  std::string archive_kind;  // "sikkerhedskopi" or "systemsikkerhedskopi"
  bool unnamed_logged_as_error;
};

// Runs the guarded steps of a single-book restore from the archive at `path`
// and reports their failure: a book in use, or any other error with the
// book's name when `steps` had set it, else with the archive alone.
void guard_book_restore(const Book_restore_failure_texts& texts, const std::string& path, std::string& name,
                        const std::function<void()>& steps) {
  try {
    steps();
  } catch (const Sentinel::lock_failed& e) {
    logging::log_debug() << "book restore sentinel_lock exception " << name << ", " << e.what();
    show_error_message(texts.in_use_title, lock_failed_text(name, e), 0);
  } catch (const std::exception& e) {
    if (!name.empty()) {
      logging::log_debug() << "book restore exception \"" << name << "\" read from file \"" << path
                           << "\": " << e.what();
      show_error_message(texts.named_title,
                         "Indlæsning af sikkerhedskopi af regnskabet\n" + in_visible_quotes(name) + "\nfra filen\n\"" +
                             path + "\" mislykkedes:\n" + failure_text_for_user(e),
                         0);
      return;
    }
    if (texts.unnamed_logged_as_error)
      logging::log_error() << "book restore exception when read from file \"" << path << "\": " << e.what();
    else
      logging::log_debug() << "book restore exception when read from file \"" << path << "\": " << e.what();
    show_error_message("Fejl ved indlæsning af sikkerhedskopi",
                       "Indlæsning af " + texts.archive_kind + " fra filen\n\"" + path + "\" mislykkedes:\n" +
                           failure_text_for_user(e),
                       0);
  }
}

}  // namespace

void Kolvaro_main_window::connect_backup_commands() {
  connect_command(Menu_command::backup_book, [this] { backup_book({}); });
  connect_command(Menu_command::system_backup_handler, [this] { system_backup_handler(); });
  connect_command(Menu_command::book_restore_handler, [this] { book_restore_handler(); });
  connect_command(Menu_command::book_restore_from_system_backup_handler,
                  [this] { book_restore_from_system_backup_handler(); });
  connect_command(Menu_command::system_restore_handler, [this] { system_restore_handler(); });
}

fs::path Kolvaro_main_window::proposed_backup_name(const std::string& second_part, std::string_view extension) const {
  return automatic_backup_file_name(second_part, clock_(), extension);
}

// ---- Backups

void Kolvaro_main_window::backup_book(std::string name) {
  logging::log_trace() << "sarnik::Kolvaro_main_window::backup_book " << name;
  if (!leave_current_view()) return;
  drop_current_book();
  if (name.empty()) {
    // The names as the book list reads them: an index that cannot be read
    // leaves the ones it last gave, and says why.
    name = select_from_list("Vælg regnskab, der skal sikkerhedskopieres", read_book_names());
    if (name.empty()) {
      show_book_select();
      return;
    }
  }
  const fs::path target = choose_file_to_save(
      "Vælg filnavn og placering for sikkerhedskopi", general_settings_.backup_file_filter,
      path_text(proposed_backup_name(name, general_settings_.backup_extension)), general_settings_.backup_extension,
      user_files_.get_folder_setting("backup"));
  if (!target.empty()) {
    user_files_.set_folder_setting("backup", target.parent_path());
    try {
      const Book_owner owner(user_files_, name);
      Background_job job([&](const std::atomic<bool>& cancel, const std::function<void()>& completion) {
        sarnik::backup_book(owner, target, &cancel, completion, true);
      });
      while (!job.done() && !job.cancelled()) {
        job.wait("Sikkerhedskopiering udføres", true);
        if (!job.done() && ask_before_discarding("Afbryd sikkerhedskopiering?", "Nej (Esc)", "&Ja")) job.cancel();
      }
      // After a cancel, until the job has seen it: no dialogue, but the
      // window keeps being drawn.
      while (!job.done()) Fl::wait(0.05);
      job.finish();
      show_information_message("Kolvaro", "Sikkerhedskopiering er udført", 0);
    } catch (const Sentinel::lock_failed& e) {
      logging::log_debug() << "Select_book sentinel_lock exception " << name << ": " << e.what();
      told_failure(e);
      show_error_message("Fejl ved backup af regnskab", lock_failed_text(name, e), 0);
    } catch (const tar::Target_error& e) {
      // The archive could not be written: what to do about its drive, and
      // that the book is as it was.
      logging::log_error() << "backup_book: " << e.what();
      show_error_message("Fejl ved backup af regnskab",
                         "Backup af regnskabet " + in_visible_quotes(name) + " mislykkedes:\n" + e.what() + "\n" +
                             target_failure_advice(e.code(), Backup_kind::book),
                         0);
    } catch (const std::exception& e) {
      logging::log_debug() << "select_book_handler exception " << name << ": " << e.what();
      show_error_message("Fejl ved backup af regnskab",
                         "Backup af regnskabet " + in_visible_quotes(name) + " mislykkedes:\n" +
                             failure_text_for_user(e),
                         0);
    }
  }
  show_book_select();
}

void Kolvaro_main_window::system_backup_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::system_backup_handler";
  if (!leave_current_view()) return;
  drop_current_book();
  const fs::path target = choose_file_to_save(
      "Vælg filnavn og placering for systemsikkerhedskopi", general_settings_.system_backup_file_filter,
      path_text(proposed_backup_name("system", general_settings_.system_backup_extension)),
      general_settings_.system_backup_extension, user_files_.get_folder_setting("backup"));
  if (!target.empty()) {
    user_files_.set_folder_setting("backup", target.parent_path());
    try {
      Background_job job([&](const std::atomic<bool>& cancel, const std::function<void()>& completion) {
        backup_system(user_files_, target, &cancel, completion);
      });
      job.wait("Systemsikkerhedskopiering udføres", true);
      if (!job.done()) {
        job.cancel();
        while (!job.done()) job.wait("Operationen afbrydes", false);
      }
      job.finish();
      show_information_message("Kolvaro", "Systemsikkerhedskopiering er udført", 0);
    } catch (const Sentinel::lock_failed& e) {
      // A book open elsewhere or with an unusable lock file names itself;
      // the index's lock is told as the data folder's.
      logging::log_error() << "system_backup_handler exception: " << e.what();
      show_error_message("Fejl ved systemsikkerhedskopiering", told_failure(e), 0);
    } catch (const tar::Target_error& e) {
      logging::log_error() << "system_backup_handler exception: " << e.what();
      show_error_message("Fejl ved systemsikkerhedskopiering",
                         std::string(e.what()) + "\n" + target_failure_advice(e.code(), Backup_kind::system), 0);
    } catch (const std::exception& e) {
      logging::log_error() << "system_backup_handler exception: " << e.what();
      show_exception_message("Fejl ved systemsikkerhedskopiering", e);
    }
  }
  show_book_select();
}

// ---- Restores

bool Kolvaro_main_window::restore_unpacked_book(const fs::path& folder, const fs::path& archive) {
  // The book the restore would overwrite, found as the restore finds it, by
  // the name in the backup's master data: a name that only shows like a
  // book's would otherwise come back as a second book the user cannot tell
  // from the first.
  const std::string stored_name = read_metadata_file(metadata_file_path(folder)).value(book_name_label);
  const std::string name = index_name_form(stored_name);
  const std::optional<Book_index_entry> existing = user_files_.find_restored_book(stored_name);
  if (existing) {
    if (refuse_read_only_stored_book(existing->name, "overskrives med en sikkerhedskopi.")) {
      logging::log_debug() << "restore refused - \"" << existing->name << "\" is read-only";
      return false;
    }
    // A backup of a book whose row is not its name to the byte (it only
    // shows alike, or an earlier version kept byte-order marks in front of
    // it) says so, and how both are kept: the restore replaces the book it
    // shows as.
    std::string question;
    std::string existing_quoted = in_visible_quotes(existing->name);
    if (existing->name != stored_name) {
      const std::vector<std::string> names = in_visible_quotes_apart({stored_name, existing->name});
      existing_quoted = names[1];
      question = "Sikkerhedskopien er af regnskabet " + names[0] + ", som ligner regnskabet " + existing_quoted +
                 ".\nOmdøb det eksisterende regnskab først, hvis begge skal beholdes.\n\n";
    }
    question += "Regnskabet " + existing_quoted + " findes allerede\nSkal det eksisterende regnskab overskrives?";
    if (!ask_before_discarding(question, "Nej, fortryd (Esc)", "&Overskriv")) {
      logging::log_debug() << "restore canceled - \"" << existing->name << "\" already exists";
      return false;
    }
  }
  const bool replace = existing.has_value();
  {
    const Hourglass_cursor wait;
    // The existing book is locked and stays whole until its copy stands.
    book_ = replace ? Book::restore_replacing_existing(user_files_, general_settings_, temporary_settings_, folder)
                    : Book::restore_from_folder(user_files_, general_settings_, temporary_settings_, folder);
  }
  logging::log_debug() << "backup of \"" << name << "\" restored from \"" << path_text(archive) << '"';
  show_information_message("Kolvaro",
                           "Sikkerhedskopi af regnskabet\n" + in_visible_quotes(book_.get_name()) + "\nindlæst", 0);
  show_layout_warnings(book_);
  return true;
}

void Kolvaro_main_window::show_daybook_or_book_select() {
  if (book_.is_valid())
    show_first_view_of_book();
  else
    show_book_select();
}

void Kolvaro_main_window::book_restore_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::book_restore_handler";
  if (!leave_current_view()) return;
  drop_current_book();
  const fs::path archive = choose_archive_to_restore(user_files_, "Vælg sikkerhedskopi, der skal indlæses",
                                                    general_settings_.backup_file_filter);
  if (!archive.empty()) {
    const std::string path = path_text(archive);
    logging::log_debug() << "Reading backup copy from \"" << path << '"';
    std::string name;
    const Book_restore_failure_texts texts{"Fejl ved indlæsning af sikkerhedskopi",
                                           "Fejl ved indlæsning af sikkerhedskopi", "sikkerhedskopi", true};
    guard_book_restore(texts, path, name, [&] {
      const Removed_at_end unpacked(unpack_backup(archive, user_files_.get_user_file_dir()));
      with_restore_failure_text({&unpacked.folder, 1}, [&] {
        name = index_name_form(read_metadata_file(metadata_file_path(unpacked.folder)).value(book_name_label));
        restore_unpacked_book(unpacked.folder, archive);
      });
    });
  }
  show_daybook_or_book_select();
}

void Kolvaro_main_window::book_restore_from_system_backup_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::book_restore_from_system_backup_handler";
  if (!leave_current_view()) return;
  drop_current_book();
  const fs::path archive = choose_archive_to_restore(user_files_, "Vælg systemsikkerhedskopi, der skal indlæses",
                                                    general_settings_.system_backup_file_filter);
  if (!archive.empty()) {
    const std::string path = path_text(archive);
    logging::log_debug() << "book_restore_from_system_backup, read file \"" << path << '"';
    std::string name;
    const Book_restore_failure_texts texts{"Fejl ved indlæsning af regnskab fra systemsikkerhedskopi",
                                           "Fejl ved indlæsning af systemsikkerhedskopi", "systemsikkerhedskopi",
                                           false};
    guard_book_restore(texts, path, name, [&] {
      // Every book that is whole can be had, also from a backup that the
      // whole restore refuses; of two that show alike, the one picked: by
      // its row, as whatever names the index holds, a label may read like
      // another book's name.
      const Removed_at_end unpacked(unpack_backup(archive, user_files_.get_user_file_dir()));
      const std::vector<System_backup_book> books = books_in_system_backup(unpacked.folder);
      std::vector<std::string> labels;
      for (const System_backup_book& book : books) labels.push_back(book.label);
      const std::optional<std::size_t> row = select_row_from_list(
          "Vælg regnskab, der skal indlæses fra systemsikkerhedskopi", Simple_selection_spec{&labels, 0, false});
      if (!row) return;
      const System_backup_book& picked = books[*row];
      name = picked.entry.name;
      logging::log_debug() << "Restoring \"" << name << "\" from system backup, folder " << picked.entry.folder_name();
      // The book's files by their paths in the book, the backup's others by
      // theirs in the backup.
      const fs::path folders[] = {picked.folder, unpacked.folder};
      with_restore_failure_text(folders, [&] { restore_unpacked_book(picked.folder, archive); });
    });
  }
  show_daybook_or_book_select();
}

void Kolvaro_main_window::system_restore_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::system_restore_handler";
  if (!leave_current_view()) return;
  drop_current_book();
  if (ask_before_discarding(system_restore_warning(user_files_), "Nej, fortryd (Esc)", "Ja, Sle&t")) {
    const fs::path archive = choose_archive_to_restore(
        user_files_, "Vælg systemsikkerhedskopi, der skal indlæses", general_settings_.system_backup_file_filter);
    if (!archive.empty()) {
      const std::string path = path_text(archive);
      try {
        {
          const Hourglass_cursor wait;
          const Opened_system_backup unpacked(archive, user_files_.get_user_file_dir());
          restore_system(user_files_, unpacked.backup.folder);
        }
        show_information_message("Kolvaro", "Indlæsning af systemsikkerhedskopi er udført", 0);
      } catch (const std::exception& e) {
        // A lock that cannot be had (a book's, the index's) says which and why.
        logging::log_debug() << "system restore exception when read from file \"" << path << "\": " << e.what();
        show_error_message("Fejl ved indlæsning af systemsikkerhedskopi",
                           "Indlæsning af systemsikkerhedskopi fra filen\n\"" + path + "\" mislykkedes:\n" +
                               told_failure(e),
                           0);
      }
    }
  }
  show_book_select();
}

}  // namespace sarnik
