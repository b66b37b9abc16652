// Files and folders chosen for output against the data folder: links, "..",
// files that do not exist yet and books moved behind a link all count where
// a write would really land.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_engine/output_target.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Temp_folder;
using testing::write_bytes;

TEST(OutputTarget, WhatLiesInTheDataFolderWhereverItIsReachedFrom) {
  Temp_folder base;
  const fs::path data = base / "Kolvaro";
  const fs::path elsewhere = base / "hjemme";
  const fs::path other_disk = base / "anden disk" / "stor bog";
  fs::create_directories(data / "1" / "bilag");
  fs::create_directories(elsewhere);
  fs::create_directories(other_disk);
  fs::create_directories(base / "Kolvaro2");
  write_bytes(data / "1" / "posteringer.csv", "p");
  write_bytes(other_disk / "posteringer.csv", "p");
  fs::create_symlink(other_disk, data / "2");                                  // a moved book
  fs::create_symlink(data, elsewhere / "genvej");                              // a link to the data folder
  fs::create_symlink(data / "1" / "posteringer.csv", elsewhere / "link.csv");  // a link to a book's file
  fs::create_symlink(data / "1" / "ny.csv", elsewhere / "dinglende.csv");     // a link to a file not made yet
  struct Row {
    const char* name;
    fs::path target;
    bool inside;
  };
  const Row rows[] = {
      {"a book's file", data / "1" / "posteringer.csv", true},
      {"a new file in a book folder", data / "1" / "ny.csv", true},
      {"a new file in a new folder of the data folder", data / "ny" / "mappe" / "x.csv", true},
      {"the data folder itself", data, true},
      {"a book folder", data / "1" / "bilag", true},
      {"through a link to the data folder", elsewhere / "genvej" / "1" / "posteringer.csv", true},
      {"a link to a book's file", elsewhere / "link.csv", true},
      {"a link to a file not made yet", elsewhere / "dinglende.csv", true},
      {"by dot-dot", elsewhere / ".." / "Kolvaro" / "1" / "x.csv", true},
      {"a moved book through its link", data / "2" / "posteringer.csv", true},
      {"a moved book where it lies", other_disk / "posteringer.csv", true},
      {"a moved book's folder where it lies", other_disk, true},
      {"a relative name", fs::relative(data / "1" / "x.csv"), true},
      {"a file elsewhere", elsewhere / "eksport.csv", false},
      {"beside the data folder", base / "x.csv", false},
      {"a folder whose name starts alike", base / "Kolvaro2" / "x.csv", false},
      {"beside the moved book", other_disk.parent_path() / "x.csv", false},
  };
  for (const Row& row : rows) EXPECT_EQ(lies_in_data_folder(row.target, data), row.inside) << row.name;
  EXPECT_FALSE(lies_in_data_folder(data / "1" / "posteringer.csv", {})) << "no data folder";
}

// Makes this process the root of a user namespace of its own (as an ordinary
// user may), which may then have mounts of its own.
bool enter_user_namespace() {
  const std::string uid = "0 " + std::to_string(::getuid()) + " 1";
  const std::string gid = "0 " + std::to_string(::getgid()) + " 1";
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  const auto put = [](const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return written;
  };
  return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", uid) && put("/proc/self/gid_map", gid);
}

// Runs `check` in a child process whose mounts are its own, after mounting
// each pair's first folder again at its second (a bind mount): nothing
// outside the child sees them. Gives what the check returned, or nothing when
// no mount can be made here.
std::optional<std::string> with_bind_mounts(const std::vector<std::pair<fs::path, fs::path>>& mounts,
                                            const std::function<std::string()>& check) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    bool mounted = (::unshare(CLONE_NEWNS) == 0 || enter_user_namespace()) &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    for (const auto& [folder, place] : mounts)
      mounted = mounted && ::mount(folder.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted) ::_exit(2);
    const std::string said = check();
    const bool sent = ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
    return std::nullopt;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  return said;
}

// Another mount of the data folder, or of a book folder that a link in it
// leads to, names the same folder by a path that no link or ".." shows.
TEST(OutputTarget, TheDataFolderMountedElsewhereIsStillTheDataFolder) {
  Temp_folder base;
  const fs::path data = base / "Kolvaro";
  const fs::path other_disk = base / "anden disk" / "stor bog";
  const fs::path elsewhere = base / "hjemme";
  fs::create_directories(data / "1");
  fs::create_directories(other_disk);
  fs::create_directories(elsewhere);
  write_bytes(data / "1" / "posteringer.csv", "p");
  fs::create_symlink(other_disk, data / "2");
  for (const char* place : {"monteret", "bogmontering", "andet"}) fs::create_directory(base / place);
  struct Row {
    const char* name;
    fs::path target;
    fs::path data_folder;
    bool inside;
  };
  const Row rows[] = {
      {"a book's file through another mount of the data folder", base / "monteret" / "1" / "posteringer.csv", data,
       true},
      {"the other mount itself", base / "monteret", data, true},
      {"a new file in a new folder below it", base / "monteret" / "ny" / "x.csv", data, true},
      {"a moved book through another mount of its folder", base / "bogmontering" / "posteringer.csv", data, true},
      {"the data folder named by its other mount", data / "1" / "x.csv", base / "monteret", true},
      {"another mount of a folder elsewhere", base / "andet" / "x.csv", data, false},
      {"beside the other mount", base / "x.csv", data, false},
  };
  const auto wrong = with_bind_mounts(
      {{data, base / "monteret"}, {other_disk, base / "bogmontering"}, {elsewhere, base / "andet"}}, [&] {
        std::string names;
        for (const Row& row : rows)
          if (lies_in_data_folder(row.target, row.data_folder) != row.inside) names += std::string(row.name) + "\n";
        return names;
      });
  if (!wrong) GTEST_SKIP() << "no mount namespace of its own can be made here";
  EXPECT_EQ(*wrong, "") << "judged wrongly";
}

TEST(OutputTarget, TheRefusalSaysWhatTheDataFolderHolds) {
  EXPECT_EQ(data_folder_refusal_text("/d/Kolvaro/1/posteringer.csv", "/d/Kolvaro", false),
            "Filen \"/d/Kolvaro/1/posteringer.csv\"\nligger i Kolvaros datamappe \"/d/Kolvaro\", som rummer "
            "regnskaberne.\nIntet må gemmes her, da det kan overskrive et regnskab.\n\n"
            "Vælg venligst en anden mappe.");
  EXPECT_EQ(data_folder_refusal_text("/d/Kolvaro/1", "/d/Kolvaro", true).substr(0, 21), "Mappen \"/d/Kolvaro/1\"");
}

}  // namespace
}  // namespace sarnik
