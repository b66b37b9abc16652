#pragma once
// A file layer that passes every call to another layer except the syncs,
// which it drops: for files that need no durability (scratch files removed
// with the program's temporary folder, test books), where syncing would only
// cost time. Failures of the layer below still reach the caller.
#include <filesystem>
#include <memory>

#include "foundation/file_system.hpp"

namespace sarnik {

// How rename treats a name that already exists.
enum class Replacing {
  // In one step, as the file layer promises.
  in_one_step,
  // The old name is removed first, then the file renamed: for scratch files
  // that no one reads meanwhile and that need not survive a crash. A file
  // system that gives a file its disk blocks only when it writes it back
  // (ext4) gives them at once to a file renamed over another, and freeing
  // them again when it is removed may wait for the disk (online discard);
  // a file renamed to a free name keeps none while it is short-lived.
  remove_first,
};

class Unsynced_file_system final : public Reading_passed_on {
 public:
  // `base` must outlive this layer.
  explicit Unsynced_file_system(File_system& base, Replacing replacing = Replacing::in_one_step)
      : Reading_passed_on(base), base_(base), replacing_(replacing) {}

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override;
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override;
  void remove(const std::filesystem::path& path) override;
  // Do nothing.
  void sync_folder(const std::filesystem::path& folder) override;
  void sync_files(std::span<const std::filesystem::path> files,
                  std::span<const std::filesystem::path> folders) override;
  void sync_tree(const std::filesystem::path& folder) override;
  std::optional<File_identity> identity_of(int fd) override;
  std::optional<Stamp_keeping> stamp_keeping_of(int fd) override;
  void wait_for_times(std::int64_t nanoseconds) override;

 private:
  File_system& base_;
  Replacing replacing_;
};

// Puts an unsynced layer over the layer in force (file_system()) for the
// lifetime of this object. The same rule as for Scoped_file_system holds:
// make it before other threads write files, and end it after they stopped.
class Scoped_unsynced_files {
 public:
  explicit Scoped_unsynced_files(Replacing replacing = Replacing::in_one_step)
      : layer_(file_system(), replacing), scope_(layer_) {}

 private:
  Unsynced_file_system layer_;
  Scoped_file_system scope_;
};

}  // namespace sarnik
