#include "kolvaro_engine/lock_failure_text.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <sys/stat.h>

#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"

namespace sarnik {
namespace {

// A book folder is named by its number, so its lock file is "~<number>.lock".
bool is_book_lock(const std::filesystem::path& lock_path) {
  const std::string name = lock_path.filename().string();
  if (!Sentinel::is_lock_file_name(name)) return false;
  const std::string_view number = std::string_view(name).substr(1, name.size() - 6);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the lock file stands (a link or anything else under its name
// counts), as far as a look can tell.
bool lock_file_stands(const std::filesystem::path& lock_path) {
  struct stat standing {};
  return file_system().status(lock_path, standing, false) == 0;
}

}  // namespace

std::string unusable_lock_file_text(const Sentinel::lock_failed& e, const std::string& lock_file) {
  const std::error_code code = e.code();
  const bool errno_value = code.category() == std::generic_category() || code.category() == std::system_category();
  // Refused, and nothing under the lock file's name: the file could not be
  // made, as its folder may not be written in (or entered). A file that does
  // not exist is no help to name; the folder is what to see to.
  const bool refused = errno_value && (code.value() == EACCES || code.value() == EPERM || code.value() == EROFS);
  if (refused && !e.lock_path().empty() && !lock_file_stands(e.lock_path()))
    return with_danish_reason(lock_file + " kan ikke oprettes, fordi mappen " +
                                  in_quotes(e.lock_path().parent_path().string()) + " ikke kan skrives i",
                              code) +
           "\n" + danish_remedy(code, true);
  // Sentinel refuses whatever stands under the lock file's name and is no
  // regular file: a folder (EISDIR), a pipe or a device (EEXIST).
  const bool something_in_its_place = errno_value && (code.value() == EISDIR || code.value() == EEXIST);
  return with_danish_reason(lock_file + " " + in_quotes(e.lock_path().string()) + " kan ikke bruges", code) + "\n" +
         (something_in_its_place ? "Fjern det, der står i låsefilens sted (Kolvaro laver selv en ny låsefil), og "
                                   "prøv igen."
                                 : danish_remedy(code, false));
}

std::string lock_failure_text(const Sentinel::lock_failed& e) {
  if (e.has_own_text()) return e.what();
  const bool book = is_book_lock(e.lock_path());
  if (e.code() == Sentinel::lock_failed::held_elsewhere()) {
    if (book) return "Regnskabet er i brug: det er åbent i en anden kørende Kolvaro.";
    // The data folder's own locks are held for a moment only, but for the
    // whole run of a system backup or a restore of everything.
    return "Kolvaros datamappe\n" + in_quotes(e.lock_path().parent_path().string()) +
           "\ner i brug af en anden kørende Kolvaro (en systemsikkerhedskopiering eller en gendannelse af alt "
           "holder den, så længe den varer).\nPrøv igen, når den er færdig.";
  }
  if (book) return unusable_lock_file_text(e, "Regnskabets låsefil");
  if (e.lock_path().filename() == Sentinel::lock_file_path("index.csv")) return unusable_lock_file_text(e, "Regnskabsoversigtens låsefil");
  return unusable_lock_file_text(e, "Låsefilen");
}

std::string failure_text_for_user(const std::exception& e) {
  if (const auto* lock = dynamic_cast<const Sentinel::lock_failed*>(&e)) return lock_failure_text(*lock);
  return user_error_text(e);
}

}  // namespace sarnik
