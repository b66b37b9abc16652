#include "foundation/safe_write.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/logging.hpp"

namespace sarnik {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string with_reason(std::string text, const std::system_error& error) {
  text += ": ";
  text += error.code().message();
  return text;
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

// Puts every renamed target back as it was and removes every kept copy. Best
// effort: nothing more can be done about a failure here.
void restore(std::vector<Replacement>& replacements) noexcept {
  File_system& fs = file_system();
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    if (it->renamed) {
      try {
        if (it->kept) {
          fs.rename(*it->kept, it->file->target());
          it->kept.reset();
        } else {
          fs.remove(it->file->target());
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

}  // namespace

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

void replace_files(std::span<Staged_file* const> files) {
  for (Staged_file* f : files) PRECONDITION(f != nullptr && f->finished() && !f->replaced());
  File_system& fs = file_system();
  std::vector<Replacement> replacements;
  replacements.reserve(files.size());
  for (Staged_file* f : files) replacements.push_back(Replacement{f, std::nullopt});

  // Keep the old targets first, so that nothing is lost if a later step fails.
  for (Replacement& r : replacements) {
    if (!exists_no_follow(r.file->target())) continue;
    const auto copy = temporary_name_beside(r.file->target(), ".old");
    try {
      keep_copy(r.file->target(), copy);
    } catch (const std::system_error& error) {
      remove_quietly(copy);
      restore(replacements);
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.kept = copy;
  }

  for (Replacement& r : replacements) {
    try {
      fs.rename(r.file->temporary(), r.file->target());
    } catch (const std::system_error& error) {
      restore(replacements);
      throw Write_error(with_reason("Kunne ikke erstatte filen " + quoted(r.file->target()), error), error.code());
    }
    r.renamed = true;
  }

  std::vector<std::filesystem::path> folders;
  for (const Replacement& r : replacements) {
    const auto folder = r.file->target().parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const auto& folder : folders) {
    try {
      fs.sync_folder(folder);
    } catch (const std::system_error& error) {
      restore(replacements);
      for (const auto& f : folders) {
        try {
          fs.sync_folder(f);
        } catch (...) {
        }
      }
      throw Write_error(with_reason("Fejl ved skrivning af mappen " + quoted(folder), error), error.code());
    }
  }

  for (Replacement& r : replacements) {
    r.file->replaced_ = true;
    if (r.kept) remove_quietly(*r.kept);
  }
}

void write_file_safely(const std::filesystem::path& target, std::string_view content) {
  Staged_file file(target);
  file.append(content);
  file.finish();
  Staged_file* files[] = {&file};
  replace_files(files);
}

}  // namespace sarnik
