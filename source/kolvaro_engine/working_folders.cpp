#include "kolvaro_engine/working_folders.hpp"

#include <stdexcept>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/temporary_directory.hpp"

namespace sarnik {

std::filesystem::path make_subdir(const std::filesystem::path& dir) {
  PRECONDITION(!dir.empty());
  const std::filesystem::path folder = dir / utf_convert::narrow_to_path(new_uuid_string());
  std::error_code error;
  if (!std::filesystem::create_directory(folder, error)) {
    // A fresh random name that exists already is as much a failure as any.
    if (!error) error = std::make_error_code(std::errc::file_exists);
    throw std::filesystem::filesystem_error("create_directory", folder, error);
  }
  return folder;
}

namespace {

// The working folder `make` makes in the program's temporary folder. What
// the system refuses there is told as the start tells it: the user cannot
// know the working folder's internal name, nor what to do about it.
template <typename Make>
std::filesystem::path in_temporary_directory(Make make) {
  try {
    return make(temporary_directory());
  } catch (const std::filesystem::filesystem_error& e) {
    throw Temporary_folder_unusable(temporary_directory(), e.code());
  }
}

}  // namespace

std::filesystem::path make_subdir() {
  return in_temporary_directory([](const std::filesystem::path& folder) { return make_subdir(folder); });
}

std::filesystem::path create_numbered_folder(const std::filesystem::path& base, const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute_base = std::filesystem::absolute(base, error);
  if (error) throw std::filesystem::filesystem_error("absolute", base, error);
  for (int n = 1; n <= most_numbered_folders; ++n) {
    std::filesystem::path folder = absolute_base / (name + std::to_string(n));
    if (path_exists(folder)) continue;
    // A folder made by someone else between the look and here is no
    // failure: the next number is tried.
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error) throw std::filesystem::filesystem_error("create_directory", folder, error);
  }
  throw std::runtime_error("Der er ikke flere ledige navne til en arbejdsmappe i mappen " + in_quotes(base.string()));
}

std::filesystem::path create_numbered_folder(const std::string& name) {
  return in_temporary_directory(
      [&name](const std::filesystem::path& folder) { return create_numbered_folder(folder, name); });
}

void remove_quietly(const std::filesystem::path& path) noexcept {
  try {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  } catch (...) {
    // remove_all may still allocate and throw; nothing of it matters here.
  }
}

}  // namespace sarnik
