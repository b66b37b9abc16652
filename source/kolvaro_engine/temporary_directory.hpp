#pragma once
// The running instance's own scratch folder under the system's temporary
// folder (system_temporary_folder): <prefix> and a random part nobody can
// predict, made in one step with access for the user only (0700), and held by
// the lock file ~<folder name>.lock beside it for as long as the instance
// runs. Folders that earlier instances left behind (after a crash) are
// removed at start; a folder whose lock another running instance holds, a
// link, and an entry that is not the user's own are never touched.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "foundation/sentinel.hpp"

namespace sarnik {

// The system's temporary folder cannot hold the program's scratch folder (or
// that folder no working folder of the running program): it is no folder,
// the user may not list or write in it, or it is full. The user can mend
// this, so what() is the text the start tells under its failure title:
// "Den midlertidige mappe\n\"<folder>\"\nkan ikke bruges: <Danish reason>.\n\n
// <what to do>", what to do being to make room (a full drive or quota), to
// give oneself access (access refused), and in any case that the
// environment variable TMPDIR may name another folder.
class Temporary_folder_unusable : public std::runtime_error {
 public:
  Temporary_folder_unusable(std::filesystem::path folder, std::error_code reason);
  // The system's temporary folder, or the program's own folder in it where
  // a working folder could not be made there (working_folders.hpp).
  const std::filesystem::path& folder() const noexcept { return folder_; }
  std::error_code code() const noexcept { return code_; }

 private:
  std::filesystem::path folder_;
  std::error_code code_;
};

// The system's temporary folder as the C++ library finds it: the first of the
// environment variables TMPDIR, TMP, TEMP and TEMPDIR that is set and not
// empty, else /tmp. Whether it is a usable folder is not looked at.
std::filesystem::path system_temporary_folder();

// The folder made by the last create_temporary_directory; empty before. Set on
// the user-interface thread before any other thread starts, read anywhere.
const std::filesystem::path& temporary_directory();

// Holds the folder's lock. Its end removes the folder with all it holds
// (errors ignored), then releases the lock.
class Temporary_directory_guard {
 public:
  Temporary_directory_guard(std::filesystem::path folder, std::unique_ptr<Sentinel> lock);
  // The moved-from guard holds nothing and its end does nothing.
  Temporary_directory_guard(Temporary_directory_guard&& other) noexcept;
  Temporary_directory_guard& operator=(Temporary_directory_guard&&) = delete;
  Temporary_directory_guard(const Temporary_directory_guard&) = delete;
  Temporary_directory_guard& operator=(const Temporary_directory_guard&) = delete;
  ~Temporary_directory_guard();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Sentinel> lock_;
};

// How many names create_temporary_directory tries before it gives up, and
// the length of their random part.
inline constexpr int temporary_directory_attempts = 1000;
inline constexpr std::size_t temporary_directory_random_length = 12;

// Removes the stale entries named <prefix>... in `base` that are the user's
// own (links and other users' entries are left alone) and whose lock can be
// taken, then takes the lock of a new random name and makes that folder
// (make_private_folder), sets temporary_directory() and returns the guard. A
// name that another holds or that something else stands under is given up
// for another. Throws Temporary_folder_unusable naming `base` when `base`
// cannot be listed (through the file layer), when a lock file or folder
// cannot be made there for a reason that no other name escapes (access
// refused, no room, a failing drive, ...), or when none of
// temporary_directory_attempts names could be used. Precondition:
// !prefix.empty().
Temporary_directory_guard create_temporary_directory(std::string_view prefix, const std::filesystem::path& base);

// The same in system_temporary_folder(); throws Temporary_folder_unusable
// naming it when it is missing or no folder (as the file layer's status
// sees it).
Temporary_directory_guard create_temporary_directory(std::string_view prefix);

// Whether the program's temporary folder can take `bytes` more: a file of
// that size is written there through the file layer and removed again.
// Throws Temporary_folder_unusable naming the system's temporary folder (the
// one temporary_directory() lies in) with the reason the file could not be
// made or written. Precondition: !temporary_directory().empty().
void check_room_in_temporary_directory(std::uintmax_t bytes);

// The prefix the program uses.
inline constexpr std::string_view temporary_directory_prefix = "kolvaro-temp-";

}  // namespace sarnik
