#pragma once
// A file layer for tests: it passes every call to another layer and makes a
// chosen call fail, so a test can show what a failure at each step of a write
// leaves on disk. Put it in force with Scoped_file_system.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "foundation/file_system.hpp"

namespace sarnik {

class Fault_injecting_file_system final : public File_system {
 public:
  explicit Fault_injecting_file_system(File_system& base = real_file_system());

  // Makes the nth call of `operation` (counted from 1 since construction or the
  // last reset) fail with `error`. A failing write first writes half of its
  // data, as a full disk does; a failing close still closes the file; a
  // failing read, status, listing or resolving returns the system's sign of
  // failure with `error` as errno, and a failing lock no lock, with `error`.
  void fail_call(File_operation operation, int n, std::errc error = std::errc::io_error);
  // Makes the nth call of `operation` throw `thrown` instead: a failure that
  // is no system error, as running out of memory is. A write then writes
  // nothing; a reading call throws too, where it would have returned the
  // system's sign of failure.
  void throw_at_call(File_operation operation, int n, std::exception_ptr thrown);
  // From now on only calls on `folder` and what lies below it (by name, as
  // the caller gives the path; a read by the path its file was opened
  // under; a sync of several paths when any of them lies there) are counted
  // and can fail: all others pass unseen, as calls on another disk would.
  // An empty path counts every call again. reset() leaves it.
  void count_only_below(const std::filesystem::path& folder);
  // Calls of `operation` made since construction or the last reset, the
  // failed one included.
  int calls(File_operation operation) const;
  // Whether an armed failure has been raised since the last reset.
  bool failed() const;
  // Sets every count to zero and disarms every failure.
  void reset();
  // Makes room_in report at most `bytes` available, as a nearly full disk
  // would: for every folder, or, when `only_below` is given, for that folder
  // and the folders below it alone (as if another file system were mounted
  // there). reset() leaves the limit.
  void limit_room(std::uintmax_t bytes, const std::filesystem::path& only_below = {});

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override;
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override;
  void remove(const std::filesystem::path& path) override;
  void sync_folder(const std::filesystem::path& folder) override;
  Room room_in(const std::filesystem::path& folder) override;
  void sync_files(std::span<const std::filesystem::path> files,
                  std::span<const std::filesystem::path> folders) override;
  void sync_tree(const std::filesystem::path& folder) override;
  std::optional<File_identity> identity_of(int fd) override;
  std::optional<Stamp_keeping> stamp_keeping_of(int fd) override;
  void wait_for_times(std::int64_t nanoseconds) override;
  int open_for_reading(const std::filesystem::path& path, int flags) override;
  ssize_t read(int fd, void* data, std::size_t length) override;
  ssize_t read_at(int fd, void* data, std::size_t length, off_t offset) override;
  int status(const std::filesystem::path& path, struct stat& result, bool follow) override;
  int status_of(int fd, struct stat& result) override;
  std::vector<Listed_entry> list_folder(const std::filesystem::path& folder, std::error_code& error) override;
  std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& error) override;
  std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error) override;

  // Counts the call and throws when it is the armed one. Used by the files
  // this layer opens.
  void count_call(File_operation operation, const std::filesystem::path& path);

 private:
  static constexpr std::size_t operation_count = 16;
  struct Armed {
    int call = 0;  // 0: none armed
    std::errc error = std::errc::io_error;
    std::exception_ptr thrown;  // thrown in place of the error, when set
  };
  bool next_call_fails(File_operation operation, const std::filesystem::path& path, std::errc& error);
  // Whether a call on `path` is counted (the caller holds the mutex).
  bool watched(const std::filesystem::path& path) const;
  // As next_call_fails, for a read of the file opened as `fd`.
  bool next_read_fails(File_operation operation, int fd, std::errc& error);
  template <typename Judge, typename Of>
  bool fails_with_errno(Judge fails, File_operation operation, const Of& of);

  File_system& base_;
  mutable std::mutex mutex_;
  std::array<int, operation_count> calls_{};
  std::array<Armed, operation_count> armed_{};
  bool failed_ = false;
  std::uintmax_t room_limit_ = UINTMAX_MAX;
  std::filesystem::path room_limited_below_;
  std::filesystem::path counted_below_;
  std::map<int, std::filesystem::path> opened_;  // the files opened for reading, by descriptor
};

// A kernel copy as some FUSE and network file systems and older kernels
// make it: no extents shared, and copy_file_range copies nothing (returns
// 0); it writes as the system does. Put it in force with Scoped_kernel_io.
class Kernel_copying_nothing final : public Kernel_io {
 public:
  int clone(int destination, int source) override;
  ssize_t copy_range(int source, loff_t* from, int destination, std::size_t length) override;
  // copy_range calls made.
  int calls() const { return calls_; }

 private:
  std::atomic<int> calls_ = 0;
};

// Another file system played over a layer: files are written as there, but
// how their times are kept is the test's choice, so that a test of what the
// times may be trusted for does not hang on the machine's file system. The
// times its identities give can run ahead of the clock (a server's clock, a
// clock set back), and the change time can follow the modification time (as
// exFAT and FUSE keep it, so that putting the times back puts it back too).
// Its waits for times to settle are recorded; one longer than a step is not
// slept. Put it in force with Scoped_file_system.
class Played_file_times final : public Reading_passed_on {
 public:
  struct Play {
    Stamp_keeping keeping;
    std::int64_t ahead_ns = 0;
    bool change_follows_modification = false;
  };
  // `base` must outlive this layer.
  explicit Played_file_times(Play play, File_system& base = file_system())
      : Reading_passed_on(base), play_(play), base_(base) {}

  // The longest wait for times asked so far (0 for none).
  std::int64_t longest_wait_ns() const { return longest_wait_; }

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override;
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override;
  void remove(const std::filesystem::path& path) override;
  void sync_folder(const std::filesystem::path& folder) override;
  void sync_files(std::span<const std::filesystem::path> files,
                  std::span<const std::filesystem::path> folders) override;
  void sync_tree(const std::filesystem::path& folder) override;
  std::optional<File_identity> identity_of(int fd) override;
  std::optional<Stamp_keeping> stamp_keeping_of(int fd) override;
  void wait_for_times(std::int64_t nanoseconds) override;

 private:
  Play play_;
  File_system& base_;
  std::atomic<std::int64_t> longest_wait_{0};
};

// The name of an operation as tests print it ("open", "write", ...).
const char* operation_name(File_operation operation);

}  // namespace sarnik
