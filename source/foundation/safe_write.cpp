#include "foundation/safe_write.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <unistd.h>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"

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

bool exists_no_follow(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found &&
         !ignored;
}

// A copy of the target's present bytes under a second name, taken before the
// target is replaced, so that a failure later on can put it back.
void keep_copy(const std::filesystem::path& target, const std::filesystem::path& copy) {
  File_system& fs = file_system();
  try {
    fs.link(target, copy);
    return;
  } catch (const std::system_error& error) {
    if (!links_unsupported(error.code())) throw;
  }
  // File systems without hard links get a plain copy.
  std::ifstream in(target, std::ios::binary);
  if (!in) throw std::system_error(std::make_error_code(std::errc::io_error), "read " + quoted(target));
  auto out = fs.open_for_writing(copy);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) out->append(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) throw std::system_error(std::make_error_code(std::errc::io_error), "read " + quoted(target));
  out->close();
}

void remove_quietly(const std::filesystem::path& path) noexcept {
  try {
    file_system().remove(path);
  } catch (...) {
  }
}

struct Replacement {
  Staged_file* file;
  std::optional<std::filesystem::path> kept;  // the copy of the old target, if there was one
  bool renamed = false;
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
// "<byte count>:<bytes>\n", and last "end <FNV-1a of all before it>\n". Paths
// in the record's folder are stored by their file name, others whole.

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

std::string stored_form(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (path.parent_path() == folder) return path.filename().string();
  return std::filesystem::absolute(path).string();
}

std::string record_text(const std::vector<Record_entry>& entries, const std::filesystem::path& folder) {
  std::string text(record_magic);
  text += std::to_string(entries.size());
  text += '\n';
  for (const Record_entry& e : entries) {
    for (const auto* path : {&e.temporary, &e.target, &e.kept}) {
      const std::string stored = stored_form(*path, folder);
      text += std::to_string(stored.size());
      text += ':';
      text += stored;
      text += '\n';
    }
  }
  text += "end " + hex(fnv1a(text)) + "\n";
  return text;
}

// Reads a record. `whole` tells whether it is complete and undamaged; the
// entries are those that could be read (all of them when whole).
struct Parsed_record {
  bool whole = false;
  std::vector<Record_entry> entries;
};

Parsed_record parse_record(std::string_view text, const std::filesystem::path& folder) {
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
  auto read_path = [&](std::filesystem::path& path) {
    std::size_t length = 0;
    if (!read_number(':', length)) return false;
    if (length == 0 || length > text.size() - pos || pos + length >= text.size() || text[pos + length] != '\n')
      return false;
    const std::filesystem::path stored(std::string(text.substr(pos, length)));
    pos += length + 1;
    path = stored.is_absolute() ? stored : folder / stored;
    return true;
  };
  std::size_t count = 0;
  if (!read_number('\n', count)) return result;
  for (std::size_t i = 0; i < count; ++i) {
    Record_entry entry;
    if (!read_path(entry.temporary) || !read_path(entry.target) || !read_path(entry.kept)) return result;
    result.entries.push_back(std::move(entry));
  }
  const std::string end = "end " + hex(fnv1a(text.substr(0, pos))) + "\n";
  result.whole = text.substr(pos) == end;
  return result;
}

// Only names this writer makes are ever removed on the word of a damaged
// record.
bool own_temporary_name(const std::filesystem::path& path) { return is_temporary_name(path.filename().native()); }

void sync_folders_of(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& also) {
  std::vector<std::filesystem::path> folders{also};
  for (const auto& path : paths) {
    const auto folder = path.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const auto& folder : folders) file_system().sync_folder(folder);
}

bool complete_record(const std::filesystem::path& record) {
  std::string text;
  {
    std::ifstream in(record, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
  }
  File_system& fs = file_system();
  const auto folder = record.parent_path();
  const Parsed_record parsed = parse_record(text, folder);
  if (!parsed.whole) {
    // The process died while writing the record, so before any rename.
    logging::log_warning() << "safe write: removing an unfinished replacement \"" << record.string() << "\"";
    for (const Record_entry& e : parsed.entries) {
      if (own_temporary_name(e.temporary)) fs.remove(e.temporary);
      if (own_temporary_name(e.kept)) fs.remove(e.kept);
    }
    fs.remove(record);
    fs.sync_folder(folder);
    return true;
  }
  logging::log_warning() << "safe write: completing an interrupted replacement \"" << record.string() << "\"";
  std::vector<std::filesystem::path> targets;
  for (const Record_entry& e : parsed.entries) {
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
  for (const Record_entry& e : parsed.entries)
    if (own_temporary_name(e.kept)) fs.remove(e.kept);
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
  const auto removed = static_cast<std::size_t>(std::count_if(found.begin(), found.end(), remove_leftover));
  if (removed > 0)
    logging::log_info() << "Removed " << removed << " leftover temporary file" << (removed == 1 ? "" : "s")
                        << " in \"" << folder.string() << "\"";
  return removed;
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

Staged_file::Staged_file(std::filesystem::path target)
    : target_(std::move(target)), temporary_(temporary_name_beside(target_, ".tmp")) {
  try {
    file_ = file_system().open_for_writing(temporary_);
  } catch (const std::system_error& error) {
    failed_ = true;
    throw Write_error(with_reason("Kunne ikke oprette filen " + quoted(target_), error), error.code());
  }
}

Staged_file::Staged_file(Staged_file&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      finished_(other.finished_),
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

void Staged_file::finish() {
  PRECONDITION(!finished_ && !failed_);
  try {
    file_->sync();
    file_->close();
  } catch (const std::system_error& error) {
    fail(error);
  }
  file_.reset();
  finished_ = true;
}

std::filesystem::path replacement_record_path(const std::filesystem::path& first_target) {
  std::string name = ".";
  name += first_target.filename().string();
  name += record_suffix;
  return first_target.parent_path() / name;
}

bool complete_interrupted_replacement(const std::filesystem::path& first_target) {
  const auto record = replacement_record_path(first_target);
  if (!exists_no_follow(record)) return false;
  try {
    return complete_record(record);
  } catch (const Write_error&) {
    throw;
  } catch (const std::system_error& error) {
    throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(first_target), error), error.code());
  }
}

bool complete_interrupted_replacements(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> records;
  std::error_code code;
  for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    const std::string name = it->path().filename().string();
    if (name.size() > record_suffix.size() + 1 && name.front() == '.' && name.ends_with(record_suffix))
      records.push_back(it->path());
  }
  bool found = false;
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

void replace_files(std::span<Staged_file* const> files) {
  for (Staged_file* f : files) PRECONDITION(f != nullptr && f->finished() && !f->replaced());
  File_system& fs = file_system();
  std::vector<Replacement> replacements;
  replacements.reserve(files.size());
  for (Staged_file* f : files) replacements.push_back(Replacement{f, std::nullopt});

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

  // Several files get a record of what is about to happen, durable before the
  // first rename, so that a process killed halfway leaves a replacement that
  // the next reader can finish.
  std::optional<std::filesystem::path> record;
  std::vector<std::filesystem::path> kept_names;
  for (const Replacement& r : replacements) kept_names.push_back(temporary_name_beside(r.file->target(), ".old"));
  if (replacements.size() >= 2) {
    const auto& first = replacements.front().file->target();
    const auto path = replacement_record_path(first);
    std::vector<Record_entry> entries;
    for (std::size_t i = 0; i < replacements.size(); ++i)
      entries.push_back({replacements[i].file->temporary(), replacements[i].file->target(), kept_names[i]});
    // A record left by an earlier writer that no reader has seen yet is
    // finished first rather than overwritten.
    if (exists_no_follow(path)) complete_interrupted_replacement(first);
    record = path;
    try {
      auto out = fs.open_for_writing(path);
      out->append(record_text(entries, path.parent_path()));
      out->sync();
      out->close();
    } catch (const std::system_error& error) {
      remove_quietly(path);
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(first), error), error.code());
    }
    try {
      fs.sync_folder(path.parent_path());
    } catch (const std::system_error& error) {
      remove_quietly(path);
      throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(path.parent_path()), error),
                        error.code());
    }
  }
  // A thrown failure puts the old state back; only once that is durable may
  // the record go.
  auto roll_back = [&]() noexcept {
    restore(replacements);
    if (!record) return;
    sync_all_quietly();
    remove_quietly(*record);
  };

  // Keep the old targets first, so that nothing is lost if a later step fails.
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    Replacement& r = replacements[i];
    if (!exists_no_follow(r.file->target())) continue;
    const auto& copy = kept_names[i];
    try {
      keep_copy(r.file->target(), copy);
    } catch (const std::system_error& error) {
      remove_quietly(copy);
      roll_back();
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.kept = copy;
  }

  for (Replacement& r : replacements) {
    try {
      fs.rename(r.file->temporary(), r.file->target());
    } catch (const std::system_error& error) {
      roll_back();
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.renamed = true;
  }

  for (const auto& folder : folders) {
    try {
      fs.sync_folder(folder);
    } catch (const std::system_error& error) {
      restore(replacements);
      sync_all_quietly();
      if (record) remove_quietly(*record);
      throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(folder), error), error.code());
    }
  }

  for (Replacement& r : replacements) {
    r.file->replaced_ = true;
    if (r.kept) remove_quietly(*r.kept);
  }
  if (record) remove_quietly(*record);
}

void write_file_safely(const std::filesystem::path& target, std::string_view content) {
  Staged_file file(target);
  file.append(content);
  file.finish();
  Staged_file* files[] = {&file};
  replace_files(files);
}

}  // namespace sarnik
