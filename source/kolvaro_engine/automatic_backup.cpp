#include "kolvaro_engine/automatic_backup.hpp"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {
namespace fs = std::filesystem;
namespace {

constexpr const char* book_gone_text =
    "Regnskabet findes ikke længere under dette navn: det er slettet eller omdøbt, mens sikkerhedskopieringen "
    "stod på.";

// The provider names files after the second and the sanitised book name, so
// two books whose names sanitise alike, backed up in the same second, would
// get one name and the second backup would replace the first. A counter
// keeps them apart, and apart from any file already in the folder.
fs::path unused_backup_path(const fs::path& folder, const fs::path& file_name, std::set<fs::path>& used) {
  const fs::path wanted = folder / file_name;
  auto free = [&](const fs::path& candidate) {
    if (used.contains(candidate)) return false;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(candidate, error);
    return !fs::exists(status) && (!error || error == std::errc::no_such_file_or_directory);
  };
  fs::path chosen = wanted;
  for (int n = 1; !free(chosen); ++n) {
    chosen = folder / (file_name.stem().string() + " (" + std::to_string(n) + ")" + file_name.extension().string());
  }
  used.insert(chosen);
  return chosen;
}

}  // namespace

void backup_changed_books(const Kolvaro_user_files& user_files, const fs::path& target_directory,
                          const std::set<std::string>& changed_books, const Backup_name_provider& name_provider,
                          const Cancel_flag* cancel, Completion_callback completion,
                          std::vector<std::string>* backed_up, std::vector<Book_not_backed_up>* not_backed_up) {
  Completion_guard done(std::move(completion));
  if (backed_up != nullptr) backed_up->clear();
  if (not_backed_up != nullptr) not_backed_up->clear();
  PRECONDITION(!target_directory.empty());

  std::error_code error;
  const fs::file_status status = fs::status(target_directory, error);
  if (error && error != std::errc::no_such_file_or_directory)
    throw fs::filesystem_error("status", target_directory, error);
  if (!fs::is_directory(status))
    throw std::runtime_error("\"" + target_directory.string() + "\" kan ikke anvendes til automatisk sikkerhedskopiering");

  std::set<fs::path> used;
  for (const std::string& name : user_files.get_book_names()) {
    throw_if_cancelled(cancel);
    try {
      const Book_owner owner(user_files, name);
      const bool wanted = changed_books.contains(name) || [&] {
        try {
          return owner.needs_backup();
        } catch (const std::exception& e) {
          throw Unsound_book(e.what());  // its master data do not read
        }
      }();
      if (wanted) {
        const fs::path target = unused_backup_path(target_directory, name_provider(owner), used);
        backup_book(owner, target, cancel, {}, true);
        if (backed_up != nullptr) backed_up->push_back(name);
      }
    } catch (const Sentinel::lock_failed& e) {
      logging::log_warning() << "autoback of '" << name << "' failed: " << e.what();
    } catch (const user_cancel&) {
      throw;
    } catch (const Unsound_book& e) {
      // The book's own fault: the others are backed up all the same, and
      // the user is told which book was not, and why.
      logging::log_error() << "autoback of '" << name << "' skipped: " << e.what();
      if (not_backed_up != nullptr) not_backed_up->push_back({name, e.what()});
    } catch (const Book_not_found& e) {
      // Deleted or renamed since the list was made, by another running copy
      // of the program: nothing of this book is left to back up under its
      // name, and the others are not this book's concern.
      logging::log_warning() << "autoback of '" << name << "' skipped: " << e.what();
      if (not_backed_up != nullptr) not_backed_up->push_back({name, book_gone_text});
    } catch (const std::exception& e) {
      logging::log_error() << "autoback of '" << name << "' failed: " << e.what();
      throw std::runtime_error("Regnskabet " + in_visible_quotes(name) +
                               "\nkunne ikke sikkerhedskopieres: " + e.what());
    }
  }
}

fs::path automatic_backup_file_name(std::string_view book_name, const Simple_date_time& time,
                                    std::string_view extension) {
  return stamped_book_file_name(book_name, time, " - ", extension);
}

fs::path stamped_book_file_name(std::string_view book_name, const Simple_date_time& time, std::string_view middle,
                                std::string_view extension) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d", time.year(), time.month(), time.day(),
                time.hour(), time.minute(), time.second());
  const std::string name = utf_convert::byte_length_limit(
      utf_convert::sanitize_filename(utf_convert::repair_utf8(book_name, 256)), 100);
  return fs::path(
      utf_convert::sanitize_filename(std::string(stamp) + std::string(middle) + name + std::string(extension)));
}

}  // namespace sarnik
