#pragma once
// What the user is told when a lock of the data folder could not be had:
// another running Kolvaro holds it, or its lock file cannot be used (no
// access to it, a folder standing in its place, a failing disk). The same
// words wherever the lock was wanted: at start-up, for a book opened,
// deleted or backed up, and by the backups.
#include <exception>
#include <string>

#include "foundation/sentinel.hpp"

namespace sarnik {

// `e` for the user, in Danish:
// - a failure told in its caller's own words (has_own_text): that text;
// - a book's lock (~<number>.lock) held elsewhere: "Regnskabet er i brug:
//   det er åbent i en anden kørende Kolvaro.";
// - any other lock of the data folder (the index's, the settings') held
//   elsewhere: "Kolvaros datamappe\n\"<folder>\"\ner i brug af en anden
//   kørende Kolvaro (...).\nPrøv igen, når den er færdig.";
// - a lock file that cannot be used: unusable_lock_file_text, named as the
//   book's ("Regnskabets låsefil"), the index's ("Regnskabsoversigtens
//   låsefil") or plainly ("Låsefilen").
std::string lock_failure_text(const Sentinel::lock_failed& e);

// A lock file that could not be used, `e.code()` being the system's reason:
// "<lock_file> \"<path>\" kan ikke bruges:\n<Danish reason>\n<what to do>".
// Something that stands in the lock file's place (a folder) is to be
// removed, as the program makes its lock files itself; for other reasons
// what to do is danish_remedy's. Access refused (or a read-only drive) where
// no lock file stands (as the file layer's look sees it) is told of the
// folder that refused to take it: "<lock_file> kan ikke oprettes, fordi
// mappen \"<folder>\" ikke kan skrives i:\n<Danish reason>\n<what to do
// with the folder>".
std::string unusable_lock_file_text(const Sentinel::lock_failed& e, const std::string& lock_file);

// What the user is told of any failure: lock_failure_text for a lock that
// could not be had, user_error_text (os_error.hpp) for every other.
std::string failure_text_for_user(const std::exception& e);

}  // namespace sarnik
