#pragma once
// What the fuzz targets that work on real files share: a finding is an
// abort, files are written straight through the real file layer, and each
// target gets a private folder of its own under the temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "foundation/file_system.hpp"

namespace sarnik::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
  auto file = real_file_system().open_for_writing(path);
  file->append(bytes);
  file->close();
}

// A new folder "<prefix>-XXXXXX" under the temporary folder, made as mkdtemp
// makes one.
inline std::filesystem::path made_scratch_folder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  check(::mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

}  // namespace sarnik::fuzzing
