// The operating system's file layer: the syncs of a tree and of listed files,
// and the file systems whose change times it trusts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "scratch_folder.hpp"
#include "support/pipe_watch.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::write_bytes;

// A tree with nested folders, a pipe, a link out of it and one that leads
// nowhere is synced whole: the pipe is never waited on, no link is followed,
// and nothing in it changes. A missing folder is an error that names it.
TEST(FileSystemTest, SyncTreeTakesFilesAndFoldersAndPassesOverTheRest) {
  testing::Scratch_folder folder;
  const std::filesystem::path tree = folder / "bog";
  std::filesystem::create_directories(tree / "bilag" / "indre");
  write_bytes(tree / "posteringer.csv", "linje\n");
  write_bytes(tree / "bilag" / "indre" / "faktura.pdf", "%PDF");
  write_bytes(folder / "udenfor.txt", "outside");
  std::filesystem::create_symlink(folder / "udenfor.txt", tree / "henvisning");
  std::filesystem::create_symlink(folder / "intet", tree / "brudt");
  testing::Pipe_watch pipes({tree / "bilag" / "ledning"});

  real_file_system().sync_tree(tree);
  EXPECT_FALSE(pipes.released()) << "a pipe in the tree was waited on";
  EXPECT_EQ(read_bytes(tree / "posteringer.csv"), "linje\n");
  EXPECT_EQ(read_bytes(tree / "bilag" / "indre" / "faktura.pdf"), "%PDF");
  EXPECT_EQ(read_bytes(folder / "udenfor.txt"), "outside");

  try {
    real_file_system().sync_tree(folder / "mangler");
    ADD_FAILURE() << "a missing folder was synced";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("mangler"), std::string::npos) << e.what();
  }
}

// Listed files and folders are synced as they are, a folder also through a
// link (a book folder moved to another disk); a listed file that is gone,
// or is no plain file, is an error that names it, never passed over nor
// followed.
TEST(FileSystemTest, SyncFilesTakesWhatIsListedAndRefusesWhatIsNotThere) {
  testing::Scratch_folder folder;
  std::filesystem::create_directory(folder / "flyttet");
  std::filesystem::create_directory_symlink(folder / "flyttet", folder / "bog");
  write_bytes(folder / "a.csv", "a");
  write_bytes(folder / "bog" / "b.csv", "b");
  const std::filesystem::path files[] = {folder / "a.csv", folder / "bog" / "b.csv"};
  const std::filesystem::path folders[] = {folder.path(), folder / "bog"};
  real_file_system().sync_files(files, folders);
  EXPECT_EQ(read_bytes(folder / "a.csv"), "a");

  std::filesystem::create_symlink(folder / "a.csv", folder / "henvisning");
  for (const char* name : {"mangler", "henvisning"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path listed[] = {folder / "a.csv", folder / name};
    try {
      real_file_system().sync_files(listed, {});
      ADD_FAILURE() << "synced";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// A kernel write that takes nothing and tells of no error, as some network
// and FUSE file systems answer when they can take no more. After many such
// answers it says the disk is full, so that a writer that keeps asking ends
// all the same.
class Kernel_writing_nothing final : public Kernel_io {
 public:
  ssize_t write(int, const void*, std::size_t) override {
    if (++calls < 1000) return 0;
    errno = ENOSPC;
    return -1;
  }
  int calls = 0;
};

// Such a write has failed at once, told as a failed write of the file, and
// a safe write leaves the old file as it was.
TEST(FileSystemTest, AWriteThatTakesNothingIsAFailure) {
  testing::Scratch_folder folder;
  const std::filesystem::path path = folder / "kassekladde.csv";
  write_bytes(path, "gammel\n");
  Kernel_writing_nothing nothing;
  Scoped_kernel_io in_force(nothing);
  try {
    write_file_safely(path, "ny\n");
    ADD_FAILURE() << "written";
  } catch (const Write_error& e) {
    EXPECT_EQ(e.code(), std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(std::string(e.what()),
              "Fejl ved skrivning af filen \"" + path.string() + "\":\nFejl under læsning eller skrivning på drevet");
  }
  EXPECT_EQ(nothing.calls, 1);
  EXPECT_EQ(read_bytes(path), "gammel\n");
}

// Runs `work` on a thread of its own that obeys permission bits as any user
// does: run by root, that thread alone gives up the capabilities that
// override them.
void as_any_user(const std::function<void()>& work) {
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[0].effective &= ~(1u << capability);
      ::syscall(SYS_capset, &header, data);
    }
    work();
  }).join();
}

// A folder's listing gives each entry the kind the listing tells, and looks
// at no entry: in a folder that may be read but not searched, where every
// look at an entry is refused, files, folders and links are listed by their
// kinds. A folder of thousands of archives on a share, where each look is a
// round trip, is so listed in a few calls.
TEST(FileSystemTest, AListingTellsTheKindsWithoutALookAtAnyEntry) {
  testing::Scratch_folder folder;
  const std::filesystem::path listed = folder / "sikkerhedskopier";
  std::filesystem::create_directory(listed);
  write_bytes(listed / "a.kolbak", "a");
  std::filesystem::create_directory(listed / "ældre");
  std::filesystem::create_symlink(listed / "a.kolbak", listed / "seneste.kolbak");
  std::filesystem::permissions(listed, std::filesystem::perms::owner_read);
  std::vector<Listed_entry> entries;
  std::error_code error;
  bool looks_refused = false;
  as_any_user([&] {
    struct stat status {};
    looks_refused = ::lstat((listed / "a.kolbak").c_str(), &status) != 0 && errno == EACCES;
    entries = real_file_system().list_folder(listed, error);
  });
  std::filesystem::permissions(listed, std::filesystem::perms::owner_all);
  ASSERT_TRUE(looks_refused) << "an entry of the folder could be looked at";
  EXPECT_FALSE(error) << error.message();
  std::map<std::string, std::filesystem::file_type> kinds;
  for (const Listed_entry& entry : entries) {
    EXPECT_EQ(entry.path.parent_path(), listed);
    kinds[entry.path.filename().string()] = entry.type;
  }
  EXPECT_EQ(kinds,
            (std::map<std::string, std::filesystem::file_type>{{"a.kolbak", std::filesystem::file_type::regular},
                                                               {"seneste.kolbak", std::filesystem::file_type::symlink},
                                                               {"ældre", std::filesystem::file_type::directory}}));

  real_file_system().list_folder(folder / "mangler", error);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// Only a file system whose kernel keeps the change time itself lets an
// identity vouch for a file's bytes: the others (and any not known) keep one
// that putting the times back puts back too.
TEST(FileSystemTest, TheChangeTimeIsTrustedOnlyWhereTheKernelKeepsIt) {
  struct Row {
    const char* name;
    std::int64_t type;
    bool kernel_keeps;
  };
  const Row rows[] = {
      {"ext2/3/4", EXT4_SUPER_MAGIC, true},   {"XFS", XFS_SUPER_MAGIC, true},
      {"Btrfs", BTRFS_SUPER_MAGIC, true},     {"tmpfs", TMPFS_MAGIC, true},
      {"F2FS", F2FS_SUPER_MAGIC, true},       {"FUSE", FUSE_SUPER_MAGIC, false},
      {"FAT", MSDOS_SUPER_MAGIC, false},      {"exFAT", EXFAT_SUPER_MAGIC, false},
      {"NTFS", 0x5346544e, false},            {"NFS", NFS_SUPER_MAGIC, false},
      {"SMB", CIFS_SUPER_MAGIC, false},       {"SMB2", SMB2_SUPER_MAGIC, false},
      {"unknown", 0x12345678, false},
  };
  for (const Row& row : rows) EXPECT_EQ(kernel_keeps_change_time(row.type), row.kernel_keeps) << row.name;
}

}  // namespace
}  // namespace sarnik
