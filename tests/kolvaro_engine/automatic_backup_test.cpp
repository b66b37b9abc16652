// The automatic backup at exit: which books it chooses and in what order,
// books in use elsewhere, an unusable target folder, cancelling between
// books, a book left out for itself, a failing target, distinct file
// names, and the file-name form.
#include <gtest/gtest.h>

#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "support/captured_log.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::Data_folder;
using test::error_of;
using test::tree;
using testing::read_bytes;
using testing::write_bytes;

// Names files after the book alone, so tests know them in advance.
fs::path plain_name(const Book_owner& owner) { return owner.get_name() + ".kolbak"; }

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(AutomaticBackup, ChoosesChangedAndUnsavedBooksInNameOrder) {
  Data_folder data;
  data.add_book("Ørnen", "2024-03-01T10:00:00", "2024-03-01T09:59:59");  // changed since its backup
  data.add_book("Alfa", "2024-03-01T10:00:00", "2024-03-01T10:00:00");   // backed up in the same second
  data.add_book("Zebra", "2024-03-01T10:00:00", "2024-03-02T08:00:00");  // backed up later, but changed now
  data.add_book("Bager", "2024-03-01T10:00:00", "");                     // never backed up
  data.add_book("Ceres", "2024-03-01T10:00:00", "2024-04-01T00:00:00");  // backed up later
  const fs::path out = data.make_folder("auto");
  std::vector<std::string> backed_up{"left over"};
  int calls = 0;
  backup_changed_books(data.files, out, {"Zebra", "Ukendt"}, plain_name, nullptr, [&] { ++calls; }, &backed_up);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Bager", "Zebra", "Ørnen"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Bager.kolbak", "Zebra.kolbak", "Ørnen.kolbak"}));
  EXPECT_EQ(data.stamp_of("Alfa"), "2024-03-01T10:00:00");
  EXPECT_EQ(data.stamp_of("Ceres"), "2024-04-01T00:00:00");
  for (const char* name : {"Bager", "Zebra", "Ørnen"}) {
    EXPECT_FALSE(Book_owner(data.files, name).needs_backup()) << name;
    // Each archive is a whole book backup carrying the new stamp.
    const test::Archive_content archive = test::read_archive(out / (std::string(name) + ".kolbak"));
    EXPECT_EQ(archive.prefix, test::expected_prefix());
    bool stamped = false;
    for (const auto& entry : archive.entries)
      if (entry.name == "stamdata.csv")
        stamped = entry.data.find("\"Senest sikkerhedskopieret\";\"" + data.stamp_of(name) + "\"") != std::string::npos;
    EXPECT_TRUE(stamped) << name;
  }

  // A second run finds nothing to do.
  backup_changed_books(data.files, data.make_folder("auto2"), {}, plain_name, nullptr, {}, &backed_up);
  EXPECT_TRUE(backed_up.empty());
  EXPECT_TRUE(fs::is_empty(data.base / "auto2"));
}

TEST(AutomaticBackup, EmptyIndexBacksUpNothing) {
  Data_folder data;
  std::vector<std::string> backed_up{"x"};
  backup_changed_books(data.files, data.make_folder("auto"), {"A"}, plain_name, nullptr, {}, &backed_up);
  EXPECT_TRUE(backed_up.empty());
  EXPECT_TRUE(fs::is_empty(data.base / "auto"));
}

TEST(AutomaticBackup, BooksInUseAreSkippedWithAWarning) {
  Data_folder data;
  data.add_book("Alfa");
  const fs::path held = data.add_book("Bager");
  data.add_book("Ceres");
  const fs::path held_by_other = data.add_book("Delta");
  const fs::path out = data.make_folder("auto");
  const Book_owner mine(data.files, "Bager");  // another thread of this instance
  testing::Helper_process other([&] { return std::make_shared<Book_owner>(data.files, "Delta"); });
  ASSERT_TRUE(other.took());
  std::vector<std::string> backed_up;
  const auto lines = testing::captured_log(logging::severity_level::warning, [&] {
    backup_changed_books(data.files, out, {}, plain_name, nullptr, {}, &backed_up);
  });
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Alfa", "Ceres"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Alfa.kolbak", "Ceres.kolbak"}));
  EXPECT_EQ(lines, (std::vector<testing::Log_line>{
                       {"warning", "autoback of 'Bager' failed: Låsning af \"" + held.string() + "\" mislykkedes"},
                       {"warning",
                        "autoback of 'Delta' failed: Låsning af \"" + held_by_other.string() + "\" mislykkedes"}}));
}

TEST(AutomaticBackup, UnusableTargetFolderFailsBeforeAnyBook) {
  Data_folder data;
  data.add_book("Alfa");
  write_bytes(data.base / "a file", "x");
  const auto before = tree(data.data);
  for (const fs::path& target : {data.base / "missing", data.base / "a file"}) {
    SCOPED_TRACE(target.string());
    int calls = 0;
    std::vector<std::string> backed_up{"x"};
    const std::string error = error_of(
        [&] { backup_changed_books(data.files, target, {"Alfa"}, plain_name, nullptr, [&] { ++calls; }, &backed_up); });
    EXPECT_EQ(error, "\"" + target.string() + "\" kan ikke anvendes til automatisk sikkerhedskopiering");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(backed_up.empty());
    EXPECT_EQ(tree(data.data), before);
  }
}

TEST(AutomaticBackup, CancelBetweenBooksKeepsTheFirstBackup) {
  Data_folder data;
  data.add_book("Alfa");
  data.add_book("Bager");
  const auto bager_before = tree(data.folder_of("Bager"));
  const fs::path out = data.make_folder("auto");
  Cancel_flag cancel{false};
  test::Cancelling_file_system layer(cancel, ".Alfa.kolbak");
  // The archive's rename is the third: stamdata.csv's sidecar and file come first.
  layer.cancel_at_rename(3);
  std::vector<std::string> backed_up;
  int calls = 0;
  {
    Scoped_file_system in_force(layer);
    EXPECT_THROW(backup_changed_books(data.files, out, {}, plain_name, &cancel, [&] { ++calls; }, &backed_up),
                 user_cancel);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Alfa"}));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"Alfa.kolbak"}));
  EXPECT_FALSE(data.stamp_of("Alfa").empty());
  EXPECT_EQ(tree(data.folder_of("Bager")), bager_before);
}

// A book that cannot be backed up because of itself is left out with its
// reason, unchanged, and every other book is backed up all the same; a
// failure of the target still ends the job.
TEST(AutomaticBackup, ABookThatFailsItsChecksIsLeftOutAndTheOthersBackedUp) {
  const auto change_a_byte = [](const fs::path& folder) {
    std::string chart = read_bytes(folder / "kontoplan.csv");
    chart[3] = chart[3] == '9' ? '8' : '9';
    write_bytes(folder / "kontoplan.csv", chart);
  };
  const auto add_a_line = [](const fs::path& folder) {
    write_bytes(folder / "kunder.csv", read_bytes(folder / "kunder.csv") + "\"99\";\"Ny kunde\"\n");
  };
  const auto damage_the_master_data = [](const fs::path& folder) {
    write_bytes(folder / "stamdata.csv.checksum", "0123");
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* file;  // the file the reason names
  } rows[] = {
      {"a byte of kontoplan.csv changed", change_a_byte, "kontoplan.csv"},
      {"a line added to kunder.csv", add_a_line, "kunder.csv"},
      {"the master data's sidecar damaged", damage_the_master_data, "stamdata.csv"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    data.add_book("Anker ApS");
    const fs::path bager = data.add_book("Bager ApS");
    data.add_book("Cykler ApS");
    row.damage(bager);
    const auto bager_before = tree(bager);
    const fs::path out = data.make_folder("auto");
    std::vector<std::string> backed_up;
    std::vector<Book_not_backed_up> left_out;
    int calls = 0;
    std::vector<testing::Log_line> lines;
    lines = testing::captured_log(logging::severity_level::error, [&] {
      backup_changed_books(data.files, out, {}, plain_name, nullptr, [&] { ++calls; }, &backed_up, &left_out);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(backed_up, (std::vector<std::string>{"Anker ApS", "Cykler ApS"}));
    EXPECT_EQ(names_in(out), (std::set<std::string>{"Anker ApS.kolbak", "Cykler ApS.kolbak"}));
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0].name, "Bager ApS");
    EXPECT_NE(left_out[0].reason.find("\"" + (bager / row.file).string() + "\""), std::string::npos)
        << left_out[0].reason;
    EXPECT_EQ(tree(bager), bager_before) << "left as it was, its old stamp too";
    bool logged = false;
    for (const auto& line : lines) logged = logged || line.text.starts_with("autoback of 'Bager ApS' skipped: ");
    EXPECT_TRUE(logged);
  }
}

TEST(AutomaticBackup, AFailureOfTheTargetStillEndsTheJob) {
  Data_folder data;
  data.add_book("Anker ApS");
  const fs::path bager = data.add_book("Bager ApS");
  data.add_book("Cykler ApS");
  data.add_book("Dåse ApS");
  write_bytes(bager / "kontoplan.csv", read_bytes(bager / "kontoplan.csv") + "x");
  const fs::path out = data.make_folder("auto");
  // The folder goes away when Cykler's turn comes.
  const Backup_name_provider gone_at_cykler = [&](const Book_owner& owner) {
    if (owner.get_name() == "Cykler ApS") fs::remove_all(out);
    return plain_name(owner);
  };
  std::vector<std::string> backed_up;
  std::vector<Book_not_backed_up> left_out;
  int calls = 0;
  const std::string error = error_of([&] {
    backup_changed_books(data.files, out, {}, gone_at_cykler, nullptr, [&] { ++calls; }, &backed_up, &left_out);
  });
  EXPECT_TRUE(error.starts_with("Regnskabet \"Cykler ApS\"\nkunne ikke sikkerhedskopieres: Kunne ikke oprette filen"))
      << error;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"Anker ApS"}));
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_EQ(left_out[0].name, "Bager ApS");
  EXPECT_TRUE(data.stamp_of("Cykler ApS").empty());
  EXPECT_TRUE(data.stamp_of("Dåse ApS").empty()) << "the books after the failure are not backed up";
}

// Books whose names sanitise alike, backed up in the same second, and a file
// already in the folder: no backup replaces another.
TEST(AutomaticBackup, NamesThatSanitiseAlikeGetDistinctFiles) {
  Data_folder data;
  data.add_book("A/B");
  data.add_book("A:B");
  data.add_book("AB");
  const fs::path out = data.make_folder("auto");
  const Simple_date_time second(2024, 3, 5, 9, 7, 2);
  write_bytes(out / "20240305T090702 - AB.kolbak", "an earlier backup");
  const Backup_name_provider same_second = [&](const Book_owner& owner) {
    return automatic_backup_file_name(owner.get_name(), second, ".kolbak");
  };
  std::vector<std::string> backed_up;
  backup_changed_books(data.files, out, {}, same_second, nullptr, {}, &backed_up);
  EXPECT_EQ(backed_up.size(), 3u);
  EXPECT_EQ(names_in(out), (std::set<std::string>{"20240305T090702 - AB.kolbak", "20240305T090702 - AB (1).kolbak",
                                                 "20240305T090702 - AB (2).kolbak",
                                                 "20240305T090702 - AB (3).kolbak"}));
  EXPECT_EQ(read_bytes(out / "20240305T090702 - AB.kolbak"), "an earlier backup");
  // Each book's archive is its own.
  std::set<std::string> books;
  for (int n = 1; n <= 3; ++n) {
    const auto archive = test::read_archive(out / ("20240305T090702 - AB (" + std::to_string(n) + ").kolbak"));
    for (const auto& entry : archive.entries)
      if (entry.name == "kontoplan.csv") books.insert(entry.data);
  }
  EXPECT_EQ(books.size(), 3u);
}

TEST(AutomaticBackup, FileNameForm) {
  const struct {
    const char* name;
    const char* book;
    const char* expected;
  } cases[] = {
      {"plain", "Bager ApS 2024", "20240305T090702 - Bager ApS 2024.kolbak"},
      {"Danish letters kept", "Ørnens Æbler", "20240305T090702 - Ørnens Æbler.kolbak"},
      {"unsafe characters dropped", "A/B:C*D?\"E<F>|G\\", "20240305T090702 - ABCDEFG.kolbak"},
      {"cut to 100 bytes", "æææææææææææææææææææææææææææææææææææææææææææææææææææææææææææææ",
       "20240305T090702 - ææææææææææææææææææææææææææææææææææææææææææææææææææ.kolbak"},
      {"nothing left of the name", "///", "20240305T090702 - .kolbak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(automatic_backup_file_name(c.book, Simple_date_time(2024, 3, 5, 9, 7, 2), ".kolbak").string(),
              c.expected);
  }
}

}  // namespace
}  // namespace sarnik
