#pragma once
// Scratch files for the benchmarks: made once per run in a fresh folder under
// the system's temporary folder, removed when the program ends.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sarnik::bench {

inline const std::filesystem::path& scratch_folder() {
  // Never destroyed: a static path would be gone before the handler that
  // removes the folder at exit runs, and the folder would stay behind.
  static const std::filesystem::path& folder = *[] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvaro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return folder;
}

// A data folder for the benchmark's books inside the scratch folder.
inline std::filesystem::path scratch_data_folder() {
  const std::filesystem::path folder = scratch_folder() / "data";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace sarnik::bench
