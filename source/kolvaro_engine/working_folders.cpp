#include "kolvaro_engine/working_folders.hpp"

#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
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

std::filesystem::path make_subdir() { return make_subdir(temporary_directory()); }

std::filesystem::path create_numbered_folder(const std::filesystem::path& base, const std::string& name) {
  for (unsigned long long n = 1;; ++n) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(base / (name + std::to_string(n)), error);
    if (error) throw std::filesystem::filesystem_error("absolute", base, error);
    const auto status = std::filesystem::symlink_status(folder, error);
    if (error && error != std::errc::no_such_file_or_directory)
      throw std::filesystem::filesystem_error("exists", folder, error);
    if (std::filesystem::exists(status)) continue;
    // A folder made by someone else between the test and here is no failure:
    // the next number is tried.
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error) throw std::filesystem::filesystem_error("create_directory", folder, error);
  }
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
