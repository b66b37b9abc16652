#pragma once
// The file layer: every write of a data file reaches the operating system
// through one small interface, so that tests can put a layer in its place that
// fails chosen calls (fault_injection.hpp). Reading needs no such layer.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

namespace sarnik {

// The calls of the file layer, each of which a test can make fail.
enum class File_operation { open, write, close, sync, rename, link, remove, sync_folder, sync_files, sync_tree };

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

// The operations on names and folders. Every one throws std::system_error on
// failure, with the failing path in its text.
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
};

// The operating system's own file layer.
File_system& real_file_system();

// The file layer in force: the real one unless a test has put another in place.
File_system& file_system();

// Puts `layer` in force for the lifetime of this object and restores the
// previous one afterwards. Meant for tests and for scratch files that need no
// durability (unsynced_file_system.hpp); install it before other threads
// write files.
class Scoped_file_system {
 public:
  explicit Scoped_file_system(File_system& layer);
  ~Scoped_file_system();
  Scoped_file_system(const Scoped_file_system&) = delete;
  Scoped_file_system& operator=(const Scoped_file_system&) = delete;

 private:
  File_system* previous_;
};

}  // namespace sarnik
