// Book and system backups: the archives' prefix and entry layout, the backup
// stamps written only beside a whole archive, cancelling at several points, an older archive
// that survives a failed backup, the completion callback, and the locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/tar_archive.hpp"
#include "foundation/thread_start.hpp"
#include "foundation/user_cancel.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/killing_file_system.hpp"
#include "support/captured_log.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::Archive_entry;
using test::Data_folder;
using test::error_of;
using test::read_archive;
using test::tree;
using testing::read_bytes;
using testing::write_bytes;

// The archive's entries without their data, as "name type".
std::vector<std::string> entry_list(const test::Archive_content& content) {
  std::vector<std::string> list;
  for (const Archive_entry& entry : content.entries) list.push_back(entry.name + " " + entry.type);
  return list;
}

// The names in a folder.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The entries' data by name, files only.
std::map<std::string, std::string> entry_data(const test::Archive_content& content, const std::string& below = "") {
  std::map<std::string, std::string> data;
  for (const Archive_entry& entry : content.entries) {
    if (entry.type == '0' && entry.name.starts_with(below)) data[entry.name.substr(below.size())] = entry.data;
  }
  return data;
}

// Runs `run` without a failure for every operation of the file layer, then
// once for each call of that operation the clean run made, that call failing.
void fail_each_call(Fault_injecting_file_system& layer, const std::function<void(File_operation, int)>& run) {
  for (const File_operation operation :
       {File_operation::open, File_operation::write, File_operation::close, File_operation::sync,
        File_operation::rename, File_operation::link, File_operation::lock, File_operation::remove,
        File_operation::sync_folder, File_operation::sync_files}) {
    run(operation, 0);
    const int clean_calls = layer.calls(operation);
    for (int n = 1; n <= clean_calls; ++n) run(operation, n);
  }
}

// Runs `run` once for opening and once for reading a file, that call failing
// with a disk error halfway through the calls of a clean run: the failure of
// a book's reading is told as what it is, and neither as a failure of
// putting something back after it nor as a book that cannot be loaded.
void fail_a_read_halfway(Fault_injecting_file_system& layer,
                         const std::function<std::string(File_operation, int, std::errc)>& run) {
  for (const File_operation operation : {File_operation::open_for_reading, File_operation::read}) {
    run(operation, 0, {});
    const int middle = layer.calls(operation) / 2;
    const std::string error = run(operation, middle, std::errc::io_error);
    EXPECT_NE(error.find("Fejl under læsning eller skrivning på drevet"), std::string::npos) << error;
    EXPECT_EQ(error.find("skrivning af metadata"), std::string::npos) << "the first failure, not a later one: " << error;
    EXPECT_EQ(error.find("kan ikke indlæses"), std::string::npos) << "a sound book, on a disk that failed: " << error;
  }
}

std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : tree(folder))
    if (content != "<folder>") files[name] = content;
  return files;
}

TEST(BookBackup, ArchiveLayoutAndStamp) {
  Data_folder data;
  const fs::path folder = data.add_book("Bager", "2024-03-01T10:00:00", "", 300'000);
  const fs::path target = data.make_folder("out") / "bager.kolbak";
  const Simple_date_time before = now();
  int calls = 0;
  {
    const Book_owner owner(data.files, "Bager");
    backup_book(owner, target, nullptr, [&] { ++calls; }, true);
  }
  EXPECT_EQ(calls, 1);

  const test::Archive_content archive = read_archive(target);
  EXPECT_EQ(archive.prefix, test::expected_prefix());
  EXPECT_EQ(archive.end_blocks, 1u);
  // Entries by name, a folder before what it holds, no entry for the book
  // folder itself.
  EXPECT_EQ(entry_list(archive),
            (std::vector<std::string>{
                "bilag/ 5", "bilag/1 - faktura.pdf 0", "bilag/2 - kvittering.png 0", "bilag.csv 0",
                "bilag.csv.checksum 0", "bogførte_kladdeposter.csv 0", "bogførte_kladdeposter.csv.checksum 0",
                "efterposteringer.csv 0", "efterposteringer.csv.checksum 0", "fakturaer.csv 0",
                "fakturaer.csv.checksum 0", "firma.csv 0", "firma.csv.checksum 0", "kassekladde.csv 0",
                "kassekladde.csv.checksum 0", "kladdebilag/ 5", "kladdebilag.csv 0", "kladdebilag.csv.checksum 0",
                "kontoplan.csv 0", "kontoplan.csv.checksum 0", "kunder.csv 0", "kunder.csv.checksum 0",
                "momskoder.csv 0", "momskoder.csv.checksum 0", "posteringer.csv 0", "posteringer.csv.checksum 0",
                "slægtslinje.csv 0", "slægtslinje.csv.checksum 0", "stamdata.csv 0", "stamdata.csv.checksum 0",
                "varer.csv 0", "varer.csv.checksum 0"}));
  // The archive holds the book as it is after stamping, sidecars included.
  EXPECT_EQ(entry_data(archive), files_of(folder));

  const std::string stamp = data.stamp_of("Bager");
  EXPECT_EQ(stamp.size(), 19u);
  EXPECT_GE(Simple_date_time(stamp), before);
  EXPECT_LE(Simple_date_time(stamp), now());
  EXPECT_FALSE(Book_owner(data.files, "Bager").needs_backup());

  // Without its prefix the file is a standard tar archive.
  const fs::path plain = data.base / "plain.tar";
  write_bytes(plain, read_bytes(target).substr(128));
  const fs::path extracted = data.make_folder("extracted");
  ASSERT_EQ(std::system(("tar -xf '" + plain.string() + "' -C '" + extracted.string() + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(tree(extracted), tree(folder));
}

TEST(BookBackup, WithoutStampTheBookIsUntouched) {
  Data_folder data;
  const fs::path folder = data.add_book("Bager");
  const auto before = tree(folder);
  const fs::path target = data.make_folder("out") / "copy.kolbak";
  backup_book(Book_owner(data.files, "Bager"), target, nullptr, {}, false);
  EXPECT_EQ(tree(folder), before);
  EXPECT_EQ(entry_data(read_archive(target)), files_of(folder));
}

TEST(SystemBackup, ArchiveLayoutAndOneStampForAll) {
  Data_folder data;
  data.add_book("Ørnen");
  data.add_book("Slettes");
  data.add_book("Bager");
  data.files.delete_book("Slettes");  // folders 1 and 3 remain
  data.files.set_zoom(1.5);           // makes indstillinger.csv
  fs::create_directory(data.data / "up");
  write_bytes(data.data / "up" / "queued", "x");
  write_bytes(data.data / "fjernkopikontrol.csv", "y");
  write_bytes(data.data / "fjernkopikontrol.csv.checksum", "z");
  ASSERT_TRUE(fs::exists(data.data / "indstillinger.csv"));

  const fs::path target = data.make_folder("out") / "alt.kolsysbak";
  int calls = 0;
  backup_system(data.files, target, nullptr, [&] { ++calls; });
  EXPECT_EQ(calls, 1);

  const test::Archive_content archive = read_archive(target);
  EXPECT_EQ(archive.prefix, test::expected_prefix());
  EXPECT_EQ(archive.end_blocks, 1u);
  const std::vector<std::string> names = entry_list(archive);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "index.csv 0");
  EXPECT_EQ(names[1], "index.csv.checksum 0");
  EXPECT_EQ(names[2], "1/ 5");
  std::vector<std::string> tops;
  for (const std::string& name : names) {
    const auto slashes = std::count(name.begin(), name.end(), '/');
    if (slashes == 0 || (slashes == 1 && name.ends_with("/ 5"))) tops.push_back(name);
  }
  // Only the index and the book folders, in index order; no settings, no
  // remote-copy control file, no upload folder.
  EXPECT_EQ(tops, (std::vector<std::string>{"index.csv 0", "index.csv.checksum 0", "1/ 5", "3/ 5"}));
  EXPECT_EQ(entry_data(archive, "1/"), files_of(data.data / "1"));
  EXPECT_EQ(entry_data(archive, "3/"), files_of(data.data / "3"));
  EXPECT_EQ(entry_data(archive)["index.csv"], read_bytes(data.data / "index.csv"));

  const std::string stamp = data.stamp_of("Ørnen");
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(data.stamp_of("Bager"), stamp);
}

// What a killed writer left in a book folder is no part of the book: neither
// a book nor a system backup packs it, while a file of the user's that only
// looks alike goes in.
TEST(Backups, TemporariesOfWritersAreNeverPacked) {
  Data_folder data;
  const fs::path folder = data.add_book("Bager");
  write_bytes(folder / ".posteringer.csv.4242-1.tmp", "halvt skrevet");
  write_bytes(folder / ".stamdata.csv.checksum.4242-2.old", "gammel");
  write_bytes(folder / "bilag" / ".1 - faktura.pdf.77-3.tmp", "kopi");
  write_bytes(folder / "kladdebilag" / ".notes.tmp", "brugerens egen");
  const std::vector<std::string> planted = {".posteringer.csv.4242-1.tmp", ".stamdata.csv.checksum.4242-2.old",
                                            "bilag/.1 - faktura.pdf.77-3.tmp"};
  const fs::path out = data.make_folder("out");

  struct Packed {
    const char* kind;
    fs::path archive;
    std::function<void()> back_up;
    std::string below;  // the book folder's entries begin with this
  } packed[] = {
      {"book", out / "bager.kolbak",
       [&] { backup_book(Book_owner(data.files, "Bager"), out / "bager.kolbak", nullptr, {}, true); }, ""},
      {"system", out / "alt.kolsysbak", [&] { backup_system(data.files, out / "alt.kolsysbak", nullptr, {}); },
       "1/"},
  };
  for (const Packed& p : packed) {
    SCOPED_TRACE(p.kind);
    p.back_up();
    const test::Archive_content archive = read_archive(p.archive);
    for (const Archive_entry& entry : archive.entries)
      EXPECT_FALSE(is_temporary_name(fs::path(entry.name).filename().native())) << entry.name;
    // Everything else of the folder is there, the user's look-alike too.
    std::map<std::string, std::string> expected = files_of(folder);
    for (const std::string& name : planted) EXPECT_EQ(expected.erase(name), 1u) << name;
    EXPECT_EQ(expected.count("kladdebilag/.notes.tmp"), 1u);
    EXPECT_EQ(entry_data(archive, p.below), expected);
  }
  // A backup only reads: the leftovers are the business of the next opening.
  for (const std::string& name : planted) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

// A failure at every call of the file layer, one at a time: the backup either
// succeeds, or leaves the book's master data (file and sidecar), an older
// archive of the same name and the target folder exactly as they were. The
// book gets its stamp only once the archive is whole: a failure while the
// stamp is written leaves the backup made and the old stamp. A failing read
// of the book, on a drive that dies with it (every later write into the
// book fails too), is told as what it is, and leaves the book as it was.
TEST(BookBackup, FailureAtEveryFileCallLeavesTheBookAsItWas) {
  Data_folder data;
  const fs::path folder = data.add_book("Bager", "2024-03-01T10:00:00", "2024-02-01T08:00:00");
  const fs::path out = data.make_folder("out");
  const fs::path target = out / "bager.kolbak";
  const auto book_before = tree(folder);
  // What a failed folder synchronisation may leave of the safe writer's
  // temporaries (".<name>.<n>.old") is no book file.
  auto book_files = [&] {
    auto files = tree(folder);
    std::erase_if(files, [](const auto& file) { return fs::path(file.first).filename().string().starts_with("."); });
    return files;
  };
  Fault_injecting_file_system layer;
  test::Dying_drive dying(layer, folder, [&] { return layer.failed(); });
  auto run = [&](File_operation operation, int n, std::errc failure) {
    // Every round starts from the same book (without what a drive that died
    // in the round before left of a write) and the same older archive.
    for (const auto& [file, content] : tree(folder))
      if (!book_before.contains(file)) fs::remove(folder / file);
    write_bytes(folder / "stamdata.csv", book_before.at("stamdata.csv"));
    write_bytes(folder / "stamdata.csv.checksum", book_before.at("stamdata.csv.checksum"));
    for (const auto& entry : fs::directory_iterator(out)) fs::remove(entry.path());
    write_bytes(target, "an older backup");
    int calls = 0;
    std::string error;
    const int refused_before = dying.refused();
    {
      const Book_owner owner(data.files, "Bager");
      Scoped_file_system in_force(dying);
      layer.reset();
      if (n > 0) layer.fail_call(operation, n, failure);
      error = error_of([&] { backup_book(owner, target, nullptr, [&] { ++calls; }, true); });
    }
    SCOPED_TRACE(std::string(operation_name(operation)) + " #" + std::to_string(n) + ": " + error);
    EXPECT_EQ(calls, 1);
    // A failed removal of a temporary file is the one thing that may leave
    // one behind.
    if (operation != File_operation::remove || n == 0) {
      EXPECT_EQ(test::tree(out).size(), 1u) << "no temporary file is left beside the target";
    }
    if (error == "(no error)") {
      // A drive that died while the stamp was put in place leaves a record
      // of it, which the next opening of the book completes.
      complete_interrupted_replacements(folder);
      // The kept copy of the old stamdata.csv that a failed removal left
      // beside it is no book file, and no backup packs it.
      auto packed = files_of(folder);
      std::erase_if(packed, [](const auto& file) { return is_temporary_name(fs::path(file.first).filename().native()); });
      auto archived = entry_data(read_archive(target));
      if (data.stamp_of("Bager") == "2024-02-01T08:00:00") {
        // The stamp could not be written after the archive stood.
        EXPECT_TRUE(layer.failed());
        EXPECT_EQ(book_files(), book_before);
        EXPECT_NE(archived.at("stamdata.csv"), packed.at("stamdata.csv"));
        archived.erase("stamdata.csv");
        archived.erase("stamdata.csv.checksum");
        packed.erase("stamdata.csv");
        packed.erase("stamdata.csv.checksum");
      }
      EXPECT_EQ(archived, packed);
    } else {
      EXPECT_TRUE(layer.failed());
      EXPECT_EQ(book_files(), book_before);
      EXPECT_EQ(read_bytes(target), "an older backup");
      EXPECT_EQ(dying.refused(), refused_before) << "nothing to put back";
    }
    return error;
  };
  fail_each_call(layer, [&](File_operation operation, int n) { run(operation, n, std::errc::io_error); });
  fail_a_read_halfway(layer, run);
}

struct Cancel_case {
  const char* name;
  int cancel_at_write;   // nth write into the archive; 0: none
  int cancel_at_rename;  // nth rename of the file layer; 0: none
  bool set_before;
};

TEST(BookBackup, CancellingAtSeveralPoints) {
  // Writes into the archive: the prefix, then the header and chunks of each
  // entry in name order; bilag/1 - faktura.pdf is 600,009 bytes (three chunks).
  const Cancel_case cases[] = {
      {"before the start", 0, 0, true},
      {"after the prefix", 1, 0, false},
      {"inside bilag, in the first chunk of a large file", 4, 0, false},
      {"inside bilag, in the last chunk of a large file", 6, 0, false},
      {"after the last entry's header", 0, 0, false},  // filled in below
  };
  for (Cancel_case c : cases) {
    SCOPED_TRACE(c.name);
    Data_folder data;
    const fs::path folder = data.add_book("Bager", "2024-03-01T10:00:00", "2024-02-01T08:00:00", 600'000);
    const fs::path out = data.make_folder("out");
    const fs::path target = out / "bager.kolbak";
    const auto book_before = tree(folder);
    Cancel_flag cancel{c.set_before};
    test::Cancelling_file_system layer(cancel, ".bager.kolbak");
    if (std::string(c.name).starts_with("after the last")) {
      // A dry run counts the writes; the cancel then comes with the last one
      // before the end marker.
      Cancel_flag never{false};
      test::Cancelling_file_system counter(never, ".bager.kolbak");
      {
        Scoped_file_system in_force(counter);
        backup_book(Book_owner(data.files, "Bager"), data.make_folder("dry") / "bager.kolbak", nullptr, {}, false);
      }
      c.cancel_at_write = 0;
      layer.cancel_at_write(counter.writes() - 1);  // the end marker is the last write
    }
    if (c.cancel_at_write > 0) layer.cancel_at_write(c.cancel_at_write);
    if (c.cancel_at_rename > 0) layer.cancel_at_rename(c.cancel_at_rename);
    int calls = 0;
    std::string error;
    {
      const Book_owner owner(data.files, "Bager");
      Scoped_file_system in_force(layer);
      try {
        backup_book(owner, target, &cancel, [&] { ++calls; }, true);
        error = "(no error)";
      } catch (const user_cancel& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(error, "afbrudt af bruger");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(tree(folder), book_before);
    if (c.set_before) {
      EXPECT_EQ(layer.renames(), 0) << "nothing is written when cancelled before the start";
    }
  }
}

// A backup whose archive cannot be made writes nothing into the book: there
// is no stamp to take back.
TEST(BookBackup, AFailedBackupIsLoggedAndWritesNothingIntoTheBook) {
  Data_folder data;
  const fs::path folder = data.add_book("Bager");
  const auto before = tree(folder);
  const fs::path missing_folder = data.base / "no such folder" / "x.kolbak";
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] {
    const std::string error =
        error_of([&] { backup_book(Book_owner(data.files, "Bager"), missing_folder, nullptr, {}, true); });
    EXPECT_EQ(error, "Kunne ikke oprette filen \"" + missing_folder.string() + "\":\nFilen eller mappen findes ikke");
  });
  std::vector<std::string> wanted{"Backup book \"Bager\", target " + missing_folder.string(),
                                  "backup_book exception: Kunne ikke oprette filen \"" + missing_folder.string() +
                                      "\":\nFilen eller mappen findes ikke"};
  std::vector<std::string> found;
  for (const auto& line : lines)
    for (const std::string& text : wanted)
      if (line.text == text) found.push_back(text);
  EXPECT_EQ(found, wanted);
  EXPECT_EQ(data.stamp_of("Bager"), "");
  EXPECT_EQ(tree(folder), before);
}

TEST(BookBackup, OlderArchiveSurvivesACancelledBackup) {
  Data_folder data;
  data.add_book("Bager", "2024-03-01T10:00:00", "", 600'000);
  const fs::path target = data.make_folder("out") / "bager.kolbak";
  backup_book(Book_owner(data.files, "Bager"), target, nullptr, {}, true);
  const std::string first = read_bytes(target);
  Cancel_flag cancel{false};
  test::Cancelling_file_system layer(cancel, ".bager.kolbak");
  layer.cancel_at_write(3);
  {
    const Book_owner owner(data.files, "Bager");
    Scoped_file_system in_force(layer);
    EXPECT_THROW(backup_book(owner, target, &cancel, {}, true), user_cancel);
  }
  EXPECT_EQ(read_bytes(target), first);
}

TEST(SystemBackup, FailureAtTheThirdBookStampsNoBook) {
  Data_folder data;
  data.add_book("A", "2024-03-01T10:00:00", "2024-01-01T00:00:00");
  data.add_book("B", "2024-03-01T10:00:00", "");
  const fs::path third = data.add_book("C", "2024-03-01T10:00:00", "2024-02-02T00:00:00");
  // An entry name beyond the archive's 99 bytes fails the third book.
  write_bytes(third / "bilag" / std::string(95, 'x'), "too long a name");
  const auto before = tree(data.data);
  const fs::path out = data.make_folder("out");
  const fs::path target = out / "alt.kolsysbak";
  write_bytes(target, "older system backup");
  int calls = 0;
  const std::string error = error_of([&] { backup_system(data.files, target, nullptr, [&] { ++calls; }); });
  EXPECT_EQ(error, "Fejl under sikkerhedskopiering af regnskabet \"C\":\nFilen \"" +
                       (third / "bilag" / std::string(95, 'x')).string() +
                       "\" har et for langt navn\nog kan ikke komme med i sikkerhedskopien. Giv filen et kortere "
                       "navn, eller flyt den ud af mappen.");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tree(data.data), before);
  EXPECT_EQ(read_bytes(target), "older system backup");
  EXPECT_EQ(test::tree(out).size(), 1u);
}

// A failure at every call of the file layer, one at a time: the system
// backup either succeeds (the archive holding the books as they are, with
// one stamp for all; each book stamped with it, or, where the stamp could
// not be written after the archive stood, with its old one) or leaves every
// book's
// files, an older archive of the same name and the target folder as they
// were. A failing read of a book, on a drive that dies with it (every later
// write into the data folder fails too), is told as what it is.
TEST(SystemBackup, FailureAtEveryFileCallLeavesTheBooksAsTheyWere) {
  Data_folder data;
  data.add_book("A", "2024-03-01T10:00:00", "2024-02-01T08:00:00");
  data.add_book("B", "2024-03-01T10:00:00", "");
  data.add_book("C", "2024-03-01T10:00:00", "2024-02-02T08:00:00");
  const fs::path out = data.make_folder("out");
  const fs::path target = out / "alt.kolsysbak";
  // What a failed removal may leave of the safe writer's second names
  // (".<name>.<n>.old") is no book file, and no archive packs it.
  auto book_files = [&] {
    auto files = tree(data.data);
    std::erase_if(files, [](const auto& file) { return is_temporary_name(fs::path(file.first).filename().native()); });
    return files;
  };
  const auto before = book_files();
  // Durability cannot be seen here: the syncs are counted, not made.
  Fault_injecting_file_system layer(testing::No_sync_file_system::instance());
  test::Dying_drive dying(layer, data.data, [&] { return layer.failed(); });
  auto run = [&](File_operation operation, int n, std::errc failure) {
    // Every round starts from the same books (without what a drive that
    // died in the round before left of a write) and the same older archive.
    for (const auto& [name, content] : tree(data.data))
      if (!before.contains(name)) fs::remove(data.data / name);
    for (const auto& [name, content] : before)
      if (name.ends_with("stamdata.csv") || name.ends_with("stamdata.csv.checksum")) write_bytes(data.data / name, content);
    for (const auto& entry : fs::directory_iterator(out)) fs::remove(entry.path());
    write_bytes(target, "an older backup");
    std::string error;
    const int refused_before = dying.refused();
    {
      Scoped_file_system in_force(dying);
      layer.reset();
      if (n > 0) layer.fail_call(operation, n, failure);
      error = error_of([&] { backup_system(data.files, target, nullptr, {}); });
    }
    SCOPED_TRACE(std::string(operation_name(operation)) + " #" + std::to_string(n) + ": " + error);
    if (operation != File_operation::remove || n == 0) {
      EXPECT_EQ(test::tree(out).size(), 1u) << "no temporary file is left beside the target";
    }
    if (error == "(no error)") {
      // A drive that died while the stamps were put in place leaves records
      // of it, which the next opening of each book completes.
      for (const char* name : {"A", "B", "C"}) complete_interrupted_replacements(data.folder_of(name));
      auto archived = entry_data(read_archive(target));
      archived.erase("index.csv");
      archived.erase("index.csv.checksum");
      std::map<std::string, std::string> packed;
      for (const auto& [name, content] : book_files())
        if (content != "<folder>" && !name.starts_with("index.csv")) packed[name] = content;
      // Each book has the stamp its archive carries, or, where it could not
      // be written after the archive stood, its old one.
      for (const char* name : {"A", "B", "C"}) {
        const std::string stamdata = fs::relative(metadata_file_path(data.folder_of(name)), data.data).string();
        if (packed.at(stamdata) != archived.at(stamdata)) {
          EXPECT_TRUE(layer.failed()) << name;
          EXPECT_EQ(packed.at(stamdata), before.at(stamdata)) << name;
          EXPECT_EQ(packed.at(stamdata + ".checksum"), before.at(stamdata + ".checksum")) << name;
          archived.erase(stamdata);
          archived.erase(stamdata + ".checksum");
          packed.erase(stamdata);
          packed.erase(stamdata + ".checksum");
        }
      }
      EXPECT_EQ(archived, packed);
    } else {
      EXPECT_TRUE(layer.failed());
      EXPECT_EQ(book_files(), before);
      EXPECT_EQ(read_bytes(target), "an older backup");
      EXPECT_EQ(dying.refused(), refused_before) << "nothing to put back";
    }
    return error;
  };
  fail_each_call(layer, [&](File_operation operation, int n) { run(operation, n, std::errc::io_error); });
  EXPECT_GT(layer.calls(File_operation::sync_files), 0);
  EXPECT_GT(layer.calls(File_operation::lock), 0) << "the archive's temporary is held against sweeps";
  fail_a_read_halfway(layer, run);
}

// A disk on which the check beside the packing finds the sidecar of Bager's
// journal unreadable (a bad sector) while the packing reads it well, and on
// which the user presses "Afbryd" just after: the packing, on the caller's
// thread, reaches the journal only once the check has met the failure and
// gone on with it (a look at the sidecar follows its failed opening), and
// finds the cancel there.
class Afbryd_after_a_bad_sector final : public test::Wrapping_file_system {
 public:
  Afbryd_after_a_bad_sector(const fs::path& journal, Cancel_flag& cancel)
      : journal_(journal), sidecar_(fingerprint_path(journal)), cancel_(cancel) {}

  bool failed() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return failed_;
  }

  int open_for_reading(const fs::path& path, int flags) override {
    if (std::this_thread::get_id() == packing_) {
      if (path == journal_) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Only a net: the check meets the sidecar long before.
        check_went_on_.wait_for(hold, std::chrono::minutes(1), [&] { return went_on_; });
        cancel_ = true;
      }
    } else if (path == sidecar_) {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (!failed_) {
        failed_ = true;
        errno = EIO;
        return -1;
      }
    }
    return File_system::open_for_reading(path, flags);
  }
  int status(const fs::path& path, struct stat& result, bool follow) override {
    if (std::this_thread::get_id() != packing_ && path == sidecar_) {
      const std::lock_guard<std::mutex> hold(mutex_);
      went_on_ = failed_;
      check_went_on_.notify_all();
    }
    return File_system::status(path, result, follow);
  }

 private:
  std::unique_ptr<Writable_file> wrap(const fs::path&, std::unique_ptr<Writable_file> file) override { return file; }

  const fs::path journal_;
  const fs::path sidecar_;
  Cancel_flag& cancel_;
  const std::thread::id packing_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::condition_variable check_went_on_;
  bool failed_ = false;
  bool went_on_ = false;
};

// A failing disk is told as what it is, with the system's reason, and no
// archive is left and no book changed. A backup whose disk fills names the
// archive, and no book or file of a book, which are not at fault. A data disk
// that fails while the books are read (a read or an opening of Bager's
// posteringer.csv fails, then every call in the data folder) names that
// first failure, whether the packing or the check beside it met it, and
// calls no sound book one that cannot be loaded, though the check fails on
// every book after it; so does a voucher folder the check may not read,
// with what to do. "Afbryd" pressed just after the check met a bad sector
// tells the failure, which came first. The book backup and the system
// backup alike. With no thread to be had the check of the books runs after
// their packing, so that the order in which the two meet the disk is fixed;
// before "Afbryd" the disk fixes it. A stick that fills while the hidden
// file of a backup killed minutes ago waits out its quarter of an hour there
// is told of it: its size, and from when a backup removes it.
TEST(Backups, AFailingDiskIsToldAsWhatItIs) {
  enum class Disk { full_stick, full_stick_after_a_kill, data_failing, data_refusing, bad_sector_then_afbryd };
  const std::string full = "Fejl under skrivning af arkivet \"<archive>\":\nDer er ikke mere plads på disken";
  const std::string left = full +
                           "\nMappen rummer en skjult fil på 3 MB fra en afbrudt sikkerhedskopiering; den fjernes "
                           "ved den første sikkerhedskopiering til mappen efter <time>.";
  const std::string packed = "Fejl under læsning af filen \"<B>/posteringer.csv\":\nFejl under læsning eller "
                             "skrivning på drevet\nDen kan ikke komme med i sikkerhedskopien. Kontrollér drevet, og "
                             "prøv igen.";
  const std::string checked = "Fejl ved læsning af fil med posteringer, \"<B>/posteringer.csv\":\nFilen "
                              "\"<B>/posteringer.csv\" kunne ikke læses:\nFejl under læsning eller skrivning på "
                              "drevet\nKontrollér drevet, og prøv igen.";
  const std::string bad_sector =
      "Fejl ved læsning af fil med posteringer, \"<B>/posteringer.csv\":\nFilen \"<B>/posteringer.csv.checksum\" "
      "kunne ikke læses:\nFejl under læsning eller skrivning på drevet\nKontrollér drevet, og prøv igen.";
  const std::string vouchers_refused =
      "Bilagsmappen \"<B>/bilag\" kunne ikke læses:\nAdgang nægtet: du har ikke rettighed til det\nGiv dig selv "
      "adgang til mappen, og prøv igen.";
  const std::string in_bager = "Fejl under sikkerhedskopiering af regnskabet \"Bager ApS\":\n";
  const struct {
    const char* name;
    bool system;
    Disk disk;
    File_operation first_failure;  // of the data disk: the nth call on Bager's `file`
    int n;
    std::string error;  // "<archive>" for the archive, "<B>" for Bager's folder
    const char* file = "posteringer.csv";
    std::errc failure = std::errc::io_error;
  } rows[] = {
      {"book backup, a full stick", false, Disk::full_stick, {}, 0, full},
      {"system backup, a full stick", true, Disk::full_stick, {}, 0, full},
      {"book backup, a full stick after a killed backup", false, Disk::full_stick_after_a_kill, {}, 0, left},
      {"system backup, a full stick after a killed backup", true, Disk::full_stick_after_a_kill, {}, 0, left},
      // The packing reads the file first.
      {"book backup, the packing meets the failing disk", false, Disk::data_failing, File_operation::read, 1, packed},
      {"system backup, the packing meets the failing disk", true, Disk::data_failing, File_operation::read, 1,
       in_bager + packed},
      // The check opens it after the packing did.
      {"book backup, the check meets the failing disk", false, Disk::data_failing, File_operation::open_for_reading,
       2, checked},
      {"system backup, the check meets the failing disk", true, Disk::data_failing,
       File_operation::open_for_reading, 2, in_bager + checked},
      // The check lists it after the packing did.
      {"book backup, the check may not read the voucher folder", false, Disk::data_refusing,
       File_operation::list_folder, 2, vouchers_refused, "bilag", std::errc::permission_denied},
      {"system backup, the check may not read the voucher folder", true, Disk::data_refusing,
       File_operation::list_folder, 2, in_bager + vouchers_refused, "bilag", std::errc::permission_denied},
      {"book backup, Afbryd right after the check met a bad sector", false, Disk::bad_sector_then_afbryd, {}, 0,
       bad_sector},
      {"system backup, Afbryd right after the check met a bad sector", true, Disk::bad_sector_then_afbryd, {}, 0,
       in_bager + bad_sector},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    data.add_book("Anker ApS");
    const fs::path bager = data.add_book("Bager ApS");
    const fs::path out = data.make_folder("stick");
    const auto before = tree(data.data);
    const fs::path target = out / "kopi.kolbak";
    std::string free_from;
    if (row.disk == Disk::full_stick_after_a_kill)
      free_from = test::killed_backup_leftover(out, "kopi.kolbak", 3 << 20);
    const std::set<std::string> left_before = names_in(out);
    std::string error;
    {
      Cancel_flag cancel{false};
      test::Full_folder_file_system full(out, 20000);
      Fault_injecting_file_system layer;
      test::Dying_drive dying(layer, data.data, [&] { return layer.failed(); }, test::Dying_drive::Reads::die_too);
      Afbryd_after_a_bad_sector bad_sector_then_afbryd(bager / "posteringer.csv", cancel);
      File_system* const disks[] = {&full, &full, &dying, &layer, &bad_sector_then_afbryd};
      Scoped_file_system in_force(*disks[static_cast<int>(row.disk)]);
      layer.count_only_below(bager / row.file);
      layer.fail_call(row.first_failure, row.n, row.failure);
      std::optional<Scoped_thread_refusal> one_thread;
      if (row.disk != Disk::bad_sector_then_afbryd) one_thread.emplace();
      error = error_of([&] {
        if (row.system)
          backup_system(data.files, target, &cancel, {});
        else
          backup_book(Book_owner(data.files, "Bager ApS"), target, &cancel, {}, true);
      });
      if (row.disk == Disk::data_failing || row.disk == Disk::data_refusing) EXPECT_TRUE(layer.failed());
      if (row.disk == Disk::bad_sector_then_afbryd) EXPECT_TRUE(bad_sector_then_afbryd.failed() && cancel);
    }
    std::string expected = row.error;
    for (auto at = expected.find("<B>"); at != std::string::npos; at = expected.find("<B>"))
      expected.replace(at, 3, bager.string());
    if (const auto at = expected.find("<archive>"); at != std::string::npos)
      expected.replace(at, 9, target.string());
    if (const auto at = expected.find("<time>"); at != std::string::npos) expected.replace(at, 6, free_from);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(error.find("kan ikke indlæses"), std::string::npos);
    EXPECT_EQ(names_in(out), left_before) << "no archive, and the leftover stays for now";
    EXPECT_EQ(tree(data.data), before);
  }
}

// The second names that kept the books' old master data go while the books
// are packed, also when no thread can be had to remove them beside the
// packing.
TEST(SystemBackup, OldCopiesOfTheMasterDataGoAlsoWithoutAThread) {
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "threads" : "no thread to be had");
    Data_folder data;
    data.add_book("A");
    data.add_book("B");
    {
      std::optional<Scoped_thread_refusal> no_thread;
      if (!threads) no_thread.emplace();
      backup_system(data.files, data.make_folder("out") / "alt.kolsysbak", nullptr, {});
    }
    EXPECT_FALSE(data.stamp_of("A").empty());
    EXPECT_EQ(testing::temporaries_below(data.data), std::vector<std::string>{});
  }
}

// A system backup killed at every step of the file layer: every book's
// master data is whole (its checksum holds once the next opening of the
// folder has finished what it finds) and carries its old stamp or the new
// one, and the target is the older archive until the new one got its name.
TEST(SystemBackup, KilledAtEveryStepLeavesEveryBookWhole) {
  // The books are made once; each round works on a copy of them.
  Data_folder made;
  for (const char* name : {"A", "B"}) made.add_small_book(name);
  auto make = [&](Data_folder& data) {
    fs::copy(made.data, data.data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    write_bytes(data.base / "alt.kolsysbak", "an older backup");
  };
  // Durability is no concern here (see Killing_file_system).
  testing::Killing_file_system without_syncs(0);
  Scoped_file_system no_syncs(without_syncs);
  bool finished = false;
  bool saw_stamped = false;
  for (int step = 1; !finished; ++step) {
    SCOPED_TRACE("killed at call " + std::to_string(step));
    Data_folder data;
    make(data);
    const std::optional<bool> killed =
        testing::killed_in_child(step, [&] { backup_system(data.files, data.base / "alt.kolsysbak", nullptr, {}); });
    ASSERT_TRUE(killed.has_value());
    finished = !*killed;
    std::set<std::string> stamps;
    for (const char* name : {"A", "B"}) {
      const fs::path folder = data.folder_of(name);
      complete_interrupted_replacements(folder);
      EXPECT_TRUE(validate_fingerprint(metadata_file_path(folder), false)) << name;
      stamps.insert(data.stamp_of(name));
    }
    stamps.erase("");
    EXPECT_LE(stamps.size(), 1u) << "one time for every book stamped";
    saw_stamped = saw_stamped || !stamps.empty();
    // The books get their stamp only once the archive has its name.
    const bool archived = read_bytes(data.base / "alt.kolsysbak") != "an older backup";
    EXPECT_TRUE(archived || !finished);
    EXPECT_TRUE(archived || stamps.empty()) << "no stamp without its archive";
    if (finished) EXPECT_EQ(stamps.size(), 1u);
    if (archived) EXPECT_EQ(read_archive(data.base / "alt.kolsysbak").prefix, test::expected_prefix());
  }
  EXPECT_TRUE(saw_stamped);
}

TEST(SystemBackup, CancellingBetweenAndInsideBooks) {
  // A cancel is the user's, and comes back as one, naming no book, wherever
  // it lands.
  struct Case {
    const char* name;
    int cancel_at_write;  // nth write into the archive; 0: with B's last write
  };
  const Case cases[] = {
      // Writes: prefix, index.csv (header, data), its sidecar (header, data),
      // "1/", "1/bilag/", the large voucher's header and first chunk.
      {"inside the first book's large file", 9},
      // With the last byte of B's folder the check before C stops it.
      {"between two books", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data_folder data;
    data.add_book("A", "2024-03-01T10:00:00", "2024-01-01T00:00:00", 600'000);
    data.add_book("B");
    int cancel_at_write = c.cancel_at_write;
    if (cancel_at_write == 0) {
      // A dry run of A and B alone into another folder: B's last write comes
      // right before the end marker, the archive's last write.
      Cancel_flag never{false};
      test::Cancelling_file_system counter(never, ".alt.kolsysbak");
      {
        Scoped_file_system in_force(counter);
        backup_system(data.files, data.make_folder("dry") / "alt.kolsysbak", nullptr, {});
      }
      cancel_at_write = counter.writes() - 1;
      fs::remove_all(data.base / "dry");
    }
    data.add_book("C");
    const fs::path out = data.make_folder("out");
    const auto before_run = tree(data.data);
    Cancel_flag cancel{false};
    test::Cancelling_file_system layer(cancel, ".alt.kolsysbak");
    layer.cancel_at_write(cancel_at_write);
    int calls = 0;
    std::string error = "(no error)";
    std::vector<testing::Log_line> lines;
    {
      Scoped_file_system in_force(layer);
      lines = testing::captured_log(logging::severity_level::error, [&] {
        try {
          backup_system(data.files, out / "alt.kolsysbak", &cancel, [&] { ++calls; });
        } catch (const user_cancel& e) {
          error = e.what();
        } catch (const std::exception& e) {
          error = std::string("no cancel: ") + e.what();
        }
      });
    }
    EXPECT_EQ(error, "afbrudt af bruger");
    EXPECT_EQ(lines, (std::vector<testing::Log_line>{
                         {"error--", "system backup exception: afbrudt af bruger; no book was stamped"}}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tree(data.data), before_run);
    EXPECT_TRUE(fs::is_empty(out));
  }
}

TEST(SystemBackup, BookInUseElsewhereFailsBeforeAnyChange) {
  Data_folder data;
  data.add_book("A");
  data.add_book("B");
  const auto before = tree(data.data);
  testing::Helper_process other([&] { return std::make_shared<Book_owner>(data.files, "B"); });
  ASSERT_TRUE(other.took());
  const fs::path target = data.make_folder("out") / "alt.kolsysbak";
  int calls = 0;
  const std::string error = error_of([&] { backup_system(data.files, target, nullptr, [&] { ++calls; }); });
  EXPECT_EQ(error, "Regnskabet \"B\" er i brug: det er åbent i en anden kørende Kolvaro.");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(tree(data.data), before);
}

// The callback is the last thing: every lock is free when it runs, the
// stamps are in place after a success and never written after a failure.
// Its own exception is swallowed.
TEST(SystemBackup, CompletionCallbackRunsOnceAndLast) {
  struct Case {
    const char* name;
    bool fail;
    bool callback_throws;
  };
  const Case cases[] = {{"success", false, false}, {"failure", true, false}, {"throwing callback", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data_folder data;
    data.add_book("A");
    const fs::path folder = data.add_book("B");
    if (c.fail) write_bytes(folder / std::string(99, 'y'), "too long");
    int calls = 0;
    bool locks_free = false;
    std::string stamp_seen = "?";
    const std::string error = error_of([&] {
      backup_system(data.files, data.base / "alt.kolsysbak", nullptr, [&] {
        ++calls;
        locks_free = error_of([&] { Book_index_lock all(data.files); }) == "(no error)";
        stamp_seen = data.stamp_of("A");
        if (c.callback_throws) throw std::runtime_error("callback");
      });
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(locks_free);
    EXPECT_EQ(error == "(no error)", !c.fail) << error;
    EXPECT_EQ(stamp_seen.empty(), c.fail);
  }
}

// A backup that its restore would refuse is never reported made: a book file
// changed outside the program (its sidecar no longer matches) or master data
// that give the book another name than the index refuse the backup, naming
// the book and the file, with no archive left and every book as it was.
// A book its restore would refuse refuses the backup, naming the book and
// what is wrong in it, with no archive left and every stamp put back: a file
// that fails its sidecar, and the faults a sidecar does not show, for "Gendan
// alt" reads every book as opening it would.
TEST(Backups, ABookItsRestoreWouldRefuseIsRefused) {
  const auto change_a_byte = [](const fs::path& folder) {
    std::string chart = read_bytes(folder / "kontoplan.csv");
    chart[3] = '9';
    write_bytes(folder / "kontoplan.csv", chart);
  };
  const auto rename_in_master_data = [](const fs::path& folder) {
    Metadata stored = Metadata::read(metadata_file_path(folder));
    stored.set(book_name_label, "Bageriet");
    save_metadata_file(stored, metadata_file_path(folder));
  };
  const auto remove = [](std::vector<std::string> names) {
    return [names](const fs::path& folder) {
      for (const std::string& name : names) ASSERT_TRUE(fs::remove_all(folder / name) > 0) << name;
    };
  };
  const auto newer_file_version = [](const fs::path& folder) {
    Metadata stored = Metadata::read(metadata_file_path(folder));
    stored.set(file_version_label, "9");
    save_metadata_file(stored, metadata_file_path(folder));
  };
  const auto damaged_journal_line = [](const fs::path& folder) {
    test::write_protected(folder / "posteringer.csv",
                          read_bytes(folder / "posteringer.csv") +
                              "\"2\";\"2024-01-05T10:00:00Z|a|b\";\"1\";\"2024-01-05\";\"Husleje\";\"1000\";\"12,3x\"\n");
  };
  const std::string chart_read = "Fejl ved læsning af fil med kontoplan, \"<folder>/kontoplan.csv\":\n";
  const std::string chart_refused = "Konsistenscheck fejlede for filen \"<folder>/kontoplan.csv\"";
  const std::string unsound = "Regnskabet kan ikke indlæses, og \"Gendan alt\" ville afvise en systemsikkerhedskopi med det:\n";
  const struct {
    const char* name;
    bool system;
    std::function<void(const fs::path&)> damage;
    std::string error;           // the whole text, "<folder>" for the book's folder; or empty
    std::vector<std::string> named;  // else what the text names
  } rows[] = {
      {"system backup, a byte of kontoplan.csv changed", true, change_a_byte,
       "Fejl under sikkerhedskopiering af regnskabet \"B\":\n" + unsound + chart_read + chart_refused, {}},
      {"book backup, a byte of kontoplan.csv changed", false, change_a_byte, chart_read + chart_refused, {}},
      {"system backup, the master data name the book otherwise", true, rename_in_master_data,
       "Fejl under sikkerhedskopiering af regnskabet \"B\":\nI regnskabets stamdata er navnet \"Bageriet\"", {}},
      {"kunder.csv deleted, its sidecar left", true, remove({"kunder.csv"}), "", {"<folder>/kunder.csv"}},
      {"posteringer.csv missing, its sidecar left", true, remove({"posteringer.csv"}), "",
       {"<folder>/posteringer.csv"}},
      {"posteringer.csv missing with its sidecar", true, remove({"posteringer.csv", "posteringer.csv.checksum"}), "",
       {"<folder>/posteringer.csv"}},
      {"book backup, posteringer.csv missing with its sidecar", false,
       remove({"posteringer.csv", "posteringer.csv.checksum"}), "", {"<folder>/posteringer.csv"}},
      {"varer.csv without its sidecar", true, remove({"varer.csv.checksum"}), "", {"<folder>/varer.csv"}},
      {"Filversion 9 in the master data", true, newer_file_version, "", {"nyere version"}},
      {"the voucher folder missing", true, remove({"bilag"}), "", {"<folder>/bilag"}},
      {"the daybook's voucher folder missing", true, remove({"kladdebilag"}), "", {"<folder>/kladdebilag"}},
      {"a damaged journal line under a sidecar that matches", true, damaged_journal_line, "",
       {"<folder>/posteringer.csv"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    data.add_book("A", "2024-03-01T10:00:00", "2024-02-01T08:00:00");
    const fs::path folder = data.add_book("B", "2024-03-01T10:00:00", "2024-02-02T08:00:00");
    data.add_book("C");
    row.damage(folder);
    const auto before = tree(data.data);
    const fs::path out = data.make_folder("out");
    const std::string error = error_of([&] {
      if (row.system)
        backup_system(data.files, out / "alt.kolsysbak", nullptr, {});
      else
        backup_book(Book_owner(data.files, "B"), out / "b.kolbak", nullptr, {}, true);
    });
    const auto in_folder = [&](std::string text) {
      for (auto at = text.find("<folder>"); at != std::string::npos; at = text.find("<folder>"))
        text.replace(at, 8, folder.string());
      return text;
    };
    if (!row.error.empty()) {
      EXPECT_EQ(error, in_folder(row.error));
    }
    if (row.system) {
      EXPECT_TRUE(error.starts_with("Fejl under sikkerhedskopiering af regnskabet \"B\":\n")) << error;
    }
    for (const std::string& named : row.named)
      EXPECT_NE(error.find(in_folder(named)), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(out)) << "neither an archive nor its temporary is left";
    EXPECT_EQ(tree(data.data), before) << "every stamp put back, nothing else written";
  }
}

// A file layer that passes everything to the real one and kills the
// process, as a power cut would, when an archive is about to get its name.
class Killed_before_the_archive_has_its_name final : public test::Wrapping_file_system {
 public:
  void rename(const fs::path& from, const fs::path& to) override {
    if (to.extension() == ".kolbak" || to.extension() == ".kolsysbak") ::kill(::getpid(), SIGKILL);
    real_file_system().rename(from, to);
  }

 private:
  std::unique_ptr<Writable_file> wrap(const fs::path&, std::unique_ptr<Writable_file> file) override { return file; }
};

void killed_before_its_archive_has_a_name(const std::function<void()>& backup) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Killed_before_the_archive_has_its_name layer;
    Scoped_file_system in_force(layer);
    try {
      backup();
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// What backups killed before their archive got its name left in the folder
// (their temporaries, whole or not, and the second name of the older
// archive one was to replace) is removed by the next backup into the
// folder, of whatever kind; the archive that a backup running in another
// process writes there stays, and so does every file of another shape. A
// leftover that cannot be removed is logged, and the backup is made all the
// same.
TEST(Backups, WhatAKilledBackupLeftGoesAtTheNextBackup) {
  const auto at_exit_as = [](const std::string& name) {
    return [name](const Book_owner&) { return fs::path(name); };
  };
  const struct {
    const char* name;
    std::function<void(const Kolvaro_user_files&, const fs::path&)> back_up;
    std::string archive;
    bool removal_fails;
  } rows[] = {
      {"book backup",
       [](const Kolvaro_user_files& files, const fs::path& out) {
         backup_book(Book_owner(files, "Anker ApS"), out / "Anker ApS.kolbak", nullptr, {}, true);
       },
       "Anker ApS.kolbak", false},
      {"system backup",
       [](const Kolvaro_user_files& files, const fs::path& out) {
         backup_system(files, out / "ny.kolsysbak", nullptr, {});
       },
       "ny.kolsysbak", false},
      {"backup at exit, a removal failing",
       [&](const Kolvaro_user_files& files, const fs::path& out) {
         backup_changed_books(files, out, {"Anker ApS"}, at_exit_as("Anker ApS.kolbak"), nullptr, {});
       },
       "Anker ApS.kolbak", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Data_folder data;
    data.add_small_book("Anker ApS");
    const fs::path out = data.make_folder("stick");
    write_bytes(out / "alt.kolsysbak", "an older backup");
    // The first killed backup's leftovers wait aside while the second runs,
    // which would remove them.
    const fs::path aside = data.make_folder("aside");
    killed_before_its_archive_has_a_name([&] {
      backup_changed_books(data.files, out, {"Anker ApS"}, at_exit_as("Anker ApS ved lukning.kolbak"), nullptr, {});
    });
    for (const std::string& name : names_in(out))
      if (name != "alt.kolsysbak") fs::rename(out / name, aside / name);
    killed_before_its_archive_has_a_name([&] { backup_system(data.files, out / "alt.kolsysbak", nullptr, {}); });
    for (const std::string& name : names_in(aside)) fs::rename(aside / name, out / name);
    std::set<std::string> killed = names_in(out);
    killed.erase("alt.kolsysbak");
    ASSERT_EQ(killed.size(), 3u) << "two temporaries and the older archive's second name";
    ASSERT_EQ(std::count_if(killed.begin(), killed.end(), [](const std::string& n) { return n.ends_with(".old"); }),
              1);
    // The kills were a while ago (the computer was started again since).
    for (const std::string& name : killed)
      fs::last_write_time(out / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // An older version of the program takes no lock while it writes: its
    // temporary, written to just now, may be a running backup's and stays.
    std::set<std::string> others{".noter.tmp", ".rapport.pdf.12-3.tmp", "alt.kolsysbak.12-4.tmp",
                                 ".alt.kolsysbak.tmp", ".ældre.kolsysbak.4242-1.tmp"};
    for (const std::string& name : others) write_bytes(out / name, "not a backup's");
    testing::Helper_process running(
        [&] { return std::make_shared<tar::archive>(out / "kører.kolsysbak", data.data, nullptr, "kolbak"); });
    ASSERT_TRUE(running.took());
    const std::set<std::string> before = names_in(out);
    ASSERT_EQ(before.size(), 1 + killed.size() + others.size() + 1) << "the running backup's temporary";

    Fault_injecting_file_system faults;
    faults.count_only_below(out);
    if (row.removal_fails) faults.fail_call(File_operation::remove, 1, std::errc::permission_denied);
    std::string error;
    const auto log = testing::captured_log(logging::severity_level::warning, [&] {
      Scoped_file_system in_force(faults);
      error = error_of([&] { row.back_up(data.files, out); });
    });
    EXPECT_EQ(error, "(no error)");
    EXPECT_EQ(test::read_archive(out / row.archive).prefix, test::expected_prefix());
    EXPECT_EQ(read_bytes(out / "alt.kolsysbak"), "an older backup");
    std::set<std::string> expected = before;
    for (const std::string& name : killed)
      if (!row.removal_fails || !name.ends_with(".old")) expected.erase(name);
    expected.insert(row.archive);
    EXPECT_EQ(names_in(out), expected);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const testing::Log_line& line) {
                              return line.text.starts_with("safe write: could not remove the leftover");
                            }),
              row.removal_fails ? 1 : 0);

    running.release();
    for (const std::string& name : names_in(out))
      EXPECT_FALSE(name.starts_with(".kører.kolsysbak.")) << "the running backup tidied up after itself";
  }
}

TEST(BookBackup, CompletionCallbackAfterFailureAndThrowing) {
  Data_folder data;
  data.add_book("Bager");
  int calls = 0;
  std::string stamp_seen = "?";
  const std::string error = error_of([&] {
    backup_book(Book_owner(data.files, "Bager"), data.base / "none" / "x.kolbak", nullptr,
                [&] {
                  ++calls;
                  stamp_seen = data.stamp_of("Bager");
                  throw std::runtime_error("callback");
                },
                true);
  });
  EXPECT_TRUE(error.starts_with("Kunne ikke oprette filen")) << error;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stamp_seen, "");
}

}  // namespace
}  // namespace sarnik
