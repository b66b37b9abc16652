#pragma once
// The automatic backup when the program ends: every book changed during the
// run, and every book whose last backup is missing or older than its last
// change, gets a book backup of its own in the folder the user chose.
#include <filesystem>
#include <functional>
#include <set>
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

// A book the automatic backup left out because of the book itself, and why
// (the text of its Unsound_book).
struct Book_not_backed_up {
  std::string name;
  std::string reason;
  bool operator==(const Book_not_backed_up&) const = default;
};

// Backs up, in the Danish order of their names, the books in `changed_books`
// and those that need a backup (Book_owner::needs_backup), each with a
// stamping book backup into `target_directory` under the provider's name.
// A name already used by an earlier book of this call, or by a file in the
// folder, gets " (1)", " (2)", ... before its extension, so no backup
// replaces another. A book in use elsewhere (Sentinel::lock_failed) is
// logged as a warning and skipped. A book that cannot be backed up because
// of itself (backup_book's Unsound_book: it would not open as its restore
// reads it, its master data do not read, or its folder holds a file no
// archive can hold) is logged, left out with its old stamp and no archive,
// and the others are backed up all the same; so is a book no longer in the
// index under its name when its turn comes (deleted or renamed meanwhile,
// with the reason "Regnskabet findes ikke længere under dette navn: …").
// `backed_up`, when given, is emptied and receives the names backed up, in
// order; `not_backed_up`, when given, is emptied and receives each book left
// out for itself with its reason, in order; what was backed up or left out
// before a failure or a cancel stays. Precondition:
// !target_directory.empty(). Throws "\"<folder>\" kan ikke anvendes til
// automatisk sikkerhedskopiering" for a folder that is missing or no folder
// (before any book is touched), the filesystem error "status",
// `user_cancel`, and for any other failure while a book is handled (of the
// target: the folder gone, a full disk, told with the system's reason; of
// the data folder as a whole: the index does not read)
// "Regnskabet \"<name>\"\nkunne ikke sikkerhedskopieres: <reason>" (the
// remaining books are then not backed up). The completion callback runs last.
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
