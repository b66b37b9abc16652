#include "foundation/sentinel.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_system.hpp"

namespace sarnik {
namespace {

// One try: open (or create) the lock file, lock it without waiting, and make
// sure the name still leads to the file we locked. A holder releases by
// removing the name before closing, so a file we opened just before that
// removal is locked in vain: then we start over with the new file.
// The name is never followed as a link: a link standing there would make us
// create or lock a file elsewhere. No holder ever makes one, so it is removed
// like a stale lock file (the link only, never what it leads to). A pipe or
// another file that is no regular file is not opened in a way that waits, and
// refuses the lock.
// A failure sets `error`: held_elsewhere() for a lock another holds, else
// why the lock file could not be used.
int try_once(const std::filesystem::path& lock_path, std::error_code& error) {
  const auto failed = [&](int code) {
    error = code == EWOULDBLOCK ? Sentinel::lock_failed::held_elsewhere() : std::error_code(code, std::generic_category());
    return -1;
  };
  for (int round = 0; round < 100; ++round) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int code = errno;
      struct stat standing {};
      if (code == ELOOP && ::lstat(lock_path.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode) &&
          ::unlink(lock_path.c_str()) == 0)
        continue;
      return failed(code);
    }
    const int code = lock_file_named(fd, lock_path);
    if (code == 0) return fd;
    ::close(fd);
    // EEXIST: something else than a file stands under the lock file's name.
    // ENOENT: the name was released meanwhile; start over.
    if (code != ENOENT) return failed(code);
  }
  error = Sentinel::lock_failed::held_elsewhere();  // taken and released by others all the while
  return -1;
}

}  // namespace

Sentinel::lock_failed::lock_failed(const std::filesystem::path& target, std::error_code code)
    : std::runtime_error("Låsning af \"" + target.string() + "\" mislykkedes"),
      code_(code),
      lock_path_(lock_file_path(target)) {}

Sentinel::lock_failed::lock_failed(const Own_text& text) : std::runtime_error(text.text), own_text_(true) {}

Sentinel::lock_failed::lock_failed(const Own_text& text, const lock_failed& cause)
    : std::runtime_error(text.text), code_(cause.code_), lock_path_(cause.lock_path_), own_text_(true) {}

Sentinel::Sentinel(std::filesystem::path target, std::filesystem::path lock_path, int fd)
    : target_(std::move(target)), lock_path_(std::move(lock_path)), fd_(fd) {}

Sentinel::~Sentinel() {
  if (fd_ < 0) return;
  ::unlink(lock_path_.c_str());
  ::close(fd_);
}

std::filesystem::path Sentinel::lock_file_path(const std::filesystem::path& target) {
  std::string name = "~";
  name += target.filename().string();
  name += ".lock";
  return target.parent_path() / name;
}

bool Sentinel::is_lock_file_name(std::string_view name) {
  return name.size() >= 6 && name.starts_with('~') && name.ends_with(".lock");
}

std::unique_ptr<Sentinel> Sentinel::try_lock(const std::filesystem::path& target, std::error_code& error) {
  auto lock_path = lock_file_path(target);
  std::error_code why;
  const int fd = try_once(lock_path, why);
  if (fd < 0)
    error = std::make_error_code(std::errc::file_exists);
  else
    error.clear();
  return std::unique_ptr<Sentinel>(new Sentinel(target, std::move(lock_path), fd));
}

std::unique_ptr<Sentinel> Sentinel::lock(const std::filesystem::path& target, int attempts) {
  auto lock_path = lock_file_path(target);
  for (;;) {
    std::error_code why;
    const int fd = try_once(lock_path, why);
    if (fd >= 0) return std::unique_ptr<Sentinel>(new Sentinel(target, std::move(lock_path), fd));
    if (attempts <= 1) throw lock_failed(target, why);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --attempts;
  }
}

}  // namespace sarnik
