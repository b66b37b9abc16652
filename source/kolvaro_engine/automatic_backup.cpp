#include "kolvaro_engine/automatic_backup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/tar_archive.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

constexpr const char* book_gone_text =
    "Regnskabet findes ikke længere under dette navn: det er slettet eller omdøbt, mens sikkerhedskopieringen "
    "stod på.";

// What a run stopped before it backed up every book says of those it did not.
constexpr const char* unchanged_until_next_exit =
    "Regnskaberne på computeren er uændrede, og de sikkerhedskopieres, næste gang Kolvaro lukkes.";

// How many numbered names are tried for one book's backup: far more than
// anyone keeps in one folder of the same second, and a bound whatever the
// folder answers.
constexpr int most_numbered_names = 10'000;

// "Mappen \"<folder>\" kunne ikke læses:\n<reason>".
std::string unreadable_folder_text(const fs::path& folder, std::error_code code) {
  return "Mappen " + in_quotes(folder.string()) + " kunne ikke læses:\n" + danish_reason(code);
}

// The provider names files after the second and the sanitised book name, so
// two books whose names sanitise alike, backed up in the same second, would
// get one name and the second backup would replace the first. A counter
// keeps them apart, and apart from any file already in the folder. A name
// is free only where the folder says that nothing has it: any other answer
// of the look (no access, a disk error, a name too long) is the target's
// failure, which stops the run, and so is a folder holding every numbered
// name. A cancel is read before every further look.
fs::path unused_backup_path(const fs::path& folder, const fs::path& file_name, std::set<fs::path>& used,
                            const Cancel_flag* cancel) {
  const auto free = [&](const fs::path& candidate) {
    if (used.contains(candidate)) return false;
    struct stat status {};
    if (file_system().status(candidate, status, false) == 0) return false;
    const std::error_code code(errno, std::generic_category());
    if (code == std::errc::no_such_file_or_directory) return true;
    logging::log_error() << "autoback: the backup folder could not be looked into at \"" << candidate.string()
                         << "\": " << code.message();
    // The look itself failed: nothing is known of the names in the folder.
    throw tar::Target_error(unreadable_folder_text(folder, code), candidate, code);
  };
  fs::path chosen = folder / file_name;
  for (int n = 1; !free(chosen); ++n) {
    throw_if_cancelled(cancel);
    if (n > most_numbered_names)
      throw tar::Target_error("Der er ikke flere ledige navne til sikkerhedskopien i mappen " +
                                  in_quotes(folder.string()),
                              folder, {});
    chosen = folder / (file_name.stem().string() + " (" + std::to_string(n) + ")" + file_name.extension().string());
  }
  used.insert(chosen);
  return chosen;
}

// Why a book another running copy holds, or whose lock file cannot be used,
// was not backed up.
std::string lock_failure_reason(const Sentinel::lock_failed& e) {
  if (e.code() == Sentinel::lock_failed::held_elsewhere())
    return "Regnskabet er åbent i en anden kørende Kolvaro og kunne derfor ikke sikkerhedskopieres nu.\nDet "
           "sikkerhedskopieres, næste gang Kolvaro lukkes, mens det ikke er åbent andre steder.";
  return unusable_lock_file_text(e, "Regnskabets låsefil");
}

// Whether the book of this entry, which another running copy may hold, would
// have been backed up: its master data read without its lock (a safe write
// replaces them whole), and when they do not read, counted as one.
bool would_be_backed_up(const Kolvaro_user_files& user_files, const Book_index_entry& entry,
                        const std::set<std::string>& changed_books) {
  if (changed_books.contains(entry.name)) return true;
  try {
    return metadata_needs_backup(Metadata::read(metadata_file_path(user_files.book_folder_path(entry))));
  } catch (const std::exception& e) {
    logging::log_warning() << "autoback: the master data of '" << entry.name << "' did not read: " << e.what();
    return true;
  }
}

// Of the books of these entries, in Danish order, those that would have been
// backed up: the list of a run that stops before its first book.
std::vector<std::string> to_be_backed_up(const Kolvaro_user_files& user_files, std::vector<Book_index_entry> entries,
                                         const std::set<std::string>& changed_books) {
  sort_by_name(entries);
  std::vector<std::string> names;
  for (const Book_index_entry& entry : entries)
    if (would_be_backed_up(user_files, entry, changed_books)) names.push_back(entry.name);
  return names;
}

// The books a run that stops before its first book names as not backed up:
// from the index read under its lock (unless `lock_failed`, already known),
// else as it stands. The stop is what the user is to be told: an index that
// does not read then costs the list, never the stop's own text.
std::vector<std::string> not_reached_at_start(const Kolvaro_user_files& user_files,
                                              const std::set<std::string>& changed_books, bool lock_failed) {
  try {
    if (!lock_failed) {
      try {
        return to_be_backed_up(user_files, user_files.read_index_locked(), changed_books);
      } catch (const Sentinel::lock_failed& e) {
        logging::log_error() << "autoback: the index could not be locked: " << e.what();
      }
    }
    return to_be_backed_up(user_files, user_files.read_index_as_it_stands(), changed_books);
  } catch (const std::exception& e) {
    logging::log_error() << "autoback: the books to be backed up could not be listed: " << e.what();
    return {};
  }
}

}  // namespace

Automatic_backup_stopped::Automatic_backup_stopped(const std::string& text, std::vector<std::string> not_backed_up)
    : std::runtime_error(text), not_backed_up_(std::move(not_backed_up)) {}

void backup_changed_books(const Kolvaro_user_files& user_files, const fs::path& target_directory,
                          const std::set<std::string>& changed_books, const Backup_name_provider& name_provider,
                          const Cancel_flag* cancel, Completion_callback completion,
                          std::vector<std::string>* backed_up, std::vector<Book_not_backed_up>* not_backed_up) {
  Completion_guard done(std::move(completion));
  if (backed_up != nullptr) backed_up->clear();
  if (not_backed_up != nullptr) not_backed_up->clear();
  PRECONDITION(!target_directory.empty());

  struct stat folder_status {};
  if (file_system().status(target_directory, folder_status, true) != 0) {
    const std::error_code code(errno, std::generic_category());
    if (code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory) {
      // The folder is there, or may be, but cannot be looked at (no access
      // to a folder above it, a failing drive): the target's failure, and
      // no book is backed up.
      logging::log_error() << "autoback: the backup folder \"" << target_directory.string()
                           << "\" could not be looked at: " << code.message();
      throw Automatic_backup_stopped("Den automatiske sikkerhedskopiering kunne ikke begynde:\n" +
                                         unreadable_folder_text(target_directory, code) + "\n" +
                                         target_failure_advice(code, Backup_kind::at_exit),
                                     not_reached_at_start(user_files, changed_books, false));
    }
    throw std::runtime_error("\"" + target_directory.string() + "\" kan ikke anvendes til automatisk sikkerhedskopiering");
  }
  if (!S_ISDIR(folder_status.st_mode))
    throw std::runtime_error("\"" + target_directory.string() + "\" kan ikke anvendes til automatisk sikkerhedskopiering");
  const Leftovers_written_lately kept = clear_backup_leftovers(target_directory, {}, cancel);

  // The index is read once for the whole run; each book's turn reads it
  // again only when another running copy has changed it since.
  std::optional<Index_reading> reading;
  try {
    reading.emplace(user_files.read_index_for_run());
  } catch (const Sentinel::lock_failed& e) {
    // The data folder is held by another running copy (a system backup), or
    // the index's lock file cannot be used: no book can be taken. The books
    // are listed as the index stands, read without its lock.
    logging::log_error() << "autoback: the index could not be locked: " << e.what();
    throw Automatic_backup_stopped("Den automatiske sikkerhedskopiering kunne ikke begynde:\n" +
                                       lock_failure_text(e) + "\n" + unchanged_until_next_exit,
                                   not_reached_at_start(user_files, changed_books, true));
  }
  const std::string index_lock_file = Sentinel::lock_file_path(user_files.get_index_file()).string();

  const auto leave_out = [&](const std::string& name, const std::string& reason) {
    if (not_backed_up != nullptr) not_backed_up->push_back({name, reason});
  };
  const std::vector<std::string> names = reading->book_names();
  // Whether the book of this name was to be backed up; one gone from the
  // index since counts as one.
  const auto to_back_up = [&](const std::string& name) {
    const Book_index_entry* entry = reading->find(name);
    return entry == nullptr || would_be_backed_up(user_files, *entry, changed_books);
  };
  // The run stops at the book at `at`: it (when it was being backed up, or
  // was to be) and every later book that was to be backed up get no backup.
  const auto stopped = [&](std::size_t at, const std::string& text, bool at_chosen) {
    std::vector<std::string> not_reached;
    if (at_chosen || to_back_up(names[at])) not_reached.push_back(names[at]);
    for (std::size_t later = at + 1; later < names.size(); ++later)
      if (to_back_up(names[later])) not_reached.push_back(names[later]);
    return Automatic_backup_stopped(text, std::move(not_reached));
  };
  std::set<fs::path> used;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::string& name = names[at];
    throw_if_cancelled(cancel);
    // Finding the book and taking its lock read the index and the data
    // folder's lock files: a failure there is the data folder's as a whole,
    // but for a book gone or held elsewhere.
    std::optional<Book_owner> owner;
    try {
      owner.emplace(user_files, name, *reading);
    } catch (const Sentinel::lock_failed& e) {
      if (e.lock_path() == index_lock_file) {
        // The index's lock, not the book's: held by another running copy
        // (a system backup) or unusable, it keeps every later book out too.
        logging::log_error() << "autoback of '" << name << "' failed: " << e.what();
        throw stopped(at,
                      "Den automatiske sikkerhedskopiering stoppede ved regnskabet " + in_visible_quotes(name) +
                          ":\n" + lock_failure_text(e) + "\n" + unchanged_until_next_exit,
                      false);
      }
      logging::log_warning() << "autoback of '" << name << "' failed: " << e.what();
      if (to_back_up(name)) leave_out(name, lock_failure_reason(e));
      continue;
    } catch (const Book_not_found& e) {
      // Deleted or renamed since the list was made, by another running copy
      // of the program: nothing of this book is left to back up under its
      // name, and the others are not this book's concern.
      logging::log_warning() << "autoback of '" << name << "' skipped: " << e.what();
      leave_out(name, book_gone_text);
      continue;
    } catch (const std::exception& e) {
      logging::log_error() << "autoback of '" << name << "' failed: " << e.what();
      throw stopped(at,
                    "Den automatiske sikkerhedskopiering stoppede ved regnskabet " + in_visible_quotes(name) + ":\n" +
                        user_error_text(e),
                    false);
    }
    // Everything from here on is sorted by where it happened
    // (throw_by_origin): the target's failures stop the run, all others are
    // the book's and leave it out, a cancel ends the run.
    try {
      try {
        if (changed_books.contains(name) || owner->needs_backup()) {
          const fs::path target = unused_backup_path(target_directory, name_provider(*owner), used, cancel);
          backup_book(*owner, target, cancel, {}, true, Leftovers::left_to_caller);
          if (backed_up != nullptr) backed_up->push_back(name);
        }
      } catch (...) {
        throw_by_origin();
      }
    } catch (const tar::Target_error& e) {
      logging::log_error() << "autoback of '" << name << "' failed: " << e.what();
      owner.reset();  // the stop looks at no book it holds
      throw stopped(at,
                    "Den automatiske sikkerhedskopiering stoppede ved regnskabet " + in_visible_quotes(name) +
                        ",\nda sikkerhedskopien ikke kunne skrives:\n" + e.what() + leftovers_note(e.code(), kept) +
                        "\n" + target_failure_advice(e.code(), Backup_kind::at_exit),
                    true);
    } catch (const Unsound_book& e) {
      // The book's own side (its folder read, listed, stamped or checked),
      // whatever the call or its reason: the others are backed up all the
      // same, and the user is told which book was not, and why.
      logging::log_error() << "autoback of '" << name << "' skipped: " << e.what();
      leave_out(name, e.what());
    }
  }
}

fs::path automatic_backup_file_name(std::string_view book_name, const Simple_date_time& time,
                                    std::string_view extension) {
  return stamped_book_file_name(book_name, time, " - ", extension);
}

fs::path stamped_book_file_name(std::string_view book_name, const Simple_date_time& time, std::string_view middle,
                                std::string_view extension) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d", time.year(), time.month(), time.day(),
                time.hour(), time.minute(), time.second());
  const std::string name = utf_convert::byte_length_limit(
      utf_convert::sanitize_filename(utf_convert::repair_utf8(book_name, 256)), 100);
  return fs::path(
      utf_convert::sanitize_filename(std::string(stamp) + std::string(middle) + name + std::string(extension)));
}

}  // namespace sarnik
