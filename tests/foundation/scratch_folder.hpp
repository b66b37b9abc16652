#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends; and small file helpers.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace sarnik::testing {

class Scratch_folder {
 public:
  Scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvaro_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch_folder(const Scratch_folder&) = delete;
  Scratch_folder& operator=(const Scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below `folder` as "relative/path" (folders with a trailing '/')
// mapped to its content (empty for folders), in sorted order: two trees are
// equal when their listings are.
inline std::string tree_listing(const std::filesystem::path& folder) {
  std::string listing;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const std::string name = path.lexically_relative(folder).generic_string();
    if (std::filesystem::is_symlink(path)) {
      listing += name + " -> link\n";
    } else if (std::filesystem::is_directory(path)) {
      listing += name + "/\n";
    } else {
      listing += name + " [" + std::to_string(std::filesystem::file_size(path)) + "] " +
                 std::to_string(std::hash<std::string>{}(read_bytes(path))) + "\n";
    }
  }
  return listing;
}

}  // namespace sarnik::testing
