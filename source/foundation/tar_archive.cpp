#include "foundation/tar_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/tar_header.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik::tar {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t chunk_size = 262144;

class Input_file {
 public:
  explicit Input_file(int fd) : fd_(fd) {}
  ~Input_file() { ::close(fd_); }
  Input_file(const Input_file&) = delete;
  Input_file& operator=(const Input_file&) = delete;
  int fd() const { return fd_; }

  // Reads until `length` bytes are in or the file ends; -1 on a read error.
  std::int64_t read_full(char* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = file_system().read(fd_, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  int fd_;
};

std::string quoted(const fs::path& path) {
  std::string text = "\"";
  text += path.string();
  text += '"';
  return text;
}

std::string changed_text(const fs::path& path) {
  return "Filen " + quoted(path) + " blev ændret under tilføjelse til arkiv";
}

// A file or folder being packed that could not be read: `text` names it,
// then the system's reason in Danish and what to do; whatever it is, the
// backup cannot hold it as it is.
[[noreturn]] void throw_unreadable(const std::string& text, int error, bool folder) {
  const std::error_code code(error, std::generic_category());
  throw Unpackable_file(with_danish_reason(text, code) + "\nDen kan ikke komme med i sikkerhedskopien. " +
                        danish_remedy(code, folder));
}

[[noreturn]] void throw_read_error(const std::string& text, int error) { throw_unreadable(text, error, false); }

[[noreturn]] void throw_unreadable_folder(const fs::path& folder, int error) {
  throw_unreadable("Mappen " + quoted(folder) + " kunne ikke læses", error, true);
}

// `path` with its links resolved, through the file layer; a failure is the
// folder's being packed.
fs::path resolved_or_throw(const fs::path& path, bool folder) {
  std::error_code error;
  fs::path resolved = file_system().resolved(path, error);
  if (error) throw_unreadable(std::string(folder ? "Mappen " : "Filen ") + quoted(path) + " kunne ikke læses",
                              error.value(), folder);
  return resolved;
}

// `name` as the entry name of the file or folder at `path`. A name with a
// control character of ASCII or bytes that are no UTF-8 is no name the
// program gives a file, and the reader refuses it (is_storable_name): such a
// file, put into a book's folder by another program, would leave a backup
// that cannot be restored. It is refused here, named so that it can be seen.
std::string storable_entry_name(std::string name, const fs::path& path) {
  if (!utf_convert::is_storable_name(name))
    throw Unpackable_file("Filen \"" + utf_convert::visible_form(path.string()) +
                          "\" har et navn med kontroltegn eller ugyldige tegn\nog kan ikke komme med i "
                          "sikkerhedskopien. Omdøb filen, eller flyt den ud af mappen.");
  // The entry's name holds the path inside the archive; the user put the
  // file there and can give it a shorter name.
  if (name.size() > max_name_bytes) {
    logging::log_error() << "tar::archive: name too long for an entry (" << name.size() << " bytes): " << name;
    const bool folder = name.ends_with('/');
    throw Unpackable_file(std::string(folder ? "Mappen" : "Filen") + " \"" + utf_convert::visible_form(path.string()) +
                          "\" har et for langt navn\nog kan ikke komme med i sikkerhedskopien. Giv " +
                          (folder ? "mappen" : "filen") + " et kortere navn, eller flyt den ud af mappen.");
  }
  return name;
}

// The entry name of `path` inside a folder of the archive: the folder as it
// really is (`root`, links resolved) and the name it has in the archive
// (`root_name`: empty, or ending in '/'). A link inside the folder that leads
// out of it would put a file of another place into the archive: it is
// refused, in words that tell the user what to do.
std::string name_below(const fs::path& path, const Name_root& root, bool is_folder) {
  const fs::path resolved = resolved_or_throw(path, is_folder);
  const std::string relative = resolved.lexically_relative(root.resolved).generic_string();
  if (relative.empty() || relative == "." || relative == ".." || relative.starts_with("../"))
    throw Unpackable_file("Filen " + quoted(path) + " er en henvisning til et sted uden for mappen " +
                          quoted(root.folder) + "\nog kan ikke komme med i sikkerhedskopien. Flyt filen ind i mappen.");
  return storable_entry_name(root.name + relative + (is_folder ? "/" : ""), path);
}

// The entry name of `entry`, listed in a folder whose entry name is
// `folder_name` (empty, or ending in '/'). Only a link needs to be resolved
// (name_below); any other entry lies where its folder does, under its own
// name, which spares a look at every folder on its way for every file.
std::string name_in_folder(const Listed_entry& entry, const std::string& folder_name, const Name_root& root,
                           bool is_folder) {
  if (entry.type == fs::file_type::symlink) return name_below(entry.path, root, is_folder);
  return storable_entry_name(folder_name + entry.path.filename().string() + (is_folder ? "/" : ""), entry.path);
}

// What a folder holds, by name, with the kinds the listing gave (a kind the
// listing did not give is looked up). The temporaries of writers (at work,
// or killed at work) are no content of it: a restore would bring them back
// as clutter.
std::vector<Listed_entry> sorted_entries(const fs::path& folder) {
  std::error_code error;
  std::vector<Listed_entry> entries = file_system().list_folder(folder, error);
  if (error) throw_unreadable_folder(folder, error.value());
  std::erase_if(entries, [](const Listed_entry& entry) { return is_temporary_name(entry.path.filename().native()); });
  for (Listed_entry& entry : entries) {
    if (entry.type != fs::file_type::unknown) continue;
    struct stat st {};
    if (file_system().status(entry.path, st, false) != 0) throw_read_error("Filen " + quoted(entry.path) +
                                                                           " kunne ikke læses", errno);
    entry.type = S_ISLNK(st.st_mode)   ? fs::file_type::symlink
                 : S_ISDIR(st.st_mode) ? fs::file_type::directory
                 : S_ISREG(st.st_mode) ? fs::file_type::regular
                                       : fs::file_type::unknown;
  }
  std::sort(entries.begin(), entries.end(), [](const Listed_entry& a, const Listed_entry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  return entries;
}

// Hands the archive's watch and contents in place to the files of one call,
// and no further.
class Watching {
 public:
  Watching(File_watch*& slot, File_watch* watch, const Contents_in_place*& in_place_slot,
           const Contents_in_place* in_place)
      : slot_(slot), in_place_slot_(in_place_slot) {
    slot_ = watch;
    in_place_slot_ = in_place;
  }
  ~Watching() {
    slot_ = nullptr;
    in_place_slot_ = nullptr;
  }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;

 private:
  File_watch*& slot_;
  const Contents_in_place*& in_place_slot_;
};

// A folder as Contents_in_place keys it: without a separator at its end, so
// that "a/b/" finds what was given for "a/b/c" as the listing of "a/b/"
// names it.
fs::path folder_key(const fs::path& folder) {
  return folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
}

}  // namespace

void Contents_in_place::put(const fs::path& path, std::string content) {
  PRECONDITION(path.has_filename());
  by_folder_[folder_key(path.parent_path())].insert_or_assign(path.filename().string(), std::move(content));
}

const Contents_in_place::Files* Contents_in_place::in_folder(const fs::path& folder) const {
  const auto it = by_folder_.find(folder_key(folder));
  return it == by_folder_.end() ? nullptr : &it->second;
}

archive::archive(fs::path archive_path, fs::path base_folder, const Cancel_flag* cancel, std::string noise)
    : archive_path_(std::move(archive_path)),
      base_folder_(std::move(base_folder)),
      cancel_(cancel),
      noise_(std::move(noise)) {
  // Everything that can refuse the archive is decided before a file exists,
  // so a refused or cancelled start leaves nothing behind.
  throw_if_cancelled(cancel_);
  const std::string prefix = noise_.empty() ? std::string() : archive_prefix(noise_);
  buffer_ = std::make_unique<char[]>(block_size + chunk_size);
  const std::string create_error = "Kunne ikke oprette filen " + quoted(archive_path_);
  try {
    // Archives are written into folders that other running copies sweep
    // for what killed backups left (remove_abandoned_temporaries).
    staged_ = std::make_unique<Staged_file>(archive_path_, Sweep_guard::held);
  } catch (const Write_error& e) {
    fail_target(create_error, e);
  }
  // Its identity keeps the archive out of a folder it packs that holds it.
  struct stat st {};
  if (file_system().status(staged_->temporary(), st, false) != 0) {
    const std::error_code code(errno, std::generic_category());
    logging::log_error() << "tar::archive: the new archive could not be looked at: " << code.message();
    discard();
    throw Target_error(create_error + ":\n" + danish_reason(code), archive_path_, code);
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // No destructor runs for an object whose constructor raised; write_all
  // removes the staged file itself when it fails.
  if (!prefix.empty()) write_all(prefix.data(), prefix.size(), create_error);
}

archive::~archive() { discard(); }

void archive::discard() noexcept {
  if (!staged_) return;
  logging::log_debug() << "tar::archive closing uncommitted file";
  logging::log_debug() << "tar::archive deleting uncommitted file";
  staged_.reset();  // closes the temporary file and removes it
  logging::log_debug() << "tar::archive delete uncommitted file done";
}

void archive::fail_target(const std::string& text, const Write_error& e) {
  logging::log_error() << "tar::archive: " << e.what();
  discard();
  // The system's reason: a full disk must read as a full disk.
  throw Target_error(e.code() ? text + ":\n" + danish_reason(e.code()) : text, archive_path_, e.code());
}

void archive::write_all(const char* data, std::size_t length, const std::string& error_text) {
  PRECONDITION(is_open());
  try {
    staged_->append(std::string_view(data, length));
  } catch (const Write_error& e) {
    fail_target(error_text, e);
  }
}

bool archive::is_own_file(dev_t device, ino_t inode) const noexcept {
  return device == device_ && inode == inode_;
}

const fs::path& archive::resolved_base() const {
  if (!resolved_base_) resolved_base_ = resolved_or_throw(base_folder_, true);
  return *resolved_base_;
}

Name_root archive::root_of(const fs::path& folder) const {
  struct stat st {};
  if (file_system().status(folder, st, false) != 0) throw_unreadable_folder(folder, errno);
  const bool link = S_ISLNK(st.st_mode);
  // A folder that is no link, named in the base folder (a book folder), lies
  // where the base folder does: its name needs no look at the folders above.
  const fs::path name = folder.filename();
  if (!link && folder.parent_path() == base_folder_ && !name.empty() && name != "." && name != "..") {
    std::string entry = name.generic_string();
    std::replace(entry.begin(), entry.end(), '\\', '/');  // as entry_name has it
    return {folder, resolved_base() / name, fitting_entry_name(entry + "/")};
  }
  const fs::path resolved = resolved_or_throw(folder, true);
  if (!link) return {folder, resolved, entry_name(folder, base_folder_, true)};
  // A folder that is a link (a book moved to another disk) is named where the
  // link stands.
  const fs::path parent = folder.parent_path();
  const bool in_base = resolved_or_throw(parent, true) == resolved_base();
  const std::string where = in_base ? std::string() : entry_name(parent, base_folder_, true);
  return {folder, resolved, fitting_entry_name(where + folder.filename().string() + "/")};
}

void archive::add_file(const fs::path& path, const Cancel_flag* cancel) {
  const Name_root root{base_folder_, resolved_base(), {}};
  internal_add_file(path, [&] { return name_below(path, root, false); }, true, cancel);
}

void archive::add_content(const std::string& name, std::string_view content, const Cancel_flag* cancel) {
  PRECONDITION(is_open());
  throw_if_cancelled(cancel);
  const fs::path path = base_folder_ / name;
  if (static_cast<std::int64_t>(content.size()) > max_file_size)
    throw Unpackable_file("Filen er for stor: " + quoted(path));
  add_content_entry(storable_entry_name(name, path), content);
}

void archive::add_content_entry(const std::string& name, std::string_view content) {
  const Header_block header = make_header(name, static_cast<std::int64_t>(content.size()), false);
  // Header, data and padding in one write, as a small file is written.
  std::string entry(header.data(), header.size());
  entry += content;
  entry.append((block_size - content.size() % block_size) % block_size, '\0');
  write_all(entry.data(), entry.size(), write_error_text());
}

void archive::internal_add_file(const fs::path& path, const std::function<std::string()>& name_of, bool follow,
                                const Cancel_flag* cancel) {
  PRECONDITION(is_open());
  const std::string changed_error = changed_text(path);
  // Without waiting: a pipe put in place of a listed file must not hold the
  // backup (and everything that waits for it) for ever.
  int fd = -1;
  do {
    fd = file_system().open_for_reading(path, O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && !follow && errno == ELOOP) throw Unpackable_file(changed_error);
  if (fd < 0) throw_read_error("Kunne ikke åbne filen " + quoted(path), errno);
  Input_file input(fd);
  const std::string read_error = "Fejl under læsning af filen " + quoted(path);
  const std::string write_error = write_error_text();

  struct stat st {};
  if (file_system().status_of(input.fd(), st) != 0) throw_read_error(read_error, errno);
  // An archive inside the folder it archives must not swallow itself.
  if (is_own_file(st.st_dev, st.st_ino)) {
    logging::log_info() << "tar::archive skips the archive itself: " << path;
    return;
  }
  const std::int64_t size = st.st_size;
  const std::string name = name_of();
  if (size > max_file_size) throw Unpackable_file("Filen er for stor: " + quoted(path));
  const Header_block header = make_header(name, size, false);
  if (watch_ != nullptr) watch_->begin(path);

  // The header promises `size` bytes: exactly that many are copied, and a file
  // that ends early or goes on after them fails the archive instead of leaving
  // a reader with data that does not match its header. The header goes out
  // with the first chunk: one write for a small file rather than two.
  char* const buffer = buffer_.get();
  std::memcpy(buffer, header.data(), header.size());
  std::size_t filled = header.size();
  std::int64_t remaining = size;
  do {
    throw_if_cancelled(cancel);
    if (remaining > 0) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, chunk_size));
      const std::int64_t got = input.read_full(buffer + filled, wanted);
      if (got < 0) throw_read_error(read_error, errno);
      if (static_cast<std::size_t>(got) < wanted) throw Unpackable_file(changed_error);
      if (watch_ != nullptr) watch_->bytes(std::string_view(buffer + filled, static_cast<std::size_t>(got)));
      const std::size_t null_padding_size = (block_size - static_cast<std::size_t>(got) % block_size) % block_size;
      INVARIANT(null_padding_size < block_size);
      std::memset(buffer + filled + got, 0, null_padding_size);
      filled += static_cast<std::size_t>(got) + null_padding_size;
      remaining -= got;
    }
    write_all(buffer, filled, write_error);
    filled = 0;
  } while (remaining > 0);
  char probe = 0;
  const std::int64_t extra = input.read_full(&probe, 1);
  if (extra < 0) throw_read_error(read_error, errno);
  if (extra > 0) throw Unpackable_file(changed_error);
  if (watch_ != nullptr) watch_->end();
}

void archive::add_folder(const fs::path& folder, const Cancel_flag* cancel, File_watch* watch,
                         const Contents_in_place* in_place) {
  const Watching watching(watch_, watch, in_place_, in_place);
  std::set<std::pair<dev_t, ino_t>> visiting;
  const Name_root root = root_of(folder);
  add_folder_below(folder, [&] { return root.name; }, true, root, cancel, visiting);
}

void archive::add_folder_below(const fs::path& folder, const std::function<std::string()>& name_of, bool follow,
                               const Name_root& root, const Cancel_flag* cancel,
                               std::set<std::pair<dev_t, ino_t>>& visiting) {
  PRECONDITION(is_open());
  throw_if_cancelled(cancel);
  struct stat st {};
  if (file_system().status(folder, st, follow) != 0) throw_unreadable_folder(folder, errno);
  if (!follow && !S_ISDIR(st.st_mode)) throw Unpackable_file(changed_text(folder));
  // Links are followed; one that leads back to a folder being archived would
  // otherwise never end.
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  if (!visiting.insert(key).second) {
    logging::log_warning() << "tar::archive skips a link back to a folder being archived: " << folder;
    return;
  }
  const std::string name = name_of();
  const Header_block header = make_header(name, 0, true);
  write_all(header.data(), header.size(), write_error_text());
  const Folder_entries found = entries_of(folder);
  for (const Listed_entry& entry : found.entries) add_entry(entry, found.in_place, name, root, cancel, visiting);
  visiting.erase(key);
}

archive::Folder_entries archive::entries_of(const fs::path& folder) const {
  Folder_entries found{sorted_entries(folder), in_place_ == nullptr ? nullptr : in_place_->in_folder(folder)};
  if (found.in_place == nullptr) return found;
  std::vector<Listed_entry>& entries = found.entries;
  const std::size_t listed = entries.size();
  const auto by_name = [](const Listed_entry& entry, const std::string& name) {
    return entry.path.filename().native() < name;
  };
  for (const auto& [name, content] : *found.in_place) {
    const auto at = std::lower_bound(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(listed), name,
                                     by_name);
    if (at != entries.begin() + static_cast<std::ptrdiff_t>(listed) && at->path.filename().native() == name) continue;
    entries.push_back({folder / name, fs::file_type::regular});
  }
  if (entries.size() > listed)
    std::sort(entries.begin(), entries.end(), [](const Listed_entry& a, const Listed_entry& b) {
      return a.path.filename().native() < b.path.filename().native();
    });
  return found;
}

void archive::add_entry(const Listed_entry& entry, const Contents_in_place::Files* in_place,
                        const std::string& folder_name, const Name_root& root, const Cancel_flag* cancel,
                        std::set<std::pair<dev_t, ino_t>>& visiting) {
  if (in_place != nullptr) {
    if (const auto it = in_place->find(entry.path.filename().native()); it != in_place->end()) {
      throw_if_cancelled(cancel);
      add_content_entry(storable_entry_name(folder_name + entry.path.filename().string(), entry.path), it->second);
      return;
    }
  }
  // An entry named by its listing is no link: should it have become one
  // since, the opening below finds it changed instead of following it.
  const bool link = entry.type == fs::file_type::symlink;
  fs::file_type type = entry.type;
  if (link) {
    // What the link leads to; a link that leads nowhere holds nothing to pack.
    struct stat st {};
    if (file_system().status(entry.path, st, true) != 0) {
      if (errno == ENOENT) return;
      throw_read_error("Filen " + quoted(entry.path) + " kunne ikke læses", errno);
    }
    type = S_ISDIR(st.st_mode) ? fs::file_type::directory
           : S_ISREG(st.st_mode) ? fs::file_type::regular
                                 : fs::file_type::unknown;
  }
  if (type == fs::file_type::regular) {
    internal_add_file(entry.path, [&] { return name_in_folder(entry, folder_name, root, false); }, link, cancel);
  } else if (type == fs::file_type::directory) {
    throw_if_cancelled(cancel);
    add_folder_below(entry.path, [&] { return name_in_folder(entry, folder_name, root, true); }, link, root, cancel,
                     visiting);
  }
}

void archive::add_folder_contents(const fs::path& folder, const Cancel_flag* cancel, File_watch* watch,
                                  const Contents_in_place* in_place) {
  const Watching watching(watch_, watch, in_place_, in_place);
  const Name_root root = resolved_or_throw(folder, true) == resolved_base() ? Name_root{folder, resolved_base(), {}}
                                                                            : root_of(folder);
  std::set<std::pair<dev_t, ino_t>> visiting;
  const Folder_entries found = entries_of(folder);
  for (const Listed_entry& entry : found.entries) {
    throw_if_cancelled(cancel);
    add_entry(entry, found.in_place, root.name, root, cancel, visiting);
  }
}

void archive::finish_data() {
  if (!is_open() || staged_->finished()) return;
  const std::string error_text = "Fejl under behandling af filen " + quoted(archive_path_);
  const Header_block end_marker{};
  logging::log_debug() << "tar::archive::commit write terminator";
  write_all(end_marker.data(), end_marker.size(), error_text);
  logging::log_debug() << "tar::archive::commit closing file";
  try {
    staged_->finish();
  } catch (const Write_error& e) {
    fail_target(error_text, e);
  }
}

void archive::commit() {
  if (!is_open()) return;
  finish_data();
  // The archive is reported complete only when it is on disk in full and has
  // its name; until then an older archive of that name stays as it was.
  try {
    Staged_file* files[] = {staged_.get()};
    replace_files(files);
  } catch (const Write_error& e) {
    fail_target("Fejl under behandling af filen " + quoted(archive_path_), e);
  }
  staged_.reset();
  logging::log_debug() << "tar::archive::commit completed";
}

void pack_folder(const fs::path& folder, const fs::path& archive_path, const Cancel_flag* cancel,
                 std::string_view noise) {
  archive packed(archive_path, folder, cancel, std::string(noise));
  packed.add_folder_contents(folder, cancel);
  packed.commit();
}

}  // namespace sarnik::tar
