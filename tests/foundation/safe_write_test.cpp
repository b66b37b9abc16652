#include "foundation/safe_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "support/captured_log.hpp"
#include "support/replacement_record.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

constexpr File_operation all_operations[] = {File_operation::open,        File_operation::write,
                                             File_operation::close,       File_operation::sync,
                                             File_operation::rename,      File_operation::link,
                                             File_operation::remove,      File_operation::sync_folder,
                                             File_operation::sync_files,  File_operation::lock};

// What a folder holds: every name with its bytes.
std::map<std::string, std::string> snapshot(const Temp_folder& folder) {
  std::map<std::string, std::string> result;
  for (const auto& name : folder.names()) result[name] = read_bytes(folder / name);
  return result;
}

void write_checksummed(const std::filesystem::path& path, const std::string& content) {
  fingerprint_protected_ofile out(path);
  out << content;
  out.close();
}

// A write to check against failures: how to lay out the folder before it, and
// the write itself.
struct Scenario {
  const char* name;
  std::function<void(const Temp_folder&)> prepare;
  std::function<void(const Temp_folder&)> write;
};

std::string big_text(char c) { return std::string(200000, c); }  // several buffer loads

// The checksummed files named, each with its sidecar, replaced as groups of
// two (sidecar first, as a checksummed file is), each group's content
// `prefix` and the name. The first group is staged synced, the others not.
void replace_checksummed_as_groups(const Temp_folder& f, const std::vector<std::string>& names,
                                   const std::string& prefix,
                                   std::vector<std::filesystem::path>* old_copies = nullptr) {
  std::vector<std::unique_ptr<Staged_file>> staged;
  std::vector<std::vector<Staged_file*>> groups;
  for (const std::string& name : names) {
    const std::string content = prefix + name + "\n";
    auto sidecar = std::make_unique<Staged_file>(fingerprint_path(f / name));
    auto data = std::make_unique<Staged_file>(f / name);
    sidecar->append(fingerprint_of(content));
    data->append(content);
    if (groups.empty()) {
      sidecar->finish();
      data->finish();
    } else {
      sidecar->finish_unsynced();
      data->finish_unsynced();
    }
    groups.push_back({sidecar.get(), data.get()});
    staged.push_back(std::move(sidecar));
    staged.push_back(std::move(data));
  }
  replace_file_groups(groups, old_copies);
}

const Scenario scenarios[] = {
    {"replace a checksummed file",
     [](const Temp_folder& f) { write_checksummed(f / "data.csv", "old;content\n"); },
     [](const Temp_folder& f) { write_checksummed(f / "data.csv", big_text('n')); }},
    {"create a checksummed file", [](const Temp_folder& f) { write_bytes(f / "other.txt", "x"); },
     [](const Temp_folder& f) { write_checksummed(f / "data.csv", "new\n"); }},
    {"replace two checksummed files together",
     [](const Temp_folder& f) {
       write_checksummed(f / "a.csv", "old a\n");
       write_checksummed(f / "b.csv", "old b\n");
     },
     [](const Temp_folder& f) {
       fingerprint_protected_ofile a(f / "a.csv");
       fingerprint_protected_ofile b(f / "b.csv");
       a << "new a\n";
       b << big_text('b');
       fingerprint_protected_ofile* both[] = {&a, &b};
       replace_together(both);
     }},
    {"replace a plain file", [](const Temp_folder& f) { write_bytes(f / "plain", "old"); },
     [](const Temp_folder& f) { write_file_safely(f / "plain", "new"); }},
    {"replace an archive held against sweeps", [](const Temp_folder& f) { write_bytes(f / "a.kolbak", "old"); },
     [](const Temp_folder& f) {
       Staged_file staged(f / "a.kolbak", Sweep_guard::held);
       staged.append(big_text('a'));
       staged.finish();
       Staged_file* files[] = {&staged};
       replace_files(files);
     }},
    {"replace three checksummed files as groups, one of them new",
     [](const Temp_folder& f) {
       const Scoped_unsynced_files unsynced;  // what was before needs no sync
       write_checksummed(f / "a.csv", "old a\n");
       write_checksummed(f / "b.csv", "old b\n");
     },
     [](const Temp_folder& f) { replace_checksummed_as_groups(f, {"a.csv", "b.csv", "c.csv"}, "new "); }},
};

// Runs the write once under a counting layer and returns how often it made each
// call, so that every single call can then be made to fail.
std::map<File_operation, int> count_calls(const Scenario& scenario) {
  Temp_folder folder;
  scenario.prepare(folder);
  Fault_injecting_file_system layer;
  {
    Scoped_file_system in_force(layer);
    scenario.write(folder);
  }
  std::map<File_operation, int> counts;
  for (auto op : all_operations) counts[op] = layer.calls(op);
  return counts;
}

void expect_checksums_valid(const Temp_folder& folder) {
  for (const auto& name : folder.names()) {
    if (!name.ends_with(".csv")) continue;
    EXPECT_TRUE(validate_fingerprint(folder / name, false)) << name;
  }
}

TEST(SafeWriteTest, AFailureAtAnyCallLeavesTheOldFilesIntact) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    const auto counts = count_calls(scenario);
    EXPECT_GT(counts.at(File_operation::rename), 0);
    EXPECT_GT(counts.at(File_operation::sync), 0);
    EXPECT_GT(counts.at(File_operation::sync_folder) + counts.at(File_operation::sync_files), 0);
    for (auto op : all_operations) {
      for (int n = 1; n <= counts.at(op); ++n) {
        SCOPED_TRACE(std::string(operation_name(op)) + " #" + std::to_string(n));
        Temp_folder folder;
        scenario.prepare(folder);
        const auto before = snapshot(folder);
        Fault_injecting_file_system layer;
        layer.fail_call(op, n);
        bool threw = false;
        {
          Scoped_file_system in_force(layer);
          try {
            scenario.write(folder);
          } catch (const std::runtime_error&) {
            threw = true;
          }
        }
        ASSERT_TRUE(layer.failed());
        if (op == File_operation::remove) {
          // Removing leftovers is tidying up: its failure costs no data.
          EXPECT_FALSE(threw);
        } else if (op == File_operation::lock) {
          // A lock against sweeps that cannot be had (a file system without
          // such locks) leaves the file to be written unheld.
          EXPECT_FALSE(threw);
          EXPECT_EQ(folder.names(), std::set<std::string>{"a.kolbak"});
          EXPECT_EQ(read_bytes(folder / "a.kolbak"), big_text('a'));
        } else {
          EXPECT_TRUE(threw);
          EXPECT_EQ(snapshot(folder), before);  // same names, same bytes: no leftovers either
        }
        expect_checksums_valid(folder);
      }
    }
  }
}

TEST(SafeWriteTest, WithoutFailuresTheNewContentArrivesAndNothingIsLeftOver) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Temp_folder folder;
    scenario.prepare(folder);
    scenario.write(folder);
    expect_checksums_valid(folder);
    for (const auto& name : folder.names()) EXPECT_NE(name.front(), '.') << name;
  }
  Temp_folder folder;
  write_checksummed(folder / "data.csv", "old");
  write_checksummed(folder / "data.csv", "new");
  EXPECT_EQ(read_bytes(folder / "data.csv"), "new");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"data.csv", "data.csv.checksum"}));
}

TEST(SafeWriteTest, ErrorTextsNameTheTargetAndTheReason) {
  struct Row {
    File_operation op;
    int call;
    std::errc error;
    std::string expected;  // with <dir> for the folder
  };
  const Row rows[] = {
      {File_operation::open, 1, std::errc::permission_denied,
       "Kunne ikke oprette filen \"<dir>/data.csv\":\nAdgang nægtet: du har ikke rettighed til det"},
      {File_operation::open, 2, std::errc::permission_denied,
       "Kunne ikke oprette filen \"<dir>/data.csv.checksum\":\nAdgang nægtet: du har ikke rettighed til det"},
      {File_operation::write, 1, std::errc::no_space_on_device,
       "Fejl ved skrivning af filen \"<dir>/data.csv\":\nDer er ikke mere plads på disken"},
      {File_operation::sync, 1, std::errc::io_error,
       "Fejl ved skrivning af filen \"<dir>/data.csv\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::close, 2, std::errc::io_error,
       "Fejl ved skrivning af filen \"<dir>/data.csv.checksum\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::rename, 1, std::errc::io_error,
       "Kunne ikke erstatte filen \"<dir>/data.csv.checksum\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::rename, 2, std::errc::io_error,
       "Kunne ikke erstatte filen \"<dir>/data.csv\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::sync_folder, 1, std::errc::io_error,
       "Fejl ved skrivning af mappen \"<dir>\":\nFejl under læsning eller skrivning på drevet"},
      // The looks for an earlier writer's record and at each old target: a
      // look that fails is no "nothing there", which would write over the
      // record or keep no copy of the old file.
      {File_operation::status, 1, std::errc::io_error,
       "Kunne ikke erstatte filen \"<dir>/data.csv.checksum\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::status, 3, std::errc::permission_denied,
       "Kunne ikke erstatte filen \"<dir>/data.csv\":\nAdgang nægtet: du har ikke rettighed til det"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    Temp_folder folder;
    write_checksummed(folder / "data.csv", "old");
    Fault_injecting_file_system layer;
    layer.fail_call(row.op, row.call, row.error);
    Scoped_file_system in_force(layer);
    std::string expected = row.expected;
    expected.replace(expected.find("<dir>"), 5, folder.path().string());
    try {
      write_checksummed(folder / "data.csv", "new");
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
      if (auto* w = dynamic_cast<const Write_error*>(&e)) {
        EXPECT_EQ(w->code(), std::make_error_code(row.error));
      } else {
        ADD_FAILURE() << "not a Write_error";
      }
    }
  }
}

// Groups put in place together: each arrives whole, and nothing of the
// writer's stays but, when the caller asks for them, the old contents'
// second names, which are the caller's to remove.
TEST(SafeWriteTest, GroupsArriveWholeAndLeaveTheOldCopiesWhenAsked) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "old copies asked for" : "old copies removed");
    Temp_folder folder;
    write_checksummed(folder / "a.csv", "old a\n");
    write_checksummed(folder / "b.csv", "old b\n");
    std::vector<std::filesystem::path> old_copies;
    replace_checksummed_as_groups(folder, {"a.csv", "b.csv", "c.csv"}, "new ", asked ? &old_copies : nullptr);
    std::set<std::string> expected;
    for (const std::string name : {"a.csv", "b.csv", "c.csv"}) {
      EXPECT_EQ(read_bytes(folder / name), "new " + name + "\n");
      EXPECT_TRUE(validate_fingerprint(folder / name, false)) << name;
      expected.insert({name, name + ".checksum"});
    }
    if (asked) {
      // a and b had files to keep, each with its sidecar; c was new.
      ASSERT_EQ(old_copies.size(), 4u);
      EXPECT_EQ(read_bytes(old_copies[1]), "old a\n");
      EXPECT_EQ(read_bytes(old_copies[3]), "old b\n");
      for (const auto& copy : old_copies) {
        EXPECT_EQ(copy.parent_path(), folder.path());
        EXPECT_TRUE(is_temporary_name(copy.filename().native())) << copy;
        expected.insert(copy.filename().string());
      }
    }
    EXPECT_EQ(folder.names(), expected);
    remove_files_quietly(old_copies);
    EXPECT_EQ(folder.names().size(), 6u);
  }
}

// A failure puts every group back, those already in place too, and says
// which group failed; a failed sync made for all groups names none.
TEST(SafeWriteTest, AFailedGroupIsNamedAndEveryGroupStaysAsItWas) {
  struct Row {
    File_operation op;
    int call;
    std::optional<std::size_t> group;
    std::string expected;  // with <dir> for the folder
  };
  const Row rows[] = {
      // The renames: a's sidecar and file, then b's sidecar.
      {File_operation::rename, 3, 1,
       "Kunne ikke erstatte filen \"<dir>/b.csv.checksum\":\nFejl under læsning eller skrivning på drevet"},
      // The writes: the four staged files, then the records, a's and b's.
      {File_operation::write, 6, 1,
       "Kunne ikke erstatte filen \"<dir>/b.csv.checksum\":\nFejl under læsning eller skrivning på drevet"},
      // The syncs: the unsynced content, the records, the renames.
      {File_operation::sync_files, 1, std::nullopt,
       "Fejl ved skrivning af mappen \"<dir>\":\nFejl under læsning eller skrivning på drevet"},
      {File_operation::sync_files, 3, std::nullopt,
       "Fejl ved skrivning af mappen \"<dir>\":\nFejl under læsning eller skrivning på drevet"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    Temp_folder folder;
    write_checksummed(folder / "a.csv", "old a\n");
    write_checksummed(folder / "b.csv", "old b\n");
    const auto before = snapshot(folder);
    Fault_injecting_file_system layer;
    layer.fail_call(row.op, row.call);
    std::string expected = row.expected;
    expected.replace(expected.find("<dir>"), 5, folder.path().string());
    {
      Scoped_file_system in_force(layer);
      try {
        replace_checksummed_as_groups(folder, {"a.csv", "b.csv"}, "new ");
        ADD_FAILURE() << "no exception";
      } catch (const Group_write_error& e) {
        EXPECT_EQ(e.group(), row.group);
        EXPECT_EQ(std::string(e.what()), expected);
      }
    }
    EXPECT_TRUE(layer.failed());
    EXPECT_EQ(snapshot(folder), before);
  }
}

TEST(SafeWriteTest, FileSystemsWithoutHardLinksGetACopyOfTheOldFile) {
  for (std::errc refusal : {std::errc::operation_not_permitted, std::errc::operation_not_supported}) {
    Temp_folder folder;
    write_checksummed(folder / "data.csv", "old");
    Fault_injecting_file_system layer;
    layer.fail_call(File_operation::link, 1, refusal);
    layer.fail_call(File_operation::rename, 2, std::errc::io_error);  // and then the data file fails
    {
      Scoped_file_system in_force(layer);
      EXPECT_THROW(write_checksummed(folder / "data.csv", "new"), Write_error);
    }
    EXPECT_EQ(read_bytes(folder / "data.csv"), "old");
    EXPECT_TRUE(validate_fingerprint(folder / "data.csv", false));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"data.csv", "data.csv.checksum"}));

    layer.reset();
    layer.fail_call(File_operation::link, 1, refusal);
    {
      Scoped_file_system in_force(layer);
      write_checksummed(folder / "data.csv", "new");
    }
    EXPECT_EQ(read_bytes(folder / "data.csv"), "new");
    EXPECT_TRUE(validate_fingerprint(folder / "data.csv", false));
  }
}

TEST(SafeWriteTest, AStagedFileThatNeverReplacesLeavesNothing) {
  Temp_folder folder;
  write_bytes(folder / "keep", "old");
  {
    Staged_file staged(folder / "keep");
    staged.append("new");
    staged.finish();
    EXPECT_TRUE(std::filesystem::exists(staged.temporary()));
    EXPECT_EQ(staged.temporary().parent_path(), folder.path());
  }
  EXPECT_EQ(folder.names(), std::set<std::string>{"keep"});
  EXPECT_EQ(read_bytes(folder / "keep"), "old");
}

TEST(SafeWriteTest, TemporaryNamesAreUniqueAndHidden) {
  const std::filesystem::path target = "/x/y/z.csv";
  const auto a = temporary_name_beside(target, ".tmp");
  const auto b = temporary_name_beside(target, ".tmp");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), target.parent_path());
  EXPECT_TRUE(a.filename().string().starts_with(".z.csv."));
  EXPECT_TRUE(a.filename().string().ends_with(".tmp"));
}

// ---- Telling our temporaries from other files

TEST(SafeWriteTest, TemporaryNamesAreToldFromLookAlikes) {
  // Names the writer makes, with the target each stands for.
  for (const char* target : {"a.csv", "slægtslinje.csv", "x.7-8", ".skjult", "kladdebilag-1.pdf.tmp"}) {
    for (const char* suffix : {".tmp", ".old"}) {
      SCOPED_TRACE(std::string(target) + suffix);
      const std::string name = temporary_name_beside(std::filesystem::path("/f") / target, suffix).filename();
      EXPECT_TRUE(is_temporary_name(name));
      EXPECT_EQ(temporary_target_name(name), std::optional<std::string_view>(target));
    }
  }
  EXPECT_EQ(temporary_target_name(".a.b.c.4242-17.tmp"), std::optional<std::string_view>("a.b.c"));
  const struct {
    const char* name;
    const char* why;
  } look_alikes[] = {
      {".notes.tmp", "the user's own hidden file"},
      {"notes.1-2.tmp", "not hidden"},
      {".a.csv.1-2.txt", "another ending"},
      {".a.csv.1-2.TMP", "ending in capitals"},
      {".a.csv.1-2.tmp~", "an editor's copy"},
      {".a.csv.-2.tmp", "no process id"},
      {".a.csv.1-.tmp", "no number"},
      {".a.csv.12.tmp", "no dash"},
      {".a.csv1-2.tmp", "no dot before the process id"},
      {".a.csv.x1-2.tmp", "a letter in the process id"},
      {"..1-2.tmp", "no target"},
      {".1-2.tmp", "nothing before the process id"},
      {".a.csv.replacing", "a replacement record"},
      {".tmp", "the ending alone"},
      {"", "empty"},
  };
  for (const auto& look_alike : look_alikes) {
    SCOPED_TRACE(look_alike.why);
    EXPECT_FALSE(is_temporary_name(look_alike.name)) << look_alike.name;
  }
}

// A folder tree as a killed writer leaves it: temporaries of several files at
// several depths among files that only look alike.
struct Littered_folder {
  Temp_folder folder;
  Temp_folder outside;  // reached by a link only
  std::set<std::string> kept = {"a.csv", ".notes.tmp", "a.csv.1-2.tmp", "bilag", "bilag/1.pdf", "bilag/.1.pdf.tmp",
                                ".index.csv.5-5.tmp", "link", "tomt"};

  Littered_folder() {
    std::filesystem::create_directory(folder / "bilag");
    std::filesystem::create_directory(folder / "tomt");
    // A folder of this form is no file of a writer.
    std::filesystem::create_directory(folder / ".index.csv.5-5.tmp");
    for (const std::string name : {"a.csv", ".notes.tmp", "a.csv.1-2.tmp", "bilag/1.pdf", "bilag/.1.pdf.tmp",
                                   ".a.csv.4242-1.tmp", ".a.csv.4242-2.old", ".a.csv.checksum.17-3.tmp",
                                   "bilag/.1.pdf.99-100.tmp", "tomt/.x.1-1.old"})
      write_bytes(folder / name, "x");
    write_bytes(outside / ".b.csv.1-1.tmp", "not below the folder");
    std::filesystem::create_directory_symlink(outside.path(), folder / "link");
  }

  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
      result.insert(entry.path().lexically_relative(folder.path()).generic_string());
    return result;
  }
};

TEST(SafeWriteTest, RemovingLeftoversTakesOurTemporariesOnly) {
  Littered_folder littered;
  std::size_t removed = 0;
  const auto log = testing::captured_log(logging::severity_level::info, [&] {
    removed = remove_leftover_temporaries(littered.folder.path());
  });
  EXPECT_EQ(removed, 5u);
  EXPECT_EQ(littered.names(), littered.kept);
  EXPECT_TRUE(std::filesystem::exists(littered.outside / ".b.csv.1-1.tmp"));
  EXPECT_EQ(log, (std::vector<testing::Log_line>{
                     {"info---", "Removed 5 leftover temporary files in \"" + littered.folder.path().string() + "\""}}));

  // A clean folder says nothing.
  const auto again = testing::captured_log(logging::severity_level::info, [&] {
    removed = remove_leftover_temporaries(littered.folder.path());
  });
  EXPECT_EQ(removed, 0u);
  EXPECT_TRUE(again.empty());
}

TEST(SafeWriteTest, RemovingLeftoversOfNamedTargetsLeavesOtherWritersAlone) {
  Littered_folder littered;
  const std::filesystem::path targets[] = {littered.folder / "a.csv", littered.folder / "a.csv.checksum"};
  EXPECT_EQ(remove_leftover_temporaries_of(targets), 3u);
  std::set<std::string> expected = littered.kept;
  expected.insert({"bilag/.1.pdf.99-100.tmp", "tomt/.x.1-1.old"});
  EXPECT_EQ(littered.names(), expected);
}

// A leftover that cannot be removed is reported and the rest still go.
TEST(SafeWriteTest, ALeftoverThatCannotBeRemovedIsLoggedAndSkipped) {
  Temp_folder folder;
  write_bytes(folder / ".a.csv.1-1.tmp", "x");
  write_bytes(folder / ".b.csv.1-2.tmp", "x");
  Fault_injecting_file_system faults;
  faults.fail_call(File_operation::remove, 1);
  std::size_t removed = 0;
  const auto log = testing::captured_log(logging::severity_level::warning, [&] {
    Scoped_file_system in_force(faults);
    removed = remove_leftover_temporaries(folder.path());
  });
  EXPECT_EQ(removed, 1u);
  EXPECT_EQ(folder.names().size(), 1u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].severity, "warning");
  EXPECT_TRUE(log[0].text.starts_with("safe write: could not remove the leftover")) << log[0].text;
}

// ---- What killed writers left in a folder that running writers share

bool is_archive(std::string_view target) { return target.ends_with(".kolbak"); }

// A sweep takes what no writer holds beside the targets of its kind, puts
// the newest old copy of a missing target back under its name, and leaves
// everything else: what a running writer holds, other kinds, look-alikes,
// what is no plain file, and new content a replacement record still needs.
TEST(SafeWriteTest, ASweepTakesTheLeftoversThatNoWriterHolds) {
  Temp_folder folder;
  enum class Made { file, held, folder, link };
  const struct {
    const char* why;
    std::string name;
    Made made;
    bool stays;
  } rows[] = {
      {"new content of a killed writer", ".a.kolbak.7-1.tmp", Made::file, false},
      {"the old copy beside the archive that replaced it", ".a.kolbak.7-2.old", Made::file, false},
      {"an older old copy of a missing archive", ".b.kolbak.7-3.old", Made::file, false},
      {"the newest old copy of a missing archive", ".b.kolbak.7-4.old", Made::file, false},
      {"new content that a running writer holds", ".c.kolbak.7-5.tmp", Made::held, true},
      {"an old copy that a running writer holds", ".a.kolbak.7-6.old", Made::held, true},
      {"a temporary of another kind", ".rapport.pdf.7-7.tmp", Made::file, true},
      {"no process number", ".a.kolbak.tmp", Made::file, true},
      {"not hidden", "a.kolbak.7-8.tmp", Made::file, true},
      {"the user's own", ".noter.tmp", Made::file, true},
      {"a folder", ".d.kolbak.7-9.tmp", Made::folder, true},
      {"a link", ".e.kolbak.7-10.tmp", Made::link, true},
      {"new content that a replacement record still puts in place", ".f.kolbak.7-11.tmp", Made::file, true},
  };
  write_bytes(folder / "a.kolbak", "the archive");
  write_bytes(replacement_record_path(folder / "f.kolbak"),
              testing::whole_replacement_record({{".f.kolbak.7-11.tmp", "f.kolbak", ".f.kolbak.7-11.old"}}));
  std::vector<std::unique_ptr<File_lock>> writers;
  for (const auto& row : rows) {
    const auto path = folder / row.name;
    if (row.made == Made::folder) std::filesystem::create_directory(path);
    if (row.made == Made::link) std::filesystem::create_symlink(folder / "a.kolbak", path);
    if (row.made != Made::file && row.made != Made::held) continue;
    write_bytes(path, row.name);
    std::error_code error;
    if (row.made == Made::held) writers.push_back(file_system().lock_file(path, error));
    ASSERT_FALSE(error) << row.why;
  }
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(folder / ".b.kolbak.7-3.old", now - std::chrono::hours(2));
  std::filesystem::last_write_time(folder / ".b.kolbak.7-4.old", now - std::chrono::hours(1));

  EXPECT_EQ(remove_abandoned_temporaries(folder.path(), is_archive), 4u);
  for (const auto& row : rows) EXPECT_EQ(std::filesystem::exists(folder / row.name), row.stays) << row.why;
  EXPECT_EQ(read_bytes(folder / "a.kolbak"), "the archive");
  EXPECT_EQ(read_bytes(folder / "b.kolbak"), ".b.kolbak.7-4.old") << "the newest copy has the name back";

  // Once the writers are gone, what they held goes too.
  writers.clear();
  EXPECT_EQ(remove_abandoned_temporaries(folder.path(), is_archive), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder / ".c.kolbak.7-5.tmp"));
}

// A sweep never fails its caller: what cannot be listed, locked, named back
// or removed is logged and stays.
TEST(SafeWriteTest, ASweepThatFailsLogsItAndLeavesTheFile) {
  const struct {
    File_operation failing;
    std::string leftover;
    std::string logged;
  } rows[] = {
      {File_operation::list_folder, ".a.kolbak.1-1.tmp", "safe write: could not list"},
      {File_operation::lock, ".a.kolbak.1-1.tmp", "safe write: could not lock the leftover"},
      {File_operation::remove, ".a.kolbak.1-1.tmp", "safe write: could not remove the leftover"},
      {File_operation::link, ".b.kolbak.1-2.old", "safe write: \""},  // "… may be the only copy of …"
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(operation_name(row.failing));
    Temp_folder folder;
    write_bytes(folder / row.leftover, "x");
    Fault_injecting_file_system faults;
    faults.fail_call(row.failing, 1);
    std::size_t removed = 1;
    const auto log = testing::captured_log(logging::severity_level::warning, [&] {
      Scoped_file_system in_force(faults);
      removed = remove_abandoned_temporaries(folder.path(), is_archive);
    });
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(folder.names(), std::set<std::string>{row.leftover});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].severity, "warning");
    EXPECT_TRUE(log[0].text.starts_with(row.logged)) << log[0].text;
  }
}

// A layer on the real one that sweeps the folder as another running copy
// would, with the writer in the middle of its work: right after the first
// file is made (before its writer can lock it) and before every rename.
// What stands after each sweep is recorded.
class Swept_while_written final : public Reading_passed_on {
 public:
  Swept_while_written(const Temp_folder& folder, bool links)
      : Reading_passed_on(real_file_system()), folder_(folder), links_(links) {}

  std::vector<std::set<std::string>> after_sweeps;

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    auto file = real_file_system().open_for_writing(path);
    if (opened_++ == 0) sweep();
    return file;
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    return real_file_system().open_for_appending(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    sweep();
    real_file_system().rename(from, to);
  }
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    if (!links_) throw std::system_error(std::make_error_code(std::errc::operation_not_permitted), "link");
    real_file_system().link(existing, new_name);
  }
  void remove(const std::filesystem::path& path) override { real_file_system().remove(path); }
  void sync_folder(const std::filesystem::path& folder) override { real_file_system().sync_folder(folder); }

 private:
  void sweep() {
    remove_abandoned_temporaries(folder_.path(), is_archive);
    after_sweeps.push_back(folder_.names());
  }

  const Temp_folder& folder_;
  bool links_;
  int opened_ = 0;
};

// A writer guarded against sweeps holds its temporary and the copy of the
// old archive while it replaces it, with hard links or without: a sweep in
// the middle takes neither. A sweep that finds the new temporary before
// its writer has locked it takes it, and the writer starts over under
// another name.
TEST(SafeWriteTest, AGuardedWriterKeepsItsNamesFromASweep) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    Temp_folder folder;
    write_bytes(folder / "a.kolbak", "old");
    Swept_while_written swept(folder, links);
    const auto log = testing::captured_log(logging::severity_level::warning, [&] {
      Scoped_file_system in_force(swept);
      Staged_file staged(folder / "a.kolbak", Sweep_guard::held);
      staged.append("new");
      staged.finish();
      Staged_file* files[] = {&staged};
      replace_files(files);
    });
    // Without hard links the copy gets its second name by a rename too.
    ASSERT_EQ(swept.after_sweeps.size(), links ? 2u : 3u);
    EXPECT_EQ(swept.after_sweeps[0], std::set<std::string>{"a.kolbak"}) << "the unlocked temporary was taken";
    const std::set<std::string> at_rename = swept.after_sweeps.back();
    EXPECT_EQ(at_rename.size(), 3u);
    EXPECT_EQ(std::count_if(at_rename.begin(), at_rename.end(), [](const std::string& n) { return n.ends_with(".tmp"); }), 1);
    EXPECT_EQ(std::count_if(at_rename.begin(), at_rename.end(), [](const std::string& n) { return n.ends_with(".old"); }), 1);
    EXPECT_EQ(read_bytes(folder / "a.kolbak"), "new");
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.kolbak"});
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].text.starts_with("safe write: a sweep took the new temporary")) << log[0].text;
  }
}

// A layer on the real one without hard links (as FAT and exFAT), on which
// another running copy of the program meets each file the writer makes
// after its temporary, before the writer has locked it: it sweeps the
// folder as a backup does, or holds the file, looking at it, just as its
// writer locks it.
class Met_by_another_copy final : public Reading_passed_on {
 public:
  enum class Meets { sweeping, holding };
  Met_by_another_copy(const Temp_folder& folder, Meets meets)
      : Reading_passed_on(real_file_system()), folder_(folder), meets_(meets) {}

  int met = 0;

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    auto file = real_file_system().open_for_writing(path);
    if (made_++ == 0) return file;
    if (meets_ == Meets::holding) {
      made_last_ = path;
    } else {
      remove_abandoned_temporaries(folder_.path(), is_archive, nullptr, std::chrono::minutes(15));
      ++met;
    }
    return file;
  }
  std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error) override {
    if (meets_ != Meets::holding || path != made_last_ || met > 0) return real_file_system().lock_file(path, error);
    std::error_code looking_error;
    const auto looking = real_file_system().lock_file(path, looking_error);
    if (looking) ++met;
    return real_file_system().lock_file(path, error);
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    return real_file_system().open_for_appending(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    real_file_system().rename(from, to);
  }
  void link(const std::filesystem::path&, const std::filesystem::path&) override {
    throw std::system_error(std::make_error_code(std::errc::operation_not_permitted), "link");
  }
  void remove(const std::filesystem::path& path) override { real_file_system().remove(path); }
  void sync_folder(const std::filesystem::path& folder) override { real_file_system().sync_folder(folder); }

 private:
  const Temp_folder& folder_;
  Meets meets_;
  int made_ = 0;
  std::filesystem::path made_last_;
};

// On a file system without hard links the copy that keeps the old archive
// is held from its making, as the temporary is: another running copy that
// sweeps the folder between its making and its lock leaves it, and one
// that holds it then only has it made again under another name. The
// archive is replaced, and nothing is left beside it.
TEST(SafeWriteTest, ACopyOfTheOldArchiveIsHeldFromItsMaking) {
  for (const auto meets : {Met_by_another_copy::Meets::sweeping, Met_by_another_copy::Meets::holding}) {
    SCOPED_TRACE(meets == Met_by_another_copy::Meets::sweeping ? "sweeping" : "holding");
    Temp_folder folder;
    write_bytes(folder / "a.kolbak", "old");
    Met_by_another_copy other(folder, meets);
    std::string error = "(no error)";
    {
      Scoped_file_system in_force(other);
      try {
        Staged_file staged(folder / "a.kolbak", Sweep_guard::held);
        staged.append("new");
        staged.finish();
        Staged_file* files[] = {&staged};
        replace_files(files);
      } catch (const Write_error& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(error, "(no error)");
    EXPECT_GT(other.met, 0) << "the copy was never met";
    EXPECT_EQ(read_bytes(folder / "a.kolbak"), "new");
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.kolbak"});
  }
}

// A layer on the real one that sets the cancel flag during the nth call of
// one operation, as "Afbryd" pressed while a sweep is in that call (on a
// share, each may take a round trip), and counts every call of the file
// layer made after it.
class Cancelled_during final : public Reading_passed_on {
 public:
  Cancelled_during(std::optional<File_operation> operation, int n, Cancel_flag& cancel)
      : Reading_passed_on(real_file_system()), operation_(operation), n_(n), cancel_(cancel) {}

  std::map<File_operation, int> calls;
  int after_cancel = 0;

  int status(const std::filesystem::path& path, struct stat& result, bool follow) override {
    note(File_operation::status);
    return real_file_system().status(path, result, follow);
  }
  std::vector<Listed_entry> list_folder(const std::filesystem::path& folder, std::error_code& error) override {
    note(File_operation::list_folder);
    return real_file_system().list_folder(folder, error);
  }
  std::unique_ptr<File_lock> lock_file(const std::filesystem::path& path, std::error_code& error) override {
    note(File_operation::lock);
    return real_file_system().lock_file(path, error);
  }
  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    note(File_operation::open);
    return real_file_system().open_for_writing(path);
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    note(File_operation::open);
    return real_file_system().open_for_appending(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    note(File_operation::rename);
    real_file_system().rename(from, to);
  }
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    note(File_operation::link);
    real_file_system().link(existing, new_name);
  }
  void remove(const std::filesystem::path& path) override {
    note(File_operation::remove);
    real_file_system().remove(path);
  }
  void sync_folder(const std::filesystem::path& folder) override {
    note(File_operation::sync_folder);
    real_file_system().sync_folder(folder);
  }

 private:
  void note(File_operation operation) {
    if (cancel_) ++after_cancel;
    if (++calls[operation] == n_ && operation == operation_) cancel_ = true;
  }

  std::optional<File_operation> operation_;
  int n_;
  Cancel_flag& cancel_;
};

// A sweep of a folder of many archives and the leftovers of killed backups
// looks only at the leftovers, and "Afbryd" stops it wherever it is: while
// it lists the folder, looks at the leftovers' times, locks or removes
// them, no call of the file layer follows the one under way.
TEST(SafeWriteTest, ASweepLooksOnlyAtLeftoversAndStopsAtACancel) {
  constexpr int archives = 300;
  constexpr int leftovers = 40;
  const struct {
    const char* when;
    std::optional<File_operation> cancelled_in;
    int n;
    std::size_t removed;
  } rows[] = {
      {"never cancelled", std::nullopt, 0, leftovers},
      {"while it lists the folder", File_operation::list_folder, 1, 0},
      {"while it looks at a leftover's time", File_operation::status, 3, 0},
      {"while it locks a leftover", File_operation::lock, 3, 2},
      {"while it removes a leftover", File_operation::remove, 3, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.when);
    Temp_folder folder;
    for (int i = 0; i < archives; ++i) write_bytes(folder / (std::to_string(i) + ".kolbak"), "archive");
    const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < leftovers; ++i) {
      const auto leftover = folder / (".ny" + std::to_string(i) + ".kolbak.4242-" + std::to_string(i) + ".tmp");
      write_bytes(leftover, "killed");
      std::filesystem::last_write_time(leftover, long_ago);
    }
    Cancel_flag cancel{false};
    Cancelled_during layer(row.cancelled_in, row.n, cancel);
    std::size_t removed = 0;
    {
      Scoped_file_system in_force(layer);
      removed = remove_abandoned_temporaries(folder.path(), is_archive, &cancel, std::chrono::minutes(15));
    }
    EXPECT_EQ(removed, row.removed);
    EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(archives + leftovers) - row.removed);
    EXPECT_EQ(layer.after_cancel, 0) << "calls of the file layer after the cancel";
    if (row.cancelled_in) {
      EXPECT_TRUE(cancel);
      continue;
    }
    EXPECT_EQ(layer.calls[File_operation::list_folder], 1);
    EXPECT_EQ(layer.calls[File_operation::status], leftovers) << "a look at each leftover, at no archive";
    EXPECT_EQ(layer.calls[File_operation::lock], leftovers);
    EXPECT_EQ(layer.calls[File_operation::remove], leftovers);
  }
}

// ---- A writer killed halfway, and the next reader

// Passes calls to the real layer until the chosen one; from that call on
// nothing reaches the disk any more, which is what a killed process leaves
// behind (its rollback and tidying never run either).
class Freezing_file_system final : public File_system {
 public:
  explicit Freezing_file_system(int freeze_at) : freeze_at_(freeze_at) {}

  bool step() { return ++calls_ < freeze_at_ || freeze_at_ == 0; }
  bool frozen() const { return freeze_at_ != 0 && calls_ >= freeze_at_; }

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    if (!step()) return std::make_unique<File>(*this, nullptr);
    return std::make_unique<File>(*this, real_file_system().open_for_writing(path));
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    if (!step()) return std::make_unique<File>(*this, nullptr);
    return std::make_unique<File>(*this, real_file_system().open_for_appending(path));
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (step()) real_file_system().rename(from, to);
  }
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    if (step()) real_file_system().link(existing, new_name);
  }
  void remove(const std::filesystem::path& path) override {
    if (step()) real_file_system().remove(path);
  }
  // Durability plays no part in a kill: syncs are steps but are not made.
  void sync_folder(const std::filesystem::path&) override { step(); }
  void sync_files(std::span<const std::filesystem::path>, std::span<const std::filesystem::path>) override {
    step();
  }

 private:
  class File final : public Writable_file {
   public:
    File(Freezing_file_system& owner, std::unique_ptr<Writable_file> file) : owner_(owner), file_(std::move(file)) {}
    void append(std::string_view data) override {
      if (owner_.step() && file_) file_->append(data);
    }
    void sync() override { owner_.step(); }
    void close() override {
      if (owner_.step() && file_) file_->close();
    }

   private:
    Freezing_file_system& owner_;
    std::unique_ptr<Writable_file> file_;
  };

  int freeze_at_;
  int calls_ = 0;
};

// Every visible file below `root` with its bytes; the hidden names the safe
// writer makes are listed apart.
struct Tree {
  std::map<std::string, std::string> files;
  std::set<std::string> hidden;
};

Tree tree_of(const std::filesystem::path& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(root).string();
    if (entry.path().filename().string().front() == '.')
      tree.hidden.insert(relative);
    else
      tree.files[relative] = read_bytes(entry.path());
  }
  return tree;
}

struct Crash_scenario {
  const char* name;
  std::function<void(const Temp_folder&)> prepare;
  std::function<void(const Temp_folder&)> write;
  std::filesystem::path record_folder;  // relative to the temporary folder
};

// The shape of a book's rename: the index first, the book's files in its
// folder below the index's.
void write_plain_files_in_two_folders(const Temp_folder& f) {
  Staged_file x(f / "x.txt");
  Staged_file y(f / "sub/y.txt");
  y.append("new y");
  x.append("new x");
  y.finish();
  x.finish();
  Staged_file* both[] = {&x, &y};
  replace_files(both);
}

const Crash_scenario crash_scenarios[] = {
    {"one checksummed file and its sidecar",
     [](const Temp_folder& f) { write_checksummed(f / "data.csv", "old;content\n"); },
     [](const Temp_folder& f) { write_checksummed(f / "data.csv", "new;content;longer\n"); }, ""},
    {"two checksummed files together",
     [](const Temp_folder& f) {
       write_checksummed(f / "a.csv", "old a\n");
       write_checksummed(f / "b.csv", "old b\n");
     },
     [](const Temp_folder& f) {
       fingerprint_protected_ofile a(f / "a.csv");
       fingerprint_protected_ofile b(f / "b.csv");
       a << "new a\n";
       b << "new b\n";
       fingerprint_protected_ofile* both[] = {&a, &b};
       replace_together(both);
     },
     ""},
    {"a new file beside a replaced one",
     [](const Temp_folder& f) { write_checksummed(f / "a.csv", "old a\n"); },
     [](const Temp_folder& f) {
       fingerprint_protected_ofile a(f / "a.csv");
       fingerprint_protected_ofile b(f / "b.csv");
       a << "new a\n";
       b << "new b\n";
       fingerprint_protected_ofile* both[] = {&a, &b};
       replace_together(both);
     },
     ""},
    {"plain files in a folder and one below it",
     [](const Temp_folder& f) {
       std::filesystem::create_directory(f / "sub");
       write_bytes(f / "sub/y.txt", "old y");
       write_bytes(f / "x.txt", "old x");
     },
     write_plain_files_in_two_folders, ""},
};

// The folder after the write ran to its end.
Tree finished_tree(const Crash_scenario& scenario) {
  Temp_folder folder;
  scenario.prepare(folder);
  scenario.write(folder);
  return tree_of(folder.path());
}

TEST(SafeWriteTest, AReaderAfterAKilledWriterFindsTheOldOrTheNewStateWhole) {
  for (const Crash_scenario& scenario : crash_scenarios) {
    const Tree new_tree = finished_tree(scenario);
    bool saw_old = false, saw_new = false, saw_completion = false;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(scenario.name) + ", killed at call " + std::to_string(n));
      Temp_folder folder;
      scenario.prepare(folder);
      const Tree old_tree = tree_of(folder.path());
      Freezing_file_system layer(n);
      {
        Scoped_file_system in_force(layer);
        try {
          scenario.write(folder);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "a frozen layer raised " << e.what();
        }
      }
      const bool completed = complete_interrupted_replacements(folder / scenario.record_folder);
      saw_completion = saw_completion || completed;
      EXPECT_FALSE(complete_interrupted_replacements(folder / scenario.record_folder));  // nothing left to do
      const Tree after = tree_of(folder.path());
      // Temporaries still being written when the process died stay (no record
      // names them); nothing else of the writer's does.
      for (const std::string& name : after.hidden) EXPECT_TRUE(name.ends_with(".tmp")) << name;
      if (after.files == old_tree.files) {
        saw_old = true;
      } else {
        EXPECT_EQ(after.files, new_tree.files);
        EXPECT_TRUE(after.hidden.empty());  // every temporary became its target
        saw_new = true;
      }
      for (const auto& [name, bytes] : after.files) {
        if (name.ends_with(".csv")) {
          EXPECT_TRUE(validate_fingerprint(folder / name, false)) << name;
        }
      }
      if (!layer.frozen()) break;
    }
    EXPECT_TRUE(saw_old && saw_new && saw_completion) << scenario.name;
  }
}

// A look that fails while a record is completed cannot tell what stands
// there: taken for "nothing there" it would drop renames of the new state,
// taken for "something else" it would refuse a sound record. It is told,
// the record stays, and the next opening completes it.
TEST(SafeWriteTest, ALookThatFailsWhileCompletingIsToldAndTheRecordStays) {
  const Crash_scenario& scenario = crash_scenarios[1];  // two checksummed files together
  const Tree new_tree = finished_tree(scenario);
  // The folder as a writer killed at call `n` leaves it; false when the
  // writer was not killed.
  const auto killed_at = [&](int n, const Temp_folder& folder) {
    scenario.prepare(folder);
    Freezing_file_system layer(n);
    Scoped_file_system in_force(layer);
    scenario.write(folder);
    return layer.frozen();
  };
  int whole_records = 0;
  for (int n = 1;; ++n) {
    Temp_folder probe;
    if (!killed_at(n, probe)) break;
    const auto record = replacement_record_path(probe / "a.csv.checksum");
    if (!std::filesystem::exists(record) || std::filesystem::file_size(record) == 0) continue;
    ++whole_records;
    Fault_injecting_file_system counting;
    {
      Scoped_file_system in_force(counting);
      ASSERT_TRUE(complete_interrupted_replacements(probe.path()));
    }
    const int looks = counting.calls(File_operation::status);
    ASSERT_GT(looks, 2);
    for (int look = 1; look <= looks; ++look) {
      SCOPED_TRACE("killed at call " + std::to_string(n) + ", look " + std::to_string(look) + " fails");
      Temp_folder folder;
      ASSERT_TRUE(killed_at(n, folder));
      Fault_injecting_file_system faults;
      faults.fail_call(File_operation::status, look, std::errc::io_error);
      std::string error = "(no error)";
      {
        Scoped_file_system in_force(faults);
        try {
          complete_interrupted_replacements(folder.path());
        } catch (const std::runtime_error& e) {
          error = e.what();
        }
      }
      EXPECT_NE(error.find("Fejl under læsning eller skrivning på drevet"), std::string::npos) << error;
      EXPECT_TRUE(std::filesystem::exists(folder / record.filename())) << "the record stays";
      EXPECT_TRUE(complete_interrupted_replacements(folder.path()));
      EXPECT_EQ(tree_of(folder.path()).files, new_tree.files);
    }
  }
  EXPECT_GT(whole_records, 0);
}

// Groups in folders of their own (the master data of several books), their
// writer killed at any step: once the reader of each folder has completed
// what it finds there, every group is whole, old or new, and its checksum
// holds. What may stay of the writer's is temporaries, which the next
// opening of the folder sweeps away.
TEST(SafeWriteTest, AReaderAfterAKilledGroupWriterFindsEachGroupWhole) {
  const std::vector<std::string> names{"1/stamdata.csv", "2/stamdata.csv", "3/stamdata.csv"};
  bool saw_old = false, saw_new = false;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    Temp_folder folder;
    {
      const Scoped_unsynced_files unsynced;  // durability plays no part in a kill
      for (const std::string& name : names) {
        std::filesystem::create_directory((folder / name).parent_path());
        write_checksummed(folder / name, "old " + name + "\n");
      }
    }
    Freezing_file_system layer(n);
    {
      Scoped_file_system in_force(layer);
      try {
        replace_checksummed_as_groups(folder, names, "new ");
      } catch (const std::exception& e) {
        ADD_FAILURE() << "a frozen layer raised " << e.what();
      }
    }
    int fresh = 0;
    for (const std::string& name : names) {
      const std::filesystem::path book = (folder / name).parent_path();
      complete_interrupted_replacements(book);
      EXPECT_FALSE(complete_interrupted_replacements(book));  // nothing left to do
      const std::string bytes = read_bytes(folder / name);
      EXPECT_TRUE(bytes == "old " + name + "\n" || bytes == "new " + name + "\n") << bytes;
      EXPECT_TRUE(validate_fingerprint(folder / name, false)) << name;
      if (bytes.starts_with("new")) ++fresh;
      for (const std::string& hidden : tree_of(book).hidden) EXPECT_TRUE(is_temporary_name(hidden)) << hidden;
    }
    saw_old = saw_old || fresh == 0;
    saw_new = saw_new || fresh == 3;
    if (!layer.frozen()) break;
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// A record cut short or damaged: the process died while writing it, before
// any rename, so the old files stay and the temporaries it names go.
TEST(SafeWriteTest, ADamagedRecordKeepsTheOldFiles) {
  const Crash_scenario& scenario = crash_scenarios[1];
  int first_rename = 0;
  // The first kill point that leaves a whole record: nothing is renamed yet.
  std::string record_bytes;
  std::filesystem::path record_name;
  for (int n = 1; record_bytes.empty(); ++n) {
    Temp_folder folder;
    scenario.prepare(folder);
    Freezing_file_system layer(n);
    {
      Scoped_file_system in_force(layer);
      scenario.write(folder);
    }
    ASSERT_TRUE(layer.frozen());
    const auto record = replacement_record_path(folder / "a.csv.checksum");
    if (std::filesystem::exists(record) && read_bytes(record).find("\nend ") != std::string::npos) {
      record_bytes = read_bytes(record);
      record_name = record.filename();
      first_rename = n;
    }
  }
  EXPECT_EQ(record_name, ".a.csv.checksum.replacing");

  struct Damage {
    std::string name;
    std::function<std::string(std::string)> apply;
    bool entries_readable;  // only the end line is lost
  };
  std::vector<Damage> damages;
  for (std::size_t length : {std::size_t{0}, std::size_t{10}, record_bytes.size() / 2})
    damages.push_back({"cut at " + std::to_string(length), [length](std::string b) { return b.substr(0, length); },
                       false});
  damages.push_back({"no end line", [](std::string b) { return b.substr(0, b.rfind("end ")); }, true});
  damages.push_back({"last byte missing", [](std::string b) { return b.substr(0, b.size() - 1); }, true});
  damages.push_back({"a flipped byte", [](std::string b) {
                       b[b.size() / 2] ^= 0x20;
                       return b;
                     },
                     false});
  damages.push_back({"zeros at the end", [](std::string b) {
                       std::fill(b.begin() + static_cast<std::ptrdiff_t>(b.size() * 2 / 3), b.end(), '\0');
                       return b;
                     },
                     false});
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Temp_folder folder;
    scenario.prepare(folder);
    const Tree old_tree = tree_of(folder.path());
    Freezing_file_system layer(first_rename);
    {
      Scoped_file_system in_force(layer);
      scenario.write(folder);
    }
    const auto record = folder / record_name.string();
    write_bytes(record, damage.apply(read_bytes(record)));
    EXPECT_TRUE(complete_interrupted_replacements(folder.path()));
    const Tree after = tree_of(folder.path());
    EXPECT_EQ(after.files, old_tree.files);
    EXPECT_FALSE(std::filesystem::exists(record));
    for (const std::string& name : after.hidden) EXPECT_TRUE(name.ends_with(".tmp")) << name;
    if (damage.entries_readable) {
      EXPECT_TRUE(after.hidden.empty()) << *after.hidden.begin();
    }
  }
}

// A damaged record never costs a file that is not the writer's own, whatever
// names it holds.
TEST(SafeWriteTest, ARecordRemovesOnlyTheWritersOwnNames) {
  Temp_folder folder;
  write_bytes(folder / "data.csv", "keep");
  write_bytes(folder / ".data.csv.1-1.tmp", "temporary");
  const std::string entry = "8:data.csv\n8:data.csv\n8:data.csv\n";
  const std::string own = "17:.data.csv.1-1.tmp\n8:data.csv\n8:data.csv\n";
  write_bytes(replacement_record_path(folder / "data.csv"), "kolvaro replacement record 1\n2\n" + entry + own);
  EXPECT_TRUE(complete_interrupted_replacements(folder.path()));
  EXPECT_EQ(folder.names(), std::set<std::string>{"data.csv"});
  EXPECT_EQ(read_bytes(folder / "data.csv"), "keep");
}

// Only the record of the named first target is looked at; other writers of
// the folder may be at work.
TEST(SafeWriteTest, CompletingOneTargetLeavesOtherRecordsAlone) {
  Temp_folder folder;
  write_bytes(replacement_record_path(folder / "other.csv"), "kolvaro replacement record 1\n");
  EXPECT_FALSE(complete_interrupted_replacement(folder / "index.csv"));
  EXPECT_TRUE(std::filesystem::exists(replacement_record_path(folder / "other.csv")));
  EXPECT_TRUE(complete_interrupted_replacement(folder / "other.csv"));
  EXPECT_EQ(folder.names(), std::set<std::string>{});
}

// A target outside the first one's folder (an export beside a book's files)
// is in place, and durable, before the record of the others is written, and
// no record names it: after a kill at any step the reader finds the old
// state, the new one, or the outside file new with the rest old.
TEST(SafeWriteTest, ATargetOutsideTheRecordsFolderIsInPlaceBeforeTheRecord) {
  auto prepare = [](const Temp_folder& f) {
    std::filesystem::create_directory(f / "book");
    write_checksummed(f / "book/a.csv", "old a\n");
    write_checksummed(f / "book/b.csv", "old b\n");
    write_checksummed(f / "out.csv", "old out\n");
  };
  auto write = [](const Temp_folder& f) {
    fingerprint_protected_ofile a(f / "book/a.csv");
    fingerprint_protected_ofile b(f / "book/b.csv");
    fingerprint_protected_ofile out(f / "out.csv");
    a << "new a\n";
    b << "new b\n";
    out << "new out\n";
    fingerprint_protected_ofile* all[] = {&a, &b, &out};
    replace_together(all);
  };
  std::set<std::string> seen;
  Unsynced_file_system unsynced(real_file_system());  // durability plays no part in a kill
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    Temp_folder folder;
    {
      Scoped_file_system no_syncs(unsynced);
      prepare(folder);
    }
    Freezing_file_system layer(n);
    {
      Scoped_file_system in_force(layer);
      write(folder);
    }
    const auto record = replacement_record_path(folder / "book/a.csv.checksum");
    if (std::filesystem::exists(record)) {
      EXPECT_EQ(read_bytes(record).find("out.csv"), std::string::npos) << read_bytes(record);
    }
    complete_interrupted_replacements(folder / "book");
    const Tree after = tree_of(folder.path());
    // The book's files stay whole; the outside file and its sidecar are two
    // renames that no record ties together.
    for (const char* name : {"book/a.csv", "book/b.csv"}) EXPECT_TRUE(validate_fingerprint(folder / name, false)) << name;
    const std::string book = after.files.at("book/a.csv").substr(0, 3);
    EXPECT_EQ(after.files.at("book/b.csv").substr(0, 3), book);
    const std::string out = after.files.at("out.csv").substr(0, 3);
    EXPECT_FALSE(book == "new" && out == "old") << "the book's files went first";
    seen.insert("book " + book + ", out " + out);
    if (!layer.frozen()) break;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"book old, out old", "book old, out new", "book new, out new"}));
}

// Everything below a folder without following links: files with their bytes,
// links with what they point at, folders by name.
std::map<std::string, std::string> everything_below(const std::filesystem::path& root) {
  std::map<std::string, std::string> result;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink())
      result[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      result[name] = "<folder>";
    else
      result[name] = read_bytes(entry.path());
  }
  return result;
}

// A folder "book" as a writer left it, beside a folder "outside" that is no
// business of its records.
struct Book_beside_outside {
  Temp_folder base;
  std::filesystem::path book = base / "book";
  std::filesystem::path outside = base / "outside";
  std::filesystem::path record = replacement_record_path(book / "data.csv");

  Book_beside_outside() {
    std::filesystem::create_directories(book / "sub");
    std::filesystem::create_directories(outside);
    write_bytes(book / "data.csv", "old data");
    write_bytes(book / ".data.csv.1-1.tmp", "new data");
    write_bytes(book / "payload", "forged");
    write_bytes(book / ".victim.1-1.tmp", "forged");
    write_bytes(book / ".x.csv.1-1.tmp", "new x");
    write_bytes(book / "sub/x.csv", "old x");
    write_bytes(book / "sub/.x.csv.1-1.tmp", "new x");
    write_bytes(outside / "victim", "the user's own");
    write_bytes(outside / ".victim.1-1.tmp", "forged");
    std::filesystem::create_directory_symlink(outside, book / "link");
    std::filesystem::create_symlink(outside / "victim", book / ".data.csv.1-3.tmp");
  }
};

// A record is read on the word of whatever lies in the folder (a restored
// backup brings its own): a whole record that asks for anything but the
// writer's own renames inside the folder renames nothing, not even its good
// entries, and is refused as a damaged file. Each case holds a good entry
// first.
TEST(SafeWriteTest, AWholeRecordAskingForMoreChangesNothingAndIsRefused) {
  using Entry = std::array<std::string, 3>;
  const Entry good{".data.csv.1-1.tmp", "data.csv", ".data.csv.1-1.old"};
  const struct {
    const char* name;
    std::function<Entry(const Book_beside_outside&)> bad;
  } cases[] = {
      {"an absolute target outside",
       [](const auto& f) { return Entry{".victim.1-1.tmp", (f.outside / "victim").string(), ".victim.1-1.old"}; }},
      {"a target up and out", [](const auto&) { return Entry{".victim.1-1.tmp", "../outside/victim", ".victim.1-1.old"}; }},
      {"everything outside",
       [](const auto& f) {
         return Entry{(f.outside / ".victim.1-1.tmp").string(), (f.outside / "victim").string(),
                      (f.outside / ".victim.1-1.old").string()};
       }},
      {"an absolute path that climbs out",
       [](const auto& f) {
         return Entry{".victim.1-1.tmp", (f.book / ".." / "outside" / "victim").string(), ".victim.1-1.old"};
       }},
      {"a temporary not named for its target", [](const auto&) { return Entry{"payload", "data.csv", ".data.csv.1-2.old"}; }},
      {"a temporary beside another target",
       [](const auto&) { return Entry{".victim.1-1.tmp", "data.csv", ".data.csv.1-2.old"}; }},
      {"a temporary in another folder than its target",
       [](const auto&) { return Entry{".x.csv.1-1.tmp", "sub/x.csv", "sub/.x.csv.1-1.old"}; }},
      {"an old copy of another target", [](const auto&) { return Entry{".data.csv.1-1.tmp", "data.csv", ".x.csv.1-1.old"}; }},
      {"a folder that is a link",
       [](const auto&) { return Entry{"link/.victim.1-1.tmp", "link/victim", "link/.victim.1-1.old"}; }},
      {"a temporary that is a link",
       [](const auto&) { return Entry{".data.csv.1-3.tmp", "data.csv", ".data.csv.1-3.old"}; }},
      {"a dot folder", [](const auto&) { return Entry{"./.data.csv.1-1.tmp", "./data.csv", "./.data.csv.1-1.old"}; }},
      {"a NUL in a name", [](const auto&) { return Entry{".data.csv.1-1.tmp", std::string("data.csv\0/x", 11), ".data.csv.1-1.old"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book_beside_outside f;
    write_bytes(f.record, testing::whole_replacement_record({good, c.bad(f)}));
    const auto before = everything_below(f.base.path());
    std::string error;
    const auto log = testing::captured_log(logging::severity_level::error, [&] {
      try {
        complete_interrupted_replacements(f.book);
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
    });
    EXPECT_EQ(error, "Konsistenscheck fejlede for filen \"" + f.record.string() + "\"");
    EXPECT_EQ(everything_below(f.base.path()), before);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].text.starts_with("safe write: refusing the replacement record")) << log[0].text;
    // Every reader refuses it again; the record stays for a person to see.
    EXPECT_THROW(complete_interrupted_replacement(f.book / "data.csv"), std::runtime_error);
  }

  // What the writer does make is completed: an entry in a folder below, and
  // a record of an earlier version, which stored such paths whole.
  const struct {
    const char* name;
    std::function<Entry(const Book_beside_outside&)> second;
  } accepted[] = {
      {"a folder below", [](const auto&) { return Entry{"sub/.x.csv.1-1.tmp", "sub/x.csv", "sub/.x.csv.1-1.old"}; }},
      {"whole paths inside",
       [](const auto& f) {
         return Entry{(f.book / "sub/.x.csv.1-1.tmp").string(), (f.book / "sub/x.csv").string(),
                      (f.book / "sub/.x.csv.1-1.old").string()};
       }},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    Book_beside_outside f;
    write_bytes(f.record, testing::whole_replacement_record({good, c.second(f)}));
    EXPECT_TRUE(complete_interrupted_replacements(f.book));
    EXPECT_EQ(read_bytes(f.book / "data.csv"), "new data");
    EXPECT_EQ(read_bytes(f.book / "sub/x.csv"), "new x");
    EXPECT_FALSE(std::filesystem::exists(f.record));
    EXPECT_EQ(read_bytes(f.outside / "victim"), "the user's own");
  }
}

// A record cut short is undone by removing the temporaries it names, but
// only the writer's own, in their own places inside the folder.
TEST(SafeWriteTest, ADamagedRecordRemovesNothingOutsideItsFolder) {
  Book_beside_outside f;
  const auto outside_before = everything_below(f.outside);
  std::string record = testing::whole_replacement_record(
      {{(f.outside / ".victim.1-1.tmp").string(), (f.outside / "victim").string(),
        (f.outside / ".victim.1-1.old").string()},
       {"../outside/.victim.1-1.tmp", "../outside/victim", "../outside/.victim.1-1.old"},
       {"link/.victim.1-1.tmp", "link/victim", "link/.victim.1-1.old"},
       {".data.csv.1-1.tmp", "data.csv", ".data.csv.1-1.old"}});
  write_bytes(f.record, record.substr(0, record.rfind("end ")));
  EXPECT_TRUE(complete_interrupted_replacements(f.book));
  EXPECT_EQ(everything_below(f.outside), outside_before);
  EXPECT_FALSE(std::filesystem::exists(f.book / ".data.csv.1-1.tmp"));
  EXPECT_EQ(read_bytes(f.book / "data.csv"), "old data");
  EXPECT_FALSE(std::filesystem::exists(f.record));
}

// The temporaries a copy of a folder needs beside its record: those that a
// whole record still has to put in place, and no others.
TEST(SafeWriteTest, PendingTemporariesAreThoseOfWholeRecords) {
  Book_beside_outside f;
  write_bytes(f.record, testing::whole_replacement_record({{".data.csv.1-1.tmp", "data.csv", ".data.csv.1-1.old"},
                                                           {"sub/.x.csv.1-1.tmp", "sub/x.csv", "sub/.x.csv.1-1.old"},
                                                           {".gone.1-1.tmp", "gone", ".gone.1-1.old"}}));
  // Another record, cut short, and one that asks for a place outside.
  write_bytes(replacement_record_path(f.book / "x.csv"),
              "kolvaro replacement record 1\n1\n14:.x.csv.1-1.tmp\n5:x.csv\n");
  write_bytes(replacement_record_path(f.book / "victim"),
              testing::whole_replacement_record({{".victim.1-1.tmp", "../outside/victim", ".victim.1-1.old"}}));
  EXPECT_EQ(pending_temporaries(f.book),
            (std::set<std::filesystem::path>{f.book / ".data.csv.1-1.tmp", f.book / "sub/.x.csv.1-1.tmp"}));
  EXPECT_TRUE(pending_temporaries(f.outside).empty());
}

}  // namespace
}  // namespace sarnik
