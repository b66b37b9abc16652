/*
 * Forwards file work to the layer in `base_` and turns the syncs into empty calls. Syncs come by
 * two roads, on the layer and on an open file, so both opening methods wrap the file they get in
 * an `Unsynced_file`. `replacing_` decides whether a rename first clears the target name.
 */
#include "foundation/unsynced_file_system.hpp"

#include <string_view>
#include <utility>

namespace sarnik {
namespace {

class Unsynced_file final : public Writable_file {
 public:
  explicit Unsynced_file(std::unique_ptr<Writable_file> inner) : inner_(std::move(inner)) {}
  void append(std::string_view data) override { inner_->append(data); }
  void append_copy(int source, std::uint64_t bytes) override { inner_->append_copy(source, bytes); }
  // Earlier appends have already gone to the inner file; what is dropped is the wait for the disk.
  void sync() override {}
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<Writable_file> inner_;
};

}  // namespace

std::unique_ptr<Writable_file> Unsynced_file_system::open_for_writing(const std::filesystem::path& path) {
  return std::make_unique<Unsynced_file>(base_.open_for_writing(path));
}

std::unique_ptr<Writable_file> Unsynced_file_system::open_for_appending(const std::filesystem::path& path) {
  return std::make_unique<Unsynced_file>(base_.open_for_appending(path));
}

void Unsynced_file_system::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With equal paths the remove would delete the very file about to be renamed, hence the second
  // test.
  if (replacing_ == Replacing::remove_first && from != to) base_.remove(to);
  base_.rename(from, to);
}

void Unsynced_file_system::link(const std::filesystem::path& existing, const std::filesystem::path& new_name) {
  base_.link(existing, new_name);
}

void Unsynced_file_system::remove(const std::filesystem::path& path) { base_.remove(path); }

// The path is not looked at, so a missing folder raises nothing here.
void Unsynced_file_system::sync_folder(const std::filesystem::path&) {}

void Unsynced_file_system::sync_files(std::span<const std::filesystem::path>, std::span<const std::filesystem::path>) {}
void Unsynced_file_system::sync_tree(const std::filesystem::path&) {}

std::optional<File_identity> Unsynced_file_system::identity_of(int fd) { return base_.identity_of(fd); }

std::optional<Stamp_keeping> Unsynced_file_system::stamp_keeping_of(int fd) { return base_.stamp_keeping_of(fd); }

void Unsynced_file_system::wait_for_times(std::int64_t nanoseconds) { base_.wait_for_times(nanoseconds); }

}  // namespace sarnik
