// Files and folders chosen for output against the data folder: links, "..",
// files that do not exist yet and books moved behind a link all count where
// a write would really land.
#include <gtest/gtest.h>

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

TEST(OutputTarget, TheRefusalSaysWhatTheDataFolderHolds) {
  EXPECT_EQ(data_folder_refusal_text("/d/Kolvaro/1/posteringer.csv", "/d/Kolvaro", false),
            "Filen \"/d/Kolvaro/1/posteringer.csv\"\nligger i Kolvaros datamappe \"/d/Kolvaro\", som rummer "
            "regnskaberne.\nIntet må gemmes her, da det kan overskrive et regnskab.\n\n"
            "Vælg venligst en anden mappe.");
  EXPECT_EQ(data_folder_refusal_text("/d/Kolvaro/1", "/d/Kolvaro", true).substr(0, 21), "Mappen \"/d/Kolvaro/1\"");
}

}  // namespace
}  // namespace sarnik
