#pragma once
// The running instance's own scratch folder under the system's temporary
// folder ($TMPDIR when set, else /tmp): <prefix> and a random part nobody can
// predict, made in one step with access for the user only (0700), and held by
// the lock file ~<folder name>.lock beside it for as long as the instance
// runs. Folders that earlier instances left behind (after a crash) are
// removed at start; a folder whose lock another running instance holds, a
// link, and an entry that is not the user's own are never touched.
#include <filesystem>
#include <memory>
#include <string_view>

#include "foundation/sentinel.hpp"

namespace sarnik {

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
// name whose lock or folder cannot be had is given up for another. Throws the
// filesystem errors "directory_iterator::directory_iterator" (and the
// listing's own errors), and "create_directory" naming `base` when none of
// temporary_directory_attempts names could be used. Precondition:
// !prefix.empty().
Temporary_directory_guard create_temporary_directory(std::string_view prefix, const std::filesystem::path& base);

// The same in the system's temporary folder (TMPDIR, else /tmp); throws the
// filesystem error "temp_directory_path" when that cannot be found.
Temporary_directory_guard create_temporary_directory(std::string_view prefix);

// The prefix the program uses.
inline constexpr std::string_view temporary_directory_prefix = "kolvaro-temp-";

}  // namespace sarnik
