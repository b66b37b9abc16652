#pragma once
// The automatic backup when the program ends: every book changed during the
// run, and every book whose last backup is missing or older than its last
// change, gets a book backup of its own in the folder the user chose.
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/simple_date_time.hpp"
#include "foundation/user_cancel.hpp"
#include "kolvaro_engine/backups.hpp"

namespace sarnik {

class Book_owner;
class Kolvaro_user_files;

// Gives the backup file name (without folder) for a book.
using Backup_name_provider = std::function<std::filesystem::path(const Book_owner&)>;

// A book the automatic backup left out, and why: a failure on the book's own
// side (the text of its Unsound_book), the book gone, or the book held by
// another running copy of the program (or its lock file unusable).
struct Book_not_backed_up {
  std::string name;
  std::string reason;
  bool operator==(const Book_not_backed_up&) const = default;
};

// The automatic backup stopped before its end, by a failure of its target
// (the backup folder or file: full, write-protected, gone, no access) or of
// the data folder as a whole (the index does not read). The text says where
// and why, with the system's reason in Danish; not_backed_up() names the
// books that were to be backed up and are not because of the stop, the one
// it stopped at first.
class Automatic_backup_stopped : public std::runtime_error {
 public:
  Automatic_backup_stopped(const std::string& text, std::vector<std::string> not_backed_up);
  const std::vector<std::string>& not_backed_up() const noexcept { return not_backed_up_; }

 private:
  std::vector<std::string> not_backed_up_;
};

// Backs up, in the Danish order of their names, the books in `changed_books`
// and those that need a backup (Book_owner::needs_backup), each with a
// stamping book backup into `target_directory` under the provider's name.
// What killed backups left in the folder is cleared first, once
// (clear_backup_leftovers). The index is read once for the run; a book's turn reads it again only
// when another running copy has changed it since (Index_reading). A name
// already used by an earlier book of this call, or by a file in the folder,
// gets " (1)", " (2)", ... before its extension (up to 10,000), so no backup
// replaces another; a name is free only where the folder says nothing has
// it. Every failure is sorted by where it happened. On the book's side
// (backup_book's Unsound_book, its master data not reading, whatever the
// call or the reason) the book is logged, left out with its old stamp and
// no archive, and the others are backed up all the same; so is a book no
// longer in the index under its name when its turn comes (deleted or
// renamed meanwhile, with the reason "Regnskabet findes ikke længere under
// dette navn: …"), and a book that was to be backed up but is held by
// another running copy (Sentinel::lock_failed: logged as a warning, and left
// out with the reason that it is open elsewhere, or that its lock file
// cannot be used). On the target's side (tar::Target_error: the archive, a
// look for a free name in the folder that fails for another reason than
// that nothing has it, "Mappen \"<folder>\" kunne ikke læses:\n<reason>", or
// every numbered name taken), or in the data folder as a whole (the index),
// the run stops: Automatic_backup_stopped "Den automatiske
// sikkerhedskopiering stoppede ved regnskabet \"<name>\",\nda
// sikkerhedskopien ikke kunne skrives:\n<the writer's text, naming the
// archive file or the folder>\n<target_failure_advice>" or "… stoppede ved
// regnskabet \"<name>\":\n<reason>", where the index's lock, held by another
// running copy or unusable, gives its lock_failure_text and "Regnskaberne på
// computeren er uændrede, og de sikkerhedskopieres, næste gang Kolvaro
// lukkes." as the reason. A folder that cannot be looked at before the
// first book stops it as "Den automatiske sikkerhedskopiering kunne ikke
// begynde:\nMappen \"<folder>\" kunne ikke læses:\n<reason>\n
// <target_failure_advice>", and an index that cannot be locked as "… kunne
// ikke begynde:\n<lock_failure_text>\nRegnskaberne … lukkes." (its books
// then listed from the index read without its lock, where it reads). A stop
// names the book it stopped at, when that was to be backed up, and every
// later one that was. The cancel flag is read before every book and every
// further look for a name.
// `backed_up`, when given, is emptied and receives the names backed up, in
// order; `not_backed_up`, when given, is emptied and receives each book left
// out with its reason, in order; what was backed up or left out before a
// stop or a cancel stays. Precondition: !target_directory.empty(). Throws
// "\"<folder>\" kan ikke anvendes til automatisk sikkerhedskopiering" for a
// folder that is missing or no folder (before any book is touched),
// Automatic_backup_stopped and `user_cancel`. The completion callback runs
// last.
void backup_changed_books(const Kolvaro_user_files& user_files, const std::filesystem::path& target_directory,
                          const std::set<std::string>& changed_books, const Backup_name_provider& name_provider,
                          const Cancel_flag* cancel, Completion_callback completion,
                          std::vector<std::string>* backed_up = nullptr,
                          std::vector<Book_not_backed_up>* not_backed_up = nullptr);

// The automatic backup's file name of a book at a local time:
// "YYYYMMDDTHHMMSS - ", the book name made fit for a file name and cut to 100
// bytes, and `extension` (".kolbak"), the whole made fit for a file name once
// more.
std::filesystem::path automatic_backup_file_name(std::string_view book_name, const Simple_date_time& time,
                                                 std::string_view extension);

// A file name made from a book's name at a local time: "YYYYMMDDTHHMMSS",
// `middle`, the book name made fit for a file name and cut to 100 bytes, and
// `extension`, the whole made fit for a file name once more.
std::filesystem::path stamped_book_file_name(std::string_view book_name, const Simple_date_time& time,
                                             std::string_view middle, std::string_view extension);

}  // namespace sarnik
