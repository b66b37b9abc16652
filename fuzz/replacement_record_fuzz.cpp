// Arbitrary bytes as a replacement record of the safe writer, found in a
// folder that holds a writer's leftovers (and a link out) beside a folder
// that is no business of its records. Completing the record may refuse it,
// but never crashes, trips a sanitizer or reaches a contract check, and never
// changes, creates or removes anything outside its folder; the temporaries
// it still has to put in place all lie inside it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;

using sarnik::fuzzing::check;
using sarnik::fuzzing::write;

// Everything below `root`, links as what they point at, without following.
std::map<std::string, std::string> picture(const fs::path& root) {
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      result[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      result[name] = "<folder>";
    } else {
      result[name] = std::to_string(entry.file_size());
    }
  }
  return result;
}

struct Scratch {
  fs::path base, folder, outside;
  std::map<std::string, std::string> outside_picture;

  Scratch() {
    base = sarnik::fuzzing::made_scratch_folder("kolvaro-record-fuzz");
    folder = base / "book";
    outside = base / "outside";
    fs::create_directories(outside / "sub");
    write(outside / "victim", "the user's own");
    write(outside / ".victim.1-1.tmp", "a temporary of someone else's");
    write(outside / "sub" / "x.csv", "outside");
    outside_picture = picture(outside);
  }

  // The folder as a killed writer (or an archive) might leave it.
  void lay_out() const {
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    write(folder / "data.csv", "old");
    write(folder / ".data.csv.1-1.tmp", "new");
    write(folder / ".data.csv.1-1.old", "old");
    write(folder / "payload", "forged");
    write(folder / ".victim.1-1.tmp", "forged");
    write(folder / "sub" / "x.csv", "old");
    write(folder / "sub" / ".x.csv.1-1.tmp", "new");
    fs::create_directory_symlink(outside, folder / "link");
    fs::create_symlink(outside / "victim", folder / ".data.csv.1-2.tmp");
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

bool lies_below(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  if (relative.empty()) return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = scratch();
  sarnik::Unsynced_file_system unsynced(sarnik::real_file_system());
  sarnik::Scoped_file_system in_force(unsynced);
  s.lay_out();
  write(sarnik::replacement_record_path(s.folder / "data.csv"),
        std::string(reinterpret_cast<const char*>(data), size));
  for (const fs::path& pending : sarnik::pending_temporaries(s.folder)) check(lies_below(pending, s.folder));
  try {
    sarnik::complete_interrupted_replacements(s.folder);
  } catch (const std::runtime_error&) {
    // Refused as damage, or a rename the file system would not make.
  }
  check(picture(s.outside) == s.outside_picture);
  check(fs::is_symlink(s.folder / "link"));
  return 0;
}
