#pragma once
// Lock files. A Sentinel is an exclusive lock on a file or folder that holds
// across running instances of the program: the lock file "~<name>.lock" beside
// the target, held open under flock(). A lock file left behind by a process
// that ended never blocks, and the same process cannot take a held lock twice.
// The lock file's name is never followed as a link: a link standing there is
// removed as a stale lock would be, and anything else that is no regular file
// refuses the lock.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace sarnik {

class Sentinel {
 public:
  // "Låsning af \"<target>\" mislykkedes", whatever the reason.
  class lock_failed : public std::runtime_error {
   public:
    // `code`: why the last try failed (held_elsewhere() when it is held).
    explicit lock_failed(const std::filesystem::path& target, std::error_code code = held_elsewhere());
    // Why the lock could not be had: held_elsewhere() when another holds
    // it, else the system's reason the lock file could not be used (no
    // access to it or its folder, a folder standing in its place, ...).
    std::error_code code() const noexcept { return code_; }
    // The lock file, when known.
    const std::filesystem::path& lock_path() const noexcept { return lock_path_; }
    // Whether what() is a caller's own text for the user rather than
    // "Låsning af ... mislykkedes".
    bool has_own_text() const noexcept { return own_text_; }
    // The code of a lock another holds.
    static std::error_code held_elsewhere() { return std::make_error_code(std::errc::resource_unavailable_try_again); }

   protected:
    // For a failure that a caller names in its own words (what is locked,
    // rather than the lock's path).
    struct Own_text {
      std::string text;
    };
    explicit lock_failed(const Own_text& text);
    // The same, keeping the code and lock file of the failure it tells of.
    lock_failed(const Own_text& text, const lock_failed& cause);

   private:
    std::error_code code_ = held_elsewhere();
    std::filesystem::path lock_path_;
    bool own_text_ = false;
  };

  // Takes the lock with up to `attempts` tries 100 ms apart (at least one).
  // Throws lock_failed when every try failed.
  static std::unique_ptr<Sentinel> lock(const std::filesystem::path& target, int attempts);

  // One try. Always returns a Sentinel; on success `error` is cleared, on any
  // failure it is std::errc::file_exists and the returned object holds nothing.
  static std::unique_ptr<Sentinel> try_lock(const std::filesystem::path& target, std::error_code& error);

  // "~" + the target's file name + ".lock" in the target's folder (a target
  // ending in a separator gives "~.lock" inside that folder).
  static std::filesystem::path lock_file_path(const std::filesystem::path& target);
  // Whether a file name (without folder) has the form of a lock file's.
  static bool is_lock_file_name(std::string_view name);

  // Releases a held lock: the lock file is removed, then closed. Never throws.
  ~Sentinel();
  Sentinel(const Sentinel&) = delete;
  Sentinel& operator=(const Sentinel&) = delete;

  bool holds_lock() const { return fd_ >= 0; }
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& lock_path() const { return lock_path_; }

 private:
  Sentinel(std::filesystem::path target, std::filesystem::path lock_path, int fd);

  std::filesystem::path target_;
  std::filesystem::path lock_path_;
  int fd_;  // the open lock file; -1 when nothing is held
};

}  // namespace sarnik
