#pragma once
// Local backups: one book folder (a book backup) or the book index with every
// book folder (a system backup) packed into one archive behind the text
// prefix. A backup may stamp the books it packs with its time
// ("Senest sikkerhedskopieret"): the archive carries the stamped master data,
// packed from memory, and the books get the stamp only once the archive is
// whole and has its name, so a backup that fails or is cancelled leaves every
// book as it was, and an older archive of the same name survives it (the
// archive writer only replaces the target once the new archive is complete).
// Both run on a job thread, read the job's cancel flag and call the job's
// completion callback exactly once, last, also when they fail.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/safe_write.hpp"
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

// Whose backup failed on its target, for target_failure_advice.
enum class Backup_kind { book, system, at_exit };

// What the user can do about a backup whose target (the archive's file or
// folder) failed for `code`, and what is true of the books, as Danish
// sentences: make room, choose a drive whose file system holds files that
// large, lift the write protection, give oneself access, use a shorter
// path, look at the drive, or choose another folder; the books on
// the computer are unchanged, and at exit that they are backed up the next
// time the program ends.
std::string target_failure_advice(std::error_code code, Backup_kind kind);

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

// Removes from `folder` what backups killed before their archive had its
// name left there: the safe writer's temporaries and copies of old archives
// beside the archives a backup names (".kolbak", ".kolsysbak", or
// `archive_name`), each only when no running backup writes it
// (remove_abandoned_temporaries), so that they do not fill a drive that
// nobody sees them on; a temporary written to within the last 15 minutes
// waits for a later backup, as an older version of the program, which
// takes no lock, may still be writing it. A failure is logged, not told;
// never throws. Reads `cancel` through the listing and before each look at
// a file and each removal. Returns what stayed for being written to lately,
// for leftovers_note.
Leftovers_written_lately clear_backup_leftovers(const std::filesystem::path& folder,
                                                const std::filesystem::path& archive_name = {},
                                                const Cancel_flag* cancel = nullptr);

// What a target that is full (`code` no room on the disk, or a quota used
// up) is told besides where the hidden files of backups killed in its
// folder wait out their quarter of an hour there (`leftovers`, as
// clear_backup_leftovers left them), on a line of its own after the
// writer's text: "\nMappen rummer en skjult fil på <size> fra en afbrudt
// sikkerhedskopiering; den fjernes ved den første sikkerhedskopiering til
// mappen efter <date and time>." ("<n> skjulte filer på i alt <size> fra
// afbrudte sikkerhedskopieringer; de fjernes …" for several), the size in
// whole megabytes rounded up, the time the local one (to_user_text) of the
// next whole minute from which a backup may take them all. Empty otherwise.
std::string leftovers_note(std::error_code code, const Leftovers_written_lately& leftovers);

// What a book backup does first with what killed backups left in its
// target's folder: clears it (clear_backup_leftovers), or leaves it to the
// caller, who makes many backups into one folder and clears it once, or
// writes into a folder of its own making.
enum class Leftovers { clear_first, left_to_caller };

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
// failure on the book's side (throw_by_origin). A failure of the system met
// while the book is packed or checked (a read that fails, a file that
// cannot be opened) is told as the first that came, with its reason,
// whichever of the two met it. With `stamp`, the archive
// carries the book's stamdata.csv (and its sidecar) with
// "Senest sikkerhedskopieret" set to the current local time, made in memory,
// and the book's folder gets them only once the archive has its name; a
// failure before that leaves the book untouched and travels on as the first
// failure, and a failure of writing the stamp after it is logged only (the
// book keeps its old stamp, and the next backup at exit takes it again).
// Cancelling is noticed before anything is written, before every entry and
// every 256 KiB of file data (`user_cancel`); a failure that came before the
// cancel is told in its place. With Leftovers::clear_first, what killed
// backups left in the target's folder is cleared first.
// The caller keeps the owner, and with it the folder's lock, for the call.
// Precondition: the owner holds its lock. Throws Unsound_book for every
// failure on the book's side (completing an interrupted save among them),
// tar::Target_error for the archive's target and `user_cancel`.
void backup_book(const Book_owner& owner, const std::filesystem::path& target, const Cancel_flag* cancel,
                 Completion_callback completion, bool stamp, Leftovers leftovers = Leftovers::clear_first);

// Packs the data folder's index.csv as the program reads it (a row its
// reader leaves out is left out, its folder too) and writes it (rows in
// ascending number), with a sidecar that matches, and every book folder of
// the index (in index order, each as a folder entry named by its number)
// into `target` (what killed backups left in its folder cleared first,
// clear_backup_leftovers), holding the index and every book folder locked
// throughout:
// the backup's own reader (open_system_backup) takes every index it writes.
// Books that the backup's reader could not tell apart (books_not_told_apart)
// are refused before anything is written: "Regnskaberne \"<name>\" og
// \"<name>\"\nkan ikke skelnes fra hinanden i en systemsikkerhedskopi.\nOmdøb
// det ene af dem, og opret så systemsikkerhedskopien igen." (or "Regnskabet
// \"<name>\" har intet navn i en systemsikkerhedskopi.\nOmdøb det, og opret
// så systemsikkerhedskopien igen."), the names told apart
// (utf_convert::visible_forms_apart; the one alone in visible_form). Every
// book is stamped with the one time taken at the start: the archive carries
// the stamped master data, made in memory, and the books get them in one
// step once the archive has its name (a failure of that step is logged, and
// leaves every book with its old stamp); a backup that fails stamps no book.
// A killed backup leaves each book with its old or its new master data,
// whole, and the new only beside a whole archive. An error on the
// side of one book (its folder read, listed, stamped or checked) comes as
// "Fejl under sikkerhedskopiering af regnskabet \"<name>\":\n<reason>" (the
// reason in Danish), a failure of the target as the archive writer's
// tar::Target_error, which names no book, a cancel, wherever it lands, as
// `user_cancel`, which names none either, unless a failure came before it.
// The books are held to what the restore reads them by: a book whose master
// data give it another name than the index refuses the backup with the
// reason "I regnskabets stamdata er navnet \"<name>\"" (before any stamp);
// and while the books are packed,
// each is read beside, in index order, as "Gendan alt" will read it
// (check_book_as_restored), and every file with a sidecar is checked against
// it: a book whose contents do not read as a book refuses the backup (no
// archive made, no stamp written) with the reason "Regnskabet kan ikke
// indlæses, og \"Gendan alt\" ville afvise en systemsikkerhedskopi med
// det:\n<why>", the why naming the file (the check's, when it finds the
// fault in that book or one packed before). A failure of the system met
// while the books are packed or checked (a read that fails, a file that
// cannot be opened: a failing disk, an access refused) is no fault of the
// book's contents: the first of them in time (where the call failed, not
// where it was told) is told with its reason, as that book's error,
// whichever of the two met it, and a book's contents only when found before
// it; a failure that came before the user cancelled is told in place of the
// cancel. The completion callback runs after the locks are released. Throws
// Book_in_use for a book held elsewhere and Sentinel::lock_failed for the
// index (nothing changed), the index's errors and tar::Target_error.
void backup_system(const Kolvaro_user_files& user_files, const std::filesystem::path& target,
                   const Cancel_flag* cancel, Completion_callback completion);

}  // namespace sarnik
