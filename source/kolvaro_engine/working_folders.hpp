#pragma once
// Scratch folders: uniquely named folders inside the program's temporary
// folder, numbered folders under any base, and removal that never fails.
#include <filesystem>
#include <string>

namespace sarnik {

// A new folder named by a fresh random UUID inside `dir`; returns its path.
// Precondition: !dir.empty(). Throws the filesystem error "create_directory".
std::filesystem::path make_subdir(const std::filesystem::path& dir);
// make_subdir inside the program's temporary folder (temporary_directory.hpp);
// the precondition fails while that folder has not been made. The folder is
// the program's own, never the user's: a failure is told as the start tells
// one, naming the program's temporary folder, why and what to do
// (Temporary_folder_unusable).
std::filesystem::path make_subdir();

// How many numbers create_numbered_folder tries.
inline constexpr int most_numbered_folders = 100'000;

// The absolute path base/<name><n> for the first n from 1 that does not
// exist (path_exists), created. Throws the filesystem errors "exists" (a
// look that fails for another reason than that nothing has the name) and
// "create_directory", and "Der er ikke flere ledige navne til en
// arbejdsmappe i mappen \"<base>\"" when every number up to
// most_numbered_folders is taken.
std::filesystem::path create_numbered_folder(const std::filesystem::path& base, const std::string& name);
// create_numbered_folder inside the program's temporary folder, a failure of
// the system told as make_subdir() tells it.
std::filesystem::path create_numbered_folder(const std::string& name);

// Removes the file, or the folder with all it holds; a missing path and every
// error are ignored.
void remove_quietly(const std::filesystem::path& path) noexcept;

}  // namespace sarnik
