/*
 * Ties a uniquely named directory to an object's lifetime and moves whole files to and from
 * strings as raw bytes. Failures to create, open or write throw std::runtime_error, so a test
 * stops where its setup broke.
 */
#pragma once
// A fresh, empty folder for one test, removed with everything in it when the
// object ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace sarnik::testing {

class Temp_folder {
 public:
  Temp_folder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and path_ is taken
    // from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvaro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Temp_folder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path_, ignored);
  }
  Temp_folder(const Temp_folder&) = delete;
  Temp_folder& operator=(const Temp_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // The names in the folder, sorted.
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) result.insert(entry.path().filename().string());
    return result;
  }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings out a failed open or write; the stream's destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sarnik::testing
