// Folders as the system sees them: the private folder that nobody can have
// made first (a link or a folder planted under the name is refused and left
// as it was), whose entries a clean-up may remove, and whether a folder can
// really be written to.
#include "foundation/folder_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "scratch_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Scratch_folder;
using testing::write_bytes;

TEST(FolderChecksTest, RandomNameParts) {
  const std::regex form("[a-z0-9]{12}");
  std::set<std::string> drawn;
  for (int i = 0; i < 20; ++i) {
    const std::string part = random_name_part(12);
    EXPECT_TRUE(std::regex_match(part, form)) << part;
    drawn.insert(part);
  }
  EXPECT_EQ(drawn.size(), 20u) << "every draw is new";
  EXPECT_EQ(random_name_part(0), "");
  EXPECT_EQ(random_name_part(100).size(), 100u);
}

// Only a name nothing stands on becomes the private folder; whatever stands
// there already (a folder, a file, a link, a link leading nowhere) is
// refused, and it and what it leads to stay as they were.
TEST(FolderChecksTest, PrivateFolderIsMadeOnlyWhereNothingStands) {
  Scratch_folder tmp;
  fs::create_directory(tmp / "andet");
  write_bytes(tmp / "andet" / "vigtig.csv", "x");
  fs::permissions(tmp / "andet", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  const auto other_mode = fs::status(tmp / "andet").permissions();
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::errc error;  // {} : made
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, {}},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::errc::file_exists},
      {"a file", [](const fs::path& p) { write_bytes(p, "y"); }, std::errc::file_exists},
      {"a link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(tmp / "andet", p); },
       std::errc::file_exists},
      {"a link leading nowhere", [&](const fs::path& p) { fs::create_directory_symlink(tmp / "ingen", p); },
       std::errc::file_exists},
      {"no parent", [](const fs::path&) {}, std::errc::no_such_file_or_directory},
  };
  const mode_t old_mask = ::umask(0);  // nothing taken from the mode asked for: it must still be 0700
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path =
        std::string(c.name) == "no parent" ? tmp / "ingen" / "ny" : tmp / (std::string("ny ") + c.name);
    c.plant(path);
    const auto before = fs::symlink_status(path).type();
    const std::error_code error = make_private_folder(path);
    if (c.error == std::errc{}) {
      EXPECT_FALSE(error) << error.message();
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_EQ(st.st_uid, ::geteuid());
    } else {
      EXPECT_EQ(error, c.error) << error.message();
      EXPECT_EQ(fs::symlink_status(path).type(), before) << "what stood there is left as it was";
    }
  }
  ::umask(old_mask);
  EXPECT_FALSE(fs::exists(tmp / "ingen"));
  EXPECT_EQ(fs::status(tmp / "andet").permissions(), other_mode);
  EXPECT_EQ(testing::read_bytes(tmp / "andet" / "vigtig.csv"), "x");
}

TEST(FolderChecksTest, OwnEntries) {
  Scratch_folder tmp;
  write_bytes(tmp / "fil", "x");
  fs::create_directory(tmp / "mappe");
  fs::create_directory_symlink(tmp / "mappe", tmp / "link");
  EXPECT_TRUE(is_own_entry(tmp / "fil"));
  EXPECT_TRUE(is_own_entry(tmp / "mappe"));
  EXPECT_FALSE(is_own_entry(tmp / "link")) << "a link, though it leads to an own folder";
  EXPECT_FALSE(is_own_entry(tmp / "væk"));
  if (::geteuid() == 0) {  // only root can give an entry to another user
    fs::create_directory(tmp / "andens");
    ASSERT_EQ(::chown((tmp / "andens").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(is_own_entry(tmp / "andens"));
  }
}

// Tried for real and without a trace: a folder that takes a file is left
// empty; one that does not gives the system's reason.
TEST(FolderChecksTest, WhetherAFolderCanBeWritten) {
  Scratch_folder tmp;
  write_bytes(tmp / "fil", "x");
  EXPECT_FALSE(folder_write_error(tmp.path()));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1) << "no trace";
  EXPECT_EQ(folder_write_error(tmp / "væk"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(folder_write_error(tmp / "fil"), std::errc::not_a_directory);
  EXPECT_TRUE(folder_write_error("/proc/self")) << "nobody may make a file there, root included";
}

}  // namespace
}  // namespace sarnik
