#pragma once
// How the failure of a restore reaches the user. A restore reads its books in
// folders that are gone when the user reads why it failed: the unpacked
// backup in the program's temporary folder, and the new book's folder in the
// data folder, removed again with the failed restore. A file is named there
// by its path in the book ("kunder.csv", "bilag/x.pdf"), and a file that the
// backup does not hold is told missing, not as a file that failed its check.
#include <filesystem>
#include <span>
#include <string>

namespace sarnik {

// `text` with every path below one of `folders` given by its path there,
// the first folder holding the path cut off; a file that is not there at
// all, whether its check failed (failed_check_text) or the file layer found
// it missing ("Filen \"<path>\" findes ikke"), is told as
// "Sikkerhedskopien mangler filen \"<path there>\"". Looks at the folders, so
// it is called while they are still there. An innermost folder goes first
// (a book's folder before the unpacked system backup holding it).
std::string restore_failure_text(std::string text, std::span<const std::filesystem::path> folders);

// Called in a handler: throws the exception being handled on as
// restore_failure_text gives its text for the user (user_error_text), as
// std::runtime_error, and throws it unchanged where that changes nothing and
// for a lock that could not be had (Sentinel::lock_failed: its caller names
// the book in use).
[[noreturn]] void rethrow_as_restore_failure(std::span<const std::filesystem::path> folders);

// Runs `step` and returns its result; its failure travels on through
// rethrow_as_restore_failure.
template <typename Step>
decltype(auto) with_restore_failure_text(std::span<const std::filesystem::path> folders, Step&& step) {
  try {
    return step();
  } catch (...) {
    rethrow_as_restore_failure(folders);
  }
}

}  // namespace sarnik
