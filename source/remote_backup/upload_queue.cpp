// Queueing books for the upload thread: building jobs, the start-up scan,
// the purge of the remote-backup keys, and the work folders' clean-ups.
#include <exception>
#include <sstream>
#include <system_error>
#include <vector>

#include "foundation/logging.hpp"
#include "foundation/metadata_lookup.hpp"
#include "foundation/os_error.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "remote_backup/uploader.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// The problem shown for a book the remote backup cannot take, its name as
// a reader can see it.
std::string not_backed_up_remotely_text(const std::string& name, const std::exception& e) {
  return "Regnskabet '" + utf_convert::visible_form(name) + "' kan ikke fjernsikkerhedskopieres:\n" + failure_text_for_user(e);
}

std::string lineage_rows(const Book_owner& owner, const Metadata& metadata) {
  std::ostringstream rows;
  if (path_exists(owner.lineage_file_path()))
    write_lineage(read_lineage_file(owner.lineage_file_path()), rows);
  else
    write_lineage(Lineage(metadata.created(), metadata.uuid1()), rows);
  return rows.str();
}

// The entries of a work folder for a clean-up; none, logged, when it cannot
// be read (the processing passes meet the same folder and report it).
std::set<std::string> names_to_clean(const fs::path& folder) {
  try {
    return folder_entry_names(folder);
  } catch (const std::exception& e) {
    logging::log_error() << "uploader cleanup of " << folder.string() << " failed: " << e.what();
    return {};
  }
}

}  // namespace

bool Uploader::is_queued(const fs::path& job_name) const { return path_exists(q / job_name.filename()); }

bool Uploader::is_processed(const fs::path& job_name) const { return path_exists(d / job_name.filename()); }

void Uploader::add(const Book_owner& book, const fs::path& job_name) {
  const std::string name = job_name.filename().string();
  const fs::path job = t / name;
  if (!is_job_name(name)) {
    logging::log_error() << "uploader::add failed for book '" << book.get_name() << "': '" << name
                         << "' is no state identifier";
    return;
  }
  if (is_queued(name)) {
    logging::log_trace() << "uploader: " << book.get_name() << " already queued";
    return;
  }
  if (is_processed(name)) {
    logging::log_trace() << "uploader: " << book.get_name() << " already processed";
    return;
  }
  // Packed as it lies, a book the program refuses to open would stand at the
  // backup server as its newest copy, over the last good one.
  try {
    Book::check_existing_book(book);
  } catch (const std::exception& e) {
    logging::log_warning() << "uploader: book '" << book.get_name() << "' not queued: " << e.what();
    push_problem(not_backed_up_remotely_text(book.get_name(), e));
    return;
  }
  std::unique_ptr<Sentinel> lock;
  Metadata metadata;
  try {
    lock = Sentinel::lock(job, job_lock_attempts);
    // Another instance may have queued the same state while we waited.
    if (is_queued(name)) {
      logging::log_trace() << "uploader: " << book.get_name() << " already queued";
      return;
    }
    // What stands under the job's name now is a job a killed add left half
    // built: the lock is ours, so nobody else is building it.
    remove_job_folder(job);
    std::error_code error;
    fs::create_directory(job, error);
    if (error) throw fs::filesystem_error("create_directory", job, error);
    const std::string file_name =
        automatic_backup_file_name(book.get_name(), now(), general_settings.backup_extension).string();
    // What is read of the book is the book's side, and whatever fails there
    // is the book's, as in its backup; the job's folder is the target's.
    std::string rows;
    try {
      metadata = book.read_metadata();
      try {
        rows = lineage_rows(book, metadata);
      } catch (const std::exception& e) {
        logging::log_warning() << "uploader, lineage handling: '" << e.what() << "'; metadata follows";
        metadata.dump(logging::severity_level::warning);
        throw;
      }
    } catch (...) {
      throw_by_origin();
    }
    metadata.set(remote_user_label, user_email);
    metadata.set(remote_file_name_label, file_name);
    write_job_metadata(metadata, job / job_metadata_file);
    write_file_safely(job / job_lineage_file, rows);
    backup_book(book, job / job_archive_file, nullptr, {}, false, Leftovers::left_to_caller);
    fs::rename(job, q / name, error);
    if (error) throw fs::filesystem_error("rename", job, q / name, error);
    logging::log_trace() << "Uploader queued '" << book.get_name() << "' uuid '" << metadata.uuid2() << "'";
  } catch (const std::exception& e) {
    const std::exception_ptr first = std::current_exception();
    const bool told = dynamic_cast<const Unsound_book*>(&e) != nullptr;
    if (told) {
      // A failure on the book's side, found only while it was read or
      // packed: the user's to mend, and told as a book that does not open.
      logging::log_warning() << "uploader: book '" << book.get_name() << "' not queued: " << e.what();
      push_problem(not_backed_up_remotely_text(book.get_name(), e));
    } else {
      logging::log_error() << "uploader::add failed for book '" << book.get_name() << "', target dir '"
                           << job.string() << "': " << e.what();
    }
    // Only a job this call holds is removed, and before its lock goes: a
    // job another add is building is never touched.
    if (lock == nullptr) return;
    try {
      remove_job_folder(job);
    } catch (const std::exception& cleanup) {
      // Logged beside the failure that ended the packing, never in its
      // place: that one is what the caller tells. What is left, its lock
      // gone with this call, is the next start's clean-up's.
      logging::log_error() << "uploader::add: the half-built job '" << job.string()
                           << "' was not removed and is left for the next start: " << cleanup.what();
      if (!told) std::rethrow_exception(first);
    }
    return;
  }
  lock.reset();
  supersede_older_jobs(name, metadata);
  wake.release();
}

void Uploader::supersede_older_jobs(const std::string& job_name, const Metadata& metadata) {
  try {
    const Book_identity identity{metadata.uuid1(), metadata_book_name(metadata.metadata_map)};
    const std::lock_guard lock(add_mutex);
    std::vector<std::string> superseded;
    for (const std::string& name : older_jobs(job_name, identity)) {
      // Out of q in one step, so the upload thread never sees half of it.
      const fs::path removed = t / ("superseded-" + new_uuid_string());
      std::error_code error;
      fs::rename(q / name, removed, error);
      queued_books.erase(name);
      if (error) continue;  // taken by the upload thread meanwhile
      try {
        remove_job_folder(removed);
      } catch (const std::exception& e) {
        logging::log_warning() << "uploader: could not remove '" << removed.string() << "': " << e.what();
      }
      superseded.push_back(name);
    }
    if (scan_view) {
      std::set<std::string>& jobs = scan_view->jobs[identity];
      for (const auto& name : superseded) jobs.erase(name);
      jobs.insert(job_name);
    }
    if (superseded.empty()) return;
    std::string names_text;
    for (const auto& name : superseded) names_text += " '" + name + "'";
    logging::log_info() << "uploader: '" << identity.second << "' queued as '" << job_name
                        << "' replaces its older queued jobs:" << names_text;
  } catch (const std::exception& e) {
    logging::log_warning() << "uploader: older jobs of '" << job_name << "' not removed: " << e.what();
  }
}

std::vector<std::string> Uploader::older_jobs(const std::string& job_name, const Book_identity& book) {
  std::vector<std::string> older;
  // Outside a scan q is listed at every add. A scan lists it once, at the
  // first book it queues: listing it at every book would cost the square of
  // the books. A listing that fails is tried again at the next book.
  if (!scan_view) {
    const auto names = folder_entry_names(q);
    std::erase_if(queued_books, [&](const auto& entry) { return !names.contains(entry.first); });
    if (!scanning) {
      for (const std::string& name : names) {
        if (name == job_name || !is_job_name(name)) continue;
        if (queued_book(name) == book) older.push_back(name);
      }
      return older;
    }
    scan_view.emplace();
    for (const std::string& name : names)
      if (name != job_name && is_job_name(name)) scan_view->unread.insert(name);
  }
  // A job whose "m" did not read is read again at each add, as it would be
  // after a listing of its own.
  for (auto name = scan_view->unread.begin(); name != scan_view->unread.end();) {
    const auto other = queued_book(*name);
    if (!other) {
      ++name;
      continue;
    }
    scan_view->jobs[*other].insert(*name);
    name = scan_view->unread.erase(name);
  }
  const auto same = scan_view->jobs.find(book);
  if (same == scan_view->jobs.end()) return older;
  for (const std::string& name : same->second)
    if (name != job_name) older.push_back(name);
  return older;
}

std::optional<Uploader::Book_identity> Uploader::queued_book(const std::string& name) {
  const auto known = queued_books.find(name);
  if (known != queued_books.end()) return known->second;
  try {
    const Metadata other = read_metadata_file(q / name / job_metadata_file);
    return queued_books.emplace(name, Book_identity{other.uuid1(), metadata_book_name(other.metadata_map)})
        .first->second;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void Uploader::add_books_requiring_upload() {
  // The index is read once for the scan, and again only where another
  // running copy changed it meanwhile.
  Index_reading index = user_files.read_index_for_run();
  // q is listed once for the scan and then known in memory (older_jobs);
  // forgotten after it, so that an add outside a scan lists q afresh.
  struct Scan {
    Uploader& uploader;
    explicit Scan(Uploader& uploader) : uploader(uploader) { set(true); }
    ~Scan() { set(false); }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    void set(bool scanning) {
      const std::lock_guard lock(uploader.add_mutex);
      uploader.scanning = scanning;
      uploader.scan_view.reset();
    }
  } scan(*this);
  const fs::path index_lock = Sentinel::lock_file_path(user_files.get_index_file());
  for (const std::string& name : index.book_names()) {
    try {
      const Book_owner book(user_files, name, index);
      const Metadata metadata = book.read_metadata();
      if (!needs_upload(metadata)) {
        logging::log_trace() << "Uploader: '" << name << "' no upload needed";
        continue;
      }
      const fs::path job_name = metadata.uuid2();
      if (is_queued(job_name)) {
        logging::log_trace() << "add_books_requiring_upload: '" << name << "' already queued - queue name: '"
                             << job_name.string() << "'";
        if (logging::log_trace().enabled()) metadata.dump(logging::severity_level::trace);
      } else if (is_processed(job_name)) {
        logging::log_trace() << "add_books_requiring_upload: '" << name << "' already processed - queue name: '"
                             << job_name.string() << "'";
        if (logging::log_trace().enabled()) metadata.dump(logging::severity_level::trace);
      } else {
        add(book, job_name);
      }
    } catch (const Sentinel::lock_failed& e) {
      // The index's lock, not the book's: held by another running copy (a
      // system backup holds it for its whole run) or unusable, it would keep
      // every later book out after a wait for each. The scan ends as one
      // whose index cannot be read; what it queued stays queued.
      if (e.lock_path() == index_lock) throw;
      logging::log_warning() << "add_books_requiring_upload: '" << name << "' is in use";
    } catch (const std::exception& e) {
      logging::log_warning() << "add_books_requiring_upload, book '" << name << "': " << e.what();
      push_problem(not_backed_up_remotely_text(name, e));
    }
  }
}

void purge_upload_data(Kolvaro_user_files& user_files) {
  Index_reading index = user_files.read_index_for_run();
  for (const std::string& name : index.book_names()) {
    try {
      const Book_owner book(user_files, name, index);
      Metadata metadata = book.read_metadata();
      metadata.set(remote_copied_label, "");
      for (const auto key : {generation_label, remote_generation_label, uuid3_label})
        metadata.metadata_map.erase(std::string(key));
      metadata.set(remote_file_name_label, "");
      save_metadata_file(metadata, book.metadata_file_path());
      logging::log_trace() << "purged upload-related metadata from '" << name << "'";
    } catch (const Sentinel::lock_failed&) {
      logging::log_error() << "purge_upload_data: '" << name << "' is in use";
    }
  }
}

void Uploader::create_work_folders() {
  for (const auto* folder : {&upload_folder, &t, &q, &w, &d, &dd, &fejl}) {
    if (path_exists(*folder)) continue;
    std::error_code error;
    fs::create_directory(*folder, error);
    if (error) throw fs::filesystem_error("create_directory", *folder, error);
  }
}

void Uploader::clean_orphaned_jobs() {
  for (const std::string& name : names_to_clean(t)) {
    const fs::path entry = t / name;
    std::error_code error;
    const auto status = fs::symlink_status(entry, error);
    // Gone since the listing: a lock released meanwhile (ours among them), or
    // a job an add finished.
    if (status.type() == fs::file_type::not_found) continue;
    if (error) {
      logging::log_warning() << "uploader cleanup: " << entry.string() << ": " << error.message();
      continue;
    }
    fs::path target = entry;
    if (status.type() != fs::file_type::directory) {
      // A lock file whose job folder is gone was left by an add killed as
      // it ended; the lock of a job being built stays.
      if (!Sentinel::is_lock_file_name(name)) continue;
      target = t / name.substr(1, name.size() - 6);
      if (fs::symlink_status(target, error).type() != fs::file_type::not_found) continue;
    }
    const auto lock = Sentinel::try_lock(target, error);
    if (error) continue;  // held: an add is building it right now
    if (target != entry) {
      logging::log_debug() << "Uploader removed the stale lock '" << entry.string() << "'";
      continue;  // the release removes the lock file
    }
    try {
      remove_job_folder(entry);
      logging::log_debug() << "Uploader cleaned orphaned dir '" << entry.string() << "'";
    } catch (const std::exception& e) {
      logging::log_warning() << "uploader could not remove the orphaned job '" << entry.string() << "': " << e.what();
    }
  }
}

void Uploader::clean_incomplete_jobs(const fs::path& folder) {
  for (const std::string& name : names_to_clean(folder)) {
    const fs::path job = folder / name;
    std::error_code error;
    if (fs::symlink_status(job, error).type() != fs::file_type::directory) continue;
    const fs::file_type lineage = fs::symlink_status(job / job_lineage_file, error).type();
    if (lineage == fs::file_type::regular) continue;
    if (error && lineage != fs::file_type::not_found) {
      // A lineage that cannot be looked at is no lineage missing: the job
      // may be whole, and stays.
      logging::log_error() << "uploader cleanup passed over " << job.string() << ": " << error.message();
      continue;
    }
    try {
      remove_job_folder(job);
      logging::log_trace() << "uploader cleaned up " << job.string();
    } catch (const std::exception& e) {
      logging::log_error() << "uploader cleanup failed for " << job.string() << ": " << e.what();
    }
  }
}

void Uploader::remove_work_temporaries() {
  for (const auto* folder : {&q, &w, &d, &dd}) sarnik::remove_leftover_temporaries(*folder);
}

}  // namespace sarnik
