#pragma once
// A file layer for tests that plays a drive failing for good at its first
// failure.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/file_system.hpp"

namespace sarnik::testing {

namespace fs = std::filesystem;

// A drive that fails for good at its first failure, as a failing disk does:
// once `dead()` holds, every later opening for writing, rename, link and
// removal of a name below `folder` fails with a disk error, and with it
// every step that would put something back or tidy up after the first
// failure; with `reads` set to `Reads::die_too`, every reading call there
// too (an opening, a read of a file opened there, a look, a listing, a
// lock). Everything else passes to `base`, which must outlive it. The
// program calls it from several threads at once (a backup checks books
// beside packing them, and removes leftovers beside its work), and so it
// may be.
class Dying_drive final : public File_system {
 public:
  enum class Reads { go_on, die_too };

  Dying_drive(File_system& base, fs::path folder, std::function<bool()> dead, Reads reads = Reads::go_on)
      : base_(base), folder_(std::move(folder)), dead_(std::move(dead)), reads_(reads) {}

  // Writing calls refused since the drive died.
  int refused() const { return refused_.load(); }
  // Called with the new name after every rename passed on, so that a test
  // can tell what happened before a file got its name. Set it while the
  // drive is not in force.
  std::function<void(const fs::path& to)> after_rename;

  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    refuse(path);
    return base_.open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    refuse(path);
    return base_.open_for_appending(path);
  }
  void rename(const fs::path& from, const fs::path& to) override {
    refuse(to);
    base_.rename(from, to);
    if (after_rename) after_rename(to);
  }
  void link(const fs::path& existing, const fs::path& new_name) override {
    refuse(new_name);
    base_.link(existing, new_name);
  }
  void remove(const fs::path& path) override {
    refuse(path);
    base_.remove(path);
  }
  void sync_folder(const fs::path& folder) override { base_.sync_folder(folder); }
  Room room_in(const fs::path& folder) override { return base_.room_in(folder); }
  void sync_files(std::span<const fs::path> files, std::span<const fs::path> folders) override {
    base_.sync_files(files, folders);
  }
  void sync_tree(const fs::path& folder) override { base_.sync_tree(folder); }
  std::optional<File_identity> identity_of(int fd) override { return base_.identity_of(fd); }
  std::optional<Stamp_keeping> stamp_keeping_of(int fd) override { return base_.stamp_keeping_of(fd); }
  void wait_for_times(std::int64_t nanoseconds) override { base_.wait_for_times(nanoseconds); }

  int open_for_reading(const fs::path& path, int flags) override {
    if (read_refused(below(path))) return -1;
    const int fd = base_.open_for_reading(path, flags);
    if (fd >= 0 && reads_ == Reads::die_too) {
      // A descriptor number comes back once its file is closed: the newest
      // file opened under it is the one read.
      const std::lock_guard<std::mutex> hold(mutex_);
      opened_below_[fd] = below(path);
    }
    return fd;
  }
  ssize_t read(int fd, void* data, std::size_t length) override {
    if (read_refused(opened_below(fd))) return -1;
    return base_.read(fd, data, length);
  }
  ssize_t read_at(int fd, void* data, std::size_t length, off_t offset) override {
    if (read_refused(opened_below(fd))) return -1;
    return base_.read_at(fd, data, length, offset);
  }
  int status(const fs::path& path, struct stat& result, bool follow) override {
    if (read_refused(below(path))) return -1;
    return base_.status(path, result, follow);
  }
  int status_of(int fd, struct stat& result) override {
    if (read_refused(opened_below(fd))) return -1;
    return base_.status_of(fd, result);
  }
  std::vector<Listed_entry> list_folder(const fs::path& folder, std::error_code& error) override {
    if (read_refused(below(folder))) {
      error = std::make_error_code(std::errc::io_error);
      return {};
    }
    return base_.list_folder(folder, error);
  }
  fs::path resolved(const fs::path& path, std::error_code& error) override {
    if (read_refused(below(path))) {
      error = std::make_error_code(std::errc::io_error);
      return {};
    }
    return base_.resolved(path, error);
  }
  // A lock opens the file it takes, as a read does.
  std::unique_ptr<File_lock> lock_file(const fs::path& path, std::error_code& error) override {
    if (read_refused(below(path))) {
      error = std::make_error_code(std::errc::io_error);
      return nullptr;
    }
    return base_.lock_file(path, error);
  }

 private:
  bool below(const fs::path& path) const {
    const fs::path relative = path.lexically_normal().lexically_relative(folder_.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
  }
  bool opened_below(int fd) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = opened_below_.find(fd);
    return it != opened_below_.end() && it->second;
  }
  void refuse(const fs::path& path) {
    if (!below(path) || !dead_()) return;
    ++refused_;
    throw std::system_error(std::make_error_code(std::errc::io_error), "dead drive \"" + path.string() + "\"");
  }
  // Whether a reading call there fails, as the system's calls do: errno set.
  bool read_refused(bool there) {
    if (reads_ != Reads::die_too || !there || !dead_()) return false;
    errno = EIO;
    return true;
  }

  File_system& base_;
  fs::path folder_;
  std::function<bool()> dead_;
  Reads reads_;
  std::atomic<int> refused_{0};
  std::mutex mutex_;
  std::map<int, bool> opened_below_;  // by descriptor: whether its file lies below the folder
};

}  // namespace sarnik::testing
