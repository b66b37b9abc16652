#pragma once
// The holder of one book folder. While an owner exists its folder's lock file
// (~<number>.lock in the data folder) is held, so no other running instance
// and no other thread of this one can use the book. An owner of a book that
// is still being created removes the folder and its index entry again when it
// ends before the book code has marked it existing.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sentinel.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

class Book_owner {
 public:
  // Takes the folder's lock with one attempt (Sentinel::lock_failed when the
  // book is in use) and keeps the rest as given.
  Book_owner(const Kolvaro_user_files& user_files, std::string name, std::filesystem::path folder, bool existing);
  // The owner of an existing book: finds its entry in the index under the
  // index lock (Kolvaro_user_files::get_book_entry), takes the entry's name
  // as the owner's and the folder's lock with one attempt. Throws
  // Book_not_found "Kunne ikke finde regnskabet \"<name>\"", the index's
  // errors and
  // Sentinel::lock_failed.
  Book_owner(const Kolvaro_user_files& user_files, const std::string& name);
  // The same for one book of a run over many, which read the index once:
  // under the index lock, the entry comes from `reading` while the index is
  // the file it read, else from the index read again
  // (Kolvaro_user_files::current_book_entry), so that a book renamed or
  // deleted by another running copy since is not found, and one restored is
  // found in its new folder. Throws as the constructor above.
  Book_owner(const Kolvaro_user_files& user_files, const std::string& name, Index_reading& reading);
  // A moved-from owner has an empty name and no lock; its end does nothing.
  Book_owner(Book_owner&& other) noexcept;
  // Ends what this owner held (as the destructor does), then takes over.
  Book_owner& operator=(Book_owner&& other) noexcept;
  Book_owner(const Book_owner&) = delete;
  Book_owner& operator=(const Book_owner&) = delete;
  // A new book not marked existing is removed (folder and index entry; every
  // error is logged and swallowed); then the lock is released. Never throws.
  ~Book_owner();

  std::string get_name() const { return name; }
  std::filesystem::path get_folder() const { return folder; }
  const Kolvaro_user_files& get_user_files() const { return *user_files; }
  bool holds_lock() const { return lock != nullptr && lock->holds_lock(); }

  // Whether the book is complete; the book code marks a new book existing
  // once it has been written whole. A reserved folder
  // (Kolvaro_user_files::reserve_book_folder) gets its index entry here, under
  // the index lock; that throws the index's errors and "Et regnskab med
  // navn\n\"<name>\"\n findes allerede" for a book whose name shows like
  // this one's (named in utf_convert::visible_form), and the owner stays
  // unfinished. A replacement folder
  // (Kolvaro_user_files::reserve_replacement_folder) instead takes over the
  // index entry that names the replaced folder, and gives it this owner's
  // name, unless the entry has that name in the index's form already: then
  // the entry stays as an earlier version wrote it, and the owner takes its
  // name. "Kunne ikke finde regnskabet \"<name>\"" when the index holds none,
  // the text above when another book has the name in the index's form.
  bool is_existing() const { return existing; }
  void mark_existing();

  // The book's stamdata.csv and slægtslinje.csv.
  std::filesystem::path metadata_file_path() const { return folder / "stamdata.csv"; }
  std::filesystem::path lineage_file_path() const { return folder / "slægtslinje.csv"; }

  // The book's master data, read through its sidecar (Metadata::read and its
  // errors).
  Metadata read_metadata() const;
  // Whether the book changed since its last backup: true without a backup
  // time, or with one earlier than "Senest opdateret" (an empty update time
  // counts as the earliest). Throws the metadata's read errors and
  // std::runtime_error "'<text>' ikke valid tid" for a time that does not read.
  bool needs_backup() const;

 private:
  friend class Kolvaro_user_files;
  Book_owner(const Kolvaro_user_files& user_files, std::string name, std::filesystem::path folder,
             std::unique_ptr<Sentinel> lock, bool existing);
  void end() noexcept;
  // Takes the book of this index entry: its name, its folder and, with one
  // attempt, its lock.
  void take_entry(const Book_index_entry& entry);

  const Kolvaro_user_files* user_files;
  std::string name;
  std::filesystem::path folder;
  std::unique_ptr<Sentinel> lock;
  bool existing = false;
  bool listed = true;  // whether the index holds the book's entry
  std::filesystem::path replaces;  // the folder whose index entry an unlisted owner takes over
};

// Writes a book's master data to a stamdata.csv path with its sidecar, the
// safe way, as it is; returns what was written (write_metadata_file).
Metadata save_metadata_file(const Metadata& metadata, const std::filesystem::path& path);
// "Senest opdateret", empty text when absent.
std::string metadata_last_update(const Metadata& metadata);
// Whether "Regnskabsnavn" is empty or absent.
bool metadata_lacks_book_name(const Metadata& metadata);
// Whether a book of this master data changed since its last backup
// (Book_owner::needs_backup). Throws "'<text>' ikke valid tid" for a time
// that does not read.
bool metadata_needs_backup(const Metadata& metadata);

// Removes the book of this name (find_book_entry with Name_match::stored):
// under the index lock, its folder with all it
// holds, then its index entry. The folder must be held by `lock_slot` (which is
// released and left empty) or, when the slot is empty, is locked here with
// one attempt (Sentinel::lock_failed when the book is in use). A name that is
// not in the index is logged at error severity and changes nothing. Throws
// the filesystem error "remove_all", the index's errors and
// Sentinel::lock_failed.
void remove_book_folder(const Kolvaro_user_files& user_files, const std::string& name,
                        std::unique_ptr<Sentinel>& lock_slot);

// A book that another running instance holds, named for the user:
// "Regnskabet \"<name>\" er i brug: det er åbent i en anden kørende Kolvaro.".
class Book_in_use : public Sentinel::lock_failed {
 public:
  explicit Book_in_use(const std::string& name);
};

// A book whose lock file cannot be used (`cause`, whose code and lock file it
// keeps), named for the user: "Regnskabet \"<name>\" kan ikke låses.\n" and
// unusable_lock_file_text of the book's lock file.
class Book_lock_unusable : public Sentinel::lock_failed {
 public:
  Book_lock_unusable(const std::string& name, const Sentinel::lock_failed& cause);
};

// The index and every book folder held at once, for as long as it lives (the
// system backup and the restore). Throws Book_in_use when a book is held
// elsewhere, Book_lock_unusable when a book's lock file cannot be used, and
// Sentinel::lock_failed when the index cannot be locked; whatever was taken
// is released again.
class Book_index_lock {
 public:
  explicit Book_index_lock(const Kolvaro_user_files& user_files);

  const std::vector<Book_index_entry>& get_entries() const { return entries; }
  const std::vector<Book_owner>& get_owners() const { return owners; }

 private:
  std::vector<Book_index_entry> entries;
  std::unique_ptr<Sentinel> index_lock;
  std::vector<Book_owner> owners;
};

}  // namespace sarnik
