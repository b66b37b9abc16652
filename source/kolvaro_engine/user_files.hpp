#pragma once
// The user's data folder: the book index, the user settings, one folder per
// book (named by its number in the index) and the uploader's work folder. One
// object stands for the folder for the whole run and is shared by reference
// with the main window, the uploader and every book; its paths never change,
// so any thread may read them. The index is read afresh by every operation
// (by a run over the books once, Index_reading) and guarded by its lock file
// (~index.csv.lock), which keeps out other running instances and other
// threads of this one alike. The settings are read once and belong to the
// user-interface thread.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/book_index.hpp"

namespace sarnik {

class Book_files_batch;

class Book_owner;

// No book of the name asked for is in the index: it was deleted or renamed,
// maybe by another running copy of the program since a list was made. The
// text is "Kunne ikke finde regnskabet \"<name>\"".
class Book_not_found : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's data folder of this machine: $APPDATA/Kolvaro, else
// $XDG_DATA_HOME/Kolvaro (when absolute), else $HOME/.local/share/Kolvaro.
// Throws std::runtime_error "Environment variabel 'APPDATA' er ikke
// defineret" when none of them is set. The folder itself is not touched.
std::filesystem::path user_data_folder();

// Sorts the entries in the Danish order of their names (Æ, Ø, Å after Z),
// as get_book_names lists the books.
void sort_by_name(std::vector<Book_index_entry>& entries);

// The book index as a run over many books read it once (the backup at exit,
// the remote backup's scan): its entries, and its file held open, so that
// the run can tell at each book whether the index is still the file it read
// (Kolvaro_user_files::current_book_entry) rather than read it again. Every
// write of the index puts a new file in its place, and while the old one is
// held open no new file can have its identity. Belongs to one thread.
class Index_reading {
 public:
  Index_reading(Index_reading&& other) noexcept;
  Index_reading& operator=(Index_reading&& other) noexcept;
  Index_reading(const Index_reading&) = delete;
  Index_reading& operator=(const Index_reading&) = delete;
  ~Index_reading();

  // The names of all books in Danish order, as get_book_names gives them.
  std::vector<std::string> book_names() const;
  // The entry a book of this name is taken for among these entries, as
  // get_book_entry finds it (find_book_entry with Name_match::stored);
  // nullptr when there is none.
  const Book_index_entry* find(const std::string& name) const;

 private:
  friend class Kolvaro_user_files;
  Index_reading() = default;
  void close() noexcept;

  std::vector<Book_index_entry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;  // exact names, into entries_
  int fd_ = -1;                                            // the file read; -1 when it could not be held
  File_identity identity_;                                 // its identity when read
};

// Attempts, 100 ms apart, at the lock of the index and of the settings.
inline constexpr int index_lock_attempts = 10;
inline constexpr int settings_lock_attempts = 10;

class Kolvaro_user_files {
 public:
  // Opens the data folder, which must exist and be a folder (precondition).
  // Under the index lock: reads index.csv to check it (keeping the rows it
  // leaves out for take_index_messages), or creates it when it is missing
  // (its sidecar with it): with the signature row alone in a folder without
  // numbered book folders, else rebuilt from them: each folder whose master
  // data read is listed under its number and the name they give, the others
  // are left untouched, and take_index_messages tells of both. Under the
  // settings lock: reads indstillinger.csv (a missing sidecar is accepted)
  // row by row: a row that does not read is logged, left at its default,
  // kept for the saves, and take_index_messages tells it by its line and
  // key; any failure of the whole file (a look at it that fails other than
  // with "no such file" included) is logged, every setting keeps its
  // default, and take_index_messages tells it. Under each lock, the
  // temporaries that killed writers left of its files go.
  // Throws the index's read errors, Sentinel::lock_failed, or
  // "Kolvaro indexfil \"<path>\" kunne ikke oprettes: <reason>".
  Kolvaro_user_files(std::filesystem::path user_file_dir, std::string about_text, std::string short_version);
  Kolvaro_user_files(Kolvaro_user_files&&) = default;
  Kolvaro_user_files& operator=(Kolvaro_user_files&&) = default;
  Kolvaro_user_files(const Kolvaro_user_files&) = delete;
  Kolvaro_user_files& operator=(const Kolvaro_user_files&) = delete;

  const std::string& get_about_text() const { return about_text; }
  const std::string& get_short_version() const { return short_version; }
  const std::filesystem::path& get_user_file_dir() const { return user_file_dir; }
  const std::filesystem::path& get_index_file() const { return index_file; }
  const std::filesystem::path& get_index_checksum_file() const { return index_checksum_file; }
  const std::filesystem::path& get_settings_file() const { return settings_file; }
  const std::filesystem::path& get_upload_folder() const { return upload_folder; }
  const std::filesystem::path& get_remote_copy_control_file() const { return remote_copy_control_file; }
  const std::filesystem::path& get_remote_copy_control_checksum_file() const {
    return remote_copy_control_checksum_file;
  }

  // ---- The book index. read_index, write_index and get_book_folder take no
  // lock: the caller holds the index lock or works on an unpacked copy.

  // Every entry in file order; bad rows are left out and logged (parse_index).
  // Throws parse_index's errors, the checksum reader's "Konsistenscheck
  // fejlede for filen \"<path>\"" (a missing sidecar is accepted) or "filen
  // kunne ikke åbnes".
  std::vector<Book_index_entry> read_index() const;
  // The rows that the start-up reading of the index left out.
  const std::vector<Skipped_index_row>& get_skipped_index_rows() const { return skipped_index_rows; }
  // What the start-up found of the index, for the main window to show once:
  // that a missing index was rebuilt ("Regnskabsoversigten (index.csv)
  // manglede og er genskabt ud fra regnskabsmapperne." with the books found
  // and the folders left out), the rows it left out
  // (skipped_index_row_message), and why indstillinger.csv did not read
  // ("Kolvaros indstillinger i filen \"<path>\" kunne ikke læses:\n<reason>
  // \n…"), or which of its rows did not ("Nogle af Kolvaros indstillinger i
  // filen \"<path>\" kunne ikke læses:\nLinje <n>, \"<key>\" (<what it is>):
  // <reason>…", saying that the automatic backup is off only when its
  // folder's row is one of them). The first call hands them over, later
  // calls return nothing.
  std::vector<std::string> take_index_messages();
  // Replaces index.csv and its sidecar, the safe way, with the entries in
  // ascending number. Throws "Fejl under skrivning af indexfil \"<path>\":
  // <reason>"; the old file and sidecar then stay as they were.
  void write_index(const std::vector<Book_index_entry>& entries) const;
  // read_index under the index lock.
  std::vector<Book_index_entry> read_index_locked() const;
  // The names of all books in Danish order (Æ, Ø, Å after Z).
  std::vector<std::string> get_book_names() const;
  // The index read once under its lock, for a run over the books that takes
  // each of them in turn (Book_owner's constructor with an Index_reading).
  // Throws as lock_index and read_index.
  Index_reading read_index_for_run() const;
  // The index entry of the book of this name, as get_book_entry gives it
  // after the replacements a killed writer left of the index are completed:
  // from `reading` while the index is still the file it read, else from the
  // index read again, which `reading` then holds, so that a book renamed,
  // deleted or restored by another running copy since is found as it is
  // now. The caller holds the index lock. Throws Book_not_found "Kunne ikke
  // finde regnskabet \"<name>\"" and the index's errors.
  Book_index_entry current_book_entry(Index_reading& reading, const std::string& name) const;
  // The entries as the index file holds them now, read without its lock and
  // completing nothing that another writer may be in the middle of: for a
  // message that lists the books while the lock cannot be had. Throws the
  // index's read errors.
  std::vector<Book_index_entry> read_index_as_it_stands() const;
  // Whether a book has this name in the index's form (find_book_entry with
  // Name_match::stored).
  bool book_exists(const std::string& name) const;
  // The entry, under the index lock, of the book that a book named `name` is
  // taken for (find_book_entry); none when there is no such book.
  std::optional<Book_index_entry> find_book(const std::string& name, Name_match match) const;
  // The book that a backup whose master data name it `stored_name` restores
  // over: the one of exactly that name; else the one of that name in the
  // index's form (where earlier versions left several, "\uFEFFBog" beside
  // "Bog", the one whose own master data hold exactly `stored_name`); else
  // the one whose name shows like it (shown_name_form). None when no book
  // is. Where several are left to choose from, throws "Sikkerhedskopien er
  // af regnskabet \"<name>\", som ligner flere regnskaber:\n\"<one>\"\n
  // \"<another>\"\nOmdøb de regnskaber, der ikke skal overskrives, og indlæs
  // så sikkerhedskopien igen." (the backup's name as its master data hold
  // it, and the books' names, told apart by utf_convert::visible_forms_apart),
  // so that no book is overwritten that the user did not mean.
  std::optional<Book_index_entry> find_restored_book(const std::string& stored_name) const;
  // The index entry of the book of this name: the one of exactly this name,
  // else the first of it in the index's form. Throws Book_not_found
  // "Kunne ikke finde regnskabet \"<name>\"" and the index's errors.
  Book_index_entry get_book_entry(const std::string& name) const;
  // The folder of that book.
  std::filesystem::path get_book_folder(const std::string& name) const;
  // The folder of a folder number.
  std::filesystem::path book_folder_path(const Book_index_entry& entry) const;
  // Gives the owner's book a new name in the index, and the owner too; the
  // folder keeps its number. The name is stored in the index's form
  // (index_name_form); a name that shows like another book's
  // (Name_match::shown) is refused as a taken one.
  // Throws "Regnskabets navn må ikke være tomt" (before anything is locked),
  // "Et regnskab med navnet \"<the other book's name, visible_form>\" findes
  // allerede",
  // "Intern fejl: Kunne ikke finde regnskabet \"<old>\" i indeksfil", the
  // index's read and write errors and Sentinel::lock_failed; the index is
  // unchanged after every failure.
  void rename_book(Book_owner& owner, const std::string& new_name) const;
  // The same, with files of the book that change with the name: under the
  // index lock, `stage_book_files` adds them to a batch that already holds the
  // new index.csv, and the batch replaces index and book files as one step.
  // Throws as above and as the batch does; nothing changes after a failure.
  void rename_book(Book_owner& owner, const std::string& new_name,
                   const std::function<void(Book_files_batch&)>& stage_book_files) const;
  // The index lock, taken with index_lock_attempts.
  std::unique_ptr<Sentinel> lock_index() const;

  // ---- Book folders (book_owner.hpp has the owner).

  // Makes the folder and index entry of a new book and returns its owner, not
  // marked existing: unless it is marked existing before it ends, it removes
  // both again. The name is stored in the index's form (index_name_form); the
  // owner carries that form. A name that shows like a book's
  // (Name_match::shown) is taken. The folder number is the lowest one that no
  // entry uses and no file or folder of the data folder is named by. Throws
  // "Regnskabets navn må ikke være tomt" (before anything is locked),
  // "Et regnskab med navn\n\"<the book's name, visible_form>\"\n findes
  // allerede", the index's errors,
  // Sentinel::lock_failed, the filesystem error "exists" (a numbered name in
  // the data folder that cannot be looked at, path_exists) or
  // "create_directory"; after a failure neither a new folder nor a new entry
  // is left behind, and the index's lock is let go.
  Book_owner create_book_folder(const std::string& name) const;
  // As create_book_folder, but the index entry is only written when the owner
  // is marked existing, so a process killed while it writes the new book
  // leaves an unlisted folder (skipped by later creations) rather than an
  // index entry for a half-made book. An owner that ends unfinished removes
  // the folder. Throws as create_book_folder.
  Book_owner reserve_book_folder(const std::string& name) const;
  // As reserve_book_folder, for a copy named `name` that is to take the place
  // of the existing book that `existing` holds (locked): marking the new owner
  // existing points that book's index entry at the new folder and gives it
  // the copy's name, in one write of the index. The old folder is the
  // caller's to remove after that. Throws as reserve_book_folder, except that
  // only a name another book has in the index's form is refused: the other
  // books that earlier versions named alike keep restoring over themselves.
  Book_owner reserve_replacement_folder(const Book_owner& existing, const std::string& name) const;
  // Removes a book by name (as get_book_folder finds it): its folder (locked
  // here with one attempt; a book in use throws Sentinel::lock_failed) and
  // its index entry. A name that is not in the index is logged and changes
  // nothing.
  void delete_book(const std::string& name) const;

  // ---- User settings (user_settings.hpp has the number forms).

  // The text size factor: "zoom" when it reads as a number above 0.5, else 1.
  double get_zoom() const;
  // Stores a factor (1 for one below 0.5 or no number) and saves; errors are
  // swallowed, the value stays in memory for the run.
  void set_zoom(double x);
  // The remembered folder of `key`, else an empty path: empty too when the
  // look at it finds nothing of that name or something that is no folder. A
  // folder that cannot be looked at (no access to a folder above it, a
  // failing drive) is still the one chosen and comes back, for its user to
  // meet the failure. Never throws.
  std::filesystem::path get_folder_setting(const std::string& key) const;
  // Remembers the absolute form of `folder` under `key` and saves; empty text
  // when it is not there (as get_folder_setting tells) or when its path
  // would not read back as itself from indstillinger.csv (a control
  // character or no UTF-8 in its names, a path longer than a line of the
  // file takes). Errors are swallowed: for the folders that only start a
  // chooser.
  void set_folder_setting(const std::string& key, const std::filesystem::path& folder);
  // As set_folder_setting, for a folder the user chose to have written into:
  // a folder whose path would not read back as itself is refused with a
  // Danish std::runtime_error saying why and what to do (for a path too long,
  // how long it may be), the setting left as it was; a failed save throws as
  // save_settings, the folder then kept for this run.
  void choose_folder_setting(const std::string& key, const std::filesystem::path& folder);
  // Writes the whole map to indstillinger.csv and its sidecar, the safe way,
  // under the settings lock, and after it the rows that did not read as they
  // stood (so a save drops no setting the user did not change). Throws "Kunne ikke opdatere fil med
  // indstillinger" (with the reason after ": ") or Sentinel::lock_failed.
  void save_settings() const;
  // The settings as read and changed during this run.
  const std::map<std::string, std::string>& get_settings() const { return settings; }

 private:
  void create_index(const std::vector<Book_index_entry>& entries) const;
  void rebuild_index();
  std::vector<Book_index_entry> read_index(std::vector<Skipped_index_row>* skipped) const;
  // index.csv parsed as it stands, checked against its sidecar.
  std::vector<Book_index_entry> parse_index_file(std::vector<Skipped_index_row>* skipped) const;
  // read_index into `reading`, and its file held (the caller holds the lock).
  void read_index_into(Index_reading& reading) const;
  // `replaces`: the folder of the existing book a reserved folder is to
  // replace (empty for a new book).
  Book_owner make_book_folder(const std::string& name, bool listed, const std::filesystem::path& replaces = {}) const;
  void read_settings();
  // Stores `value` under `key`: a value chosen there replaces a row of the
  // key that did not read, which an empty one leaves in the file.
  void store_setting(const std::string& key, std::string value);

  std::string about_text;
  std::string short_version;
  std::filesystem::path user_file_dir;
  std::filesystem::path index_file;
  std::filesystem::path index_checksum_file;
  std::filesystem::path settings_file;
  std::filesystem::path upload_folder;
  std::filesystem::path remote_copy_control_file;
  std::filesystem::path remote_copy_control_checksum_file;
  std::map<std::string, std::string> settings;
  // The rows of indstillinger.csv that did not read, written again by every
  // save as they stood until their key gets a value.
  std::vector<Unread_row> unread_settings;
  std::vector<Skipped_index_row> skipped_index_rows;
  std::string rebuilt_index_message;
  std::string settings_message;  // why indstillinger.csv did not read, for take_index_messages
  bool index_messages_taken = false;
};

}  // namespace sarnik
