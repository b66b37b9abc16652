#include "kolvaro_engine/temporary_directory.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/folder_checks.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/working_folders.hpp"

namespace sarnik {
namespace {

std::filesystem::path& temporary_directory_slot() {
  static std::filesystem::path folder;
  return folder;
}

// Removes what earlier instances left: every entry named <prefix>... whose
// lock can be taken. The names are gathered first, so the removals do not
// disturb the listing.
void clean_out(std::string_view prefix, const std::filesystem::path& base) {
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  std::filesystem::directory_iterator it(base, error);
  if (error) throw std::filesystem::filesystem_error("directory_iterator::directory_iterator", base, error);
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (it->path().filename().string().starts_with(prefix)) candidates.push_back(it->path());
  }
  if (error) throw std::filesystem::filesystem_error("directory_iterator::operator++", base, error);

  for (const std::filesystem::path& entry : candidates) {
    // Another user's entry or a link may have been planted under our
    // prefix: neither is ours to remove, nor to follow.
    if (!is_own_entry(entry)) {
      logging::log_warning() << "temporary directory: " << entry.filename().string()
                             << " is a link or not the user's own; left alone";
      continue;
    }
    logging::log_debug() << "clean out old temporary directory " << entry.filename().string();
    std::error_code lock_error;
    const auto lock = Sentinel::try_lock(entry, lock_error);
    if (lock_error) continue;  // a running instance holds it
    remove_quietly(entry);
  }
}

}  // namespace

const std::filesystem::path& temporary_directory() { return temporary_directory_slot(); }

Temporary_directory_guard::Temporary_directory_guard(std::filesystem::path folder, std::unique_ptr<Sentinel> lock)
    : folder_(std::move(folder)), lock_(std::move(lock)) {}

Temporary_directory_guard::Temporary_directory_guard(Temporary_directory_guard&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::move(other.lock_)) {
  other.folder_.clear();
}

Temporary_directory_guard::~Temporary_directory_guard() {
  if (!folder_.empty()) remove_quietly(folder_);
  lock_.reset();
}

Temporary_directory_guard create_temporary_directory(std::string_view prefix, const std::filesystem::path& base) {
  PRECONDITION(!prefix.empty());
  clean_out(prefix, base);
  // Why the last name could not be used, for the error when none could.
  std::error_code last_error = std::make_error_code(std::errc::file_exists);
  for (int n = 0; n < temporary_directory_attempts; ++n) {
    const std::filesystem::path folder =
        base / (std::string(prefix) + random_name_part(temporary_directory_random_length));
    // The lock first: once the folder stands, another instance's clean-out
    // may see it, and must then find it held.
    std::error_code lock_error;
    auto lock = Sentinel::try_lock(folder, lock_error);
    if (lock_error) {
      last_error = lock_error;
      continue;
    }
    logging::log_debug() << "creating temporary directory " << folder.string();
    if (const std::error_code error = make_private_folder(folder)) {  // its lock goes with `lock`
      last_error = error;
      if (error == std::errc::permission_denied)
        logging::log_warning() << "temporary directory " << folder.string() << " is not the user's own folder";
      continue;
    }
    temporary_directory_slot() = folder;
    return Temporary_directory_guard(folder, std::move(lock));
  }
  throw std::filesystem::filesystem_error("create_directory", base, last_error);
}

Temporary_directory_guard create_temporary_directory(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) throw std::filesystem::filesystem_error("temp_directory_path", error);
  return create_temporary_directory(prefix, base);
}

}  // namespace sarnik
