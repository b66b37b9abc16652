#include "kolvaro_engine/book_owner.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/working_folders.hpp"

namespace sarnik {
namespace {

// Refuses `name` for a book when another book than the one of folder
// `except_number` is taken for it (find_book_entry), naming that book.
void refuse_taken_name(const std::vector<Book_index_entry>& entries, const std::string& name, Name_match match,
                       std::int32_t except_number) {
  if (const Book_index_entry* other = find_book_entry(entries, name, match, except_number))
    throw std::runtime_error("Et regnskab med navn\n" + in_visible_quotes(other->name) + "\n findes allerede");
}

}  // namespace

Book_owner::Book_owner(const Kolvaro_user_files& user_files_, std::string name_, std::filesystem::path folder_,
                       bool existing_)
    : Book_owner(user_files_, std::move(name_), folder_, Sentinel::lock(folder_, 1), existing_) {}

Book_owner::Book_owner(const Kolvaro_user_files& user_files_, std::string name_, std::filesystem::path folder_,
                       std::unique_ptr<Sentinel> lock_, bool existing_)
    : user_files(&user_files_),
      name(std::move(name_)),
      folder(std::move(folder_)),
      lock(std::move(lock_)),
      existing(existing_) {}

Book_owner::Book_owner(const Kolvaro_user_files& user_files_, const std::string& name_)
    : user_files(&user_files_), name(name_), existing(true) {
  const auto index_lock = user_files->lock_index();
  take_entry(user_files->get_book_entry(name_));
}

Book_owner::Book_owner(const Kolvaro_user_files& user_files_, const std::string& name_, Index_reading& reading)
    : user_files(&user_files_), name(name_), existing(true) {
  const auto index_lock = user_files->lock_index();
  take_entry(user_files->current_book_entry(reading, name_));
}

void Book_owner::take_entry(const Book_index_entry& entry) {
  // The book goes by its own row from here on: a name given in another form
  // (as earlier versions stored names in master data) would otherwise name
  // a twin that an earlier version left beside it. Its lock is taken while
  // the caller holds the index's, so the row is the book's until it is had.
  name = entry.name;
  folder = user_files->book_folder_path(entry);
  lock = Sentinel::lock(folder, 1);
}

Book_owner::Book_owner(Book_owner&& other) noexcept
    : user_files(other.user_files),
      name(std::move(other.name)),
      folder(std::move(other.folder)),
      lock(std::move(other.lock)),
      existing(other.existing),
      listed(other.listed),
      replaces(std::move(other.replaces)) {
  other.name.clear();
  other.folder.clear();
}

Book_owner& Book_owner::operator=(Book_owner&& other) noexcept {
  if (this != &other) {
    end();
    user_files = other.user_files;
    name = std::move(other.name);
    folder = std::move(other.folder);
    lock = std::move(other.lock);
    existing = other.existing;
    listed = other.listed;
    replaces = std::move(other.replaces);
    other.name.clear();
    other.folder.clear();
  }
  return *this;
}

Book_owner::~Book_owner() { end(); }

void Book_owner::mark_existing() {
  if (!listed) {
    const auto index_lock = user_files->lock_index();
    auto entries = user_files->read_index();
    const auto number = static_cast<std::int32_t>(std::stol(folder.filename().string()));
    std::string row_name = name;
    if (replaces.empty()) {
      refuse_taken_name(entries, name, Name_match::shown, 0);
      entries.push_back(Book_index_entry{number, name});
    } else {
      // The replaced book is locked by the caller, so its entry is where it
      // was; this one write of the index is the moment the copy takes over,
      // under the copy's name. A row that already says it in the index's
      // form stays as an earlier version wrote it.
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const Book_index_entry& entry) {
        return user_files->book_folder_path(entry) == replaces;
      });
      if (it == entries.end()) throw std::runtime_error("Kunne ikke finde regnskabet " + in_visible_quotes(name));
      // A row that keeps its name gains no name another book may have
      // beside it (as earlier versions could leave "\uFEFFBog" and "Bog").
      if (index_name_form(it->name) != name) {
        refuse_taken_name(entries, name, Name_match::stored, it->number);
        it->name = name;
      }
      it->number = number;
      row_name = it->name;
    }
    user_files->write_index(entries);
    // The owner goes by its row, as every book does.
    name = std::move(row_name);
    listed = true;
  }
  existing = true;
}

void Book_owner::end() noexcept {
  if (!name.empty() && !existing && !listed) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error)
      logging::log_error() << "Book_owner: could not remove the unfinished book \"" << name << "\": " << error.message();
  } else if (!name.empty() && !existing) {
    try {
      remove_book_folder(*user_files, name, lock);
    } catch (const std::exception& e) {
      logging::log_error() << "Book_owner: could not remove the unfinished book \"" << name << "\": " << e.what();
    } catch (...) {
      logging::log_error() << "Book_owner: could not remove the unfinished book \"" << name << "\"";
    }
  }
  lock.reset();
  name.clear();
}

Metadata Book_owner::read_metadata() const { return Metadata::read(metadata_file_path()); }

bool Book_owner::needs_backup() const { return metadata_needs_backup(read_metadata()); }

bool metadata_needs_backup(const Metadata& metadata) {
  const std::string update_text = metadata_last_update(metadata);
  const Simple_date_time last_update = update_text.empty() ? Simple_date_time() : metadata_time_from_text(update_text);
  const std::string backup_text = get_last_backup_timestamp(metadata);
  if (backup_text.empty()) return true;
  const Simple_date_time last_backup = metadata_time_from_text(backup_text);
  return last_backup.year() == 0 || last_backup < last_update;
}

Metadata save_metadata_file(const Metadata& metadata, const std::filesystem::path& path) {
  return write_metadata_file(metadata, path);
}

std::string metadata_last_update(const Metadata& metadata) {
  return get_metadata_value(metadata, last_update_label);
}

bool metadata_lacks_book_name(const Metadata& metadata) {
  return get_metadata_value(metadata, book_name_label).empty();
}

void remove_book_folder(const Kolvaro_user_files& user_files, const std::string& name,
                        std::unique_ptr<Sentinel>& lock_slot) {
  const auto index_lock = user_files.lock_index();
  auto entries = user_files.read_index();
  const Book_index_entry* found = find_book_entry(entries, name, Name_match::stored);
  if (found == nullptr) {
    logging::log_error() << "remove_book_folder did not find " << name;
    return;
  }
  const auto it = entries.begin() + (found - entries.data());
  const std::filesystem::path folder = user_files.book_folder_path(*it);
  std::unique_ptr<Sentinel> own_lock;
  if (!lock_slot) own_lock = Sentinel::lock(folder, 1);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) throw std::filesystem::filesystem_error("remove_all", folder, error);
  lock_slot.reset();
  own_lock.reset();
  entries.erase(it);
  user_files.write_index(entries);
}

Book_in_use::Book_in_use(const std::string& name)
    : lock_failed(Own_text{"Regnskabet " + in_visible_quotes(name) +
                           " er i brug: det er åbent i en anden kørende Kolvaro."}) {}

Book_lock_unusable::Book_lock_unusable(const std::string& name, const Sentinel::lock_failed& cause)
    : lock_failed(Own_text{"Regnskabet " + in_visible_quotes(name) + " kan ikke låses.\n" +
                           unusable_lock_file_text(cause, "Regnskabets låsefil")},
                  cause) {}

Book_index_lock::Book_index_lock(const Kolvaro_user_files& user_files)
    : index_lock(user_files.lock_index()) {
  entries = user_files.read_index();
  owners.reserve(entries.size());
  for (const Book_index_entry& entry : entries) {
    try {
      owners.emplace_back(user_files, entry.name, user_files.book_folder_path(entry), true);
    } catch (const Sentinel::lock_failed& e) {
      logging::log_debug() << "Book_index_lock: " << e.what();
      if (e.code() != Sentinel::lock_failed::held_elsewhere()) throw Book_lock_unusable(entry.name, e);
      throw Book_in_use(entry.name);
    }
  }
}

// ---- The members of Kolvaro_user_files that make and remove book folders.

Book_owner Kolvaro_user_files::make_book_folder(const std::string& requested_name, bool listed,
                                                const std::filesystem::path& replaces) const {
  const std::string name = index_name_form(requested_name);
  if (name.empty()) throw std::runtime_error("Regnskabets navn må ikke være tomt");
  const auto index_lock = lock_index();
  auto entries = read_index();
  if (replaces.empty()) {
    refuse_taken_name(entries, name, Name_match::shown, 0);
  } else {
    const auto replaced = std::find_if(entries.begin(), entries.end(), [&](const Book_index_entry& entry) {
      return book_folder_path(entry) == replaces;
    });
    if (replaced == entries.end() || index_name_form(replaced->name) != name)
      refuse_taken_name(entries, name, Name_match::stored, replaced == entries.end() ? 0 : replaced->number);
  }
  // A folder without an index entry is what a creation cut short left behind
  // (a crash between making the folder and writing the index): its number is
  // skipped, so a new book never starts with someone else's files in it.
  // A number whose folder cannot be looked at is no number taken: the look's
  // failure ends the search at once, in Danish, with the index's lock let go.
  const std::int32_t number = lowest_free_folder_number(
      entries, [this](std::int32_t n) { return path_exists(user_file_dir / std::to_string(n)); });
  const Book_index_entry entry{number, name};
  const std::filesystem::path folder = book_folder_path(entry);

  auto folder_lock = Sentinel::lock(folder, 1);
  std::error_code error;
  if (!std::filesystem::create_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
    throw std::filesystem::filesystem_error("create_directory", folder, error);
  }
  if (!listed) {
    Book_owner owner(*this, name, folder, std::move(folder_lock), false);
    owner.listed = false;
    owner.replaces = replaces;
    return owner;
  }
  entries.push_back(entry);
  try {
    write_index(entries);
  } catch (...) {
    remove_quietly(folder);
    throw;
  }
  return Book_owner(*this, name, folder, std::move(folder_lock), false);
}

Book_owner Kolvaro_user_files::create_book_folder(const std::string& requested_name) const {
  return make_book_folder(requested_name, true);
}

Book_owner Kolvaro_user_files::reserve_book_folder(const std::string& requested_name) const {
  return make_book_folder(requested_name, false);
}

Book_owner Kolvaro_user_files::reserve_replacement_folder(const Book_owner& existing, const std::string& name) const {
  PRECONDITION(existing.holds_lock());
  return make_book_folder(name, false, existing.get_folder());
}

void Kolvaro_user_files::delete_book(const std::string& name) const {
  std::unique_ptr<Sentinel> no_lock;
  remove_book_folder(*this, name, no_lock);
}

}  // namespace sarnik
