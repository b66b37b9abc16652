#include "foundation/safe_write.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

constexpr File_operation all_operations[] = {File_operation::open,   File_operation::write, File_operation::close,
                                             File_operation::sync,   File_operation::rename, File_operation::link,
                                             File_operation::remove, File_operation::sync_folder};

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
    EXPECT_GT(counts.at(File_operation::sync_folder), 0);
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
       "Kunne ikke oprette filen \"<dir>/data.csv\": Permission denied"},
      {File_operation::open, 2, std::errc::permission_denied,
       "Kunne ikke oprette filen \"<dir>/data.csv.checksum\": Permission denied"},
      {File_operation::write, 1, std::errc::no_space_on_device,
       "Fejl ved skrivning af filen \"<dir>/data.csv\": No space left on device"},
      {File_operation::sync, 1, std::errc::io_error,
       "Fejl ved skrivning af filen \"<dir>/data.csv\": Input/output error"},
      {File_operation::close, 2, std::errc::io_error,
       "Fejl ved skrivning af filen \"<dir>/data.csv.checksum\": Input/output error"},
      {File_operation::rename, 1, std::errc::io_error,
       "Kunne ikke erstatte filen \"<dir>/data.csv.checksum\": Input/output error"},
      {File_operation::rename, 2, std::errc::io_error,
       "Kunne ikke erstatte filen \"<dir>/data.csv\": Input/output error"},
      {File_operation::sync_folder, 1, std::errc::io_error,
       "Fejl ved skrivning af mappen \"<dir>\": Input/output error"},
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

}  // namespace
}  // namespace sarnik
