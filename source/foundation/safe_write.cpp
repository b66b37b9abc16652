#include "foundation/safe_write.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/thread_start.hpp"
#include "foundation/user_cancel.hpp"

namespace sarnik {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string with_reason(const std::string& text, const std::system_error& error) {
  return with_danish_reason(text, error.code());
}

bool links_unsupported(std::error_code code) {
  return code == std::errc::operation_not_permitted || code == std::errc::operation_not_supported ||
         code == std::errc::function_not_supported || code == std::errc::cross_device_link ||
         code == std::errc::too_many_links;
}

// What stands at `path`, a link not followed: not_found when nothing does
// (nor a folder on the way). A look that fails for another reason (no
// access, a disk error) throws the file layer's std::system_error: taken
// for "nothing there" it would lose a kept copy or an interrupted save, and
// taken for "something else" it would refuse a sound record as damaged.
std::filesystem::file_type type_no_follow(const std::filesystem::path& path) {
  struct stat status {};
  if (file_system().status(path, status, false) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return std::filesystem::file_type::not_found;
    throw std::system_error(error, std::generic_category(), "lstat " + quoted(path));
  }
  if (S_ISREG(status.st_mode)) return std::filesystem::file_type::regular;
  if (S_ISDIR(status.st_mode)) return std::filesystem::file_type::directory;
  if (S_ISLNK(status.st_mode)) return std::filesystem::file_type::symlink;
  return std::filesystem::file_type::unknown;
}

bool exists_no_follow(const std::filesystem::path& path) {
  return type_no_follow(path) != std::filesystem::file_type::not_found;
}

// Whether a writer's lock on a name of its own failed because a sweep took
// the name first: the name is gone, or a sweep holds it on its way to
// removing it.
bool taken_by_sweep(std::error_code error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::resource_unavailable_try_again;
}

// The lock a guarded writer takes on a name of its own (Sweep_guard). Empty,
// with `error` set, where it cannot be had: unless a sweep took the name,
// the file is then written unheld, as on a file system without such locks.
std::unique_ptr<File_lock> writer_lock(const std::filesystem::path& path, std::error_code& error) {
  auto held = file_system().lock_file(path, error);
  if (!held && !taken_by_sweep(error))
    logging::log_warning() << "safe write: \"" << path.string()
                           << "\" is written without a lock against sweeps: " << error.message();
  return held;
}

void remove_quietly(const std::filesystem::path& path) noexcept {
  try {
    file_system().remove(path);
  } catch (...) {
  }
}

// Locks the file a guarded writer has just made beside `target` under the
// temporary name `made` (open as `file`) against sweeps, and returns the
// lock. A sweep that found it before its lock took it for a dead writer's
// (or holds it while it looks): the file is then made again under another
// name (`made` and `file` changed), a few times at most. Empty where the
// file system has no such locks (the file is written unheld).
std::unique_ptr<File_lock> hold_new_file(const std::filesystem::path& target, std::filesystem::path& made,
                                         std::unique_ptr<Writable_file>& file) {
  constexpr int most_tries = 8;
  const std::string suffix = made.extension().string();
  for (int tries = 1;; ++tries) {
    std::error_code error;
    std::unique_ptr<File_lock> held = writer_lock(made, error);
    if (held || !taken_by_sweep(error)) return held;
    logging::log_warning() << "safe write: a sweep took the new temporary \"" << made.string() << "\"";
    if (tries == most_tries) throw std::system_error(error, "lock " + quoted(made));
    file.reset();
    remove_quietly(made);
    made = temporary_name_beside(target, suffix);
    file = file_system().open_for_writing(made);
  }
}

// A copy of the target's present bytes under a second name, taken before the
// target is replaced, so that a failure later on can put it back. With
// `hold` (Sweep_guard::held) the copy is locked before a sweep can find it
// under its second name, and the lock comes back: a second name of the
// target's own file is held through the target; a plain copy is made under
// a temporary name of its own, which a sweep takes for new content (left
// while it is new, or taken and made again: hold_new_file), and gets its
// second name only once it is held.
std::unique_ptr<File_lock> keep_copy(const std::filesystem::path& target, const std::filesystem::path& copy,
                                     bool hold) {
  File_system& fs = file_system();
  std::unique_ptr<File_lock> held;
  std::error_code error;
  if (hold) held = writer_lock(target, error);
  try {
    fs.link(target, copy);
    return held;
  } catch (const std::system_error& failure) {
    if (!links_unsupported(failure.code())) throw;
  }
  held.reset();
  // File systems without hard links get a plain copy.
  Regular_ifstream in(target);
  if (!in) throw std::system_error(std::make_error_code(std::errc::io_error), "read " + quoted(target));
  std::filesystem::path made = hold ? temporary_name_beside(target, ".tmp") : copy;
  std::unique_ptr<Writable_file> out;
  try {
    out = fs.open_for_writing(made);
    if (hold) held = hold_new_file(target, made, out);
    std::vector<char> buffer(1 << 16);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      if (in.gcount() > 0) out->append(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw std::system_error(std::make_error_code(std::errc::io_error), "read " + quoted(target));
    out->close();
    if (made != copy) fs.rename(made, copy);
  } catch (...) {
    out.reset();
    if (made != copy) remove_quietly(made);
    throw;
  }
  return held;
}

struct Replacement {
  Staged_file* file;
  std::optional<std::filesystem::path> kept;  // the copy of the old target, if there was one
  bool renamed = false;
  std::unique_ptr<File_lock> kept_held = nullptr;  // held until the copy is gone (Sweep_guard)
};

// Puts every renamed target back as it was and removes every kept copy. The
// new content goes back to its temporary name first, so a replacement record
// still on disk would find the new state whole. Best effort: nothing more can
// be done about a failure here.
void restore(std::vector<Replacement>& replacements) noexcept {
  File_system& fs = file_system();
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    if (it->renamed) {
      try {
        fs.rename(it->file->target(), it->file->temporary());
        if (it->kept) {
          fs.rename(*it->kept, it->file->target());
          it->kept.reset();
        }
        it->renamed = false;
      } catch (...) {
        // The copy of the old content stays where it is, for a person to find.
        logging::log_error() << "safe write: could not restore \"" << it->file->target().string()
                             << "\"; its old content is in \"" << (it->kept ? it->kept->string() : "") << "\"";
        continue;
      }
    }
    if (it->kept) remove_quietly(*it->kept);
  }
}

// ---- The replacement record
//
// "kolvaro replacement record 1\n", the number of entries, then per entry its
// temporary, target and second name of the old target, each as
// "<byte count>:<bytes>\n", and last "end <FNV-1a of all before it>\n". Every
// path lies inside the record's folder and is stored relative to it. The end
// line tells a record cut short from a whole one; it proves nothing about who
// wrote it. A record is found by whoever opens the folder, also when the
// folder came out of an archive, so its reader acts only on names that this
// writer could have made there (checked_entry).

constexpr std::string_view record_magic = "kolvaro replacement record 1\n";
constexpr std::string_view record_suffix = ".replacing";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
  return text;
}

struct Record_entry {
  std::filesystem::path temporary;
  std::filesystem::path target;
  std::filesystem::path kept;
};

// A relative path of plain names: no root, no empty, "." or ".." part, no NUL.
bool is_confined(const std::filesystem::path& relative) {
  if (relative.empty() || relative.has_root_path()) return false;
  for (const auto& part : relative) {
    const std::string& name = part.native();
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return false;
  }
  return true;
}

// `path` relative to `folder` when, by the names alone, it lies inside it.
std::optional<std::filesystem::path> relative_inside(const std::filesystem::path& path,
                                                     const std::filesystem::path& folder) {
  // An empty folder is the working folder (a bare file name's parent).
  std::error_code error;
  const auto absolute_path = std::filesystem::absolute(path.empty() ? "." : path, error).lexically_normal();
  if (error) return std::nullopt;
  const auto absolute_folder = std::filesystem::absolute(folder.empty() ? "." : folder, error).lexically_normal();
  if (error) return std::nullopt;
  auto relative = absolute_path.lexically_relative(absolute_folder);
  if (!is_confined(relative)) return std::nullopt;
  return relative;
}

std::string record_text(const std::vector<Record_entry>& entries, const std::filesystem::path& folder) {
  std::string text(record_magic);
  text += std::to_string(entries.size());
  text += '\n';
  for (const Record_entry& e : entries) {
    for (const auto* path : {&e.temporary, &e.target, &e.kept}) {
      const auto relative = relative_inside(*path, folder);
      PRECONDITION(relative.has_value());
      const std::string stored = relative->generic_string();
      text += std::to_string(stored.size());
      text += ':';
      text += stored;
      text += '\n';
    }
  }
  text += "end " + hex(fnv1a(text)) + "\n";
  return text;
}

// A record as read: the entries' paths as stored, and whether it is complete
// and undamaged (the entries are those that could be read, all when whole).
struct Parsed_record {
  bool whole = false;
  std::vector<std::array<std::string, 3>> entries;  // temporary, target, kept
};

Parsed_record parse_record(std::string_view text) {
  Parsed_record result;
  if (!text.starts_with(record_magic)) return result;
  std::size_t pos = record_magic.size();
  auto read_number = [&](char terminator, std::size_t& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 12)
      value = value * 10 + static_cast<std::size_t>(text[pos++] - '0');
    if (pos == start || pos >= text.size() || text[pos] != terminator) return false;
    ++pos;
    return true;
  };
  auto read_path = [&](std::string& stored) {
    std::size_t length = 0;
    if (!read_number(':', length)) return false;
    if (length == 0 || length > text.size() - pos || pos + length >= text.size() || text[pos + length] != '\n')
      return false;
    stored = std::string(text.substr(pos, length));
    pos += length + 1;
    return true;
  };
  std::size_t count = 0;
  if (!read_number('\n', count)) return result;
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::string, 3> entry;
    if (!read_path(entry[0]) || !read_path(entry[1]) || !read_path(entry[2])) return result;
    result.entries.push_back(std::move(entry));
  }
  const std::string end = "end " + hex(fnv1a(text.substr(0, pos))) + "\n";
  result.whole = text.substr(pos) == end;
  return result;
}

// A stored path as a path relative to `folder`, when it lies inside it.
// Records of earlier versions stored paths outside the record's own folder
// whole; such a one still counts when it names a place inside the folder.
std::optional<std::filesystem::path> stored_path_inside(const std::string& stored,
                                                        const std::filesystem::path& folder) {
  const std::filesystem::path path(stored);
  if (!path.is_absolute()) {
    if (!is_confined(path)) return std::nullopt;
    return path;
  }
  for (const auto& part : path.relative_path()) {
    const std::string& name = part.native();
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) return std::nullopt;
  }
  return relative_inside(path, folder);
}

// The folders from `folder` down along `relative`, as the disk has them.
enum class Way { plain, missing, blocked };

// A look that fails throws, as type_no_follow does.
Way way_down(const std::filesystem::path& folder, const std::filesystem::path& relative) {
  std::filesystem::path at = folder;
  for (const auto& part : relative) {
    at /= part;
    const auto type = type_no_follow(at);
    if (type == std::filesystem::file_type::not_found) return Way::missing;
    if (type != std::filesystem::file_type::directory) return Way::blocked;  // a link is never followed
  }
  return Way::plain;
}

// An entry that this writer could have made in `folder`: all three paths
// inside the folder, the temporary and the old copy beside their target
// under the names temporary_name_beside gives them (".tmp" and ".old").
// Anything else is nothing a writer left.
struct Checked_entry {
  Record_entry paths;
  std::filesystem::path relative_folder;  // of all three, below the record's folder
  Way way;
};

std::optional<Checked_entry> checked_entry(const std::array<std::string, 3>& stored,
                                           const std::filesystem::path& folder) {
  const auto temporary = stored_path_inside(stored[0], folder);
  const auto target = stored_path_inside(stored[1], folder);
  const auto kept = stored_path_inside(stored[2], folder);
  if (!temporary || !target || !kept) return std::nullopt;
  const auto relative_folder = target->parent_path();
  if (temporary->parent_path() != relative_folder || kept->parent_path() != relative_folder) return std::nullopt;
  const std::string target_name = target->filename().native();
  auto names_target = [&](const std::filesystem::path& path, std::string_view suffix) {
    const std::string name = path.filename().native();
    return name.ends_with(suffix) && temporary_target_name(name) == std::optional<std::string_view>(target_name);
  };
  if (!names_target(*temporary, ".tmp") || !names_target(*kept, ".old")) return std::nullopt;
  return Checked_entry{{folder / *temporary, folder / *target, folder / *kept},
                       relative_folder,
                       way_down(folder, relative_folder)};
}

void sync_folders_of(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& also) {
  std::vector<std::filesystem::path> folders{also};
  for (const auto& path : paths) {
    const auto folder = path.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const auto& folder : folders) file_system().sync_folder(folder);
}

[[noreturn]] void refuse_record(const std::filesystem::path& record, const std::string& why) {
  logging::log_error() << "safe write: refusing the replacement record \"" << record.string() << "\": " << why;
  throw std::runtime_error("Konsistenscheck fejlede for filen " + quoted(record));
}

bool complete_record(const std::filesystem::path& record) {
  if (type_no_follow(record) != std::filesystem::file_type::regular) refuse_record(record, "not a plain file");
  std::string text;
  {
    // A record the system would not let be read is told: taken for none,
    // the folder would be read half replaced.
    Regular_ifstream in(record);
    in.refuse_unreadable();
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.refuse_unreadable();
    if (in.bad()) return false;
  }
  File_system& fs = file_system();
  const auto folder = record.parent_path();
  const Parsed_record parsed = parse_record(text);
  if (!parsed.whole) {
    // The process died while writing the record, so before any rename. Of
    // what the record names, only files of this writer's names inside the
    // folder go.
    logging::log_warning() << "safe write: removing an unfinished replacement \"" << record.string() << "\"";
    for (const auto& stored : parsed.entries) {
      for (const std::string* name : {&stored[0], &stored[2]}) {
        const auto relative = stored_path_inside(*name, folder);
        if (!relative || !is_temporary_name(relative->filename().native()) ||
            way_down(folder, relative->parent_path()) != Way::plain)
          continue;
        if (type_no_follow(folder / *relative) == std::filesystem::file_type::regular) fs.remove(folder / *relative);
      }
    }
    fs.remove(record);
    fs.sync_folder(folder);
    return true;
  }
  // Every entry is checked before the first rename: a record that asks for
  // anything a writer never does changes nothing at all.
  std::vector<Record_entry> entries;
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    const std::string which = "entry " + std::to_string(i + 1);
    auto e = checked_entry(parsed.entries[i], folder);
    if (!e) refuse_record(record, which + " names a place outside its folder or no temporary of its target");
    if (e->way == Way::blocked) refuse_record(record, which + " leads through a link or a file");
    if (e->way == Way::missing) continue;  // nothing there to put in place
    const auto type = type_no_follow(e->paths.temporary);
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
      refuse_record(record, which + " names a temporary that is no plain file");
    entries.push_back(std::move(e->paths));
  }
  logging::log_warning() << "safe write: completing an interrupted replacement \"" << record.string() << "\"";
  std::vector<std::filesystem::path> targets;
  for (const Record_entry& e : entries) {
    targets.push_back(e.target);
    if (!exists_no_follow(e.temporary)) continue;
    try {
      fs.rename(e.temporary, e.target);
    } catch (const std::system_error& error) {
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(e.target), error), error.code());
    }
  }
  try {
    sync_folders_of(targets, folder);
  } catch (const std::system_error& error) {
    throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(folder), error), error.code());
  }
  for (const Record_entry& e : entries)
    if (type_no_follow(e.kept) == std::filesystem::file_type::regular) fs.remove(e.kept);
  fs.remove(record);
  return true;
}

// A run of decimal digits that ends just before `end`; returns where it
// begins, or `end` when there is none.
std::size_t digits_before(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  return begin;
}

// Writes a replacement record, made durable at once with `sync` (else the
// caller syncs it together with others). A record cut short is removed.
// Throws the file layer's std::system_error.
void write_record(const std::filesystem::path& path, const std::vector<Record_entry>& entries, bool sync) {
  try {
    auto out = file_system().open_for_writing(path);
    out->append(record_text(entries, path.parent_path()));
    if (sync) out->sync();
    out->close();
  } catch (const std::system_error&) {
    remove_quietly(path);
    throw;
  }
}

// Removes one leftover; true when it went.
bool remove_leftover(const std::filesystem::path& path) {
  try {
    file_system().remove(path);
    return true;
  } catch (const std::system_error& error) {
    logging::log_warning() << "safe write: could not remove the leftover \"" << path.string()
                           << "\": " << error.code().message();
    return false;
  }
}

std::size_t log_removed(std::size_t removed, const std::filesystem::path& folder) {
  if (removed > 0)
    logging::log_info() << "Removed " << removed << " leftover temporary file" << (removed == 1 ? "" : "s")
                        << " in \"" << folder.string() << "\"";
  return removed;
}

bool is_plain_file(const std::filesystem::directory_entry& entry) {
  std::error_code ignored;
  return entry.symlink_status(ignored).type() == std::filesystem::file_type::regular;
}

// Removes the leftovers that a listing of `folder` found, whether or not the
// listing ran to its end (`listing` tells), and reports the number.
std::size_t remove_found(const std::vector<std::filesystem::path>& found, std::error_code listing,
                         const std::filesystem::path& folder) {
  if (listing)
    logging::log_warning() << "safe write: could not list \"" << folder.string() << "\": " << listing.message();
  return log_removed(static_cast<std::size_t>(std::count_if(found.begin(), found.end(), remove_leftover)), folder);
}

// The replacement records in `folder`, by their names. A folder that cannot
// be listed sets `error` (a folder that is not there holds none).
std::vector<std::filesystem::path> records_in(const std::filesystem::path& folder, std::error_code& error) {
  std::vector<std::filesystem::path> records;
  for (const Listed_entry& entry : file_system().list_folder(folder, error)) {
    const std::string name = entry.path.filename().string();
    if (name.size() > record_suffix.size() + 1 && name.front() == '.' && name.ends_with(record_suffix))
      records.push_back(entry.path);
  }
  if (error == std::errc::no_such_file_or_directory) error.clear();
  return records;
}

}  // namespace

std::optional<std::string_view> temporary_target_name(std::string_view name) {
  // "." target "." pid "-" n suffix, read from the end: the target's name
  // may hold dots, dashes and digits of its own.
  if (!name.ends_with(".tmp") && !name.ends_with(".old")) return std::nullopt;
  std::size_t end = name.size() - 4;
  std::size_t begin = digits_before(name, end);
  if (begin == end || begin == 0 || name[begin - 1] != '-') return std::nullopt;
  end = begin - 1;
  begin = digits_before(name, end);
  if (begin == end || begin == 0 || name[begin - 1] != '.') return std::nullopt;
  end = begin - 1;
  if (end < 2 || name.front() != '.') return std::nullopt;
  return name.substr(1, end - 1);
}

std::size_t remove_leftover_temporaries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code code;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   code);
  for (const std::filesystem::recursive_directory_iterator end; !code && it != end; it.increment(code)) {
    if (is_plain_file(*it) && is_temporary_name(it->path().filename().native())) found.push_back(it->path());
  }
  return remove_found(found, code, folder);
}

std::size_t remove_leftover_temporaries_of(std::span<const std::filesystem::path> targets) {
  std::vector<std::filesystem::path> folders;
  for (const auto& target : targets)
    if (std::find(folders.begin(), folders.end(), target.parent_path()) == folders.end())
      folders.push_back(target.parent_path());
  std::size_t total = 0;
  for (const auto& folder : folders) {
    auto is_target = [&](std::string_view name) {
      return std::any_of(targets.begin(), targets.end(), [&](const std::filesystem::path& target) {
        return target.parent_path() == folder && target.filename().native() == name;
      });
    };
    std::vector<std::filesystem::path> found;
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
      const std::string name = it->path().filename().native();
      const auto target = temporary_target_name(name);
      if (target && is_target(*target) && is_plain_file(*it)) found.push_back(it->path());
    }
    total += remove_found(found, code, folder);
  }
  return total;
}

namespace {

// A name a killed writer may have left beside a target of the sweep's kind.
struct Abandoned {
  std::filesystem::path path;
  std::filesystem::path target;
  bool old_copy = false;         // else new content
  std::int64_t modified_ns = 0;  // as far as it could be looked at
  std::uintmax_t size = 0;       // likewise
};

// What the sweep found in `folder`, old copies first and the newest of them
// first; nothing once `cancel` is set. Only names of the writer's shape are
// looked at: the archives beside them, thousands after some years, are
// known by the listing alone. The cancel is read before the listing, after
// it and before each look, as each may be a round trip to a share.
std::vector<Abandoned> abandoned_in(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view)>& of_kind, const Cancel_flag* cancel) {
  File_system& fs = file_system();
  if (cancel_requested(cancel)) return {};
  std::error_code listing;
  const std::vector<Listed_entry> entries = fs.list_folder(folder, listing);
  if (listing && listing != std::errc::no_such_file_or_directory)
    logging::log_warning() << "safe write: could not list \"" << folder.string() << "\": " << listing.message();
  if (cancel_requested(cancel)) return {};
  std::vector<Abandoned> found;
  bool records = false;
  for (const Listed_entry& entry : entries) {
    const std::string name = entry.path.filename().native();
    records = records || (name.front() == '.' && name.ends_with(record_suffix));
    // A kind the listing does not tell is told by the lock, which takes
    // plain files only.
    if (entry.type != std::filesystem::file_type::regular && entry.type != std::filesystem::file_type::unknown)
      continue;
    const auto target = temporary_target_name(name);
    if (!target || !of_kind(*target)) continue;
    found.push_back({entry.path, entry.path.parent_path() / std::string(*target), name.ends_with(".old")});
  }
  if (records) {
    const std::set<std::filesystem::path> pending = pending_temporaries(folder);
    std::erase_if(found, [&](const Abandoned& a) { return pending.contains(a.path); });
  }
  for (Abandoned& a : found) {
    if (cancel_requested(cancel)) return {};
    struct stat status {};
    if (fs.status(a.path, status, false) != 0) continue;
    a.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    a.size = static_cast<std::uintmax_t>(status.st_size);
  }
  std::stable_sort(found.begin(), found.end(), [](const Abandoned& a, const Abandoned& b) {
    if (a.old_copy != b.old_copy) return a.old_copy;
    return a.modified_ns > b.modified_ns;
  });
  return found;
}

// Whether the copy of an old target, locked by the caller, may go: its
// target stands, or it was given the target's name back.
bool old_copy_may_go(const Abandoned& copy) {
  try {
    if (type_no_follow(copy.target) != std::filesystem::file_type::not_found) return true;
    // A second name never replaces a file that got the target's name
    // meanwhile.
    file_system().link(copy.path, copy.target);
    logging::log_warning() << "safe write: \"" << copy.target.string() << "\" was missing; its old copy \""
                           << copy.path.string() << "\" has its name back";
    return true;
  } catch (const std::system_error& error) {
    logging::log_warning() << "safe write: \"" << copy.path.string() << "\" may be the only copy of \""
                           << copy.target.string() << "\" and stays: " << error.code().message();
    return false;
  }
}

}  // namespace

std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view)>& of_kind,
                                         const Cancel_flag* cancel, std::chrono::seconds written_within,
                                         Leftovers_written_lately* written_lately) noexcept {
  std::size_t removed = 0;
  try {
    if (written_lately != nullptr) *written_lately = {};
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const std::int64_t within_ns = std::chrono::nanoseconds(written_within).count();
    const std::int64_t recent_ns = now_ns - within_ns;
    for (const Abandoned& a : abandoned_in(folder, of_kind, cancel)) {
      if (cancel_requested(cancel)) break;
      std::error_code error;
      const std::unique_ptr<File_lock> held = file_system().lock_file(a.path, error);
      if (!held) {
        // Held: a running writer's. Gone: removed by another sweep.
        if (error != std::errc::resource_unavailable_try_again && error != std::errc::no_such_file_or_directory)
          logging::log_warning() << "safe write: could not lock the leftover \"" << a.path.string()
                                 << "\": " << error.message();
        continue;
      }
      // A writer that takes no lock (an older version of the program, on
      // this computer or another) may still be writing new content it
      // wrote to lately: that waits for a later sweep.
      if (!a.old_copy && a.modified_ns > recent_ns) {
        logging::log_info() << "safe write: the leftover \"" << a.path.string()
                            << "\" was written to lately and stays for now";
        if (written_lately != nullptr) {
          ++written_lately->files;
          written_lately->bytes += a.size;
          written_lately->free_from_ns = std::max(written_lately->free_from_ns, a.modified_ns + within_ns);
        }
        continue;
      }
      if (cancel_requested(cancel)) break;
      if (a.old_copy && !old_copy_may_go(a)) continue;
      if (cancel_requested(cancel)) break;
      if (remove_leftover(a.path)) ++removed;
    }
  } catch (const std::exception& e) {
    logging::log_warning() << "safe write: the sweep of \"" << folder.string() << "\" ended early: " << e.what();
  } catch (...) {
    logging::log_warning() << "safe write: the sweep of \"" << folder.string() << "\" ended early";
  }
  return log_removed(removed, folder);
}

Write_error::Write_error(const std::string& text, std::error_code code) : std::runtime_error(text), code_(code) {}

std::filesystem::path temporary_name_beside(const std::filesystem::path& target, std::string_view suffix) {
  static std::atomic<unsigned long> counter{0};
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(++counter);
  name += suffix;
  return target.parent_path() / name;
}

Staged_file::Staged_file(std::filesystem::path target, Sweep_guard guard)
    : target_(std::move(target)), temporary_(temporary_name_beside(target_, ".tmp")), guard_(guard) {
  try {
    file_ = file_system().open_for_writing(temporary_);
    if (guard_ == Sweep_guard::held) hold_temporary();
  } catch (const std::system_error& error) {
    failed_ = true;
    if (file_) {
      file_.reset();
      remove_quietly(temporary_);
    }
    throw Write_error(with_reason("Kunne ikke oprette filen " + quoted(target_), error), error.code());
  }
}

// A sweep that finds the new temporary before it is locked takes it for a
// dead writer's: the writer then starts over under another name.
void Staged_file::hold_temporary() { held_ = hold_new_file(target_, temporary_, file_); }

Staged_file::Staged_file(Staged_file&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      guard_(other.guard_),
      held_(std::move(other.held_)),
      finished_(other.finished_),
      synced_(other.synced_),
      failed_(other.failed_),
      replaced_(other.replaced_) {
  other.temporary_.clear();
}

Staged_file::~Staged_file() {
  file_.reset();  // closes an unfinished file without a report
  if (!replaced_ && !temporary_.empty()) remove_quietly(temporary_);
}

void Staged_file::fail(const std::system_error& error) {
  failed_ = true;
  file_.reset();
  throw Write_error(with_reason("Fejl ved skrivning af filen " + quoted(target_), error), error.code());
}

void Staged_file::append(std::string_view data) {
  PRECONDITION(!finished_ && !failed_);
  try {
    file_->append(data);
  } catch (const std::system_error& error) {
    fail(error);
  }
}

void Staged_file::append_copy(int source, std::uint64_t bytes) {
  PRECONDITION(!finished_ && !failed_);
  try {
    file_->append_copy(source, bytes);
  } catch (const std::system_error& error) {
    fail(error);
  }
}

void Staged_file::finish() { close_file(true); }

void Staged_file::finish_unsynced() { close_file(false); }

void Staged_file::close_file(bool sync) {
  PRECONDITION(!finished_ && !failed_);
  try {
    if (sync) file_->sync();
    file_->close();
  } catch (const std::system_error& error) {
    fail(error);
  }
  file_.reset();
  finished_ = true;
  synced_ = sync;
}

std::filesystem::path replacement_record_path(const std::filesystem::path& first_target) {
  std::string name = ".";
  name += first_target.filename().string();
  name += record_suffix;
  return first_target.parent_path() / name;
}

bool complete_interrupted_replacement(const std::filesystem::path& first_target) {
  const auto record = replacement_record_path(first_target);
  try {
    if (!exists_no_follow(record)) return false;
    return complete_record(record);
  } catch (const Write_error&) {
    throw;
  } catch (const std::system_error& error) {
    throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(first_target), error), error.code());
  }
}

bool complete_interrupted_replacements(const std::filesystem::path& folder) {
  bool found = false;
  std::error_code listing;
  const std::vector<std::filesystem::path> records = records_in(folder, listing);
  // A save left half done would stay so unseen.
  if (listing) throw std::runtime_error(with_danish_reason("Mappen " + quoted(folder) + " kunne ikke læses", listing));
  for (const auto& record : records) {
    try {
      found = complete_record(record) || found;
    } catch (const Write_error&) {
      throw;
    } catch (const std::system_error& error) {
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(record), error), error.code());
    }
  }
  return found;
}

std::set<std::filesystem::path> pending_temporaries(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> pending;
  std::error_code ignored;
  for (const auto& record : records_in(folder, ignored)) {
    try {
      // A record that cannot be looked at is passed over, as one that
      // cannot be read is.
      if (type_no_follow(record) != std::filesystem::file_type::regular) continue;
    } catch (const std::system_error& error) {
      logging::log_warning() << "safe write: could not look at \"" << record.string() << "\": " << error.what();
      continue;
    }
    Regular_ifstream in(record);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) continue;
    const Parsed_record parsed = parse_record(text);
    if (!parsed.whole) continue;
    for (const auto& stored : parsed.entries) {
      try {
        const auto e = checked_entry(stored, folder);
        if (e && e->way == Way::plain && type_no_follow(e->paths.temporary) == std::filesystem::file_type::regular)
          pending.insert(e->paths.temporary);
      } catch (const std::system_error& error) {
        // Where the look fails the temporary is kept: the opening that
        // completes the record looks again, and tells why it cannot.
        logging::log_warning() << "safe write: could not look at an entry of \"" << record.string()
                               << "\": " << error.what();
        if (const auto temporary = stored_path_inside(stored[0], folder)) pending.insert(folder / *temporary);
      }
    }
  }
  return pending;
}

namespace {

// Removes small files: a few (those of one book's save or stamp) in turn,
// as a thread would cost more than their removal; many side by side, as the
// removal of each may wait for the disk.
void remove_small_files_quietly(const std::vector<std::filesystem::path>& paths) noexcept {
  constexpr std::size_t few = 8;
  if (paths.size() > few) return remove_files_quietly(paths);
  for (const std::filesystem::path& path : paths) remove_quietly(path);
}

// Removes what a replacement leaves behind it: the old copies, then the
// records, last, as a record that outlives its copies is still finished by
// its next reader. The old copies of big files are removed side by side
// (each waits for the disk while its blocks are freed).
void remove_leftovers_quietly(const std::vector<std::filesystem::path>& old_copies,
                              const std::vector<std::filesystem::path>& records) noexcept {
  constexpr off_t big = 8 << 20;
  std::vector<std::filesystem::path> big_copies;
  std::vector<std::filesystem::path> small_copies;
  for (const std::filesystem::path& path : old_copies) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= big)
      big_copies.push_back(path);
    else
      small_copies.push_back(path);
  }
  remove_small_files_quietly(small_copies);
  remove_files_quietly(big_copies);
  remove_small_files_quietly(records);
}

}  // namespace

void replace_files(std::span<Staged_file* const> files) {
  for (Staged_file* f : files) PRECONDITION(f != nullptr && f->finished() && f->synced_ && !f->replaced());
  if (files.empty()) return;
  File_system& fs = file_system();
  // A record names only places inside its own folder (the first target's),
  // so targets outside it are put in place first and made durable before the
  // record is written: a process killed on the way leaves them new and the
  // rest old, never the other way round.
  const auto record_folder = files.front()->target().parent_path();
  std::vector<Replacement> replacements;
  replacements.reserve(files.size());
  for (Staged_file* f : files)
    if (!relative_inside(f->target(), record_folder)) replacements.push_back(Replacement{f, std::nullopt});
  const std::size_t outside = replacements.size();
  for (Staged_file* f : files)
    if (relative_inside(f->target(), record_folder)) replacements.push_back(Replacement{f, std::nullopt});

  std::vector<std::filesystem::path> folders;
  for (const Replacement& r : replacements) {
    const auto folder = r.file->target().parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  auto sync_all_quietly = [&]() noexcept {
    for (const auto& f : folders) {
      try {
        fs.sync_folder(f);
      } catch (...) {
      }
    }
  };
  std::vector<std::filesystem::path> kept_names;
  for (const Replacement& r : replacements) kept_names.push_back(temporary_name_beside(r.file->target(), ".old"));

  // A thrown failure puts the old state back; only once that is durable may
  // the record go.
  std::optional<std::filesystem::path> record;
  auto roll_back = [&]() noexcept {
    restore(replacements);
    if (!record) return;
    sync_all_quietly();
    remove_quietly(*record);
  };
  // The old target is kept first, so that nothing is lost if a later step
  // fails.
  auto keep_old = [&](std::size_t i) {
    Replacement& r = replacements[i];
    try {
      if (!exists_no_follow(r.file->target())) return;
      r.kept_held = keep_copy(r.file->target(), kept_names[i], r.file->guard_ == Sweep_guard::held);
    } catch (const std::system_error& error) {
      remove_quietly(kept_names[i]);
      roll_back();
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.kept = kept_names[i];
  };
  auto put_in_place = [&](std::size_t i) {
    Replacement& r = replacements[i];
    try {
      fs.rename(r.file->temporary(), r.file->target());
    } catch (const std::system_error& error) {
      roll_back();
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.renamed = true;
  };
  auto make_durable = [&](const std::filesystem::path& folder) {
    try {
      fs.sync_folder(folder);
    } catch (const std::system_error& error) {
      restore(replacements);
      sync_all_quietly();
      if (record) remove_quietly(*record);
      throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(folder), error), error.code());
    }
  };

  for (std::size_t i = 0; i < outside; ++i) keep_old(i);
  for (std::size_t i = 0; i < outside; ++i) put_in_place(i);
  if (outside > 0 && outside < replacements.size()) {
    std::vector<std::filesystem::path> outside_folders;
    for (std::size_t i = 0; i < outside; ++i) {
      const auto folder = replacements[i].file->target().parent_path();
      if (std::find(outside_folders.begin(), outside_folders.end(), folder) == outside_folders.end())
        outside_folders.push_back(folder);
    }
    for (const auto& folder : outside_folders) make_durable(folder);
  }

  // Several files get a record of what is about to happen, durable before the
  // first rename, so that a process killed halfway leaves a replacement that
  // the next reader can finish.
  if (replacements.size() - outside >= 2) {
    const auto& first = files.front()->target();
    const auto path = replacement_record_path(first);
    std::vector<Record_entry> entries;
    for (std::size_t i = outside; i < replacements.size(); ++i)
      entries.push_back({replacements[i].file->temporary(), replacements[i].file->target(), kept_names[i]});
    // A record left by an earlier writer that no reader has seen yet is
    // finished first rather than overwritten.
    try {
      complete_interrupted_replacement(first);
    } catch (...) {
      roll_back();
      throw;
    }
    try {
      write_record(path, entries, true);
    } catch (const std::system_error& error) {
      roll_back();
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(first), error), error.code());
    }
    record = path;
    try {
      fs.sync_folder(path.parent_path());
    } catch (const std::system_error& error) {
      roll_back();
      throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(path.parent_path()), error),
                        error.code());
    }
  }

  for (std::size_t i = outside; i < replacements.size(); ++i) keep_old(i);
  for (std::size_t i = outside; i < replacements.size(); ++i) put_in_place(i);
  for (const auto& folder : folders) make_durable(folder);

  std::vector<std::filesystem::path> kept;
  for (Replacement& r : replacements) {
    r.file->replaced_ = true;
    if (r.kept) kept.push_back(*r.kept);
  }
  remove_leftovers_quietly(kept, record ? std::vector{*record} : std::vector<std::filesystem::path>{});
}

// Several threads at once: on a file system that gives freed blocks back to
// the disk as it frees them (online discard), removing a file whose content
// reached the disk waits for the disk, and the waits of many removals overlap.
void remove_files_quietly(const std::vector<std::filesystem::path>& paths) noexcept {
  // A few names get a thread each, so that one big file does not hold up
  // the others.
  constexpr std::size_t most_threads = 16;
  constexpr std::size_t names_per_thread = 8;
  constexpr std::size_t few = 4;
  const std::size_t threads =
      std::min(most_threads, std::max(paths.size() / names_per_thread, std::min(paths.size(), few)));
  try {
    side_by_side(paths.size(), threads, [&](std::size_t i) { remove_quietly(paths[i]); });
  } catch (...) {  // NOLINT(bugprone-empty-catch): remove_quietly throws nothing
  }
}

void replace_file_groups(std::span<const std::vector<Staged_file*>> groups,
                         std::vector<std::filesystem::path>* old_copies) {
  for (const std::vector<Staged_file*>& group : groups) {
    PRECONDITION(!group.empty());
    for (Staged_file* f : group) {
      PRECONDITION(f != nullptr && f->finished() && !f->replaced());
      PRECONDITION(f->target().parent_path() == group.front()->target().parent_path());
    }
  }
  if (groups.empty()) return;
  File_system& fs = file_system();

  // The groups' folders, each once: their entries are made durable with the
  // files, and nothing else on the disk is waited for.
  std::vector<std::filesystem::path> folders;
  {
    std::set<std::filesystem::path> seen;
    for (const std::vector<Staged_file*>& group : groups) {
      const std::filesystem::path folder = group.front()->target().parent_path();
      if (seen.insert(folder).second) folders.push_back(folder.empty() ? std::filesystem::path(".") : folder);
    }
  }

  struct Group_state {
    std::vector<Replacement> replacements;
    std::vector<std::filesystem::path> kept_names;
    std::optional<std::filesystem::path> record;
  };
  std::vector<Group_state> states(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (Staged_file* f : groups[g]) {
      states[g].replacements.push_back(Replacement{f, std::nullopt});
      states[g].kept_names.push_back(temporary_name_beside(f->target(), ".old"));
    }
  }

  // One call of the file layer for many files and folders; a failure names
  // no group.
  auto sync = [&](std::span<const std::filesystem::path> files, std::span<const std::filesystem::path> in) {
    try {
      fs.sync_files(files, in);
    } catch (const std::system_error& error) {
      throw Group_write_error(
          Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(folders.front()), error), error.code()),
          std::nullopt);
    }
  };
  // Every group back as it was; only once that is durable may the records go.
  auto roll_back = [&]() noexcept {
    bool any_record = false;
    for (Group_state& state : states) {
      restore(state.replacements);
      any_record = any_record || state.record.has_value();
    }
    if (!any_record) return;
    try {
      fs.sync_files({}, folders);
    } catch (...) {
    }
    for (Group_state& state : states)
      if (state.record) remove_quietly(*state.record);
  };
  auto fail = [&](std::size_t group, const std::filesystem::path& target, const std::system_error& error) {
    roll_back();
    throw Group_write_error(
        Write_error(with_reason("Kunne ikke erstatte filen " + quoted(target), error), error.code()), group);
  };

  // The new content, durable before anything names it.
  std::vector<std::filesystem::path> unsynced;
  for (const std::vector<Staged_file*>& group : groups)
    for (Staged_file* f : group)
      if (!f->synced_) unsynced.push_back(f->temporary());
  if (!unsynced.empty()) sync(unsynced, {});

  // The records of the groups of several files, durable with the names of
  // the new contents before the first rename. A record left by an earlier
  // writer is finished first.
  std::vector<std::filesystem::path> records;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].size() < 2) continue;
    const auto& first = groups[g].front()->target();
    const auto path = replacement_record_path(first);
    std::vector<Record_entry> entries;
    for (std::size_t i = 0; i < groups[g].size(); ++i)
      entries.push_back({groups[g][i]->temporary(), groups[g][i]->target(), states[g].kept_names[i]});
    try {
      complete_interrupted_replacement(first);
    } catch (const Write_error& error) {
      roll_back();
      throw Group_write_error(error, g);
    } catch (...) {
      roll_back();
      throw;
    }
    try {
      write_record(path, entries, false);
    } catch (const std::system_error& error) {
      fail(g, first, error);
    }
    states[g].record = path;
    records.push_back(path);
  }
  if (!records.empty()) {
    try {
      sync(records, folders);
    } catch (...) {
      roll_back();
      throw;
    }
  }

  for (std::size_t g = 0; g < groups.size(); ++g) {
    Group_state& state = states[g];
    for (std::size_t i = 0; i < state.replacements.size(); ++i) {
      Replacement& r = state.replacements[i];
      try {
        if (!exists_no_follow(r.file->target())) continue;
        r.kept_held = keep_copy(r.file->target(), state.kept_names[i], r.file->guard_ == Sweep_guard::held);
      } catch (const std::system_error& error) {
        remove_quietly(state.kept_names[i]);
        fail(g, r.file->target(), error);
      }
      r.kept = state.kept_names[i];
    }
    for (Replacement& r : state.replacements) {
      try {
        fs.rename(r.file->temporary(), r.file->target());
      } catch (const std::system_error& error) {
        fail(g, r.file->target(), error);
      }
      r.renamed = true;
    }
  }
  try {
    sync({}, folders);
  } catch (...) {
    roll_back();
    throw;
  }

  std::vector<std::filesystem::path> kept;
  for (Group_state& state : states) {
    for (Replacement& r : state.replacements) {
      r.file->replaced_ = true;
      if (r.kept) kept.push_back(*r.kept);
    }
  }
  if (old_copies != nullptr) {
    old_copies->insert(old_copies->end(), kept.begin(), kept.end());
    kept.clear();
  }
  remove_leftovers_quietly(kept, records);
}

void write_file_safely(const std::filesystem::path& target, std::string_view content) {
  Staged_file file(target);
  file.append(content);
  file.finish();
  Staged_file* files[] = {&file};
  replace_files(files);
}

}  // namespace sarnik
