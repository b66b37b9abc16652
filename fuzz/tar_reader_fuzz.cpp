// Unpacks arbitrary bytes as a backup archive into a scratch folder and checks
// that nothing appeared outside it. The target folder lies at the bottom of a
// tower of folders deeper than any archive name can climb, and holds a link to
// a folder outside and a second name of an outside file; after every run no
// folder of the tower may have changed, and the outside folder and file must
// be as they were.
// (Absolute names are refused by name before any file is made; the unit tests
// show that.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/tar_unpack.hpp"

namespace {

namespace fs = std::filesystem;

// A name has at most 255 bytes (prefix, '/', name), so at most 85 "../".
constexpr int tower_height = 100;

// What a folder looks like from outside: making or removing anything in it
// changes its modification time (and, on a memory-backed folder, its size).
struct Folder_state {
  struct stat st {};
  friend bool operator==(const Folder_state& a, const Folder_state& b) {
    return a.st.st_ino == b.st.st_ino && a.st.st_nlink == b.st.st_nlink && a.st.st_size == b.st.st_size &&
           a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
  }
};

struct Scratch {
  fs::path root, bottom, target, outside, archive;
  std::vector<int> tower;  // the root down to the folder above the bottom, open
  std::vector<Folder_state> tower_state;
};

// Through descriptors held open for the whole run, so a check costs no walk
// down the tower's long paths.
std::vector<Folder_state> states_of(const std::vector<int>& folders) {
  std::vector<Folder_state> states(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) ::fstat(folders[i], &states[i].st);
  return states;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void remove_scratch();

const Scratch& scratch() {
  static const Scratch s = [] {
    // Every run creates and removes files: a memory-backed folder keeps the
    // fuzzer fast where there is one.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    // libFuzzer may end the process without running exit handlers: folders of
    // earlier runs whose process is gone are removed here.
    for (const auto& entry : fs::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("tar_reader_fuzz_")) continue;
      const long pid = std::strtol(name.c_str() + 16, nullptr, 10);
      if (pid > 0 && !fs::exists("/proc/" + std::to_string(pid), ec)) fs::remove_all(entry.path(), ec);
    }
    Scratch made;
    made.root = base / ("tar_reader_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(made.root, ec);
    made.bottom = made.root;
    for (int i = 0; i < tower_height; ++i) {
      made.bottom /= "t";
    }
    made.target = made.bottom / "target";
    made.outside = made.bottom / "outside";
    made.archive = made.root / "archive.kolbak";
    fs::create_directories(made.target);
    fs::create_directories(made.outside);
    std::ofstream(made.outside / "precious", std::ios::binary) << "precious";
    std::ofstream(made.archive, std::ios::binary);
    for (fs::path folder = made.bottom.parent_path(); folder != made.root.parent_path(); folder = folder.parent_path()) {
      made.tower.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (made.tower.back() < 0) std::abort();
    }
    made.tower_state = states_of(made.tower);
    std::atexit(remove_scratch);
    return made;
  }();
  return s;
}

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch().root, ignored);
}

[[noreturn]] void escaped(const char* what) {
  std::fprintf(stderr, "archive reached outside its target folder: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = scratch();
  {
    std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(s.target);
  fs::create_symlink(s.outside, s.target / "link_out");
  fs::create_hard_link(s.outside / "precious", s.target / "second_name");

  try {
    sarnik::tar::unpack(s.target, s.archive);
  } catch (const std::runtime_error&) {
    // Refusing an archive is fine; reaching outside is not.
  }

  if (states_of(s.tower) != s.tower_state) escaped("a folder above the target changed");
  if (names_in(s.bottom) != std::set<std::string>{"outside", "target"}) escaped("something appeared beside the target");
  if (names_in(s.outside) != std::set<std::string>{"precious"}) escaped("something appeared in the linked folder");
  std::ifstream in(s.outside / "precious", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content != "precious") escaped("an outside file changed through its second name");
  if (!fs::is_symlink(s.target / "link_out")) escaped("the link in the target was replaced");
  fs::remove_all(s.target);
  return 0;
}
