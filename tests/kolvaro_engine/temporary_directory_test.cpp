// The program's temporary folder: its unpredictable name and private mode,
// the clean-out of folders left by instances that died (and of nothing
// planted there by others), a second running instance, and the scratch
// folders made inside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "foundation/fault_injection.hpp"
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

// Follows the life of the guard that create_temporary_directory returns: while it lives, a folder
// and a lock file named "~<folder>.lock" stand side by side, and both are gone once it ends. The
// tests work in a scratch folder of their own, handed over as the base or through TMPDIR, and
// judge the result mostly by comparing the complete list of names in it, so an extra leftover
// fails as surely as a missing entry. Guards often sit in an inner block because their destructor
// is part of what is tested. Umask, TMPDIR and the working directory belong to the whole process,
// so a test that changes one puts it back before its checks.
constexpr std::string_view prefix = temporary_directory_prefix;

// The one entry of `names` that is a new temporary folder's name; empty when
// there is none or more than one.
std::string made_name(const std::set<std::string>& names, const std::set<std::string>& before) {
  // regex_match needs the whole name to fit, so "~kolvaro-temp-abcdefghijkl.lock" is passed over,
  // and so is a short planted name such as "kolvaro-temp-0".
  static const std::regex form("kolvaro-temp-[a-z0-9]{12}");
  std::string made;
  for (const std::string& name : names) {
    if (before.contains(name) || !std::regex_match(name, form)) continue;
    // A second match gives the same empty result as no match, so the callers' single check for an
    // empty name catches both.
    if (!made.empty()) return "";
    made = name;
  }
  return made;
}

// Each case fills a fresh folder, makes a guard there and compares the names twice: with the guard
// alive (`left` plus folder and lock file) and after its end (`left` alone). Stale entries must
// therefore be gone as soon as the guard exists, not merely at its end.
TEST(TemporaryDirectory, RandomPrivateFolderAndCleanOut) {
  struct Case {
    const char* name;
    std::function<void(const Temp_folder&)> before;
    // Also handed to made_name as the names to ignore when it looks for the new folder.
    std::set<std::string> left;  // besides the new folder and its lock file
  };
  const Case cases[] = {
      {"nothing there", [](const Temp_folder&) {}, {}},
      {"a stale folder with files",
       [](const Temp_folder& t) {
         std::filesystem::create_directories(t / "kolvaro-temp-0" / "unpack1");
         write_bytes(t / "kolvaro-temp-0" / "unpack1" / "kontoplan.csv", "x");
       },
       {}},
      {"a stale folder and the lock file its instance left",
       [](const Temp_folder& t) {
         std::filesystem::create_directory(t / "kolvaro-temp-abcdefghijkl");
         write_bytes(t / "~kolvaro-temp-abcdefghijkl.lock", "");
       },
       {}},
      {"stale entries of other names",
       [](const Temp_folder& t) {
         // Of these five entries three must go, the plain file "kolvaro-temp-1" among them: the
         // clean-out goes by the start of the name, not by the kind of entry or by what follows
         // the prefix. "kolvaro-tem" stops short of the prefix and stays.
         std::filesystem::create_directory(t / "kolvaro-temp-3");
         std::filesystem::create_directory(t / "kolvaro-temp-x");
         write_bytes(t / "kolvaro-temp-1", "a file");
         write_bytes(t / "kolvaro-tem", "no match");
         std::filesystem::create_directory(t / "andet");
       },
       {"andet", "kolvaro-tem"}},
      {"a link planted under the prefix is left, and what it leads to",
       [](const Temp_folder& t) {
         std::filesystem::create_directory(t / "andet");
         write_bytes(t / "andet" / "vigtig.csv", "x");
         // The link bears a name that would be cleaned out if it were a real folder, as
         // "kolvaro-temp-0" is in the second case; here it must still be listed at the end.
         std::filesystem::create_directory_symlink(t / "andet", t / "kolvaro-temp-0");
       },
       {"andet", "kolvaro-temp-0"}},
  };
  for (const Case& c : cases) {
    Temp_folder tmp;
    c.before(tmp);
    std::string made;
    {
      const Temporary_directory_guard guard = create_temporary_directory(prefix, tmp.path());
      made = made_name(tmp.names(), c.left);
      ASSERT_FALSE(made.empty()) << c.name;
      EXPECT_EQ(guard.folder(), tmp / made) << c.name;
      EXPECT_EQ(temporary_directory(), tmp / made) << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(guard.folder())) << c.name;
      // symlink_status does not follow links, so a link to a folder would show up as a link here
      // instead of passing for a directory.
      const auto status = std::filesystem::symlink_status(guard.folder());
      EXPECT_EQ(status.type(), std::filesystem::file_type::directory) << c.name;
      // owner_all is mode 0700; the comparison is exact, so a single group or other bit fails it.
      EXPECT_EQ(status.permissions(), std::filesystem::perms::owner_all) << c.name << ": for the user alone";
      auto expected = c.left;
      expected.insert(made);
      expected.insert("~" + made + ".lock");
      EXPECT_EQ(tmp.names(), expected) << c.name;
      // Gives the guard a folder with content to remove, since removing an empty one would prove
      // less.
      write_bytes(guard.folder() / "scratch", "x");
    }
    EXPECT_EQ(tmp.names(), c.left) << c.name << ": a normal end removes folder and lock file";
    if (c.left.contains("andet") && std::filesystem::exists(tmp / "andet" / "vigtig.csv")) {
      EXPECT_EQ(read_bytes(tmp / "andet" / "vigtig.csv"), "x");
    }
  }
}

// The name is drawn anew each time, so nobody can make it first; the umask
// takes nothing from the folder's mode, and a folder of another user under
// the prefix is left alone (only root can make one here).
TEST(TemporaryDirectory, NamesAreUnpredictableAndOthersFoldersAreLeftAlone) {
  Temp_folder tmp;
  std::set<std::string> names;
  const mode_t old_mask = ::umask(0077);
  // Each guard ends with its round, so its name is free again before the next is drawn; three
  // different names show that a freed name is not simply taken up again.
  for (int i = 0; i < 3; ++i) {
    const auto guard = create_temporary_directory(prefix, tmp.path());
    names.insert(guard.folder().filename().string());
  }
  ::umask(old_mask);
  EXPECT_EQ(names.size(), 3u);
  // Giving a folder to another user takes root, so an ordinary run skips this part.
  if (::geteuid() == 0) {
    std::filesystem::create_directory(tmp / "kolvaro-temp-andens");
    write_bytes(tmp / "kolvaro-temp-andens" / "fil", "x");
    ASSERT_EQ(::chown((tmp / "kolvaro-temp-andens").c_str(), 65534, 65534), 0);
    {
      const auto guard = create_temporary_directory(prefix, tmp.path());
      EXPECT_EQ(read_bytes(tmp / "kolvaro-temp-andens" / "fil"), "x");
    }
    // The guard's own folder and lock file are gone by now, while the other user's folder outlived
    // both the start and the end.
    EXPECT_EQ(tmp.names(), std::set<std::string>{"kolvaro-temp-andens"});
  }
}

// Under $TMPDIR when it is set.
TEST(TemporaryDirectory, MadeUnderTmpdir) {
  Temp_folder tmp;
  const char* old = std::getenv("TMPDIR");
  // Copied because the setenv below may invalidate the pointer getenv gave.
  const std::string kept = old != nullptr ? old : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  // Without a second argument the base comes from the environment. The guard is declared after
  // `tmp`, so it is destroyed first and removes its folder while the scratch folder still stands.
  const auto guard = create_temporary_directory(prefix);
  if (old != nullptr)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(guard.folder().parent_path(), tmp.path());
}

TEST(TemporaryDirectory, SecondRunningInstance) {
  Temp_folder tmp;
  const auto base = tmp.path();
  std::filesystem::path first_folder;
  Helper_process first([&]() -> Helper_process::Holding {
    auto guard = create_temporary_directory(prefix, base);
    write_bytes(guard.folder() / "work", "in use");
    // Moved into the returned pointer so that the guard outlives this function; as a plain local
    // it would remove the folder on return, and there would be no running first instance.
    return std::make_shared<Temporary_directory_guard>(std::move(guard));
  });
  ASSERT_TRUE(first.took());
  const std::set<std::string> of_first = tmp.names();
  ASSERT_EQ(of_first.size(), 2u);
  const std::string first_name = made_name(of_first, {});
  ASSERT_FALSE(first_name.empty());
  {
    const auto second = create_temporary_directory(prefix, base);
    EXPECT_NE(second.folder(), tmp / first_name);
    EXPECT_EQ(read_bytes(tmp / first_name / "work"), "in use") << "the first's folder is left alone";
    const std::string second_name = second.folder().filename().string();
    EXPECT_EQ(tmp.names(), (std::set<std::string>{first_name, "~" + first_name + ".lock", second_name,
                                                  "~" + second_name + ".lock"}));
  }
  // A normal end: the helper lets go of its guard, which removes the folder, the file "work" in it
  // and the lock file.
  first.release();
  EXPECT_TRUE(tmp.names().empty());

  // A first instance that died: its folder and lock file stay until the next
  // start cleans them out.
  Helper_process crashed([&]() -> Helper_process::Holding {
    return std::make_shared<Temporary_directory_guard>(create_temporary_directory(prefix, base));
  });
  ASSERT_TRUE(crashed.took());
  // A killed process runs no destructors, so the folder and the lock file stay behind, as the next
  // checks confirm.
  crashed.kill();
  const std::set<std::string> left = tmp.names();
  const std::string dead = made_name(left, {});
  ASSERT_FALSE(dead.empty());
  EXPECT_EQ(left, (std::set<std::string>{dead, "~" + dead + ".lock"}));
  const auto next = create_temporary_directory(prefix, base);
  const std::string next_name = next.folder().filename().string();
  EXPECT_EQ(tmp.names(), (std::set<std::string>{next_name, "~" + next_name + ".lock"}));
}

// A system temporary folder the program cannot work in is told in Danish,
// naming the folder, why, and what to do; nothing is made in it.
TEST(TemporaryDirectory, AnUnusableSystemTemporaryFolderIsTold) {
  const std::string elsewhere = "Sæt miljøvariablen TMPDIR til en mappe, du kan skrive i.";
  struct Case {
    const char* name;
    // Makes the temporary folder (the test's own folder `t` given) and tries it.
    std::function<void(const Temp_folder& t)> attempt;
    std::string folder;  // under the test's own folder; absolute when it starts with '/'
    std::string text;    // after "Den midlertidige mappe\n\"<folder>\"\nkan ikke bruges: "
  };
  const auto under_tmpdir = [](const std::string& name) {
    // Captures the name by value because the returned function runs long after this call and its
    // parameter are gone.
    return [name](const Temp_folder& t) {
      const char* old = std::getenv("TMPDIR");
      const std::optional<std::string> kept = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      ::setenv("TMPDIR", (t / name).c_str(), 1);
      // Holds the error until TMPDIR is restored, then throws it on to the loop below; letting it
      // fly straight out would leave later cases with the wrong TMPDIR.
      std::exception_ptr failure;
      try {
        create_temporary_directory(prefix);
      } catch (...) {
        failure = std::current_exception();
      }
      if (kept)
        ::setenv("TMPDIR", kept->c_str(), 1);
      else
        ::unsetenv("TMPDIR");
      if (failure) std::rethrow_exception(failure);
    };
  };
  const Case cases[] = {
      {"TMPDIR names a file", under_tmpdir("fil"), "fil", "En del af stien er ikke en mappe.\n\n" + elsewhere},
      {"TMPDIR lies under a file", under_tmpdir("fil/tmp"), "fil/tmp",
       "En del af stien er ikke en mappe.\n\n" + elsewhere},
      {"TMPDIR names nothing", under_tmpdir("mangler"), "mangler", "Filen eller mappen findes ikke.\n\n" + elsewhere},
      {"its listing refused",
       [](const Temp_folder& t) {
         Fault_injecting_file_system failing;
         failing.fail_call(File_operation::list_folder, 1, std::errc::permission_denied);
         const Scoped_file_system scoped(failing);
         create_temporary_directory(prefix, t.path());
       },
       "",
       "Adgang nægtet: du har ikke rettighed til det.\n\nGiv dig selv adgang til mappen, eller sæt miljøvariablen "
       "TMPDIR til en mappe, du kan skrive i."},
      {"no lock file can be made there, under any name",
       [](const Temp_folder&) { create_temporary_directory(prefix, "/proc/self"); }, "/proc/self",
       "Filen eller mappen findes ikke.\n\n" + elsewhere},
      {"full: no room for what the program writes there",
       [](const Temp_folder& t) {
         // Made before the fault is set up, so the failing first write is the room check's and not
         // one made while creating the folder. Being declared first, it is also destroyed last,
         // when the normal file layer is back.
         const Temporary_directory_guard guard = create_temporary_directory(prefix, t.path());
         Fault_injecting_file_system failing;
         failing.fail_call(File_operation::write, 1, std::errc::no_space_on_device);
         const Scoped_file_system scoped(failing);
         check_room_in_temporary_directory(std::uintmax_t{1} << 20);
       },
       "",
       "Der er ikke mere plads på disken.\n\nGør plads på drevet, eller sæt miljøvariablen TMPDIR til en mappe med "
       "plads, som du kan skrive i."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_folder tmp;
    // Serves as the file that TMPDIR names or lies under in the first two cases, and is the one
    // name that may remain after any case.
    write_bytes(tmp / "fil", "x");
    // "/proc/self" is taken as it stands, "fil/tmp" is placed below the scratch folder, and ""
    // means the scratch folder itself; joining an empty path would add a trailing separator and
    // spoil the comparison with e.folder().
    const std::filesystem::path folder =
        c.folder.starts_with('/') ? std::filesystem::path(c.folder) : c.folder.empty() ? tmp.path() : tmp / c.folder;
    try {
      c.attempt(tmp);
      ADD_FAILURE() << "no error";
    } catch (const Temporary_folder_unusable& e) {
      EXPECT_EQ(e.folder(), folder);
      EXPECT_EQ(std::string(e.what()),
                "Den midlertidige mappe\n\"" + folder.string() + "\"\nkan ikke bruges: " + c.text);
    }
    EXPECT_EQ(tmp.names(), std::set<std::string>{"fil"}) << "nothing left";
  }

  // With room, the check leaves nothing behind.
  Temp_folder tmp;
  const Temporary_directory_guard guard = create_temporary_directory(prefix, tmp.path());
  check_room_in_temporary_directory(std::uintmax_t{1} << 20);
  EXPECT_TRUE(std::filesystem::is_empty(guard.folder()));
}

TEST(TemporaryDirectory, ScratchFolders) {
  Temp_folder tmp;
  const auto guard = create_temporary_directory(prefix, tmp.path());
  // With no argument the parent is the folder of the guard now alive, as the parent_path check
  // below shows.
  const auto a = make_subdir();
  const auto b = make_subdir(guard.folder());
  EXPECT_NE(a, b);
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& folder : {a, b}) {
    EXPECT_EQ(folder.parent_path(), guard.folder());
    EXPECT_TRUE(std::regex_match(folder.filename().string(), uuid)) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  // The call ends the process, so it runs in a child; the expected text is a regular expression,
  // hence the escaped parentheses.
  EXPECT_EXIT(make_subdir(std::filesystem::path()), ::testing::ExitedWithCode(1),
              "Fejl detekteret i make_subdir: indgangsbetingelse ikke opfyldt:\n!dir.empty\\(\\)");

  std::filesystem::create_directory(tmp / "unpack1");
  std::filesystem::create_directory(tmp / "unpack2");
  // A plain file takes up its number too: with 1, 2 and 4 in use, the first call fills the gap at
  // 3 and the second passes over 4 to 5.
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
  // Compared in canonical form because an absolute path built from "." may still contain the dot
  // or run through a link.
  EXPECT_EQ(std::filesystem::canonical(relative), std::filesystem::canonical(tmp / "unpack6"));

  // Three kinds of target: a missing path, which must not throw, a plain file, and a folder that
  // still holds the two scratch folders. The guard later ends with its folder already gone.
  remove_quietly(tmp / "does not exist");
  remove_quietly(tmp / "unpack4");
  remove_quietly(guard.folder());
  EXPECT_FALSE(std::filesystem::exists(tmp / "unpack4"));
  EXPECT_FALSE(std::filesystem::exists(guard.folder()));
}

}  // namespace
}  // namespace sarnik
