#include "foundation/folder_checks.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>


namespace sarnik {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::string random_name_part(std::size_t length) {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string part;
  while (part.size() < length) {
    std::array<unsigned char, 32> bytes{};
    const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(last_error(), "getrandom");
    }
    // Bytes of 252 and more are dropped, so every character is equally likely.
    for (ssize_t i = 0; i < got && part.size() < length; ++i)
      if (bytes[static_cast<std::size_t>(i)] < 252) part += alphabet[bytes[static_cast<std::size_t>(i)] % 36];
  }
  return part;
}

std::error_code make_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return last_error();
  // The umask may have taken more than asked; the folder is still new and
  // ours, so it is given exactly its mode by a handle that cannot be a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::make_error_code(std::errc::permission_denied);
  struct stat st {};
  const bool own_folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                          ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return own_folder ? std::error_code() : std::make_error_code(std::errc::permission_denied);
}

bool is_own_entry(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && st.st_uid == ::geteuid();
}

std::error_code folder_write_error(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // Only a file system without unnamed files gets the named try.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_error();
  const std::filesystem::path probe = folder / (".skriveprøve-" + random_name_part(12));
  fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

std::filesystem::path resolved_place(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path place = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  // Bounded as the system bounds its own walks through links, so a ring of
  // links ends too.
  for (int hop = 0; hop < 40; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(place, error)) || error) break;
    const fs::path target = fs::read_symlink(place, error);
    if (error) break;
    place = target.is_absolute() ? target : place.parent_path() / target;
  }
  const fs::path resolved = fs::weakly_canonical(place, error);
  return error ? place.lexically_normal() : resolved;
}

bool lies_in_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path target = resolved_place(path);
  const std::filesystem::path base = resolved_place(folder);
  auto t = target.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // a trailing separator
    if (t == target.end() || *t != *b) return false;
  }
  return true;
}

}  // namespace sarnik
