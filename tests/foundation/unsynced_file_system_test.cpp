// The file layer without syncs: what reaches the layer below, and the two
// ways it replaces an existing name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/fault_injection.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "scratch_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::write_bytes;

TEST(UnsyncedFileSystemTest, SyncsNeverReachTheLayerBelow) {
  testing::Scratch_folder folder;
  Fault_injecting_file_system below;
  Unsynced_file_system layer(below);
  auto file = layer.open_for_writing(folder / "a");
  file->append("text");
  file->sync();
  file->close();
  layer.sync_folder(folder.path());
  EXPECT_EQ(read_bytes(folder / "a"), "text");
  EXPECT_EQ(below.calls(File_operation::open), 1);
  EXPECT_EQ(below.calls(File_operation::sync), 0);
  EXPECT_EQ(below.calls(File_operation::sync_folder), 0);
}

TEST(UnsyncedFileSystemTest, RenamingOverAnExistingNameReplacesItEitherWay) {
  const struct {
    const char* name;
    Replacing replacing;
    int removes;
  } rows[] = {{"in one step", Replacing::in_one_step, 0}, {"remove first", Replacing::remove_first, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::Scratch_folder folder;
    write_bytes(folder / "target", "old");
    std::filesystem::create_hard_link(folder / "target", folder / "target.old");
    write_bytes(folder / "new", "new");
    Fault_injecting_file_system below;
    Unsynced_file_system layer(below, row.replacing);
    layer.rename(folder / "new", folder / "target");
    EXPECT_EQ(read_bytes(folder / "target"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
    // A second name of the old file keeps the old content.
    EXPECT_EQ(read_bytes(folder / "target.old"), "old");
    EXPECT_EQ(below.calls(File_operation::remove), row.removes);
    EXPECT_EQ(below.calls(File_operation::rename), 1);

    // To a free name, and a failure below reaches the caller.
    layer.rename(folder / "target", folder / "moved");
    EXPECT_EQ(read_bytes(folder / "moved"), "new");
    below.fail_call(File_operation::rename, 3);
    EXPECT_THROW(layer.rename(folder / "moved", folder / "target"), std::system_error);
  }
}

TEST(UnsyncedFileSystemTest, SafeWritesThroughTheScopedLayerReplaceTheirTargets) {
  testing::Scratch_folder folder;
  Fault_injecting_file_system below;
  Scoped_file_system counting(below);
  {
    Scoped_unsynced_files unsynced(Replacing::remove_first);
    write_file_safely(folder / "file.csv", "first");
    write_file_safely(folder / "file.csv", "second");
  }
  EXPECT_EQ(read_bytes(folder / "file.csv"), "second");
  const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
  EXPECT_EQ(entries, 1);  // no temporary or old copy left
  EXPECT_EQ(below.calls(File_operation::sync) + below.calls(File_operation::sync_folder), 0);
  // The layer below is in force again: its syncs are its own.
  file_system().sync_folder(folder.path());
  EXPECT_EQ(below.calls(File_operation::sync_folder), 1);
}

}  // namespace
}  // namespace sarnik
