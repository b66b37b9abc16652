#include "kolvaro_engine/temporary_directory.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "foundation/contract.hpp"
#include "foundation/environment.hpp"
#include "foundation/file_system.hpp"
#include "foundation/folder_checks.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "kolvaro_engine/working_folders.hpp"

namespace sarnik {
namespace {

std::string unusable_text(const std::filesystem::path& folder, std::error_code reason) {
  logging::log_error() << "the temporary folder " << folder.string() << " cannot be used: " << reason.message();
  const bool errno_value =
      reason.category() == std::generic_category() || reason.category() == std::system_category();
  const char* advice = "Sæt miljøvariablen TMPDIR til en mappe, du kan skrive i.";
  switch (errno_value ? reason.value() : 0) {
    case ENOSPC:
    case EDQUOT:
      advice = "Gør plads på drevet, eller sæt miljøvariablen TMPDIR til en mappe med plads, som du kan skrive i.";
      break;
    case EACCES:
    case EPERM:
      advice = "Giv dig selv adgang til mappen, eller sæt miljøvariablen TMPDIR til en mappe, du kan skrive i.";
      break;
    default:
      break;
  }
  return "Den midlertidige mappe\n" + in_quotes(folder.string()) + "\nkan ikke bruges: " + danish_reason(reason) +
         ".\n\n" + advice;
}

// Whether a lock file could not be made under one name for a reason of that
// name alone (another instance holds it, something else stands there), so
// that another name may do; any other reason holds for every name.
bool only_this_name(std::error_code reason) {
  return reason == Sentinel::lock_failed::held_elsewhere() || reason == std::errc::file_exists ||
         reason == std::errc::is_a_directory || reason == std::errc::too_many_symbolic_link_levels;
}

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
  for (const Listed_entry& entry : file_system().list_folder(base, error))
    if (entry.path.filename().string().starts_with(prefix)) candidates.push_back(entry.path);
  if (error) throw Temporary_folder_unusable(base, error);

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

Temporary_folder_unusable::Temporary_folder_unusable(std::filesystem::path folder, std::error_code reason)
    : std::runtime_error(unusable_text(folder, reason)), folder_(std::move(folder)), code_(reason) {}

std::filesystem::path system_temporary_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (std::string value = get_environment_variable(name); !value.empty()) return value;
  return "/tmp";
}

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
    std::unique_ptr<Sentinel> lock;
    try {
      lock = Sentinel::lock(folder, 1);
    } catch (const Sentinel::lock_failed& e) {
      if (!only_this_name(e.code())) throw Temporary_folder_unusable(base, e.code());
      last_error = e.code();
      continue;
    }
    logging::log_debug() << "creating temporary directory " << folder.string();
    if (const std::error_code error = make_private_folder(folder)) {  // its lock goes with `lock`
      // Taken since the lock was, or something not the user's own stands
      // there now: another name may do.
      if (error != std::errc::file_exists && error != std::errc::permission_denied)
        throw Temporary_folder_unusable(base, error);
      last_error = error;
      if (error == std::errc::permission_denied)
        logging::log_warning() << "temporary directory " << folder.string() << " is not the user's own folder";
      continue;
    }
    temporary_directory_slot() = folder;
    return Temporary_directory_guard(folder, std::move(lock));
  }
  throw Temporary_folder_unusable(base, last_error);
}

Temporary_directory_guard create_temporary_directory(std::string_view prefix) {
  const std::filesystem::path base = system_temporary_folder();
  struct stat status {};
  if (file_system().status(base, status, true) != 0)
    throw Temporary_folder_unusable(base, std::error_code(errno, std::generic_category()));
  if (!S_ISDIR(status.st_mode)) throw Temporary_folder_unusable(base, std::make_error_code(std::errc::not_a_directory));
  return create_temporary_directory(prefix, base);
}

void check_room_in_temporary_directory(std::uintmax_t bytes) {
  const std::filesystem::path& folder = temporary_directory();
  PRECONDITION(!folder.empty());
  const std::filesystem::path probe = folder / ".pladsprøve";
  const auto remove_probe = [&probe] {
    try {
      file_system().remove(probe);
    } catch (const std::system_error& e) {
      logging::log_warning() << "the room probe " << probe.string() << " could not be removed: " << e.what();
    }
  };
  try {
    const std::unique_ptr<Writable_file> file = file_system().open_for_writing(probe);
    const std::string block(std::size_t{64} * 1024, '\0');
    for (std::uintmax_t left = bytes; left > 0;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
      file->append(std::string_view(block).substr(0, piece));
      left -= piece;
    }
    file->close();
  } catch (const std::system_error& e) {
    remove_probe();
    throw Temporary_folder_unusable(folder.parent_path(), e.code());
  }
  remove_probe();
}

}  // namespace sarnik
