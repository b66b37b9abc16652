#pragma once
// Data folders with small books for the backup and restore tests, a reader of
// the archive layout that trusts nothing of the program's own reader, and
// snapshots of whole folder trees to compare byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/file_system.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "foundation/user_cancel.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "support/dying_drive.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::test {

using testing::Dying_drive;

namespace fs = std::filesystem;

inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Random bytes, so no step can shortcut runs of zeros.
inline std::string random_bytes(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// A checksummed book file as the book code writes one.
inline void write_protected(const fs::path& path, const std::string& content) {
  fingerprint_protected_ofile out(path);
  out << content;
  out.close();
}

// Every file and folder below `root` (lock files left out): relative name to
// content, folders as "<folder>", links as "<link to TARGET>" (not followed).
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> result;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (it->path().filename().string().starts_with("~")) continue;
    if (it->is_symlink()) {
      result[name] = "<link to " + fs::read_symlink(it->path()).string() + ">";
    } else if (it->is_directory()) {
      result[name] = "<folder>";
    } else {
      result[name] = testing::read_bytes(it->path());
    }
  }
  return result;
}

// A user's data folder with the program's temporary folder beside it.
struct Data_folder {
  testing::Temp_folder base;
  fs::path data = make_folder("data");
  Kolvaro_user_files files{data, "Kolvaro version 1.0.22\n", "Kolvaro version 1.0.22"};
  Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", make_folder("tmp"));

  fs::path make_folder(const std::string& name) {
    fs::create_directories(base.path() / name);
    return base.path() / name;
  }

  // A book as the program makes one (every register, the journal, the
  // lineage, a chart of one account named after the book), its master data
  // updated at `updated` and backed up at `backed_up` unless that is empty,
  // with a voucher folder of two files (one of `voucher_bytes`, listed) and
  // an empty voucher folder for the daybook: a backup takes only books its
  // restore would open.
  fs::path add_book(const std::string& name, const std::string& updated = "2024-03-01T10:00:00",
                    const std::string& backed_up = "", std::size_t voucher_bytes = 3000) {
    const fs::path folder = make_book(name, "Salg af " + name);
    Metadata metadata = Metadata::read(metadata_file_path(folder));
    metadata.set(last_update_label, updated);
    if (!backed_up.empty()) metadata.set(last_backup_label, backed_up);
    const Scoped_unsynced_files unsynced;
    write_metadata_file(metadata, metadata_file_path(folder));
    fs::create_directories(folder / "bilag");
    fs::create_directories(folder / "kladdebilag");
    testing::write_bytes(folder / "bilag" / "1 - faktura.pdf", "%PDF-1.4 " + random_bytes(voucher_bytes, 7));
    testing::write_bytes(folder / "bilag" / "2 - kvittering.png", random_bytes(700, 8));
    write_protected(folder / "bilag.csv", "\"1\";\"1 - faktura.pdf\"\n");
    return folder;
  }

  // A book as an earlier version (file version 2) wrote one, of the fewest
  // files that open, and one voucher file: master data, chart, journal,
  // posted daybook lines, VAT codes and daybook, each with its sidecar.
  fs::path add_small_book(const std::string& name) {
    const fs::path folder = make_book(name, "Salg");
    for (const char* file : {"slægtslinje.csv", "kunder.csv", "varer.csv", "fakturaer.csv", "bilag.csv",
                             "kladdebilag.csv", "firma.csv", "efterposteringer.csv"}) {
      fs::remove(folder / file);
      fs::remove(fingerprint_path(folder / file));
    }
    fs::remove_all(folder / "kladdebilag");
    Metadata metadata = Metadata::read(metadata_file_path(folder));
    metadata.set(file_version_label, "2");
    const Scoped_unsynced_files unsynced;
    write_metadata_file(metadata, metadata_file_path(folder));
    fs::create_directories(folder / "bilag");
    testing::write_bytes(folder / "bilag" / "1.pdf", "%PDF-1.4 " + name);
    return folder;
  }

  fs::path make_book(const std::string& name, const std::string& account) {
    const Scoped_unsynced_files unsynced;  // the tests' books need no durability
    const General_settings general;
    const Temporary_settings temporary;
    Layout chart;
    chart.add_account(Account_description(Account_number{1000}, account, Account_type::income, "", "-",
                                          Account_number{}, false, ERST_account_number{}));
    const Book book = Book::create_new_book(files, general, temporary, name, Simple_date(2024, 1, 1),
                                            Simple_date(2024, 12, 31), chart, Vat_codes{}, {}, Customers{}, {},
                                            Invoices{}, Debtor_accounting_data{}, {});
    return book.get_folder();
  }

  fs::path folder_of(const std::string& name) const { return files.get_book_folder(name); }
  std::string stamp_of(const std::string& name) const {
    return get_last_backup_timestamp(Metadata::read(metadata_file_path(folder_of(name))));
  }
};

// One entry of an archive as the bytes say.
struct Archive_entry {
  std::string name;
  char type = 0;
  std::string data;
  bool operator==(const Archive_entry&) const = default;
};

struct Archive_content {
  std::string prefix;  // the first 128 bytes
  std::vector<Archive_entry> entries;
  std::size_t end_blocks = 0;
};

// Reads the program's archive layout: the 128-byte prefix, then header blocks
// with their data padded to 512 bytes, then NUL blocks to the end.
inline Archive_content read_archive(const fs::path& path) {
  const std::string bytes = testing::read_bytes(path);
  Archive_content content;
  if (bytes.size() < 128) throw std::runtime_error("archive too short");
  content.prefix = bytes.substr(0, 128);
  std::size_t at = 128;
  while (at + 512 <= bytes.size()) {
    const std::string block = bytes.substr(at, 512);
    at += 512;
    if (block == std::string(512, '\0')) {
      ++content.end_blocks;
      continue;
    }
    if (content.end_blocks != 0) throw std::runtime_error("entry after the end marker");
    Archive_entry entry;
    entry.name = block.substr(0, block.find('\0'));
    entry.type = block[156];
    if (block.substr(257, 6) != std::string("ustar\0", 6)) throw std::runtime_error("no ustar magic");
    const std::size_t size = std::stoull(block.substr(124, 11), nullptr, 8);
    entry.data = bytes.substr(at, size);
    at += (size + 511) / 512 * 512;
    content.entries.push_back(entry);
  }
  if (at != bytes.size()) throw std::runtime_error("trailing bytes");
  return content;
}

// The prefix every backup begins with.
inline std::string expected_prefix() {
  std::string prefix = "128\nkolbak - Kolvaro sikkerhedskopi\nRemove first 128 bytes to get a standard tar file\n";
  prefix.resize(127, ' ');
  prefix += '\n';
  return prefix;
}

// A file layer that passes every call to the real one and hands each file
// opened for writing to `wrap`, which may put a layer of its own around it.
class Wrapping_file_system : public File_system {
 public:
  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    return wrap(path, real_file_system().open_for_writing(path));
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    return wrap(path, real_file_system().open_for_appending(path));
  }
  void rename(const fs::path& from, const fs::path& to) override { real_file_system().rename(from, to); }
  void link(const fs::path& existing, const fs::path& new_name) override {
    real_file_system().link(existing, new_name);
  }
  void remove(const fs::path& path) override { real_file_system().remove(path); }
  void sync_folder(const fs::path& folder) override { real_file_system().sync_folder(folder); }

 private:
  virtual std::unique_ptr<Writable_file> wrap(const fs::path& path, std::unique_ptr<Writable_file> file) = 0;
};

// A file layer that passes everything to the real one and sets a cancel flag
// at a chosen call: the nth write into a file whose name starts with
// `watched_prefix` (the archive under its temporary name), or the nth rename.
class Cancelling_file_system final : public Wrapping_file_system {
 public:
  Cancelling_file_system(Cancel_flag& flag, std::string watched_prefix)
      : flag_(flag), watched_prefix_(std::move(watched_prefix)) {}

  void cancel_at_write(int n) { cancel_write_ = n; }
  void cancel_at_rename(int n) { cancel_rename_ = n; }
  int writes() const { return writes_; }
  int renames() const { return renames_; }

  void rename(const fs::path& from, const fs::path& to) override {
    real_file_system().rename(from, to);
    if (++renames_ == cancel_rename_) flag_ = true;
  }

 private:
  std::unique_ptr<Writable_file> wrap(const fs::path& path, std::unique_ptr<Writable_file> file) override {
    if (!path.filename().string().starts_with(watched_prefix_)) return file;
    return std::make_unique<Counted>(std::move(file), *this);
  }

  class Counted final : public Writable_file {
   public:
    Counted(std::unique_ptr<Writable_file> file, Cancelling_file_system& owner)
        : file_(std::move(file)), owner_(owner) {}
    void append(std::string_view data) override {
      file_->append(data);
      if (++owner_.writes_ == owner_.cancel_write_) owner_.flag_ = true;
    }
    void sync() override { file_->sync(); }
    void close() override { file_->close(); }

   private:
    std::unique_ptr<Writable_file> file_;
    Cancelling_file_system& owner_;
  };

  Cancel_flag& flag_;
  std::string watched_prefix_;
  int cancel_write_ = 0;
  int cancel_rename_ = 0;
  int writes_ = 0;
  int renames_ = 0;
};

// A file layer on which one folder lies on a disk with only `room` bytes
// left, as a nearly full USB stick: a write into a file there that would go
// beyond it writes what fits and fails with "no space", and so does every
// later one. Everything else passes to the real layer.
class Full_folder_file_system final : public Wrapping_file_system {
 public:
  Full_folder_file_system(fs::path folder, std::uintmax_t room) : folder_(std::move(folder)), room_(room) {}

 private:
  class Limited final : public Writable_file {
   public:
    Limited(std::unique_ptr<Writable_file> file, std::uintmax_t& room) : file_(std::move(file)), room_(room) {}
    void append(std::string_view data) override {
      const std::size_t fits = static_cast<std::size_t>(std::min<std::uintmax_t>(room_, data.size()));
      if (fits > 0) file_->append(data.substr(0, fits));
      room_ -= fits;
      if (fits < data.size()) throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
    }
    void sync() override { file_->sync(); }
    void close() override { file_->close(); }

   private:
    std::unique_ptr<Writable_file> file_;
    std::uintmax_t& room_;
  };

  std::unique_ptr<Writable_file> wrap(const fs::path& path, std::unique_ptr<Writable_file> file) override {
    if (path.parent_path() != folder_) return file;
    return std::make_unique<Limited>(std::move(file), room_);
  }

  fs::path folder_;
  std::uintmax_t room_;
};

// Leaves in `folder` what a backup of `archive` killed a few minutes ago
// left there: its hidden temporary of `bytes` bytes, last written five
// minutes before the last whole minute, which a backup leaves for a quarter
// of an hour (an older version may still be writing it). Returns the local
// time, "YYYY-MM-DD HH:MM", from which a backup may remove it.
inline std::string killed_backup_leftover(const fs::path& folder, const std::string& archive, std::size_t bytes) {
  using namespace std::chrono;
  const sys_seconds written = floor<minutes>(system_clock::now()) - minutes(5);
  const fs::path leftover = folder / ("." + archive + ".4242-1.tmp");
  testing::write_bytes(leftover, std::string(bytes, 'k'));
  fs::last_write_time(leftover, file_clock::from_sys(written));
  const std::time_t free_from = system_clock::to_time_t(written + minutes(15));
  std::tm local{};
  ::localtime_r(&free_from, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local));
}

}  // namespace sarnik::test
