/*
 * Moves a folder tree by rename and falls back to copying when the rename reports that the two
 * places lie on different file systems. A copy runs from copy_folder_contents through copy_below,
 * which walks the folders, to copy_file, which carries one file's bytes, with a single buffer
 * handed down the whole way. Links and special files are refused both at the listing and at the
 * open, since the tree can change in between. Making the result durable is a separate step:
 * sync_trees does it in the caller's thread, Background_sync beside it.
 */
#include "kolvaro_engine/folder_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "foundation/thread_start.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t chunk_size = 1 << 20;

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

[[noreturn]] void refuse_entry(const fs::path& path) {
  throw std::runtime_error("Sikkerhedskopien indeholder en henvisning eller en speciel fil: " + quoted(path));
}

// Closes the descriptor on every way out of copy_file, exceptions included. A failed open leaves
// fd_ negative instead of throwing, so that copy_file can choose the error from errno.
class Source_file {
 public:
  // Opened without waiting: a pipe put in place after the listing is
  // refused below instead of blocking the copy.
  explicit Source_file(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
  ~Source_file() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, the second time perhaps hitting a file opened
  // since.
  Source_file(const Source_file&) = delete;
  Source_file& operator=(const Source_file&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void copy_file(const fs::path& from, const fs::path& to, char* buffer) {
  Source_file source(from);
  // O_NOFOLLOW refuses a link put in place after the listing; ELOOP says so.
  if (source.fd() < 0 && errno == ELOOP) refuse_entry(from);
  const std::string read_error = "Kunne ikke læse filen " + quoted(from);
  const auto failed_read = [&](int error) {
    return std::runtime_error(with_danish_reason(read_error, std::error_code(error, std::generic_category())));
  };
  if (source.fd() < 0) throw failed_read(errno);
  struct stat st {};
  // Asks the open descriptor and not the path, so the answer concerns the very file that is read
  // below.
  if (::fstat(source.fd(), &st) != 0) throw failed_read(errno);
  if (!S_ISREG(st.st_mode)) refuse_entry(from);
  // Errors from failed_read are plain std::runtime_error and pass the handler below untouched;
  // only the file layer's std::system_error gets the "kopiere" text.
  try {
    const auto target = file_system().open_for_writing(to);
    for (;;) {
      const ssize_t n = ::read(source.fd(), buffer, chunk_size);
      // A signal interrupted the read before any byte came: nothing is lost by asking again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw failed_read(errno);
      if (n == 0) break;
      target->append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    // Closed inside the try, so that an error thrown by closing is reported as a failed copy too.
    target->close();
  } catch (const std::system_error& e) {
    throw std::runtime_error(with_danish_reason("Kunne ikke kopiere filen " + quoted(from), e.code()));
  }
}

void copy_below(const fs::path& from, const fs::path& to, char* buffer) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    // symlink_status does not follow links: a link to a folder shows up as a link and ends in
    // refuse_entry instead of being walked.
    const fs::file_status status = entry.symlink_status();
    const fs::path target = to / entry.path().filename();
    if (fs::is_directory(status)) {
      std::error_code error;
      if (!fs::create_directory(target, error)) {
        // create_directory returns false without an error when the folder is already there; that
        // counts as a failure here, so two trees are never merged silently.
        if (!error) error = std::make_error_code(std::errc::file_exists);
        throw fs::filesystem_error("create_directory", target, error);
      }
      copy_below(entry.path(), target, buffer);
    } else if (fs::is_regular_file(status)) {
      copy_file(entry.path(), target, buffer);
    } else {
      refuse_entry(entry.path());
    }
  }
}

}  // namespace

void copy_folder_contents(const fs::path& from, const fs::path& to) {
  // One allocation of 1 MiB (1 << 20 = 1,048,576 bytes) serves every file of the tree, and it lies
  // on the heap because it is large for a stack.
  const auto buffer = std::make_unique<char[]>(chunk_size);
  copy_below(from, to, buffer.get());
}

bool move_or_copy_folder(const fs::path& from, const fs::path& to) {
  try {
    file_system().rename(from, to);
    return true;
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::cross_device_link) throw;
  }
  std::error_code error;
  if (!fs::create_directory(to, error)) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
    throw fs::filesystem_error("create_directory", to, error);
  }
  copy_folder_contents(from, to);
  return false;
}

bool move_or_copy_folder_contents(const fs::path& from, const fs::path& to) {
  // A rename would carry links along unseen, so the whole tree is checked before the first entry
  // moves.
  check_plain_tree(from);
  // Listed before the first rename: a folder read while it changes may skip names.
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) names.push_back(entry.path().filename());
  bool first = true;
  for (const fs::path& name : names) {
    try {
      file_system().rename(from / name, to / name);
    } catch (const std::system_error& e) {
      // Every entry lies where the first one does: only the first can cross.
      if (!first || e.code() != std::errc::cross_device_link) throw;
      copy_folder_contents(from, to);
      return false;
    }
    first = false;
  }
  return true;
}

// Stops at the first folder that fails; those after it in the list are then not synchronised.
void sync_trees(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    try {
      file_system().sync_tree(folder);
    } catch (const std::system_error& e) {
      throw std::runtime_error(with_danish_reason("Fejl ved skrivning af mappen " + quoted(folder), e.code()));
    }
  }
}

// The lambda holds its own copy of the path, since the caller's may be gone while the thread still
// runs.
Background_sync::Background_sync(const fs::path& folder) : done_(start_beside([folder] { sync_tree(folder); })) {}

Background_sync::~Background_sync() {
  // A sync that got no thread of its own is not made for nobody.
  if (!done_.valid() || done_.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) return;
  try {
    done_.get();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the caller failed already, or never asked
  }
}

// get() empties the future: a second call returns at once, and an error is thrown only the first
// time. The destructor likewise finds nothing left to wait for.
void Background_sync::wait() {
  if (done_.valid()) done_.get();
}

bool same_file_system(const fs::path& a, const fs::path& b) {
  // stat follows links, so a link is judged by where its target lies.
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

void check_plain_tree(const fs::path& folder) {
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    const fs::file_status status = it->symlink_status();
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) refuse_entry(it->path());
  }
}

}  // namespace sarnik
