// Queueing books for upload: the job a book becomes, the start-up scan, the
// purge of the remote-backup keys, the work folders' clean-ups and the
// replacing of older jobs of a book while the uploader is offline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/tar_unpack.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/killing_file_system.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "remote_backup/upload_fixture.hpp"

namespace sarnik::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class UploadQueue : public Upload_test {};

TEST_F(UploadQueue, ABookBecomesAWholeJobInQ) {
  add_openable_book("Min Virksomhed ApS");
  add_openable_book("Med Slægt");
  {
    // A book from before lineages were kept.
    const Book_owner owner(data.files, "Min Virksomhed ApS");
    Metadata metadata = owner.read_metadata();
    metadata.set("Filversion", "3");
    save_metadata_file(metadata, owner.metadata_file_path());
    fs::remove(owner.lineage_file_path());
    fs::remove(owner.lineage_file_path().string() + ".checksum");
  }
  {
    const Book_owner owner(data.files, "Med Slægt");
    const Metadata metadata = owner.read_metadata();
    write_lineage_file(Lineage(metadata.created(), metadata.uuid1()), Simple_date_time(2024, 3, 2, 11, 0, 0),
                       metadata.uuid2(), owner.lineage_file_path());
  }
  auto uploader = make_uploader();
  uploader->create_work_folders();

  for (const std::string book : {"Min Virksomhed ApS", "Med Slægt"}) {
    SCOPED_TRACE(book);
    const fs::path folder = data.folder_of(book);
    const auto book_before = tree(folder);
    const Metadata metadata = book_metadata(book);
    const Simple_date_time before = now();
    const std::string name = queue(*uploader, book);
    const Simple_date_time after = now();
    EXPECT_EQ(name, metadata.uuid2());

    const fs::path job = work("q") / name;
    EXPECT_EQ(names_in("q").count(name), 1u);
    EXPECT_EQ(names_in("t"), std::set<std::string>{});
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(job)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"m", "l", "f"}));

    // "m": the book's master data as they are, plus user and file name (an
    // empty value, as "bruger" is, reads back as absent).
    const Metadata job_metadata = read_metadata_file(job / "m");
    Metadata expected = metadata;
    EXPECT_EQ(job_metadata.value("bruger"), "");
    const std::string file_name = get_upload_file_name(job_metadata);
    EXPECT_THAT(file_name, ::testing::AnyOf(automatic_backup_file_name(book, before, ".kolbak").string(),
                                            automatic_backup_file_name(book, after, ".kolbak").string()));
    expected.set("filnavn", file_name);
    EXPECT_EQ(job_metadata.metadata_map, expected.metadata_map);
    EXPECT_FALSE(fs::exists(job / "m.checksum"));

    // "l": the book's lineage file, or the ancestor alone.
    std::ostringstream lineage;
    if (fs::exists(folder / "slægtslinje.csv"))
      write_lineage(read_lineage_file(folder / "slægtslinje.csv"), lineage);
    else
      write_lineage(Lineage(metadata.created(), metadata.uuid1()), lineage);
    EXPECT_EQ(testing::read_bytes(job / "l"), lineage.str());

    // "f": the book backup, which unpacks to the book byte for byte.
    testing::Temp_folder unpacked;
    tar::unpack(unpacked.path(), job / "f");
    EXPECT_EQ(tree(unpacked.path()), book_before);
    EXPECT_EQ(tree(folder), book_before) << "the book is not touched";
    EXPECT_TRUE(uploader->wake.try_acquire_for(0ms)) << "an idle upload thread is woken";
  }
  const auto ancestor_only = testing::read_bytes(work("q") / book_metadata("Min Virksomhed ApS").uuid2() / "l");
  EXPECT_EQ(std::count(ancestor_only.begin(), ancestor_only.end(), '\n'), 2) << ancestor_only;
}

TEST_F(UploadQueue, AStateIsBuiltOnce) {
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string name = queue(*uploader, "Bager");
  const auto again = testing::captured_log(logging::severity_level::trace, [&] { queue(*uploader, "Bager"); });
  EXPECT_TRUE(has_line(again, "uploader: Bager already queued"));

  fs::rename(work("q") / name, work("d") / name);
  const auto done = testing::captured_log(logging::severity_level::trace, [&] { queue(*uploader, "Bager"); });
  EXPECT_TRUE(has_line(done, "uploader: Bager already processed"));
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
  EXPECT_EQ(names_in("t"), std::set<std::string>{});
}

TEST_F(UploadQueue, AFailedOrRefusedAddLeavesNothing) {
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string job = (work("t") / book_metadata("Bager").uuid2()).string();
  {
    // The disk fails while the archive is written.
    Fault_injecting_file_system failing;
    failing.fail_call(File_operation::write, 3);
    Scoped_file_system scope(failing);
    const auto lines = testing::captured_log(logging::severity_level::trace, [&] { queue(*uploader, "Bager"); });
    EXPECT_TRUE(failing.failed());
    EXPECT_THAT(texts_of(lines),
                ::testing::Contains(StartsWith("uploader::add failed for book 'Bager', target dir '" + job + "': ")));
  }
  EXPECT_EQ(names_in("t"), std::set<std::string>{}) << "neither the job nor its lock file";
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
  EXPECT_FALSE(uploader->wake.try_acquire_for(0ms));
  EXPECT_TRUE(uploader->take_problems().empty());

  {
    // The disk fails while the archive is written, and then the half-built
    // job cannot be removed either: the start-up scan tells the first
    // failure, and the removal's own is logged beside it.
    Fault_injecting_file_system failing;
    failing.count_only_below(work("t"));
    failing.fail_call(File_operation::write, 3, std::errc::no_space_on_device);
    failing.fail_call(File_operation::list_folder, 1, std::errc::permission_denied);
    Scoped_file_system scope(failing);
    const auto lines =
        testing::captured_log(logging::severity_level::trace, [&] { uploader->add_books_requiring_upload(); });
    EXPECT_EQ(failing.calls(File_operation::list_folder), 1);
    EXPECT_THAT(texts_of(lines), ::testing::Contains("uploader::add: the half-built job '" + job +
                                                     "' was not removed and is left for the next start: "
                                                     "filesystem error: remove_all: Permission denied [" +
                                                     job + "]"));
    EXPECT_EQ(uploader->take_problems(),
              std::deque<std::string>{"Regnskabet 'Bager' kan ikke fjernsikkerhedskopieres:\nKunne ikke oprette filen "
                                      "\"" +
                                      job + "/f\":\nDer er ikke mere plads på disken"});
  }
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
  EXPECT_EQ(names_in("t"), std::set<std::string>{fs::path(job).filename().string()}) << "its lock is gone";
  uploader->clean_orphaned_jobs();
  EXPECT_EQ(names_in("t"), std::set<std::string>{}) << "what is left goes at the next start";

  // A book that would not open is refused before anything is written.
  {
    const Book_owner owner(data.files, "Bager");
    testing::write_bytes(owner.lineage_file_path(), testing::read_bytes(owner.lineage_file_path()) + "x");
  }
  const auto lines = testing::captured_log(logging::severity_level::trace, [&] { queue(*uploader, "Bager"); });
  EXPECT_THAT(texts_of(lines), ::testing::Contains(StartsWith(
                                   "uploader: book 'Bager' not queued: Fejl ved læsning af slægtslinjefil")));
  EXPECT_THAT(uploader->take_problems(),
              ::testing::ElementsAre(StartsWith("Regnskabet 'Bager' kan ikke fjernsikkerhedskopieres:\n"
                                                "Fejl ved læsning af slægtslinjefil")));
  EXPECT_EQ(names_in("t"), std::set<std::string>{});
  EXPECT_EQ(names_in("q"), std::set<std::string>{});

  // Metadata never become a path: only a state identifier names a job.
  for (const std::string name : {"../../Bager", "..", "x/../../../etc", "Bager", ""}) {
    const Book_owner owner(data.files, "Bager");
    const auto refused = testing::captured_log(logging::severity_level::trace, [&] { uploader->add(owner, name); });
    EXPECT_THAT(texts_of(refused), ::testing::Contains(StartsWith("uploader::add failed for book 'Bager': '")))
        << name;
  }
  EXPECT_EQ(names_in("t"), std::set<std::string>{});
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
}

TEST_F(UploadQueue, WhenABookNeedsAnUpload) {
  struct Row {
    const char* name;
    const char* copied;
    bool uuid3_current;
    const char* version;
    bool needs;
  };
  const Row rows[] = {
      {"copied in its state", "2024-03-05T14:07:09", true, "2", false},
      {"never copied", "", true, "2", true},
      {"changed since", "2024-03-05T14:07:09", false, "2", true},
      {"older remote-copy version", "2024-03-05T14:07:09", true, "1", true},
      {"no version", "2024-03-05T14:07:09", true, "", true},
  };
  for (const Row& row : rows) {
    Metadata metadata("Bager", Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1),
                      Simple_date(2024, 12, 31), "1.0.22", false, false, false, Invoice_number{});
    metadata.set("uuid2", "2e6f1b5c-0000-4000-8000-000000000001");
    metadata.set("Fjernkopieret", row.copied);
    metadata.set("uuid3", row.uuid3_current ? metadata.uuid2() : "2e6f1b5c-0000-4000-8000-000000000000");
    metadata.set("fjernkopiversion", row.version);
    EXPECT_EQ(needs_upload(metadata), row.needs) << row.name;
  }
}

TEST_F(UploadQueue, StartUpScanQueuesTheBooksThatNeedIt) {
  for (const char* name : {"Aldrig kopieret", "Kopieret", "Ændret siden", "I brug", "Ødelagt"})
    add_openable_book(name);
  for (const char* name : {"Kopieret", "Ændret siden"}) mark_copied(name);
  change_book("Ændret siden", "2024-03-06T08:00:00");
  testing::write_bytes(metadata_file_path(data.folder_of("Ødelagt")), "damaged");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  std::vector<testing::Log_line> lines;
  {
    const Book_owner in_use(data.files, "I brug");
    lines = testing::captured_log(logging::severity_level::trace, [&] { uploader->add_books_requiring_upload(); });
  }
  EXPECT_EQ(names_in("q"),
            (std::set<std::string>{book_metadata("Aldrig kopieret").uuid2(), book_metadata("Ændret siden").uuid2()}));
  EXPECT_TRUE(has_line(lines, "Uploader: 'Kopieret' no upload needed"));
  EXPECT_TRUE(has_line(lines, "add_books_requiring_upload: 'I brug' is in use"));
  const auto problems = uploader->take_problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], StartsWith("Regnskabet 'Ødelagt' kan ikke fjernsikkerhedskopieres:\nFejl ved læsning af "
                                      "metadata fil"));

  // The scan reads the index once, not once for every book: its cost grows
  // with the books, not with their square.
  Fault_injecting_file_system counting;
  counting.count_only_below(data.files.get_index_file());
  std::vector<testing::Log_line> again;
  {
    Scoped_file_system scope(counting);
    again = testing::captured_log(logging::severity_level::trace, [&] { uploader->add_books_requiring_upload(); });
  }
  EXPECT_TRUE(has_line(again, "add_books_requiring_upload: 'Aldrig kopieret' already queued - queue name: '" +
                                  book_metadata("Aldrig kopieret").uuid2() + "'"));
  EXPECT_EQ(names_in("q").size(), 3u) << "the book no longer in use joins; nothing twice";
  EXPECT_GT(counting.calls(File_operation::open_for_reading), 0);
  EXPECT_LT(counting.calls(File_operation::open_for_reading), 5) << "fewer reads of the index than books";
}

// A file layer that passes everything to the real one and, as the master
// data of the book `book_folder` are opened, makes the index's lock file
// unusable (a folder in its place), as it would be from then on.
class Index_lock_spoiled_at final : public Wrapping_file_system {
 public:
  Index_lock_spoiled_at(fs::path book_folder, fs::path index_lock)
      : book_folder_(std::move(book_folder)), index_lock_(std::move(index_lock)) {}
  int open_for_reading(const fs::path& path, int flags) override {
    if (path.parent_path() == book_folder_ && path.filename() == "stamdata.csv") {
      std::error_code ignored;
      fs::create_directory(index_lock_, ignored);
    }
    return real_file_system().open_for_reading(path, flags);
  }

 private:
  std::unique_ptr<Writable_file> wrap(const fs::path&, std::unique_ptr<Writable_file> file) override { return file; }
  fs::path book_folder_;
  fs::path index_lock_;
};

// The index's lock lost in the middle of the scan keeps every later book
// out: the scan ends there with the lock's failure, rather than waiting for
// it at every book, and what it queued before stays queued.
TEST_F(UploadQueue, TheIndexLockLostInTheScanEndsIt) {
  for (const char* name : {"Anker", "Bager", "Cykler", "Dåse"}) add_openable_book(name);
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const fs::path index_lock = Sentinel::lock_file_path(data.files.get_index_file());
  Index_lock_spoiled_at layer(data.folder_of("Anker"), index_lock);
  std::string failed_lock = "(no error)";
  std::vector<testing::Log_line> lines;
  {
    Scoped_file_system in_force(layer);
    lines = testing::captured_log(logging::severity_level::trace, [&] {
      try {
        uploader->add_books_requiring_upload();
      } catch (const Sentinel::lock_failed& e) {
        failed_lock = e.lock_path().string();
      }
    });
  }
  fs::remove(index_lock);
  EXPECT_EQ(failed_lock, index_lock.string());
  EXPECT_EQ(names_in("q"), std::set<std::string>{book_metadata("Anker").uuid2()});
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const testing::Log_line& line) { return line.text.ends_with("' is in use"); }),
            0);
}

// A book is packed from its folder as it lies: one the program would refuse
// to open is not sent, lest it stand at the backup server as the newest copy,
// and neither is one whose folder holds a file no archive can; the user is
// told why of each.
TEST_F(UploadQueue, StartUpScanLeavesOutABookThatWouldNotOpen) {
  struct Row {
    const char* book;
    std::function<void(const fs::path& folder)> damage;
    std::string reason;  // with "FOLDER" for the book's folder
  };
  const Row rows[] = {
      {"Posteringer ændret",
       [](const fs::path& folder) {
         std::string journal = testing::read_bytes(folder / "posteringer.csv");
         journal[journal.find("oprettet")] = 'O';
         testing::write_bytes(folder / "posteringer.csv", journal);
       },
       "Fejl ved læsning af fil med posteringer, \"FOLDER/posteringer.csv\":\n"
       "Konsistenscheck fejlede for filen \"FOLDER/posteringer.csv\""},
      {"Kladde mangler", [](const fs::path& folder) { fs::remove(folder / "kassekladde.csv"); },
       "Fejl ved læsning af fil med kassekladde, \"FOLDER/kassekladde.csv\":\n"},
      // Opens, but no archive holds it: found while it is packed.
      {"Langt filnavn",
       [](const fs::path& folder) { testing::write_bytes(folder / (std::string(100, 'n') + ".txt"), "noter"); },
       "Filen \"FOLDER/" + std::string(100, 'n') +
           ".txt\" har et for langt navn\nog kan ikke komme med i sikkerhedskopien. Giv filen et kortere navn, "
           "eller flyt den ud af mappen."},
      {"Løkke i bilag",
       [](const fs::path& folder) {
         fs::create_directories(folder / "bilag");
         fs::create_symlink(folder / "bilag" / "loop", folder / "bilag" / "loop");
       },
       "Filen \"FOLDER/bilag/loop\" kunne ikke læses:\nStien har for mange genveje (links) i træk\nDen kan ikke "
       "komme med i sikkerhedskopien. Ret eller fjern henvisningen, eller flyt filen ud af mappen."},
  };
  add_openable_book("Hel");
  for (const Row& row : rows) {
    add_openable_book(row.book);
    row.damage(data.folder_of(row.book));
  }
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const auto lines =
      testing::captured_log(logging::severity_level::info, [&] { uploader->add_books_requiring_upload(); });
  EXPECT_EQ(names_in("q"), std::set<std::string>{book_metadata("Hel").uuid2()});
  const auto problems = uploader->take_problems();
  ASSERT_EQ(problems.size(), std::size(rows));
  const auto texts = texts_of(lines);
  for (const Row& row : rows) {
    std::string reason = row.reason;
    for (auto at = reason.find("FOLDER"); at != std::string::npos; at = reason.find("FOLDER"))
      reason.replace(at, 6, data.folder_of(row.book).string());
    const std::string problem = "Regnskabet '" + std::string(row.book) + "' kan ikke fjernsikkerhedskopieres:\n";
    EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                            [&](const std::string& p) { return p.starts_with(problem + reason); }),
              1)
        << row.book;
    EXPECT_EQ(count_starting(texts, "uploader: book '" + std::string(row.book) + "' not queued: " + reason), 1)
        << row.book;
  }
}

TEST_F(UploadQueue, PurgeClearsTheRemoteKeysOfEveryFreeBook) {
  add_openable_book("Bager");
  add_openable_book("Slagter");
  for (const char* name : {"Bager", "Slagter"}) mark_copied(name, {{"generation", "4"}, {"fjernkopi generation", "3"}});
  const Metadata before = book_metadata("Bager");
  const auto slagter_before = testing::read_bytes(metadata_file_path(data.folder_of("Slagter")));
  std::vector<testing::Log_line> lines;
  {
    testing::Helper_process other(
        [&]() -> testing::Helper_process::Holding { return std::make_shared<Book_owner>(data.files, "Slagter"); });
    ASSERT_TRUE(other.took());
    lines = testing::captured_log(logging::severity_level::trace, [&] { purge_upload_data(data.files); });
  }
  // Emptied or removed: an empty value reads back as absent.
  Metadata expected = before;
  for (const char* key : {"Fjernkopieret", "filnavn", "uuid3", "generation", "fjernkopi generation"})
    expected.metadata_map.erase(key);
  EXPECT_EQ(book_metadata("Bager").metadata_map, expected.metadata_map);
  EXPECT_TRUE(needs_upload(book_metadata("Bager")));
  EXPECT_EQ(testing::read_bytes(metadata_file_path(data.folder_of("Slagter"))), slagter_before);
  EXPECT_TRUE(has_line(lines, "purged upload-related metadata from 'Bager'"));
  EXPECT_TRUE(has_line(lines, "purge_upload_data: 'Slagter' is in use"));
}

TEST_F(UploadQueue, CleanUpsKeepWholeJobsAndJobsBeingBuilt) {
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string whole = queue(*uploader, "Bager");
  const fs::path job = work("q") / whole;
  const auto job_before = tree(job);
  // Left by killed writers: a half-built job in t, a temporary of a rewrite
  // of "m", and a job without its lineage; a look-alike of a user's own file
  // is no temporary of ours.
  fs::create_directories(work("t") / "6a1b0c4e-1111-4222-8333-944455556666");
  const fs::path temporary = temporary_name_beside(job / "m", ".tmp");
  testing::write_bytes(temporary, "half");
  testing::write_bytes(job / ".notes.tmp", "mine");
  fs::create_directories(work("d") / "6a1b0c4e-1111-4222-8333-944455556667");
  testing::write_bytes(work("d") / "6a1b0c4e-1111-4222-8333-944455556667" / "m", "x");
  // Being built by another add right now: its lock is held.
  const fs::path building = work("t") / "6a1b0c4e-1111-4222-8333-944455556668";
  const auto lock = Sentinel::lock(building, 1);
  fs::create_directories(building);
  // An add killed while it packed leaves its job with its lock file, whose
  // lock the clean-up takes and, releasing it, removes; one killed as it
  // ended leaves the lock file alone.
  fs::create_directories(work("t") / "6a1b0c4e-1111-4222-8333-944455556669");
  for (const char* left : {"~6a1b0c4e-1111-4222-8333-944455556669.lock", "~6a1b0c4e-1111-4222-8333-94445555666a.lock"})
    testing::write_bytes(work("t") / left, "");

  uploader->clean_orphaned_jobs();
  uploader->remove_work_temporaries();
  for (const char* folder : {"q", "w", "d", "dd"}) uploader->clean_incomplete_jobs(work(folder));

  EXPECT_EQ(names_in("t"), (std::set<std::string>{"6a1b0c4e-1111-4222-8333-944455556668",
                                                  "~6a1b0c4e-1111-4222-8333-944455556668.lock"}));
  EXPECT_EQ(names_in("d"), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(temporary));
  fs::remove(job / ".notes.tmp");
  EXPECT_EQ(tree(job), job_before);
}

// The program killed while it packed a book: the next start cleans up after
// it beside the start-up scan, which queues the book again, and the book is
// uploaded in that run without a word to the user.
TEST_F(UploadQueue, AKillWhilePackingCostsNoMoreThanThatUpload) {
  Upload_server server;
  serve_on(server.server.port());
  add_openable_book("Bager");
  int steps = 0;
  {
    testing::Killing_file_system counting(0);
    Scoped_file_system scope(counting);
    auto uploader = make_uploader();
    uploader->create_work_folders();
    fs::remove_all(work("q") / queue(*uploader, "Bager"));
    steps = counting.calls();
  }
  ASSERT_GT(steps, 3);
  // In the master data, amid the archive, and at the last step before the
  // job would have gone into q.
  const int kill_points[] = {1, steps / 2, steps};
  for (const int kill_at : kill_points) {
    SCOPED_TRACE("killed at step " + std::to_string(kill_at));
    purge_upload_data(data.files);
    {
      const testing::Helper_process killed([&]() -> testing::Helper_process::Holding {
        testing::Killing_file_system killing(kill_at);
        Scoped_file_system scope(killing);
        queue(*make_uploader(), "Bager");
        return nullptr;
      });
      ASSERT_FALSE(killed.took()) << "ended in the add";
    }
    ASSERT_EQ(names_in("t").size(), 2u) << "the job and its lock file";
    auto uploader = make_uploader();
    uploader->start();
    uploader->add_books_requiring_upload();
    uploader->conclude();
    ASSERT_TRUE(eventually([&] { return uploader->finished.load(); }));
    uploader->stop();
    EXPECT_EQ(uploader->take_problems(), std::deque<std::string>{});
    EXPECT_FALSE(needs_upload(book_metadata("Bager")));
    EXPECT_EQ(names_in("t"), std::set<std::string>{});
    EXPECT_EQ(names_in("q"), std::set<std::string>{});
  }
  EXPECT_EQ(server.side.received().size(), std::size(kill_points));
}

// The clean-up of another instance holds a job's lock a moment: the add
// waits for it rather than give the book up.
TEST_F(UploadQueue, AnAddWaitsForAJobLockHeldAMoment) {
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string job = book_metadata("Bager").uuid2();
  const testing::Helper_process cleanup(
      [&]() -> testing::Helper_process::Holding { return std::shared_ptr<Sentinel>(Sentinel::lock(work("t") / job, 1)); },
      300ms);
  ASSERT_TRUE(cleanup.took());
  queue(*uploader, "Bager");
  EXPECT_EQ(names_in("q"), std::set<std::string>{job});
}

// A book changed from outside while it is open (one digit of its chart) and
// then left: what the window hands over is checked as opening checks it, so
// nothing of it reaches the server, it is not marked as copied, and the user
// is told once.
TEST_F(UploadQueue, ABookDamagedWhileOpenIsNeitherSentNorMarked) {
  Upload_server server;
  serve_on(server.server.port());
  Layout chart;
  chart.add_account(test_account(1000, "Salg", Account_type::income));
  chart.add_account(test_account(5000, "Bank", Account_type::asset, ""));
  add_openable_book("Bog", chart);
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const auto lines = testing::captured_log(logging::severity_level::warning, [&] {
    Book book = Book::open_existing_book(data.files, general_settings, temporary_settings, "Bog");
    book.update_daybook({Daybook_entry{"1", "2024-03-01", "Salg", "5000", "", "100,00", "", "1000"}});
    const fs::path chart_file = data.folder_of("Bog") / "kontoplan.csv";
    std::string text = testing::read_bytes(chart_file);
    text[text.find("1000") + 3] = '1';
    testing::write_bytes(chart_file, text);
    uploader->add(book.get_owner(), book.get_metadata().uuid2());
  });
  uploader->start();
  uploader->conclude();
  ASSERT_TRUE(eventually([&] { return uploader->finished.load(); }));
  uploader->stop();
  EXPECT_EQ(server.server.accepted(), 0);
  EXPECT_TRUE(server.side.received().empty());
  EXPECT_TRUE(needs_upload(book_metadata("Bog")));
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
  EXPECT_EQ(names_in("t"), std::set<std::string>{});
  const auto problems = uploader->take_problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], StartsWith("Regnskabet 'Bog' kan ikke fjernsikkerhedskopieres:\n"));
  EXPECT_THAT(problems[0], HasSubstr("kontoplan.csv"));
  EXPECT_EQ(count_starting(texts_of(lines), "uploader: book 'Bog' not queued: "), 1);
}

TEST_F(UploadQueue, ANewerJobOfABookReplacesItsOlderOnesInQ) {
  add_openable_book("Bager");
  add_openable_book("Slagter");
  add_openable_book("Bager kopi");
  {
    // A copy of the book under another name (a restore) shares its first
    // identity but is a book of its own.
    const Book_owner owner(data.files, "Bager kopi");
    Metadata metadata = owner.read_metadata();
    metadata.set("uuid1", book_metadata("Bager").uuid1());
    save_metadata_file(metadata, owner.metadata_file_path());
    const Book_owner original(data.files, "Bager");
    write_lineage_file(read_lineage_file(original.lineage_file_path()), Simple_date_time(2024, 3, 2, 11, 0, 0),
                       metadata.uuid2(), owner.lineage_file_path());
  }
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string slagter = queue(*uploader, "Slagter");
  const std::string copy = queue(*uploader, "Bager kopi");
  // A leftover job of the book in w is left to be sent.
  const std::string first = queue(*uploader, "Bager");
  fs::rename(work("q") / first, work("w") / first);

  std::vector<testing::Log_line> lines;
  std::string last;
  for (int leave = 1; leave <= 10; ++leave) {
    change_book("Bager", "2024-03-05T14:07:" + std::to_string(10 + leave));
    const auto some = testing::captured_log(logging::severity_level::info, [&] { last = queue(*uploader, "Bager"); });
    lines.insert(lines.end(), some.begin(), some.end());
  }
  EXPECT_EQ(names_in("q"), (std::set<std::string>{slagter, copy, last}));
  EXPECT_EQ(names_in("w"), std::set<std::string>{first});
  EXPECT_EQ(names_in("t"), std::set<std::string>{});
  const auto texts = texts_of(lines);
  EXPECT_EQ(count_starting(texts, "uploader: 'Bager' queued as '"), 9);
  EXPECT_THAT(texts.back(), HasSubstr("' replaces its older queued jobs: '"));
}

// The start-up scan lists q once, however many books it queues, and goes by
// what it found there: the older jobs of its books go as ever, and the jobs
// of other books stay. The next scan lists q afresh and so finds what
// another running copy queued since.
TEST_F(UploadQueue, TheStartUpScanListsQOnce) {
  for (const char* name : {"Anker", "Bager", "Cykler", "Dåse", "Eg"}) add_openable_book(name);
  auto uploader = make_uploader();
  uploader->create_work_folders();
  // Queued as books are when they are left: "Anker" in its present state,
  // "Bager" and "Dåse" in states they have left since.
  const std::string anker = queue(*uploader, "Anker");
  const std::string old_bager = queue(*uploader, "Bager");
  const std::string old_dose = queue(*uploader, "Dåse");
  change_book("Bager", "2024-03-06T08:00:00");
  change_book("Dåse", "2024-03-06T08:00:00");

  const auto scan = [&] {
    Fault_injecting_file_system counting;
    counting.count_only_below(work("q"));
    const Scoped_file_system scope(counting);
    const auto lines =
        testing::captured_log(logging::severity_level::info, [&] { uploader->add_books_requiring_upload(); });
    EXPECT_EQ(counting.calls(File_operation::list_folder), 1);
    return texts_of(lines);
  };
  const auto replaced = [](const std::string& book, const std::string& job, const std::string& older) {
    return "uploader: '" + book + "' queued as '" + job + "' replaces its older queued jobs: '" + older + "'";
  };
  {
    SCOPED_TRACE("four books queued");
    const auto texts = scan();
    std::set<std::string> expected{anker};
    for (const char* name : {"Bager", "Cykler", "Dåse", "Eg"}) expected.insert(book_metadata(name).uuid2());
    EXPECT_EQ(names_in("q"), expected);
    EXPECT_EQ(names_in("t"), std::set<std::string>{});
    EXPECT_THAT(texts, ::testing::Contains(replaced("Bager", book_metadata("Bager").uuid2(), old_bager)));
    EXPECT_THAT(texts, ::testing::Contains(replaced("Dåse", book_metadata("Dåse").uuid2(), old_dose)));
  }
  {
    SCOPED_TRACE("one book queued after another copy queued it");
    const std::string old_eg = book_metadata("Eg").uuid2();
    Metadata other = book_metadata("Eg");
    other.set("uuid2", "6a1b0c4e-1111-4222-8333-944455556670");
    make_job("q", other, "f");
    change_book("Eg", "2024-03-06T08:00:00");
    const auto texts = scan();
    const std::string eg = book_metadata("Eg").uuid2();
    EXPECT_EQ(names_in("q"),
              (std::set<std::string>{anker, book_metadata("Bager").uuid2(), book_metadata("Cykler").uuid2(),
                                     book_metadata("Dåse").uuid2(), eg}));
    EXPECT_THAT(texts, ::testing::Contains(replaced(
                           "Eg", eg, std::min(old_eg, other.uuid2()) + "' '" + std::max(old_eg, other.uuid2()))));
  }
}

}  // namespace
}  // namespace sarnik::test
