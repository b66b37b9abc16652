#pragma once
// A file layer that passes every call to another layer except the syncs,
// which it drops: for files that need no durability (scratch files removed
// with the program's temporary folder, test books), where syncing would only
// cost time. Failures of the layer below still reach the caller.
#include <filesystem>
#include <memory>

#include "foundation/file_system.hpp"

namespace sarnik {

class Unsynced_file_system final : public File_system {
 public:
  // `base` must outlive this layer.
  explicit Unsynced_file_system(File_system& base) : base_(base) {}

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override;
  void remove(const std::filesystem::path& path) override;
  // Does nothing.
  void sync_folder(const std::filesystem::path& folder) override;

 private:
  File_system& base_;
};

// Puts an unsynced layer over the layer in force (file_system()) for the
// lifetime of this object. The same rule as for Scoped_file_system holds:
// make it before other threads write files, and end it after they stopped.
class Scoped_unsynced_files {
 public:
  Scoped_unsynced_files() : layer_(file_system()), scope_(layer_) {}

 private:
  Unsynced_file_system layer_;
  Scoped_file_system scope_;
};

}  // namespace sarnik
