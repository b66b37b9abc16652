#include "kolvaro_engine/backups.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/tar_archive.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

// The book folder's archive. Built with add_folder_contents rather than with
// tar::pack_folder so that the cancel flag is also read inside sub-folders
// and large files: a book's voucher folder can hold most of its bytes.
void pack_book_folder(const fs::path& folder, const fs::path& target, const Cancel_flag* cancel) {
  tar::archive archive(target, folder, cancel, std::string(backup_prefix_text));
  archive.add_folder_contents(folder, cancel);
  throw_if_cancelled(cancel);  // a cancel during the last entry is honoured too
  archive.commit();
}

// A book's stamdata.csv and its sidecar as they were before the stamp. The
// roll-back puts back these very bytes: a round trip through the metadata
// reader and writer would drop keys with empty values.
class Kept_master_data {
 public:
  explicit Kept_master_data(fs::path path)
      : path_(std::move(path)), sidecar_(path_.string() + ".checksum"), data_(read(path_)), checksum_(read(sidecar_)) {}

  void write_back() const {
    try {
      Staged_file sidecar(sidecar_);
      Staged_file data(path_);
      sidecar.append(checksum_);
      data.append(data_);
      sidecar.finish();
      data.finish();
      Staged_file* files[] = {&sidecar, &data};
      replace_files(files);
    } catch (const std::exception& e) {
      const std::string text = "Fejl ved skrivning af metadata til filen \"" + path_.string() + "\": " + e.what();
      logging::log_error() << text;
      throw std::runtime_error(text);
    }
  }

 private:
  static std::string read(const fs::path& path) {
    Regular_ifstream in(path);
    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || in.bad())
      throw std::runtime_error("Fejl ved læsning af metadata fil \"" + path.string() + "\"");
    return bytes;
  }

  fs::path path_;
  fs::path sidecar_;
  std::string data_;
  std::string checksum_;
};

// A save that a killed writer left half done is finished first, as opening
// the book would: the archive leaves temporaries out, so a replacement record
// packed without them could never be completed from it. The caller holds the
// book's lock.
void finish_interrupted_save(const fs::path& folder) { complete_interrupted_replacements(folder); }

}  // namespace

Completion_guard::~Completion_guard() {
  if (!callback_) return;
  try {
    callback_();
  } catch (const std::exception& e) {
    logging::log_error() << "backup completion callback failed: " << e.what();
  } catch (...) {
    logging::log_error() << "backup completion callback failed";
  }
}

void backup_book(const Book_owner& owner, const fs::path& target, const Cancel_flag* cancel,
                 Completion_callback completion, bool stamp) {
  Completion_guard done(std::move(completion));
  PRECONDITION(owner.holds_lock());
  const std::string name = owner.get_name();
  logging::log_debug() << "Backup book \"" << name << "\", target " << target.string();
  finish_interrupted_save(owner.get_folder());
  const Metadata metadata = owner.read_metadata();
  metadata.log();
  throw_if_cancelled(cancel);
  std::optional<Kept_master_data> kept;
  try {
    if (stamp) {
      kept.emplace(owner.metadata_file_path());
      Metadata stamped = metadata;
      stamped.set(last_backup_label, now().to_string());
      save_metadata_file(stamped, owner.metadata_file_path());
    }
    pack_book_folder(owner.get_folder(), target, cancel);
    logging::log_debug() << "Backup done, book \"" << name << "\", target \"" << target.string() << "\"";
  } catch (const std::exception& e) {
    logging::log_error() << "backup_book exception: " << e.what();
    if (kept && !metadata_lacks_book_name(metadata)) {
      logging::log_debug() << "rolling back metadata";
      kept->write_back();
    }
    throw;
  }
}

void backup_system(const Kolvaro_user_files& user_files, const fs::path& target, const Cancel_flag* cancel,
                   Completion_callback completion) {
  logging::log_debug() << "Backup system to: " << target.string();
  Completion_guard done(std::move(completion));  // ends after the locks below
  const Book_index_lock locked(user_files);
  const Simple_date_time backup_time = now();
  const std::string stamp = backup_time.to_string();

  std::vector<Kept_master_data> kept;
  kept.reserve(locked.get_entries().size());
  try {
    tar::archive archive(target, user_files.get_user_file_dir(), cancel, std::string(backup_prefix_text));
    archive.add_file(user_files.get_index_file(), cancel);
    // An index written before sidecars existed is read without one; such a
    // data folder must still be backed up.
    std::error_code error;
    if (fs::exists(user_files.get_index_checksum_file(), error))
      archive.add_file(user_files.get_index_checksum_file(), cancel);
    for (const Book_index_entry& entry : locked.get_entries()) {
      throw_if_cancelled(cancel);
      logging::log_debug() << "Backup system, process folder " << entry.folder_name();
      try {
        const fs::path folder = user_files.book_folder_path(entry);
        finish_interrupted_save(folder);
        const fs::path metadata_path = metadata_file_path(folder);
        Metadata metadata = Metadata::read(metadata_path);
        kept.emplace_back(metadata_path);
        metadata.set(last_backup_label, stamp);
        save_metadata_file(metadata, metadata_path);
        archive.add_folder(folder, cancel);
      } catch (const std::exception& e) {
        throw std::runtime_error("Fejl under sikkerhedskopiering af regnskabet \"" + entry.name + "\":\n" +
                                 e.what());
      }
    }
    throw_if_cancelled(cancel);
    archive.commit();
    logging::log_debug() << "Backup system done";
  } catch (const std::exception& e) {
    logging::log_error() << "system backup exception: " << e.what() << ", roll back backup timestamps";
    for (const Kept_master_data& book : kept) book.write_back();
    throw;
  }
}

}  // namespace sarnik
