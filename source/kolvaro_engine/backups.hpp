#pragma once
// Local backups: one book folder (a book backup) or the book index with every
// book folder (a system backup) packed into one archive behind the text
// prefix. A backup may stamp the books it packs with its time
// ("Senest sikkerhedskopieret"); a backup that fails or is cancelled puts the
// old stamps back, and an older archive of the same name survives it (the
// archive writer only replaces the target once the new archive is complete).
// Both run on a job thread, read the job's cancel flag and call the job's
// completion callback exactly once, last, also when they fail.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "foundation/user_cancel.hpp"

namespace sarnik {

class Book_owner;
class Kolvaro_user_files;

// The text both kinds of backup put into the archive's 128-byte prefix.
inline constexpr std::string_view backup_prefix_text = "kolbak - Kolvaro sikkerhedskopi";

// A book that cannot be backed up because of itself: whatever failed on the
// book's side, where its folder is read, listed, stamped or checked. It
// would not open as its restore reads it (a file that fails its sidecar, a
// register that does not read, its master data missing, ...), its folder
// holds what no archive can (tar::Unpackable_file: a name too long for an
// entry, a link out of the folder or one that loops), or the system would
// not let a file of it be read or written (no access, a disk error, ...).
// The text is the reason in Danish, naming the book's file at fault. A
// failure of the target (tar::Target_error) or a cancel never comes as this
// type.
class Unsound_book : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sorts the exception in flight, raised while one book was backed up, by
// where it happened: a failure of the target (tar::Target_error) and a
// cancel travel on as they are, and so does an Unsound_book; any other
// exception happened on the book's side and is raised as Unsound_book with
// its text in Danish (user_error_text). Call only inside a catch block.
[[noreturn]] void throw_by_origin();

// The callback a backup job is given: called once when the operation ends.
using Completion_callback = std::function<void()>;

// Calls a completion callback when it ends, whatever ended the scope; an
// exception of the callback is logged and swallowed. Declared first in an
// operation so that it ends after every lock the operation holds.
class Completion_guard {
 public:
  explicit Completion_guard(Completion_callback callback) : callback_(std::move(callback)) {}
  ~Completion_guard();
  Completion_guard(const Completion_guard&) = delete;
  Completion_guard& operator=(const Completion_guard&) = delete;

 private:
  Completion_callback callback_;
};

// Packs the owner's book folder into `target` (the folder's entries by name,
// sub-folders recursively; the folder itself gets no entry). The book is
// held to what its restore takes: while it is packed, it is read beside as
// the restore will read it (check_book_as_restored, which writes nothing),
// and every file that has a sidecar is checked against it as it is packed; a
// book that fails refuses the backup with Unsound_book (no archive made),
// whose reason is the check's (or "Konsistenscheck fejlede for filen
// \"<path>\"" for a file the book's reader does not read); so is master
// data that do not read, a file or folder in the book's folder that the
// archive cannot hold (the reason tar::Unpackable_file's), and every other
// failure on the book's side (throw_by_origin). With `stamp`,
// "Senest sikkerhedskopieret" is set to the current local time in the
// book's stamdata.csv first, so the archive carries it; when the stamping or
// the archive fails, the metadata read at the start is written back (unless
// it has no book name) and the error travels on unchanged (an error of the
// write-back replaces it). Cancelling is noticed before anything is written,
// before every entry and every 256 KiB of file data (`user_cancel`).
// The caller keeps the owner, and with it the folder's lock, for the call.
// Precondition: the owner holds its lock. Throws Unsound_book for every
// failure on the book's side (the metadata's write errors, those of
// completing an interrupted save and of putting the old stamp back among
// them), tar::Target_error for the archive's target and `user_cancel`.
void backup_book(const Book_owner& owner, const std::filesystem::path& target, const Cancel_flag* cancel,
                 Completion_callback completion, bool stamp);

// Packs the data folder's index.csv as the program reads it (a row its
// reader leaves out is left out, its folder too) and writes it (rows in
// ascending number), with a sidecar that matches, and every book folder of
// the index (in index order, each as a folder entry named by its number)
// into `target`, holding the index and every book folder locked throughout:
// the backup's own reader (open_system_backup) takes every index it writes.
// Books that the backup's reader could not tell apart (books_not_told_apart)
// are refused before anything is written: "Regnskaberne \"<name>\" og
// \"<name>\"\nkan ikke skelnes fra hinanden i en systemsikkerhedskopi.\nOmdøb
// det ene af dem, og opret så systemsikkerhedskopien igen." (or "Regnskabet
// \"<name>\" har intet navn i en systemsikkerhedskopi.\nOmdøb det, og opret
// så systemsikkerhedskopien igen."), the names told apart
// (utf_convert::visible_forms_apart; the one alone in visible_form). Every
// book is stamped with the one time taken at the start, all books in one
// step before the first book folder is packed (on failure none is stamped);
// when anything fails after that, every stamp is put back, again in one step
// (a failing write-back raises its error instead). A killed backup leaves
// each book with its old or its new master data, whole. An error on the
// side of one book (its folder read, listed, stamped or checked) comes as
// "Fejl under sikkerhedskopiering af regnskabet \"<name>\":\n<reason>" (the
// reason in Danish), a failure of the target as the archive writer's
// tar::Target_error, which names no book, a cancel between books as
// `user_cancel`. The books are held to what the
// restore reads them by: a book whose master data give it another name than
// the index refuses the backup with the reason "I regnskabets stamdata er
// navnet \"<name>\"" (before any stamp); and while the books are packed,
// each is read beside, in index order, as "Gendan alt" will read it
// (check_book_as_restored), and every file with a sidecar is checked against
// it: a book that fails refuses the backup (no archive made, every stamp put
// back) with the reason "Regnskabet kan ikke indlæses, og \"Gendan alt\"
// ville afvise en systemsikkerhedskopi med det:\n<why>", the why naming
// the file (the check's, when it finds the fault in that book or one
// packed before). The completion
// callback runs after the locks are released. Throws Book_in_use for a book
// held elsewhere and Sentinel::lock_failed for the index (nothing changed),
// the index's errors and tar::Target_error.
void backup_system(const Kolvaro_user_files& user_files, const std::filesystem::path& target,
                   const Cancel_flag* cancel, Completion_callback completion);

}  // namespace sarnik
