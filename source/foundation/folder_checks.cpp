#include "foundation/folder_checks.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sarnik {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A file as the file system knows it, whatever its names.
struct File_key {
  dev_t device;
  ino_t inode;
  bool operator==(const File_key&) const = default;
};

File_key key_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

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

bool lies_in_any_folder(const std::filesystem::path& path, std::span<const std::filesystem::path> folders) {
  std::vector<File_key> wanted;
  for (const auto& folder : folders) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) wanted.push_back(key_of(st));
  }
  if (wanted.empty()) return false;
  std::error_code error;
  std::filesystem::path place = std::filesystem::absolute(path, error);
  if (error) place = path;
  // A file, or a name not made yet, lies in the folder it would be made in.
  const auto open_folder = [](const std::filesystem::path& p) { return ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); };
  int folder = open_folder(place);
  while (folder < 0 && place.has_relative_path()) {
    place = place.parent_path();
    folder = open_folder(place);
  }
  // Upwards through the file system's own "..", which leads from the root of
  // a mount to the folder it is mounted on, whatever names led down.
  bool inside = false;
  std::optional<File_key> below;
  while (folder >= 0) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) break;
    const File_key key = key_of(st);
    if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
      inside = true;
      break;
    }
    if (below == key) break;  // the root is its own ".."
    below = key;
    const int up = ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = up;
  }
  if (folder >= 0) ::close(folder);
  return inside;
}

}  // namespace sarnik
