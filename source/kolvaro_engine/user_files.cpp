#include "kolvaro_engine/user_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/environment.hpp"
#include "foundation/file_system.hpp"
#include "foundation/key_value_file.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/user_settings.hpp"

namespace sarnik {
namespace {

constexpr const char* folder_name = "Kolvaro";

// The number a book folder's name stands for ("1", "27"); 0 for a name of
// any other form (leading zeros, signs, anything beyond a 32-bit number).
std::int32_t book_folder_number(const std::string& name) {
  if (name.empty() || name.size() > 10 || name.front() == '0') return 0;
  std::int64_t number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(number) : 0;
}

Book_not_found not_found(const std::string& name) {
  return Book_not_found("Kunne ikke finde regnskabet " + in_visible_quotes(name));
}

const std::string automatic_backup_off =
    "Den automatiske sikkerhedskopiering er slået fra, til en mappe vælges under Indstillinger > Opsætning af "
    "automatisk sikkerhedskopiering.";

// What a settings key stands for, in the user's words; empty for a key
// Kolvaro does not use.
std::string setting_description(std::string_view key) {
  const std::pair<std::string_view, const char*> descriptions[] = {
      {zoom_setting, "tekststørrelsen"},
      {pdf_output_setting, "mappen til PDF-udskrifter"},
      {automatic_backup_setting, "mappen til automatisk sikkerhedskopiering"},
      {backup_setting, "mappen til sikkerhedskopier"},
      {restore_setting, "mappen med sikkerhedskopier, der skal indlæses"},
      {invoice_copy_setting, "mappen, som fakturaer kopieres til"},
      {voucher_copy_setting, "mappen, som bilagsfiler kopieres til"},
      {voucher_read_setting, "mappen, som bilagsfiler tilføjes fra"},
      {post_close_entries_setting, "mappen til kladdeposter efter årsafslutning"},
  };
  for (const auto& [setting, description] : descriptions)
    if (setting == key) return description;
  return {};
}

// The start's message of the rows of indstillinger.csv that did not read,
// each named by its line and setting; `values` are the settings that did.
std::string unread_settings_message(const std::filesystem::path& file, const std::vector<Unread_row>& rows,
                                    const std::map<std::string, std::string>& values) {
  // A file of garbage would fill the screen: the first rows tell enough.
  constexpr std::size_t rows_named = 10;
  std::string message = "Nogle af Kolvaros indstillinger i filen " + in_quotes(path_text(file)) + " kunne ikke læses:";
  bool backup_folder_lost = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Unread_row& row = rows[i];
    if (row.key == automatic_backup_setting) backup_folder_lost = true;
    if (i >= rows_named) continue;
    message += "\nLinje " + std::to_string(row.line);
    if (!row.key.empty()) {
      message += ", " + in_visible_quotes(row.key);
      if (const std::string description = setting_description(row.key); !description.empty())
        message += " (" + description + ")";
    }
    message += ": " + row.reason;
  }
  if (rows.size() > rows_named) message += "\n... og " + std::to_string(rows.size() - rows_named) + " linjer til.";
  message += rows.size() == 1 ? "\nKolvaro bruger standardværdien for den og har læst de øvrige indstillinger. "
                                "Linjen bliver stående uændret i filen, til du vælger en ny værdi."
                              : "\nKolvaro bruger standardværdien for dem og har læst de øvrige indstillinger. "
                                "Linjerne bliver stående uændret i filen, til du vælger nye værdier.";
  // Off only when no row that read names a backup folder.
  if (backup_folder_lost && value_or_empty(values, std::string(automatic_backup_setting)).empty())
    message += "\n" + automatic_backup_off;
  return message;
}

std::vector<std::string> names_in_danish_order(std::vector<Book_index_entry> entries) {
  sort_by_name(entries);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (Book_index_entry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace

void sort_by_name(std::vector<Book_index_entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Book_index_entry& a, const Book_index_entry& b) { return collate_less(a.name, b.name); });
}

Index_reading::Index_reading(Index_reading&& other) noexcept
    : entries_(std::move(other.entries_)),
      by_name_(std::move(other.by_name_)),
      fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_) {}

Index_reading& Index_reading::operator=(Index_reading&& other) noexcept {
  if (this != &other) {
    close();
    entries_ = std::move(other.entries_);
    by_name_ = std::move(other.by_name_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

Index_reading::~Index_reading() { close(); }

void Index_reading::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<std::string> Index_reading::book_names() const { return names_in_danish_order(entries_); }

const Book_index_entry* Index_reading::find(const std::string& name) const {
  // The names a run goes through are the index's own, found at once; any
  // other form is looked for as every lookup of a name does.
  if (const auto it = by_name_.find(name); it != by_name_.end()) return &entries_[it->second];
  return find_book_entry(entries_, name, Name_match::stored);
}

std::filesystem::path user_data_folder() {
  if (const std::string appdata = get_environment_variable("APPDATA"); !appdata.empty())
    return std::filesystem::path(appdata) / folder_name;
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  if (const std::string xdg = get_environment_variable("XDG_DATA_HOME");
      !xdg.empty() && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / folder_name;
  if (const std::string home = get_environment_variable("HOME"); !home.empty())
    return std::filesystem::path(home) / ".local" / "share" / folder_name;
  throw std::runtime_error("Environment variabel 'APPDATA' er ikke defineret");
}

Kolvaro_user_files::Kolvaro_user_files(std::filesystem::path user_file_dir_, std::string about_text_,
                                       std::string short_version_)
    : about_text(std::move(about_text_)),
      short_version(std::move(short_version_)),
      user_file_dir(std::move(user_file_dir_)),
      index_file(user_file_dir / "index.csv"),
      index_checksum_file(user_file_dir / "index.csv.checksum"),
      settings_file(user_file_dir / "indstillinger.csv"),
      upload_folder(user_file_dir / "up"),
      remote_copy_control_file(user_file_dir / "fjernkopikontrol.csv"),
      remote_copy_control_checksum_file(user_file_dir / "fjernkopikontrol.csv.checksum") {
  PRECONDITION(std::filesystem::exists(user_file_dir));
  PRECONDITION(std::filesystem::is_directory(user_file_dir));
  logging::log_debug() << "Kolvaro_user_files ctor using index file \"" << index_file.string() << "\"";
  {
    const auto lock = lock_index();
    // A writer killed while it replaced the index left a record of it.
    complete_interrupted_replacement(index_checksum_file);
    complete_interrupted_replacement(index_file);
    if (std::filesystem::exists(index_file)) {
      // The start-up check: a damaged or newer index stops here; bad rows
      // are kept for the user to hear of once.
      (void)read_index(&skipped_index_rows);
    } else {
      rebuild_index();
    }
    // Temporaries of the index that a killed writer left; the settings and
    // the uploader's files have locks of their own and are not ours here.
    const std::filesystem::path index_files[] = {index_file, index_checksum_file};
    remove_leftover_temporaries_of(index_files);
  }
  read_settings();
}

void Kolvaro_user_files::create_index(const std::vector<Book_index_entry>& entries) const {
  try {
    fingerprint_protected_ofile out(index_file);
    write_index_rows(out, about_text, entries);
    out.close();
  } catch (const std::exception& e) {
    throw std::runtime_error("Kolvaro indexfil \"" + index_file.string() + "\" kunne ikke oprettes: " + user_error_text(e));
  }
}

void Kolvaro_user_files::rebuild_index() {
  std::vector<std::pair<std::int32_t, std::filesystem::path>> folders;
  std::error_code code;
  for (std::filesystem::directory_iterator it(user_file_dir, code), end; !code && it != end; it.increment(code)) {
    std::error_code ignored;
    if (it->symlink_status(ignored).type() != std::filesystem::file_type::directory) continue;
    if (const std::int32_t number = book_folder_number(it->path().filename().string()); number > 0)
      folders.emplace_back(number, it->path());
  }
  if (code) throw std::filesystem::filesystem_error("directory_iterator", user_file_dir, code);
  if (folders.empty()) {
    create_index({});
    return;
  }
  // Without the list the numbered folders are the only books the user has:
  // an empty list written over them would hide every one. Each folder whose
  // master data read keeps its number and is listed under the name they
  // give; any other is left as it is, and the user hears of all of them.
  std::sort(folders.begin(), folders.end());
  logging::log_warning() << "The book index \"" << index_file.string() << "\" is missing; rebuilding it from "
                         << folders.size() << " book folders";
  std::vector<Book_index_entry> entries;
  std::string found, left_out;
  for (const auto& [number, folder] : folders) {
    std::string reason;
    std::string name;
    try {
      name = index_name_form(Metadata::read(metadata_file_path(folder)).value(book_name_label));
      const auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const Book_index_entry& entry) { return entry.name == name; });
      if (name.empty())
        reason = "stamdata nævner intet regnskabsnavn";
      else if (same != entries.end())
        reason = "navnet " + in_visible_quotes(name) + " har regnskabet i mappe " + std::to_string(same->number);
    } catch (const std::exception& error) {
      reason = error.what();
    }
    if (reason.empty()) {
      entries.push_back({number, name});
      found += "\n" + in_visible_quotes(name) + " (mappe " + std::to_string(number) + ")";
    } else {
      logging::log_error() << "Book folder \"" << folder.string() << "\" left out of the rebuilt index: " << reason;
      left_out += "\n\"" + folder.string() + "\": " + reason;
    }
  }
  create_index(entries);
  rebuilt_index_message = "Regnskabsoversigten (index.csv) manglede og er genskabt ud fra regnskabsmapperne.";
  rebuilt_index_message += entries.empty() ? "\nDer blev ikke fundet nogen regnskaber." : "\nFundne regnskaber:" + found;
  if (!left_out.empty())
    rebuilt_index_message += "\nDisse mapper kunne ikke læses og er ikke ændret:" + left_out;
}

void Kolvaro_user_files::read_settings() {
  const auto lock = Sentinel::lock(settings_file, settings_lock_attempts);
  const std::filesystem::path settings_files[] = {settings_file, fingerprint_path(settings_file)};
  remove_leftover_temporaries_of(settings_files);
  try {
    struct stat status {};
    if (file_system().status(settings_file, status, true) != 0) {
      const std::error_code code(errno, std::generic_category());
      if (code == std::errc::no_such_file_or_directory) return;
      throw std::filesystem::filesystem_error("status", settings_file, code);
    }
    logging::log_debug() << "Reading settings from \"" << settings_file.string() << "\"";
    fingerprint_protected_ifile in(settings_file, std::ios_base::in | std::ios_base::binary, true);
    if (!in.is_open()) throw std::runtime_error("Kunne ikke åbne filen med indstillinger");
    // Whole: a folder is read back as the folder stored, however long its
    // path and whatever blanks end its names. Row by row: a row that does
    // not read costs no other setting, and is kept for the next save.
    std::map<std::string, std::string> read;
    std::vector<Unread_row> unread = read_key_value_rows(in, read);
    settings = std::move(read);
    unread_settings = std::move(unread);
  } catch (const std::exception& e) {
    // The program runs on the defaults, but the user is told: a backup
    // folder chosen there is not known now, and the exit would otherwise
    // back up nothing without a word.
    logging::log_error() << "Failed to read settings: " << e.what();
    settings_message = "Kolvaros indstillinger i filen " + in_quotes(path_text(settings_file)) +
                       " kunne ikke læses:\n" + user_error_text(e) +
                       "\nKolvaro bruger standardindstillingerne, til du vælger dine egne igen. " +
                       automatic_backup_off;
    return;
  }
  if (unread_settings.empty()) return;
  for (const Unread_row& row : unread_settings)
    logging::log_error() << "Settings line " << row.line << " (key \"" << row.key
                         << "\") not read, kept as it stands: " << row.reason;
  settings_message = unread_settings_message(settings_file, unread_settings, settings);
}

std::unique_ptr<Sentinel> Kolvaro_user_files::lock_index() const {
  return Sentinel::lock(index_file, index_lock_attempts);
}

std::vector<Book_index_entry> Kolvaro_user_files::read_index() const { return read_index(nullptr); }

std::vector<std::string> Kolvaro_user_files::take_index_messages() {
  std::vector<std::string> messages;
  if (std::exchange(index_messages_taken, true)) return messages;
  if (!rebuilt_index_message.empty()) messages.push_back(rebuilt_index_message);
  if (!settings_message.empty()) messages.push_back(settings_message);
  for (const Skipped_index_row& row : skipped_index_rows) messages.push_back(skipped_index_row_message(row));
  return messages;
}

std::vector<Book_index_entry> Kolvaro_user_files::read_index(std::vector<Skipped_index_row>* skipped) const {
  // A writer killed while it replaced the index (alone or with a book's files)
  // left a record of it; finishing that comes before reading.
  complete_interrupted_replacement(index_checksum_file);
  complete_interrupted_replacement(index_file);
  return parse_index_file(skipped);
}

std::vector<Book_index_entry> Kolvaro_user_files::parse_index_file(std::vector<Skipped_index_row>* skipped) const {
  fingerprint_protected_ifile in(index_file, std::ios_base::in | std::ios_base::binary, true);
  return parse_index(in, index_file.string(), skipped);
}

void Kolvaro_user_files::write_index(const std::vector<Book_index_entry>& entries) const {
  const std::string failure = "Fejl under skrivning af indexfil \"" + index_file.string() + "\": ";
  try {
    fingerprint_protected_ofile out(index_file);
    write_index_rows(out, about_text, entries);
    out.close();
  } catch (const std::exception& e) {
    throw std::runtime_error(failure + user_error_text(e));
  }
}

std::vector<Book_index_entry> Kolvaro_user_files::read_index_locked() const {
  const auto lock = lock_index();
  return read_index();
}

std::vector<std::string> Kolvaro_user_files::get_book_names() const {
  return names_in_danish_order(read_index_locked());
}

Index_reading Kolvaro_user_files::read_index_for_run() const {
  const auto lock = lock_index();
  Index_reading reading;
  read_index_into(reading);
  return reading;
}

void Kolvaro_user_files::read_index_into(Index_reading& reading) const {
  reading.close();
  reading.entries_ = read_index();
  reading.by_name_.clear();
  for (std::size_t i = 0; i < reading.entries_.size(); ++i) reading.by_name_.emplace(reading.entries_[i].name, i);
  // Under the lock the file read is the file at the path: held open from
  // here, it can be told from any file that takes its place. Where it
  // cannot be held, each book's turn reads the index again.
  try {
    reading.fd_ = open_regular_file(index_file);
    if (const std::optional<File_identity> identity = file_system().identity_of(reading.fd_))
      reading.identity_ = *identity;
    else
      reading.close();
  } catch (const std::exception& e) {
    logging::log_warning() << "The book index \"" << index_file.string() << "\" is read again for every book: "
                           << e.what();
  }
}

Book_index_entry Kolvaro_user_files::current_book_entry(Index_reading& reading, const std::string& name) const {
  complete_interrupted_replacement(index_checksum_file);
  complete_interrupted_replacement(index_file);
  // Still the file read when the name leads to it and the file held has not
  // changed in place; any look that fails counts as a change.
  bool same = false;
  if (reading.fd_ >= 0) {
    struct stat now {};
    same = file_system().status(index_file, now, true) == 0 &&
           static_cast<std::uint64_t>(now.st_dev) == reading.identity_.device &&
           static_cast<std::uint64_t>(now.st_ino) == reading.identity_.inode &&
           file_system().identity_of(reading.fd_) == reading.identity_;
  }
  if (!same) read_index_into(reading);
  if (const Book_index_entry* entry = reading.find(name)) return *entry;
  throw not_found(name);
}

std::vector<Book_index_entry> Kolvaro_user_files::read_index_as_it_stands() const { return parse_index_file(nullptr); }

bool Kolvaro_user_files::book_exists(const std::string& name) const {
  return find_book(name, Name_match::stored).has_value();
}

std::optional<Book_index_entry> Kolvaro_user_files::find_book(const std::string& name, Name_match match) const {
  const std::vector<Book_index_entry> entries = read_index_locked();
  const Book_index_entry* found = find_book_entry(entries, name, match);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<Book_index_entry> Kolvaro_user_files::find_restored_book(const std::string& stored_name) const {
  const std::vector<Book_index_entry> entries = read_index_locked();
  for (const Book_index_entry& entry : entries)
    if (entry.name == stored_name) return entry;
  // The books of the backup's name in the index's form, else those whose
  // names show like it.
  const std::string stored = index_name_form(stored_name);
  const std::string shown = utf_convert::shown_form(stored);
  std::vector<const Book_index_entry*> same, alike;
  for (const Book_index_entry& entry : entries) {
    if (index_name_form(entry.name) == stored)
      same.push_back(&entry);
    else if (shown_name_form(entry.name) == shown)
      alike.push_back(&entry);
  }
  const std::vector<const Book_index_entry*>& found = same.empty() ? alike : same;
  if (found.empty()) return std::nullopt;
  if (found.size() == 1) return *found.front();
  // Only an index that earlier versions left with two rows of one name in
  // its form needs a look into the books themselves.
  if (!same.empty())
    for (const Book_index_entry* entry : same) {
      try {
        if (Metadata::read(metadata_file_path(book_folder_path(*entry))).value(book_name_label) == stored_name)
          return *entry;
      } catch (const std::exception& e) {
        logging::log_warning() << "find_restored_book: " << e.what();
      }
    }
  // Which of them the backup is of, only the user knows.
  std::vector<std::string> alike_names{stored_name};
  for (const Book_index_entry* entry : found) alike_names.push_back(entry->name);
  const std::vector<std::string> quoted = in_visible_quotes_apart(alike_names);
  std::string names;
  for (std::size_t i = 1; i < quoted.size(); ++i) names += "\n" + quoted[i];
  throw std::runtime_error("Sikkerhedskopien er af regnskabet " + quoted.front() +
                           ", som ligner flere regnskaber:" + names +
                           "\nOmdøb de regnskaber, der ikke skal overskrives, og indlæs så sikkerhedskopien igen.");
}

std::filesystem::path Kolvaro_user_files::book_folder_path(const Book_index_entry& entry) const {
  return user_file_dir / entry.folder_name();
}

Book_index_entry Kolvaro_user_files::get_book_entry(const std::string& name) const {
  const std::vector<Book_index_entry> entries = read_index();
  if (const Book_index_entry* entry = find_book_entry(entries, name, Name_match::stored)) return *entry;
  throw not_found(name);
}

std::filesystem::path Kolvaro_user_files::get_book_folder(const std::string& name) const {
  return book_folder_path(get_book_entry(name));
}

void Kolvaro_user_files::rename_book(Book_owner& owner, const std::string& new_name) const {
  rename_book(owner, new_name, nullptr);
}

void Kolvaro_user_files::rename_book(Book_owner& owner, const std::string& new_name,
                                     const std::function<void(Book_files_batch&)>& stage_book_files) const {
  const std::string name = index_name_form(new_name);
  if (name.empty()) throw std::runtime_error("Regnskabets navn må ikke være tomt");
  const auto lock = lock_index();
  auto entries = read_index();
  // The book's own entry is known by its folder: earlier versions may have
  // listed it under a name the owner was not given.
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const Book_index_entry& entry) {
    return book_folder_path(entry) == owner.get_folder();
  });
  if (it == entries.end())
    throw std::runtime_error("Intern fejl: Kunne ikke finde regnskabet " + in_visible_quotes(owner.get_name()) +
                             " i indeksfil");
  // Its own name is taken as ever; a name that only shows like it is not,
  // so that a book earlier versions named with a mark can lose it.
  const Book_index_entry* other =
      index_name_form(it->name) == name ? &*it : find_book_entry(entries, name, Name_match::shown, it->number);
  if (other != nullptr)
    throw std::runtime_error("Et regnskab med navnet " + in_visible_quotes(other->name) + " findes allerede");
  it->name = name;
  if (stage_book_files) {
    // The index goes first: its replacement record then lies beside it, where
    // every reader of the index looks before reading.
    Book_files_batch batch;
    batch.stage(index_file, "indeks", [&](std::ostream& out) { write_index_rows(out, about_text, entries); });
    stage_book_files(batch);
    batch.replace();
  } else {
    write_index(entries);
  }
  owner.name = name;
}

}  // namespace sarnik
