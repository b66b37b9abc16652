// The program's temporary folder: its numbering, the clean-out of folders
// left by instances that died, a second running instance, and the scratch
// folders made inside it.
#include <gtest/gtest.h>

#include <regex>

#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Helper_process;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

constexpr std::string_view prefix = temporary_directory_prefix;

TEST(TemporaryDirectory, NumberingAndCleanOut) {
  struct Case {
    const char* name;
    std::function<void(const Temp_folder&)> before;
    std::string made;
    std::set<std::string> left;  // besides the new folder and its lock file
  };
  const Case cases[] = {
      {"nothing there", [](const Temp_folder&) {}, "kolvaro-temp-0", {}},
      {"a stale folder with files",
       [](const Temp_folder& t) {
         std::filesystem::create_directories(t / "kolvaro-temp-0" / "unpack1");
         write_bytes(t / "kolvaro-temp-0" / "unpack1" / "kontoplan.csv", "x");
       },
       "kolvaro-temp-0", {}},
      {"a stale folder and the lock file its instance left",
       [](const Temp_folder& t) {
         std::filesystem::create_directory(t / "kolvaro-temp-0");
         write_bytes(t / "~kolvaro-temp-0.lock", "");
       },
       "kolvaro-temp-0", {}},
      {"stale entries of other numbers and names",
       [](const Temp_folder& t) {
         std::filesystem::create_directory(t / "kolvaro-temp-3");
         std::filesystem::create_directory(t / "kolvaro-temp-x");
         write_bytes(t / "kolvaro-temp-1", "a file");
         write_bytes(t / "kolvaro-tem", "no match");
         std::filesystem::create_directory(t / "andet");
       },
       "kolvaro-temp-0", {"andet", "kolvaro-tem"}},
  };
  for (const Case& c : cases) {
    Temp_folder tmp;
    c.before(tmp);
    {
      const Temporary_directory_guard guard = create_temporary_directory(prefix, tmp.path());
      EXPECT_EQ(guard.folder(), tmp / c.made) << c.name;
      EXPECT_EQ(temporary_directory(), tmp / c.made) << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(guard.folder())) << c.name;
      auto expected = c.left;
      expected.insert(c.made);
      expected.insert("~" + c.made + ".lock");
      EXPECT_EQ(tmp.names(), expected) << c.name;
      write_bytes(guard.folder() / "scratch", "x");
    }
    EXPECT_EQ(tmp.names(), c.left) << c.name << ": a normal end removes folder and lock file";
  }
}

TEST(TemporaryDirectory, SecondRunningInstance) {
  Temp_folder tmp;
  const auto base = tmp.path();
  Helper_process first([&]() -> Helper_process::Holding {
    auto guard = create_temporary_directory(prefix, base);
    write_bytes(guard.folder() / "work", "in use");
    return std::make_shared<Temporary_directory_guard>(std::move(guard));
  });
  ASSERT_TRUE(first.took());
  {
    const auto second = create_temporary_directory(prefix, base);
    EXPECT_EQ(second.folder(), tmp / "kolvaro-temp-1");
    EXPECT_EQ(read_bytes(tmp / "kolvaro-temp-0" / "work"), "in use") << "the first's folder is left alone";
    EXPECT_EQ(tmp.names(), (std::set<std::string>{"kolvaro-temp-0", "~kolvaro-temp-0.lock", "kolvaro-temp-1",
                                                  "~kolvaro-temp-1.lock"}));
  }
  first.release();
  EXPECT_TRUE(tmp.names().empty());

  // A first instance that died: its folder and lock file stay until the next
  // start cleans them out and takes the number again.
  Helper_process crashed([&]() -> Helper_process::Holding {
    return std::make_shared<Temporary_directory_guard>(create_temporary_directory(prefix, base));
  });
  ASSERT_TRUE(crashed.took());
  crashed.kill();
  EXPECT_EQ(tmp.names(), (std::set<std::string>{"kolvaro-temp-0", "~kolvaro-temp-0.lock"}));
  const auto next = create_temporary_directory(prefix, base);
  EXPECT_EQ(next.folder(), tmp / "kolvaro-temp-0");
}

TEST(TemporaryDirectory, SameNumberLockedWhileTheFolderIsMissing) {
  // Another instance has opened the lock file of number 0 but not yet made
  // the folder: the number is left to it.
  Temp_folder tmp;
  const auto held = Sentinel::lock(tmp / "kolvaro-temp-0", 1);
  const auto guard = create_temporary_directory(prefix, tmp.path());
  EXPECT_EQ(guard.folder(), tmp / "kolvaro-temp-1");
}

TEST(TemporaryDirectory, GivesUpAfterBoundedAttempts) {
  // No lock file can be made in /proc/self, so no number can be used: the
  // search ends with an error naming the folder instead of running forever.
  try {
    create_temporary_directory(prefix, "/proc/self");
    ADD_FAILURE() << "no error";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.path1(), std::filesystem::path("/proc/self"));
    EXPECT_NE(std::string(e.what()).find("create_directory"), std::string::npos) << e.what();
  }
}

TEST(TemporaryDirectory, ScratchFolders) {
  Temp_folder tmp;
  const auto guard = create_temporary_directory(prefix, tmp.path());
  const auto a = make_subdir();
  const auto b = make_subdir(guard.folder());
  EXPECT_NE(a, b);
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& folder : {a, b}) {
    EXPECT_EQ(folder.parent_path(), guard.folder());
    EXPECT_TRUE(std::regex_match(folder.filename().string(), uuid)) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  EXPECT_EXIT(make_subdir(std::filesystem::path()), ::testing::ExitedWithCode(1),
              "Fejl detekteret i make_subdir: indgangsbetingelse ikke opfyldt:\n!dir.empty\\(\\)");

  std::filesystem::create_directory(tmp / "unpack1");
  std::filesystem::create_directory(tmp / "unpack2");
  write_bytes(tmp / "unpack4", "");
  EXPECT_EQ(create_numbered_folder(tmp.path(), "unpack"), tmp / "unpack3");
  EXPECT_EQ(create_numbered_folder(tmp.path(), "unpack"), tmp / "unpack5");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "unpack5"));
  // A relative base gives an absolute path.
  const auto working = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  const auto relative = create_numbered_folder(std::filesystem::path("."), "unpack");
  std::filesystem::current_path(working);
  EXPECT_TRUE(relative.is_absolute()) << relative;
  EXPECT_EQ(std::filesystem::canonical(relative), std::filesystem::canonical(tmp / "unpack6"));

  remove_quietly(tmp / "does not exist");
  remove_quietly(tmp / "unpack4");
  remove_quietly(guard.folder());
  EXPECT_FALSE(std::filesystem::exists(tmp / "unpack4"));
  EXPECT_FALSE(std::filesystem::exists(guard.folder()));
}

}  // namespace
}  // namespace sarnik
