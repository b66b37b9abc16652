#include "kolvaro_engine/temporary_directory.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "foundation/contract.hpp"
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
  // Why the last number could not be used, for the error when none could.
  std::error_code last_error = std::make_error_code(std::errc::file_exists);
  for (int n = 0; n < temporary_directory_attempts; ++n) {
    const std::filesystem::path folder = base / (std::string(prefix) + std::to_string(n));
    std::error_code error;
    const bool taken = std::filesystem::exists(std::filesystem::symlink_status(folder, error));
    if (error && error != std::errc::no_such_file_or_directory)
      throw std::filesystem::filesystem_error("exists", folder, error);
    if (taken) continue;
    logging::log_debug() << "creating temporary directory " << folder.string();
    std::error_code lock_error;
    auto lock = Sentinel::try_lock(folder, lock_error);
    if (lock_error) {  // another instance is at this number right now
      last_error = lock_error;
      continue;
    }
    if (!std::filesystem::create_directory(folder, error) || error) {  // its lock goes with `lock`
      last_error = error ? error : std::make_error_code(std::errc::file_exists);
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
