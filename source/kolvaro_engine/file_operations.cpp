#include "kolvaro_engine/file_operations.hpp"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

bool links_unsupported(std::error_code code) {
  return code == std::errc::operation_not_permitted || code == std::errc::operation_not_supported ||
         code == std::errc::function_not_supported || code == std::errc::cross_device_link ||
         code == std::errc::too_many_links;
}

// A source file opened for reading with the operating system's own calls, so
// that a failure carries its reason.
class Source_file {
 public:
  explicit Source_file(const fs::path& path) {
    try {
      fd_ = open_regular_file(path);
    } catch (const Open_error& error) {
      if (error.refuses_kind()) throw;
      throw std::system_error(error.code());
    }
  }
  ~Source_file() { ::close(fd_); }
  Source_file(const Source_file&) = delete;
  Source_file& operator=(const Source_file&) = delete;

  // The number of bytes read into `buffer`; 0 at the end.
  std::size_t read(std::vector<char>& buffer) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw std::system_error(errno, std::generic_category());
    }
  }

 private:
  int fd_ = -1;
};

// Writes the source's bytes to `temporary` and makes them durable.
void write_copy(const fs::path& source, const fs::path& temporary) {
  Source_file in(source);
  auto out = file_system().open_for_writing(temporary);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const std::size_t n = in.read(buffer);
    if (n == 0) break;
    out->append(std::string_view(buffer.data(), n));
  }
  out->sync();
  out->close();
}

}  // namespace

bool path_exists(const fs::path& path) {
  struct stat status {};
  if (file_system().status(path, status, false) == 0) return true;
  const std::error_code error(errno, std::generic_category());
  // Only the answer that nothing has the name means it is free: every other
  // failure of the look (no access, a disk error, a name too long) leaves
  // it unknown, and a caller seeking a free name must not go on as if it
  // were taken.
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return false;
  throw fs::filesystem_error("exists", path, error);
}

void copy_file_safely(const fs::path& source, const fs::path& target, fs::copy_options options, bool sync_folder) {
  const bool overwrite = (options & fs::copy_options::overwrite_existing) != fs::copy_options::none;
  File_system& layer = file_system();
  const fs::path temporary = temporary_name_beside(target, ".tmp");
  bool target_made = false;  // by this call, so to be removed again on failure
  // What this call made goes again on any failure, also one that is no
  // system error (no memory). A removal that fails is logged beside the
  // first failure, which is the one the caller hears of.
  const auto clear_up = [&]() noexcept {
    remove_file_quietly(temporary);
    if (target_made) remove_file_quietly(target);
  };
  try {
    if (!overwrite && path_exists(target)) throw std::system_error(std::make_error_code(std::errc::file_exists));
    write_copy(source, temporary);
    if (overwrite) {
      layer.rename(temporary, target);
    } else {
      try {
        // A second name for a complete file never replaces anything.
        layer.link(temporary, target);
        target_made = true;
        layer.remove(temporary);
      } catch (const std::system_error& error) {
        if (target_made || !links_unsupported(error.code())) throw;
        if (path_exists(target)) throw std::system_error(std::make_error_code(std::errc::file_exists));
        layer.rename(temporary, target);
        target_made = true;
      }
    }
    if (sync_folder) layer.sync_folder(target.parent_path());
  } catch (const std::system_error& error) {
    clear_up();
    throw fs::filesystem_error("copy_file", source, target, error.code());
  } catch (...) {
    clear_up();
    throw;
  }
}

void link_or_copy_file(const fs::path& source, const fs::path& target, bool sync_folder) {
  File_system& layer = file_system();
  bool linked = false;
  try {
    layer.link(source, target);
    linked = true;
    if (sync_folder) layer.sync_folder(target.parent_path());
  } catch (const std::system_error& error) {
    if (!linked && links_unsupported(error.code())) {
      copy_file_safely(source, target, fs::copy_options::none, sync_folder);
      return;
    }
    if (linked) remove_file_quietly(target);
    throw fs::filesystem_error("copy_file", source, target, error.code());
  } catch (...) {
    if (linked) remove_file_quietly(target);
    throw;
  }
}

void rename_file_no_clobber(const fs::path& from, const fs::path& to) {
  File_system& layer = file_system();
  bool linked = false;  // `to` names the file as well as `from`
  bool moved = false;   // only `to` names the file
  const auto put_back = [&]() noexcept {
    try {
      if (linked) layer.remove(to);
      if (moved) layer.rename(to, from);
    } catch (const std::exception& error) {
      // Nothing more can be done; the file keeps one of its two names. The
      // caller hears of the first failure.
      logging::log_error() << "could not put \"" << from.string() << "\" back after a failed rename: "
                           << error.what();
    } catch (...) {
      logging::log_error() << "could not put \"" << from.string() << "\" back after a failed rename";
    }
  };
  try {
    try {
      layer.link(from, to);
      linked = true;
      layer.remove(from);
      linked = false;
      moved = true;
    } catch (const std::system_error& error) {
      if (linked || !links_unsupported(error.code())) throw;
      if (path_exists(to)) throw std::system_error(std::make_error_code(std::errc::file_exists));
      layer.rename(from, to);
      moved = true;
    }
    layer.sync_folder(to.parent_path());
  } catch (const std::system_error& error) {
    put_back();
    throw fs::filesystem_error("rename", from, to, error.code());
  } catch (...) {
    put_back();
    throw;
  }
}

void remove_file(const fs::path& path) {
  try {
    file_system().remove(path);
  } catch (const std::system_error& error) {
    throw fs::filesystem_error("remove", path, error.code());
  }
}

void remove_file_quietly(const fs::path& path) noexcept {
  try {
    file_system().remove(path);
  } catch (const std::exception& error) {
    logging::log_error() << "could not remove \"" << path.string() << "\" after a failure: " << error.what();
  } catch (...) {
    logging::log_error() << "could not remove \"" << path.string() << "\" after a failure";
  }
}

std::set<std::string> folder_entry_names(const fs::path& folder) {
  std::error_code error;
  const std::vector<Listed_entry> entries = file_system().list_folder(folder, error);
  if (error) throw fs::filesystem_error("directory_iterator::directory_iterator", folder, error);
  std::set<std::string> names;
  for (const Listed_entry& entry : entries) names.insert(entry.path.filename().string());
  return names;
}

// Through the file layer, as every read of a book: a folder the user may not
// read is then a failure of the system, noted where it came, and a test can
// make the listing fail.
std::set<std::string> book_folder_entry_names(const fs::path& folder, const std::string& noun) {
  std::error_code error;
  const std::vector<Listed_entry> entries = file_system().list_folder(folder, error);
  if (error) {
    const std::string named = noun + " " + in_quotes(folder.string());
    if (error == std::errc::no_such_file_or_directory) throw std::runtime_error(named + " mangler");
    throw std::runtime_error(with_danish_reason(named + " kunne ikke læses", error) + "\n" +
                             danish_remedy(error, true));
  }
  std::set<std::string> names;
  for (const Listed_entry& entry : entries) names.insert(entry.path.filename().string());
  return names;
}

void sync_folder_entries(const fs::path& folder) {
  try {
    file_system().sync_folder(folder);
  } catch (const std::system_error& error) {
    throw fs::filesystem_error("sync_folder", folder, error.code());
  }
}

}  // namespace sarnik
