#pragma once
// A file layer for tests that plays a drive failing for good at its first
// failure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "foundation/file_system.hpp"

namespace sarnik::testing {

namespace fs = std::filesystem;

// A drive that fails for good at its first failure, as a failing disk does:
// once `dead()` holds, every later opening for writing, rename, link and
// removal of a name below `folder` fails with a disk error, and with it
// every step that would put something back or tidy up after the first
// failure. Everything else passes
// to `base`, which must outlive it.
class Dying_drive final : public Reading_passed_on {
 public:
  Dying_drive(File_system& base, fs::path folder, std::function<bool()> dead)
      : Reading_passed_on(base), base_(base), folder_(std::move(folder)), dead_(std::move(dead)) {}

  // Calls refused since the drive died.
  int refused() const { return refused_; }
  // Called with the new name after every rename passed on, so that a test
  // can tell what happened before a file got its name.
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

 private:
  void refuse(const fs::path& path) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder_.lexically_normal());
    if (relative.empty() || *relative.begin() == ".." || !dead_()) return;
    ++refused_;
    throw std::system_error(std::make_error_code(std::errc::io_error), "dead drive \"" + path.string() + "\"");
  }

  File_system& base_;
  fs::path folder_;
  std::function<bool()> dead_;
  int refused_ = 0;
};

}  // namespace sarnik::testing
