#pragma once
// The file layer: every write of a data file, and every read of the files
// and folders the program reads (a book's folder among them), reaches the
// operating system through one small interface, so that tests can put a
// layer in its place that fails chosen calls (fault_injection.hpp). The
// identity of an open file and how its file system keeps its times go
// through it too, so a test may play another file system.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace sarnik {

// The identity of a file's present content as the system keeps it: a file
// replaced or written since has another. The change time is part of it
// because, on a file system whose change time is the kernel's own
// (Stamp_keeping), no program can set it: every write, every change of the
// other times, every rename and link moves it, so content changed in place
// and its modification time put back (as cp -p, rsync -t and touch -r leave
// a file) still shows. A change within one step of the file system's times
// can keep all of it.
struct File_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const File_identity&, const File_identity&) = default;
};

// How the file system of a file keeps its times, as far as they show a
// change of the file in its identity.
struct Stamp_keeping {
  // The change time is the kernel's own: set from the machine's clock at
  // every change, and by no program (ext2/3/4, XFS, Btrfs, tmpfs, F2FS and
  // the like). FUSE, FAT, exFAT, NTFS and network file systems keep one that
  // follows the modification time or another machine's clock, so putting
  // the times back puts it back too; a file system not known counts as one
  // of these.
  bool kernel_change_time = false;
  // The step in which its times move: two changes within one step may leave
  // the same times.
  std::int64_t step_ns = 2'000'000'000;
};

// Whether the kernel keeps the change time itself on a file system of the
// kind statfs calls `type` (its f_type): ext2/3/4, XFS, Btrfs, tmpfs, F2FS,
// ZFS, bcachefs and the like.
bool kernel_keeps_change_time(std::int64_t type);

// Whether an identity taken at `taken_ns` (the real-time clock) is one that
// no later change of the file can keep: on a file system whose change time
// is the kernel's own, taken more than one step after the file's last
// change. An identity taken sooner is "racily clean": a change in the same
// step may have left it as it was. On any other file system no identity is.
bool identity_settled(const File_identity& identity, const Stamp_keeping& keeping, std::int64_t taken_ns);

// The real-time clock in nanoseconds, as identity_settled takes it.
std::int64_t clock_now_ns();

// The calls of the file layer, each of which a test can make fail.
enum class File_operation {
  open,
  write,
  close,
  sync,
  rename,
  link,
  remove,
  sync_folder,
  sync_files,
  sync_tree,
  open_for_reading,
  read,
  status,
  list_folder,
  resolve,
  lock
};

// One entry of a folder's listing: its path (the folder's path and its name)
// and its kind as the listing gives it, a link not followed (unknown where
// the listing does not tell).
struct Listed_entry {
  std::filesystem::path path;
  std::filesystem::file_type type = std::filesystem::file_type::unknown;
};

// A file opened for writing. Failures throw std::system_error carrying the
// operating system's error code. Destroying a file that is still open closes
// it without reporting anything.
class Writable_file {
 public:
  virtual ~Writable_file() = default;
  // Writes all of `data` at the end of the file.
  virtual void append(std::string_view data) = 0;
  // Writes the first `bytes` bytes of the open file `source` (read from its
  // start, whatever its offset) at the end of the file. This default reads
  // them in pieces and appends each (so a layer that counts appends counts
  // them); the operating system's layer copies inside the kernel. A source
  // shorter than `bytes` throws std::system_error (EIO).
  virtual void append_copy(int source, std::uint64_t bytes);
  // Makes the written content durable (fdatasync).
  virtual void sync() = 0;
  // Closes the file; the file is closed afterwards even when this throws.
  virtual void close() = 0;
};

// A lock on a file that holds across running processes until the object
// ends (File_system::lock_file).
class File_lock {
 public:
  virtual ~File_lock() = default;
};

// Locks the open file `fd` exclusively without waiting (flock) and makes sure
// that `path`, a link not followed, still names it: 0, or why not as an
// errno value: EWOULDBLOCK when another holds it, ENOENT when `path` names
// nothing or another file (its holder removed it before it let go), EEXIST
// when the file is no plain file, else the system's. The caller closes `fd`
// to let go. The platform's one way to take such a lock, for lock files as
// for the files a writer holds while it writes them.
int lock_file_named(int fd, const std::filesystem::path& path);

// The operations on names and folders. Every one throws std::system_error on
// failure, with the failing path in its text. A call added here is also
// passed on by the layer through which file_system() hands out the layer in
// force (file_system.cpp), which would otherwise answer it from the system.
class File_system {
 public:
  virtual ~File_system() = default;
  // Creates the file, or empties an existing one, for writing.
  virtual std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) = 0;
  // Opens an existing file for writing at its end; nothing in it changes.
  // Counted as an open by the layers that count calls.
  virtual std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) = 0;
  // Gives `from` the name `to` in one step, replacing what `to` named.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Gives the existing file a second name; `new_name` must not exist.
  virtual void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) = 0;
  // Removes the name; a name that does not exist is no error.
  virtual void remove(const std::filesystem::path& path) = 0;
  // Makes the folder's entries (creations, renames, removals) durable.
  virtual void sync_folder(const std::filesystem::path& folder) = 0;
  // The bytes this process's user may still write on the file system of the
  // existing folder `folder` (the operating system's figure for the free
  // blocks open to users), and that file system's block size. A layer that
  // does not override it asks the operating system.
  struct Room {
    std::uintmax_t available = 0;
    std::uintmax_t block_size = 512;
  };
  virtual Room room_in(const std::filesystem::path& folder);
  // Makes the content of the existing files `files` and the entries of the
  // existing folders `folders` durable, waiting for these alone, not for
  // what others write to the same file system meanwhile. The writes of all
  // the files are begun before the first wait, and the waits overlap: one
  // call in place of a sync of each of many files, which would each wait for
  // the disk in turn. A folder may be reached through a link; a file that is
  // gone or is no plain file (a link among them) is a failure, while a
  // folder on a file system that cannot sync folders is none. A layer that
  // does not override it asks the operating system.
  virtual void sync_files(std::span<const std::filesystem::path> files,
                          std::span<const std::filesystem::path> folders);
  // Makes the tree below the existing folder `folder` durable: the content of
  // every file in it, the entries of every folder in it and the folder's own
  // entry in its parent. Links are not followed and what is neither file nor
  // folder is passed over; a file gone since the listing is no error. Waits
  // for these files alone, not for what others write to the same file
  // system meanwhile, and has the writes of all begun before it waits for
  // the first. A layer that does not override it asks the operating system.
  virtual void sync_tree(const std::filesystem::path& folder);
  // The identity of the open file `fd` (fstat); empty when the system cannot
  // tell. A layer that does not override it asks the operating system.
  virtual std::optional<File_identity> identity_of(int fd);
  // How the file system of the open file `fd` keeps its times; empty when
  // the system cannot tell. A layer that does not override it knows the
  // file system by its kind (fstatfs, kernel_keeps_change_time) and takes
  // the step from the times identity_of(fd) gives: two seconds where they
  // are whole seconds (some file systems keep no more, FAT keeps steps of
  // two), else the tick of the kernel's coarse clock, with which it stamps
  // files.
  virtual std::optional<Stamp_keeping> stamp_keeping_of(int fd);
  // Waits `nanoseconds` of the real-time clock, for a file's times to fall
  // behind it (identity_settled). A layer that does not override it sleeps.
  virtual void wait_for_times(std::int64_t nanoseconds);
  // Locks the existing file `path` (a link is not followed), opened for
  // reading, as lock_file_named does, for as long as the returned lock
  // lives. Empty, with `error` set, when it cannot be had: another holds it
  // (resource_unavailable_try_again), nothing or another file is there
  // (no_such_file_or_directory), it is no plain file (file_exists), or the
  // system's reason (a file system without such locks among them). A layer
  // that does not override it asks the operating system.
  virtual std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error);

  // Reading. Each is the system call it is named after, with its result:
  // -1 with errno set on failure (EINTR is the caller's to retry). A layer
  // that does not override them asks the operating system.
  // open(path, O_RDONLY | flags).
  virtual int open_for_reading(const std::filesystem::path& path, int flags);
  // read(fd, data, length) of a file opened by open_for_reading.
  virtual ssize_t read(int fd, void* data, std::size_t length);
  // pread(fd, data, length, offset) of a file opened by open_for_reading.
  virtual ssize_t read_at(int fd, void* data, std::size_t length, off_t offset);
  // stat(path), or lstat(path) when `follow` is false.
  virtual int status(const std::filesystem::path& path, struct stat& result, bool follow);
  // fstat(fd) of a file opened by open_for_reading; counted as a status by
  // the layers that count calls, under the path the file was opened by.
  virtual int status_of(int fd, struct stat& result);
  // The entries of the folder (without "." and ".."), in the listing's
  // order, with the kinds the listing gives: no entry is looked at, so an
  // entry's kind is unknown where the file system's listing tells none (the
  // caller looks where it needs to). On failure `error` is set and the
  // entries listed so far come back.
  virtual std::vector<Listed_entry> list_folder(const std::filesystem::path& folder, std::error_code& error);
  // `path` with its links, "." and ".." resolved as far as it exists, the
  // rest appended (std::filesystem::weakly_canonical); on failure `error` is
  // set and the result is empty.
  virtual std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& error);
};

// A layer that changes only how files are written: every reading call is
// passed on to `base` (which must outlive it).
class Reading_passed_on : public File_system {
 public:
  explicit Reading_passed_on(File_system& base) : reading_base_(base) {}
  int open_for_reading(const std::filesystem::path& path, int flags) override;
  ssize_t read(int fd, void* data, std::size_t length) override;
  ssize_t read_at(int fd, void* data, std::size_t length, off_t offset) override;
  int status(const std::filesystem::path& path, struct stat& result, bool follow) override;
  int status_of(int fd, struct stat& result) override;
  std::vector<Listed_entry> list_folder(const std::filesystem::path& folder, std::error_code& error) override;
  std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& error) override;
  std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error) override;

 private:
  File_system& reading_base_;
};

// How the operating system's layer hands a file's bytes to the kernel: it
// writes them (Writable_file::append) with write(2), and copies them inside
// the kernel (Writable_file::append_copy) by sharing their extents, else by
// copy_file_range. A test puts another in place to play a file system whose
// kernel copy refuses or copies nothing (the layer then reads and writes),
// or whose write takes nothing and tells of no error, as some network and
// FUSE file systems answer when they can take no more.
class Kernel_io {
 public:
  virtual ~Kernel_io() = default;
  // write(fd, data, length): the bytes written (0 for none), or -1 with
  // errno set.
  virtual ssize_t write(int fd, const void* data, std::size_t length);
  // Makes `destination` share the whole of `source` (FICLONE): 0, or -1 with
  // errno set.
  virtual int clone(int destination, int source);
  // copy_file_range(source, from, destination, nullptr, length, 0): the bytes
  // copied (0 for none), or -1 with errno set.
  virtual ssize_t copy_range(int source, loff_t* from, int destination, std::size_t length);
};

// Puts `io` in force for the lifetime of this object (for tests; made
// before, and ended after, any file is written meanwhile).
class Scoped_kernel_io {
 public:
  explicit Scoped_kernel_io(Kernel_io& io);
  ~Scoped_kernel_io();
  Scoped_kernel_io(const Scoped_kernel_io&) = delete;
  Scoped_kernel_io& operator=(const Scoped_kernel_io&) = delete;

 private:
  Kernel_io* previous_;
};

// The operating system's own file layer.
File_system& real_file_system();

// The file layer in force (the real one unless a test has put another in
// place), as every caller reaches it: a call that fails for a reason of the
// system is noted as it comes back (System_failure_watch::note, os_error.hpp),
// before any caller turns it into words, so that failures on several threads
// are ordered by when they came, not by when they were told. EINTR, and a
// lock that another holds or that finds no plain file (lock_file's answers),
// are no failures; a call that throws std::bad_alloc notes running out of
// memory.
File_system& file_system();

// Puts `layer` in force for the lifetime of this object and restores the
// previous one afterwards. Meant for tests and for scratch files that need no
// durability (unsynced_file_system.hpp); install it before other threads
// write files, and end it after they stopped.
class Scoped_file_system {
 public:
  explicit Scoped_file_system(File_system& layer);
  ~Scoped_file_system();
  Scoped_file_system(const Scoped_file_system&) = delete;
  Scoped_file_system& operator=(const Scoped_file_system&) = delete;

 private:
  std::unique_ptr<File_system> in_force_;  // `layer` as file_system() hands it out
  File_system* previous_;
};

}  // namespace sarnik
