#include "kolvaro_engine/restore.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/tar_unpack.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/folder_copy.hpp"
#include "kolvaro_engine/restore_failure_text.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/working_folders.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// What a refusal of the whole restore tells of the way that remains: each
// book that is whole can still be restored on its own.
std::string one_at_a_time(const std::string& which_books) {
  return "\n\n" + which_books +
         " kan indlæses ét ad gangen med \"Enkelt regnskab fra systemsikkerhedskopi\".";
}
const std::string the_other_books = "De andre regnskaber i systemsikkerhedskopien";

// The refusal of the whole restore for one book of it, naming the book and,
// where a file of the book is at fault, the file by its path in the book.
// Called while the book's folder is still there.
std::runtime_error book_refused(const std::string& name, const fs::path& book_folder, const std::exception& e) {
  return std::runtime_error("Regnskabet " + in_visible_quotes(name) + " i systemsikkerhedskopien kan ikke indlæses:\n" +
                            restore_failure_text(user_error_text(e), {&book_folder, 1}) +
                            one_at_a_time(the_other_books));
}

// The status of a name without following a link; "not found" is no error.
fs::file_status status_of(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory) throw fs::filesystem_error("status", path, error);
  return status;
}

// The old books moved aside, the new ones made, and what it takes to undo
// both until the new index is written.
class System_restore {
 public:
  System_restore(const Kolvaro_user_files& user_files, const Book_index_lock& locked)
      : user_files_(user_files), locked_(locked) {}

  void move_old_books_aside() {
    aside_ = create_numbered_folder(user_files_.get_user_file_dir(), "gendannelse");
    for (const Book_index_entry& entry : locked_.get_entries()) {
      const fs::path folder = user_files_.book_folder_path(entry);
      if (!path_exists(folder)) continue;  // an entry without folder has nothing to keep
      const fs::path kept = aside_ / entry.folder_name();
      file_system().rename(folder, kept);
      moved_.emplace_back(folder, kept);
    }
    file_system().sync_folder(user_files_.get_user_file_dir());
    file_system().sync_folder(aside_);
  }

  std::vector<Book_index_entry> copy_new_books(const Unpacked_system_backup& backup) {
    std::set<std::int32_t> locked_numbers;
    for (const Book_index_entry& entry : locked_.get_entries()) locked_numbers.insert(entry.number);
    const fs::path data_folder = user_files_.get_user_file_dir();
    std::vector<Book_index_entry> entries;
    // Each book takes the lowest free number, and a number once passed over
    // stays taken: the next search starts above the last number given, so the
    // run costs in proportion to the books.
    std::int32_t next_free = 1;
    for (const Book_index_entry& from : backup.user_files.read_index()) {
      // A stray numbered folder without an index entry is not ours to fill.
      const std::int32_t number = lowest_free_folder_number(
          {}, [&](std::int32_t n) { return path_exists(data_folder / std::to_string(n)); }, next_free);
      if (number < std::numeric_limits<std::int32_t>::max()) next_free = number + 1;
      const Book_index_entry entry{number, index_name_form(from.name)};
      const fs::path folder = user_files_.book_folder_path(entry);
      logging::log_debug() << "Restore system, book \"" << entry.name << "\" into folder " << entry.folder_name();
      if (!locked_numbers.contains(number)) new_locks_.push_back(Sentinel::lock(folder, 1));
      const fs::path source = backup.user_files.book_folder_path(from);
      // A copy cut short leaves a folder to remove; a move leaves none.
      made_.push_back({folder, {}});
      if (move_or_copy_folder(source, folder)) made_.back().moved_from = source;
      entries.push_back(entry);
    }
    // Every new book on disk before the index names it.
    std::vector<fs::path> folders;
    for (const Made& made : made_) folders.push_back(made.folder);
    sync_trees(folders);
    return entries;
  }

  // After the new index is in place the old books are no longer needed.
  void finish() noexcept {
    if (!aside_.empty()) remove_quietly(aside_);
  }

  // Removes the new folders and puts the old books back. Returns false when
  // an old book could not be put back; the folder aside is then kept.
  bool undo() noexcept {
    // Moved books go back to the unpacked backup, so it stays whole.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (!it->moved_from.empty()) {
        try {
          file_system().rename(it->folder, it->moved_from);
          continue;
        } catch (const std::exception& e) {
          logging::log_error() << "restore_system could not move back " << it->folder.string() << ": " << e.what();
        }
      }
      remove_quietly(it->folder);
    }
    bool all_back = true;
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      try {
        file_system().rename(it->second, it->first);
      } catch (const std::exception& e) {
        logging::log_error() << "restore_system could not put back " << it->first.string() << ": " << e.what();
        all_back = false;
      }
    }
    try {
      file_system().sync_folder(user_files_.get_user_file_dir());
    } catch (const std::exception& e) {
      logging::log_error() << "restore_system: " << e.what();
    }
    if (all_back && !aside_.empty()) {
      std::error_code ignored;
      fs::remove(aside_, ignored);  // empty by now; never removes a book
    }
    return all_back;
  }

  const fs::path& aside() const { return aside_; }

 private:
  const Kolvaro_user_files& user_files_;
  const Book_index_lock& locked_;
  fs::path aside_;
  std::vector<std::pair<fs::path, fs::path>> moved_;  // from the data folder, to aside_
  struct Made {
    fs::path folder;
    fs::path moved_from;  // empty: made here and copied into
  };
  std::vector<Made> made_;
  std::vector<std::unique_ptr<Sentinel>> new_locks_;
};

// Every book of the backup is read as opening it after the restore would,
// before anything of the data folder is moved: a book that would not open
// refuses the whole restore, rather than costing the user the books it was
// to replace.
void check_every_book(const Unpacked_system_backup& backup) {
  for (const Book_index_entry& entry : backup.user_files.read_index()) {
    const std::string name = index_name_form(entry.name);
    const fs::path folder = backup.user_files.book_folder_path(entry);
    try {
      check_book_as_restored(folder, name, true);
    } catch (const std::exception& e) {
      logging::log_error() << "restore_system: book \"" << name << "\" of the backup does not open: " << e.what();
      throw book_refused(name, folder, e);
    }
  }
}

// Leaves out of an unpacked archive what is no content of a book: lock files
// and the temporaries of writers (at work, or killed at work, when an earlier
// version packed them), each named in the log. The new content that a whole
// replacement record still has to put in place stays beside its record, for
// the opening of the book to complete.
void drop_what_is_no_book_content(const fs::path& folder) {
  std::vector<fs::path> folders{folder};
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_type type = entry.symlink_status().type();
    if (type == fs::file_type::directory) folders.push_back(entry.path());
    if (type == fs::file_type::regular) files.push_back(entry.path());
  }
  std::set<fs::path> pending;
  for (const fs::path& f : folders) pending.merge(pending_temporaries(f));
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const bool lock = Sentinel::is_lock_file_name(name);
    if (!lock && !(is_temporary_name(name) && !pending.contains(file))) continue;
    logging::log_info() << "Restore: the archive's " << (lock ? "lock file" : "temporary file") << " \""
                        << file.lexically_relative(folder).generic_string() << "\" is left out";
    file_system().remove(file);
  }
}

// The unpacked backup's index, read: the backup's folder and a
// Kolvaro_user_files on it, and its entries. Its read errors name the files
// by their paths in the backup.
struct Read_system_backup {
  Unpacked_system_backup backup;
  std::vector<Book_index_entry> entries;
};
Read_system_backup read_system_backup(const fs::path& folder) {
  if (!fs::is_directory(status_of(folder)) || !fs::is_regular_file(status_of(folder / "index.csv")))
    throw std::runtime_error("Sikkerhedskopien er ikke en systemsikkerhedskopi");
  return with_restore_failure_text({&folder, 1}, [&] {
    Unpacked_system_backup backup{folder, Kolvaro_user_files(folder, "", "")};
    std::vector<Book_index_entry> entries = backup.user_files.read_index();
    return Read_system_backup{std::move(backup), std::move(entries)};
  });
}

void tell_same_labels_apart(std::vector<System_backup_book>& books) {
  std::vector<std::string> labels;
  std::vector<std::string> folders;
  for (const System_backup_book& book : books) {
    labels.push_back(book.label);
    folders.push_back(book.entry.folder_name());
  }
  labels_apart_by_folder(labels, folders);
  for (std::size_t i = 0; i < books.size(); ++i) books[i].label = std::move(labels[i]);
}

}  // namespace

void check_book_as_restored(const fs::path& folder, const std::string& index_name, bool unpacked) {
  const std::string stored_name =
      unpacked ? Book::check_unpacked_book(folder) : Book::check_book_folder_as_it_lies(folder);
  if (stored_name != index_name_form(index_name))
    throw std::runtime_error("I regnskabets stamdata er navnet " + in_visible_quotes(stored_name));
}

fs::path unpack_backup(const fs::path& archive, const fs::path& data_folder) {
  PRECONDITION(!temporary_directory().empty());
  const fs::path folder = create_numbered_folder("unpack");
  try {
    // The books go on into the data folder, whose file system must have the
    // room too; the temporary folder often lies on another (in memory).
    tar::unpack(folder, archive, data_folder);
    drop_what_is_no_book_content(folder);
  } catch (...) {
    remove_quietly(folder);
    throw;
  }
  return folder;
}

Unpacked_system_backup unpack_system_backup(const fs::path& archive, const fs::path& data_folder) {
  const fs::path folder = unpack_backup(archive, data_folder);
  try {
    return open_system_backup(folder);
  } catch (...) {
    remove_quietly(folder);
    throw;
  }
}

Unpacked_system_backup open_system_backup(const fs::path& folder) {
  Read_system_backup read = read_system_backup(folder);
  const Unpacked_system_backup& backup = read.backup;
  // A restore replaces every book by the backup's: a row its index reader
  // would leave out refuses the backup, rather than losing that book unseen.
  if (!backup.user_files.get_skipped_index_rows().empty())
    throw std::runtime_error(damaged_index_row_text("index.csv", backup.user_files.get_skipped_index_rows().front()) +
                             one_at_a_time(the_other_books));
  // The books are told apart by the rule the system backup's writer holds
  // them to, so that no backup it reports made is refused here.
  const std::vector<Book_index_entry>& entries = read.entries;
  if (const Books_not_told_apart same = books_not_told_apart(entries); same.first != nullptr) {
    const std::string each = one_at_a_time("Regnskaberne i systemsikkerhedskopien");
    if (same.second == nullptr) throw std::runtime_error("Sikkerhedskopien nævner et regnskab uden navn" + each);
    throw std::runtime_error("Sikkerhedskopien nævner regnskabet " +
                             in_visible_quotes(index_name_form(same.second->name)) + " mere end én gang" + each);
  }
  for (const Book_index_entry& entry : entries) {
    const fs::path book_folder = backup.user_files.book_folder_path(entry);
    const std::string name = index_name_form(entry.name);
    if (!fs::is_directory(status_of(book_folder)))
      throw std::runtime_error("Sikkerhedskopien mangler mappen til regnskabet " + in_visible_quotes(name) +
                               one_at_a_time(the_other_books));
    try {
      check_plain_tree(book_folder);
    } catch (const std::exception& e) {
      throw book_refused(name, book_folder, e);
    }
  }
  return std::move(read.backup);
}

std::vector<System_backup_book> books_in_system_backup(const fs::path& folder) {
  const Read_system_backup read = read_system_backup(folder);
  const Kolvaro_user_files& files = read.backup.user_files;
  for (const Skipped_index_row& row : files.get_skipped_index_rows())
    logging::log_warning() << "books_in_system_backup: row " << row.line << " left out: " << row.reason;
  std::vector<System_backup_book> books;
  for (const Book_index_entry& entry : read.entries) {
    const fs::path book_folder = files.book_folder_path(entry);
    if (!fs::is_directory(status_of(book_folder))) {
      logging::log_warning() << "books_in_system_backup: \"" << entry.name << "\" has no folder";
      continue;
    }
    books.push_back({entry, book_folder, entry.name});
  }
  // Books whose names show alike are set side by side in the list, each in
  // a form that tells it from the others; labels that still read alike are
  // told apart by their folders.
  std::vector<std::string> names;
  names.reserve(books.size());
  for (const System_backup_book& book : books) names.push_back(book.entry.name);
  const std::vector<std::optional<std::string>> alike = alike_name_forms(names);
  for (std::size_t i = 0; i < books.size(); ++i)
    if (alike[i]) books[i].label = *alike[i];
  tell_same_labels_apart(books);
  std::stable_sort(books.begin(), books.end(), [](const System_backup_book& a, const System_backup_book& b) {
    return collate_less(a.label, b.label);
  });
  return books;
}

void restore_system(const Kolvaro_user_files& user_files, const fs::path& unpacked_folder) {
  logging::log_debug() << "Restore system from " << unpacked_folder.string();
  const Unpacked_system_backup backup = open_system_backup(unpacked_folder);
  {
    // Unpacked on the data folder's file system, the books will be moved in,
    // not copied: the disk writes them while they are read.
    std::optional<Background_sync> durable;
    if (same_file_system(unpacked_folder, user_files.get_user_file_dir())) durable.emplace(unpacked_folder);
    check_every_book(backup);
    if (durable) durable->wait();
  }
  const Book_index_lock locked(user_files);
  System_restore restore(user_files, locked);
  try {
    restore.move_old_books_aside();
    const std::vector<Book_index_entry> entries = restore.copy_new_books(backup);
    user_files.write_index(entries);
  } catch (const std::exception& e) {
    logging::log_error() << "restore_system exception: " << e.what() << ", putting the previous books back";
    if (!restore.undo())
      throw std::runtime_error(user_error_text(e) + "\nDe tidligere regnskaber ligger i " +
                               quoted(restore.aside()));
    throw;
  }
  restore.finish();
  logging::log_debug() << "Restore system done";
}

}  // namespace sarnik
