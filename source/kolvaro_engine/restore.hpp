#pragma once
// Reading backups back. An archive is first unpacked into a fresh "unpack<n>"
// folder in the program's temporary folder (the archive reader refuses
// anything that would land outside it: absolute names, "..", links,
// devices). A single book is then restored from that folder by the book's own
// restore (Book::restore_from_folder, whose failures name the book's files
// by their paths in the book, as every refusal here does); a system backup
// replaces every book and the index with restore_system, which checks the
// backup before it touches anything and puts the old books back when it
// cannot finish.
#include <filesystem>
#include <string>
#include <vector>

#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

// An unpacked system backup: the folder it lies in and a Kolvaro_user_files
// on that folder (empty about and version texts), through which the caller
// lists the backup's books and finds their folders. Its index has been read
// and checked (see open_system_backup).
struct Unpacked_system_backup {
  std::filesystem::path folder;
  Kolvaro_user_files user_files;
};

// Unpacks the archive into the next free "unpack<n>" folder of the program's
// temporary folder and returns that folder; the caller owns it and removes it
// (remove_quietly) when done. Lock files and the temporaries of safe writes
// in the archive are left out (logged), but for those that a whole
// replacement record beside them still has to put in place. When the archive
// cannot be read, holds a bad or hostile entry, or needs more room than the
// file system of the temporary folder or of `data_folder` (where its books
// are to go) has free, the folder is removed and the reader's error travels
// on (tar::unpack). Precondition: the program's temporary folder has been
// made.
std::filesystem::path unpack_backup(const std::filesystem::path& archive, const std::filesystem::path& data_folder);

// unpack_backup, then open_system_backup on the folder; the folder is removed
// again when either fails. The caller removes the result's folder when done,
// after it has let go of the result's user_files.
Unpacked_system_backup unpack_system_backup(const std::filesystem::path& archive,
                                            const std::filesystem::path& data_folder);

// Opens an unpacked system backup and checks that it can be restored whole:
// an index that reads (its sidecar, when present, matching), every book with
// a name that is not empty and that no other book of the backup has (compared
// in the index's name form), every book's folder present as a folder, and
// nothing but files and folders below them. Throws std::runtime_error
// "Sikkerhedskopien er ikke en systemsikkerhedskopi" when the folder or its
// index.csv is missing, and the index's read errors. Where only the whole
// restore is refused, the text ends with "\n\n<which books> kan indlæses ét
// ad gangen med \"Enkelt regnskab fra systemsikkerhedskopi\".": after
// "Sikkerhedskopien nævner et regnskab uden navn", "Sikkerhedskopien nævner
// regnskabet \"<name>\" mere end én gang", "Sikkerhedskopien mangler mappen
// til regnskabet \"<name>\"", the link refusal of check_plain_tree (as
// "Regnskabet \"<name>\" i systemsikkerhedskopien kan ikke indlæses:\n" and
// the refusal) and damaged_index_row_text for a row the index reader leaves
// out. No text names a file by the folder's path: "index.csv", and a book's
// files by their paths in the book ("bilag/x.pdf"; restore_failure_text).
Unpacked_system_backup open_system_backup(const std::filesystem::path& folder);

// Reads one book as restore_system reads every book of a system backup
// before it changes anything: as opening it would, its master data giving it
// `index_name` (both in the index's form). `unpacked`: a book folder of an
// unpacked backup (Book::check_unpacked_book); otherwise a book folder that
// the caller holds locked and has completed interrupted saves in, read
// without writing anything (Book::check_book_folder_as_it_lies), so that a
// system backup takes only books its restore takes. Throws what opening
// throws, and "I regnskabets stamdata er navnet \"<name>\"".
void check_book_as_restored(const std::filesystem::path& folder, const std::string& index_name, bool unpacked);

// A book of an unpacked system backup that can be restored on its own.
struct System_backup_book {
  Book_index_entry entry;             // as the backup's index lists it
  std::filesystem::path folder;       // in the unpacked backup
  std::string label;                  // how the list of books shows it
};

// The books of an unpacked system backup that can be restored one at a time,
// in Danish order of their labels: every row the index reader takes whose
// folder is present as a folder. What open_system_backup refuses for the
// whole restore refuses no book here: rows the reader leaves out and rows
// without a folder are left out (logged), and books whose names the whole
// restore cannot tell apart are each offered with their own folder. A label
// is the name as listed; names that show alike (shown_name_form) are told
// apart as a message sets them side by side (utf_convert::visible_forms_apart),
// and books whose labels are still the same get " (mappe <n>)" after them,
// again until no two labels are the same, whatever names the index holds (a
// name may read like another book's label: "<U+FEFF>Alfa (mappe 1)"). A
// caller picks a book by its place in the list, never by its label's text.
// Throws as open_system_backup for a folder without index and for an index
// that does not read.
std::vector<System_backup_book> books_in_system_backup(const std::filesystem::path& folder);

// Replaces every book and the index of `user_files` with the books of the
// unpacked system backup in `unpacked_folder`: the books get the folder
// numbers 1, 2, ... (numbers of stray folders without an index entry are
// skipped) in the order of the backup's index, keep their names, and their
// folders arrive byte for byte (links refused, never followed): moved out of
// the unpacked folder when it lies on the data folder's file system, copied
// otherwise. The backup is checked first (open_system_backup), and each of its
// books read as opening it would (Book::check_unpacked_book; its master data
// must carry the index's name): one that does not open refuses the restore
// with "Regnskabet \"<name>\" i systemsikkerhedskopien kan ikke indlæses:\n",
// the reason (a file of the book named by its path in the book, and one the
// backup lacks told as "Sikkerhedskopien mangler filen \"<path>\"":
// restore_failure_text) and the "ét ad gangen" ending of open_system_backup's
// refusals, before anything of the data folder is touched. Then the
// index and every book folder are locked for the whole restore (a book in use
// elsewhere fails with Book_in_use, one whose lock file cannot be used with
// Book_lock_unusable, naming it, before anything changes). The
// old books are moved aside into "gendannelse<n>" in the data folder, the new
// ones put in place and made durable, and the new index written last; when
// any step fails, the new books go back where they came from, the old books
// are moved back and the old index stays, and the error travels on. Should
// putting an old book back fail too, the error text ends with
// "\nDe tidligere regnskaber ligger i \"<folder>\"" and that folder is kept.
// After a success the unpacked folder has given up its books; the caller
// removes it either way.
void restore_system(const Kolvaro_user_files& user_files, const std::filesystem::path& unpacked_folder);

}  // namespace sarnik
