#include "foundation/file_system.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "foundation/os_error.hpp"
#include "foundation/thread_start.hpp"

namespace sarnik {
namespace {

[[noreturn]] void throw_errno(int error, std::string_view what, const std::filesystem::path& path) {
  std::string text(what);
  text += " \"";
  text += path.string();
  text += '"';
  throw std::system_error(error, std::generic_category(), text);
}

[[noreturn]] void throw_short_source(const std::filesystem::path& path) {
  throw_errno(EIO, "copy to", path);
}

Kernel_io& system_kernel_io() {
  static Kernel_io io;
  return io;
}

std::atomic<Kernel_io*>& kernel_io_in_force() {
  static std::atomic<Kernel_io*> io{&system_kernel_io()};
  return io;
}

Kernel_io& kernel_io() { return *kernel_io_in_force().load(std::memory_order_acquire); }

class Posix_file final : public Writable_file {
 public:
  Posix_file(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~Posix_file() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void append_copy(int source, std::uint64_t bytes) override {
    if (bytes == 0) return;
    // A file system that shares extents makes the copy of a whole file
    // into an empty one at once; the others copy inside the kernel.
    Kernel_io& copy = kernel_io();
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end == 0 && copy.clone(fd_, source) == 0) {
      const off_t cloned = ::lseek(fd_, 0, SEEK_END);
      if (cloned >= 0 && static_cast<std::uint64_t>(cloned) == bytes) return;
      // The source is not what the caller took it for: start again.
      if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) throw_errno(errno, "write", path_);
      throw_short_source(path_);
    }
    // The copy goes in pieces, and the disk is set to write each piece as
    // soon as it is copied: the sync that follows then waits only for the
    // last of them instead of for the whole file, and copying and writing
    // overlap.
    constexpr std::uint64_t piece = 16u << 20;
    loff_t from = 0;
    std::uint64_t left = bytes;
    off_t written_from = end;
    while (left > 0) {
      const ssize_t n = copy.copy_range(source, &from, fd_, static_cast<std::size_t>(std::min(left, piece)));
      if (n < 0 && errno == EINTR) continue;
      // Nothing copied at the start is a file system that cannot copy
      // inside the kernel: some say so (another device, no such call), some
      // FUSE and network file systems and older kernels copy nothing. Later
      // on, nothing copied is a source shorter than promised.
      const bool cannot = n < 0 ? errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP : n == 0;
      if (from == 0 && cannot) {
        Writable_file::append_copy(source, bytes);
        return;
      }
      if (n < 0) throw_errno(errno, "write", path_);
      if (n == 0) throw_short_source(path_);
      left -= static_cast<std::uint64_t>(n);
      // Only a hint: a file system that cannot take it syncs it all later.
      (void)::sync_file_range(fd_, written_from, n, SYNC_FILE_RANGE_WRITE);
      written_from += n;
    }
  }

  void append(std::string_view data) override {
    Kernel_io& kernel = kernel_io();
    const char* p = data.data();
    std::size_t rest = data.size();
    while (rest > 0) {
      const ssize_t n = kernel.write(fd_, p, rest);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_errno(errno, "write", path_);
      }
      // Nothing taken and no error told: some network and FUSE file systems
      // answer so when they can take no more. Asked again they answer the
      // same, so the write would be tried for ever; it has failed.
      if (n == 0) throw_errno(EIO, "write", path_);
      p += n;
      rest -= static_cast<std::size_t>(n);
    }
  }

  void sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) throw_errno(errno, "fdatasync", path_);
    }
  }

  void close() override {
    const int fd = fd_;
    fd_ = -1;
    // close() is not retried after EINTR: the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) throw_errno(errno, "close", path_);
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class Posix_file_system final : public File_system {
 public:
  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_errno(errno, "open", path);
    return std::make_unique<Posix_file>(fd, path);
  }

  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_errno(errno, "open", path);
    return std::make_unique<Posix_file>(fd, path);
  }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw_errno(errno, "rename", from);
  }

  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    if (::link(existing.c_str(), new_name.c_str()) != 0) throw_errno(errno, "link", existing);
  }

  void remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_errno(errno, "unlink", path);
  }

  void sync_folder(const std::filesystem::path& folder) override {
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw_errno(errno, "open", name);
    int result;
    do {
      result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; that is no failure of ours.
    if (result != 0 && error != EINVAL && error != ENOTSUP) throw_errno(error, "fsync", name);
  }
};

}  // namespace

namespace {

// Where the files and folders to be synced come from: a listing of a tree,
// whose links are never followed and whose entries may be gone since, or
// the caller, who names what is there (a folder may be reached through a
// link, as a book folder moved to another disk is).
enum class Listed { in_tree, by_caller };

// Opens an entry for its sync: a regular file or a folder, never a pipe
// waited on. -1 for an entry of a tree that is gone, is a link or is
// something else; the caller's are there or fail.
int open_for_sync(const std::filesystem::path& path, bool folder, Listed listed) {
  const bool follow = folder && listed == Listed::by_caller;
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW) | (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    if (listed == Listed::in_tree && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)) return -1;
    throw_errno(errno, "open", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw_errno(error, "fstat", path);
  }
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (listed == Listed::by_caller) throw_errno(EINVAL, "open", path);
    return -1;
  }
  return fd;
}

void sync_descriptor(int fd, bool folder, const std::filesystem::path& path) {
  int result;
  do {
    result = folder ? ::fsync(fd) : ::fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; that is no failure of ours.
  if (result != 0 && !(folder && (error == EINVAL || error == ENOTSUP)))
    throw_errno(error, folder ? "fsync" : "fdatasync", path);
}

// Makes the files' content and the folders' entries durable. Every file's
// write is begun first, so that the disk writes them together and the syncs
// find them written: one commit of the file system's journal for all rather
// than one for each. The syncs of many then go several at a time: each also
// waits for the disk to empty its cache, and waits that overlap are served
// together. One or two (a file and its sidecar, as a book's stamp has, or a
// record and its folder) go in turn on the caller's thread: the first wait
// finds the second's write done with it, and a thread would cost more than
// it spares.
void sync_listed(std::span<const std::filesystem::path> files, std::span<const std::filesystem::path> folders,
                 Listed listed) {
  for (const std::filesystem::path& file : files) {
    const int fd = open_for_sync(file, false, listed);
    if (fd < 0) continue;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
  }
  constexpr std::size_t most_in_turn = 2;
  constexpr std::size_t most_threads = 8;
  const std::size_t count = files.size() + folders.size();
  side_by_side(count, count <= most_in_turn ? 1 : most_threads, [&](std::size_t i) {
    const bool folder = i >= files.size();
    const std::filesystem::path& path = folder ? folders[i - files.size()] : files[i];
    const int fd = open_for_sync(path, folder, listed);
    if (fd >= 0) sync_descriptor(fd, folder, path);
  });
}

}  // namespace

void File_system::sync_files(std::span<const std::filesystem::path> files,
                             std::span<const std::filesystem::path> folders) {
  sync_listed(files, folders, Listed::by_caller);
}

void File_system::sync_tree(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders{folder};
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::file_type type = it->symlink_status().type();
    if (type == std::filesystem::file_type::directory) folders.push_back(it->path());
    if (type == std::filesystem::file_type::regular) files.push_back(it->path());
  }
  if (error) throw_errno(error.value(), "directory_iterator", folder);
  // The folder's own entry in its parent too. Nothing names the tree before
  // it is durable as a whole, so the order of the syncs plays no part.
  folders.push_back(folder.parent_path().empty() ? "." : folder.parent_path());
  sync_listed(files, folders, Listed::in_tree);
}

namespace {

// The result of a call that returns -1 with errno set on failure, its
// failure noted; errno is kept for the caller.
template <typename Result>
Result noted_result(Result result) noexcept {
  if (result < 0) {
    const int error = errno;
    System_failure_watch::note(std::error_code(error, std::generic_category()));
    errno = error;
  }
  return result;
}

// What `call` returns; a failure of the system it throws is noted on its way
// to the caller.
template <typename Call>
decltype(auto) noted_call(Call&& call) {
  try {
    return call();
  } catch (const std::system_error& e) {
    System_failure_watch::note(e.code());
    throw;
  } catch (const std::bad_alloc&) {
    System_failure_watch::note(std::make_error_code(std::errc::not_enough_memory));
    throw;
  }
}

class Noted_file final : public Writable_file {
 public:
  explicit Noted_file(std::unique_ptr<Writable_file> file) : file_(std::move(file)) {}
  void append(std::string_view data) override {
    noted_call([&] { file_->append(data); });
  }
  void append_copy(int source, std::uint64_t bytes) override {
    noted_call([&] { file_->append_copy(source, bytes); });
  }
  void sync() override {
    noted_call([&] { file_->sync(); });
  }
  void close() override {
    noted_call([&] { file_->close(); });
  }

 private:
  std::unique_ptr<Writable_file> file_;
};

// A layer as file_system() hands it out: every call passed on to it, and
// the failures it comes back with noted where they happened, on the calling
// thread, before anyone tells them (file_system()).
class Noted_layer final : public File_system {
 public:
  explicit Noted_layer(File_system& layer) : layer_(layer) {}

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    return std::make_unique<Noted_file>(noted_call([&] { return layer_.open_for_writing(path); }));
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    return std::make_unique<Noted_file>(noted_call([&] { return layer_.open_for_appending(path); }));
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    noted_call([&] { layer_.rename(from, to); });
  }
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    noted_call([&] { layer_.link(existing, new_name); });
  }
  void remove(const std::filesystem::path& path) override {
    noted_call([&] { layer_.remove(path); });
  }
  void sync_folder(const std::filesystem::path& folder) override {
    noted_call([&] { layer_.sync_folder(folder); });
  }
  Room room_in(const std::filesystem::path& folder) override {
    return noted_call([&] { return layer_.room_in(folder); });
  }
  void sync_files(std::span<const std::filesystem::path> files,
                  std::span<const std::filesystem::path> folders) override {
    noted_call([&] { layer_.sync_files(files, folders); });
  }
  void sync_tree(const std::filesystem::path& folder) override {
    noted_call([&] { layer_.sync_tree(folder); });
  }
  std::optional<File_identity> identity_of(int fd) override { return layer_.identity_of(fd); }
  std::optional<Stamp_keeping> stamp_keeping_of(int fd) override { return layer_.stamp_keeping_of(fd); }
  void wait_for_times(std::int64_t nanoseconds) override { layer_.wait_for_times(nanoseconds); }
  std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error) override {
    std::unique_ptr<File_lock> held = noted_call([&] { return layer_.lock_file(path, error); });
    // Another holding the lock, or no plain file there, is an answer.
    if (error && error != std::errc::resource_unavailable_try_again && error != std::errc::file_exists)
      System_failure_watch::note(error);
    return held;
  }
  int open_for_reading(const std::filesystem::path& path, int flags) override {
    return noted_result(noted_call([&] { return layer_.open_for_reading(path, flags); }));
  }
  ssize_t read(int fd, void* data, std::size_t length) override {
    return noted_result(noted_call([&] { return layer_.read(fd, data, length); }));
  }
  ssize_t read_at(int fd, void* data, std::size_t length, off_t offset) override {
    return noted_result(noted_call([&] { return layer_.read_at(fd, data, length, offset); }));
  }
  int status(const std::filesystem::path& path, struct stat& result, bool follow) override {
    return noted_result(noted_call([&] { return layer_.status(path, result, follow); }));
  }
  int status_of(int fd, struct stat& result) override {
    return noted_result(noted_call([&] { return layer_.status_of(fd, result); }));
  }
  std::vector<Listed_entry> list_folder(const std::filesystem::path& folder, std::error_code& error) override {
    std::vector<Listed_entry> entries = noted_call([&] { return layer_.list_folder(folder, error); });
    if (error) System_failure_watch::note(error);
    return entries;
  }
  std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& error) override {
    std::filesystem::path result = noted_call([&] { return layer_.resolved(path, error); });
    if (error) System_failure_watch::note(error);
    return result;
  }

 private:
  File_system& layer_;
};

std::atomic<File_system*>& current() {
  static Noted_layer real{real_file_system()};
  static std::atomic<File_system*> layer{&real};
  return layer;
}

}  // namespace

File_system::Room File_system::room_in(const std::filesystem::path& folder) {
  struct statvfs figures {};
  if (::statvfs(folder.c_str(), &figures) != 0) throw_errno(errno, "statvfs", folder);
  Room room;
  room.available = static_cast<std::uintmax_t>(figures.f_bavail) * figures.f_frsize;
  if (figures.f_bsize > 0) room.block_size = figures.f_bsize;
  return room;
}

ssize_t Kernel_io::write(int fd, const void* data, std::size_t length) { return ::write(fd, data, length); }

int Kernel_io::clone(int destination, int source) { return ::ioctl(destination, FICLONE, source); }

ssize_t Kernel_io::copy_range(int source, loff_t* from, int destination, std::size_t length) {
  return ::copy_file_range(source, from, destination, nullptr, length, 0);
}

Scoped_kernel_io::Scoped_kernel_io(Kernel_io& io)
    : previous_(kernel_io_in_force().exchange(&io, std::memory_order_acq_rel)) {}

Scoped_kernel_io::~Scoped_kernel_io() { kernel_io_in_force().store(previous_, std::memory_order_release); }

std::optional<File_identity> File_system::identity_of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return File_identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                       static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

bool kernel_keeps_change_time(std::int64_t type) {
  // ZFS and bcachefs, which linux/magic.h does not name.
  constexpr std::int64_t zfs = 0x2fc12fc1;
  constexpr std::int64_t bcachefs = 0xca451a4e;
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case zfs:
    case bcachefs:
      return true;
    default:
      return false;
  }
}

std::optional<Stamp_keeping> File_system::stamp_keeping_of(int fd) {
  struct statfs kind {};
  if (::fstatfs(fd, &kind) != 0) return std::nullopt;
  const std::optional<File_identity> identity = identity_of(fd);
  if (!identity) return std::nullopt;
  Stamp_keeping keeping;
  // The kinds are 32-bit numbers, which some systems hand out sign-extended.
  keeping.kernel_change_time = kernel_keeps_change_time(static_cast<std::uint32_t>(kind.f_type));
  constexpr std::int64_t second = 1'000'000'000;
  // Either time a whole second: a file system of whole seconds (a time of
  // another one falls on a whole second once in a billion, and then costs
  // only a read of the bytes).
  if (identity->modified_ns % second == 0 || identity->changed_ns % second == 0) return keeping;
  static const std::int64_t tick = [] {
    struct timespec resolution {};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0 || resolution.tv_sec != 0 || resolution.tv_nsec <= 0)
      return std::int64_t{10'000'000};  // the tick of the slowest kernel clock (100 Hz)
    return static_cast<std::int64_t>(resolution.tv_nsec);
  }();
  keeping.step_ns = tick;
  return keeping;
}

void File_system::wait_for_times(std::int64_t nanoseconds) {
  if (nanoseconds > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

int Reading_passed_on::open_for_reading(const std::filesystem::path& path, int flags) {
  return reading_base_.open_for_reading(path, flags);
}

ssize_t Reading_passed_on::read(int fd, void* data, std::size_t length) { return reading_base_.read(fd, data, length); }

ssize_t Reading_passed_on::read_at(int fd, void* data, std::size_t length, off_t offset) {
  return reading_base_.read_at(fd, data, length, offset);
}

int Reading_passed_on::status(const std::filesystem::path& path, struct stat& result, bool follow) {
  return reading_base_.status(path, result, follow);
}

int Reading_passed_on::status_of(int fd, struct stat& result) { return reading_base_.status_of(fd, result); }

std::vector<Listed_entry> Reading_passed_on::list_folder(const std::filesystem::path& folder, std::error_code& error) {
  return reading_base_.list_folder(folder, error);
}

std::filesystem::path Reading_passed_on::resolved(const std::filesystem::path& path, std::error_code& error) {
  return reading_base_.resolved(path, error);
}

std::unique_ptr<File_lock> Reading_passed_on::lock_file(const std::filesystem::path& path, std::error_code& error) {
  return reading_base_.lock_file(path, error);
}

int lock_file_named(int fd, const std::filesystem::path& path) {
  struct stat locked {};
  if (::fstat(fd, &locked) != 0) return errno;
  if (!S_ISREG(locked.st_mode)) return EEXIST;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
  // A holder that removes the name before it lets go leaves the file locked
  // in vain to whoever opened it just before.
  // A look that fails otherwise (a failing disk) is told as itself, not as
  // a name that went.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOTDIR ? ENOENT : errno;
  if (named.st_dev != locked.st_dev || named.st_ino != locked.st_ino) return ENOENT;
  return 0;
}

namespace {

class Held_file_lock final : public File_lock {
 public:
  explicit Held_file_lock(int fd) : fd_(fd) {}
  ~Held_file_lock() override { ::close(fd_); }
  Held_file_lock(const Held_file_lock&) = delete;
  Held_file_lock& operator=(const Held_file_lock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<File_lock> File_system::lock_file(const std::filesystem::path& path, std::error_code& error) {
  // Not waiting on a pipe or a device that stands under the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return nullptr;
  }
  auto held = std::make_unique<Held_file_lock>(fd);
  if (const int why = lock_file_named(fd, path); why != 0) {
    error = why == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                               : std::error_code(why, std::generic_category());
    return nullptr;
  }
  error.clear();
  return held;
}

int File_system::open_for_reading(const std::filesystem::path& path, int flags) {
  return ::open(path.c_str(), O_RDONLY | flags);
}

ssize_t File_system::read(int fd, void* data, std::size_t length) { return ::read(fd, data, length); }

ssize_t File_system::read_at(int fd, void* data, std::size_t length, off_t offset) {
  return ::pread(fd, data, length, offset);
}

int File_system::status(const std::filesystem::path& path, struct stat& result, bool follow) {
  return follow ? ::stat(path.c_str(), &result) : ::lstat(path.c_str(), &result);
}

int File_system::status_of(int fd, struct stat& result) { return ::fstat(fd, &result); }

namespace {

// The kind a folder's listing gives an entry (its d_type): unknown where it
// gives none.
std::filesystem::file_type listed_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return std::filesystem::file_type::regular;
    case DT_DIR:
      return std::filesystem::file_type::directory;
    case DT_LNK:
      return std::filesystem::file_type::symlink;
    case DT_FIFO:
      return std::filesystem::file_type::fifo;
    case DT_SOCK:
      return std::filesystem::file_type::socket;
    case DT_CHR:
      return std::filesystem::file_type::character;
    case DT_BLK:
      return std::filesystem::file_type::block;
    default:
      return std::filesystem::file_type::unknown;
  }
}

}  // namespace

std::vector<Listed_entry> File_system::list_folder(const std::filesystem::path& folder, std::error_code& error) {
  // No entry is looked at: a folder of thousands of archives on a share,
  // where each look is a round trip, is listed in a few calls, and a caller
  // looks only at the entries it wants (a file system whose listing gives
  // no kinds, as some network and FUSE ones, leaves them unknown).
  std::vector<Listed_entry> entries;
  error.clear();
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) {
    error.assign(errno, std::generic_category());
    return entries;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({folder / name, listed_type(entry->d_type)});
  }
  return entries;
}

std::filesystem::path File_system::resolved(const std::filesystem::path& path, std::error_code& error) {
  return std::filesystem::weakly_canonical(path, error);
}

bool identity_settled(const File_identity& identity, const Stamp_keeping& keeping, std::int64_t taken_ns) {
  return keeping.kernel_change_time &&
         taken_ns - std::max(identity.modified_ns, identity.changed_ns) > keeping.step_ns;
}

std::int64_t clock_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Writable_file::append_copy(int source, std::uint64_t bytes) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1u << 20)));
  std::uint64_t done = 0;
  while (done < bytes) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, buffer.size()));
    const ssize_t n = ::pread(source, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "read");
    }
    if (n == 0) throw std::system_error(EIO, std::generic_category(), "read");
    append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
}

File_system& real_file_system() {
  static Posix_file_system layer;
  return layer;
}

File_system& file_system() { return *current().load(std::memory_order_acquire); }

Scoped_file_system::Scoped_file_system(File_system& layer)
    : in_force_(std::make_unique<Noted_layer>(layer)),
      previous_(current().exchange(in_force_.get(), std::memory_order_acq_rel)) {}

Scoped_file_system::~Scoped_file_system() { current().store(previous_, std::memory_order_release); }

}  // namespace sarnik
