// The upload thread's processing: problems told once, waits cut short by a
// conclude, jobs picked and sent, uploads recorded in their books, and
// entries that are no usable job moved aside while the next job is sent (or
// passed over, told, when "fejl" has no name for them).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "remote_backup/upload_fixture.hpp"

namespace sarnik::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Server_connection;
using testing::Tls_test_server;
using testing::Upload_side_options;
using testing::Upload_step;

// The Danish texts are compared whole with what the user is told, line breaks included; this one
// and the next end in a line break, the third does not.
const std::string address_problem =
    "Det var ikke muligt at finde adressen på serveren til fjernsikkerhedskopiering\n"
    "Hvis du ikke er på nettet, er det nok årsagen - Kolvaro prøver igen ved en senere lejlighed\n";
const std::string connection_problem =
    "Det var ikke muligt at oprette forbindelse til serveren til fjernsikkerhedskopiering\n"
    "Kolvaro prøver igen ved en senere lejlighed\n";
const std::string server_problem =
    "Fjernsikkerhedskopiering mislykkedes - formentlig et serverproblem\nKolvaro prøver igen senere.";

// Adds runs of the whole upload thread to the fixture. The helpers look at the uploader's own
// state (finished, shared) instead of sleeping for a guessed time, and a run returns after the
// stop, so tests can then read folders and books without racing the thread.
class UploadProcessing : public Upload_test {
 protected:
  // Starts the thread, waits for `ready`, concludes, waits for the thread's
  // end and stops; the log of it all. `concluded_in` gets the seconds from
  // the conclude to the end.
  std::vector<testing::Log_line> run_until(Uploader& uploader, const std::function<bool()>& ready,
                                           double* concluded_in = nullptr) {
    return testing::captured_log(logging::severity_level::debug, [&] {
      uploader.start();
      // EXPECT, not ASSERT: if the wait of up to 20 s fails, the thread must still be concluded
      // and stopped before the uploader goes away.
      EXPECT_TRUE(eventually(ready));
      const auto conclude = Clock::now();
      uploader.conclude();
      // Waiting for `finished` before the stop shows that the conclude alone brought the thread to
      // its end; a stop straight away would hide a conclude that is not obeyed.
      EXPECT_TRUE(eventually([&] { return uploader.finished.load(); }));
      if (concluded_in != nullptr) *concluded_in = seconds_since(conclude);
      uploader.stop();
    });
  }
  // Conclude at once: the queued jobs are sent first when the server works.
  std::vector<testing::Log_line> run_to_end(Uploader& uploader) {
    return run_until(uploader, [] { return true; });
  }

  // Looks without taking, since the test takes the problems itself later. The lock is needed
  // because the upload thread fills the list meanwhile.
  bool has_problem(Uploader& uploader) {
    const std::lock_guard lock(uploader.shared.mutex);
    return !uploader.shared.problems.empty();
  }
};

TEST_F(UploadProcessing, OfflineTheAddressProblemShowsOnceAndConcludeEndsTheWaitAtOnce) {
  // No server configured: the 10 s wait between lookups.
  parameters.handshake_constant.clear();
  // Far longer than the 0.6 s allowed below, so the check cannot pass by the wait simply running
  // out. The 0.6 s cover one 100 ms look at the flags, the 10 ms steps of eventually and some
  // slack.
  parameters.address_retry_wait = 10s;
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string job = queue(*uploader, "Bager");
  double concluded_in = 99;
  run_until(*uploader, [&] { return has_problem(*uploader); }, &concluded_in);
  EXPECT_EQ(uploader->take_problems(), std::deque<std::string>{address_problem});
  EXPECT_LT(concluded_in, 0.6) << "the wait looks at the flags every 100 ms";
  EXPECT_EQ(names_in("q"), std::set<std::string>{job}) << "the job waits";
}

TEST_F(UploadProcessing, EachKindOfTroubleIsToldOncePerPass) {
  add_openable_book("Bager");
  struct Row {
    const char* name;
    std::string problem;
  };
  // A lookup server that fails every lookup, and an upload server that
  // drops every connection before the handshake.
  Tls_test_server lookup(testing::Test_certificate_authority::shared().issue({}), [](Server_connection& c) {
    c.read_request_head();
    c.send("HTTP/1.1 500 Internal Server Error\r\n\r\n");
  });
  // Without TLS on its side the server takes the connection and drops it, so the client gets past
  // the connect and fails in the handshake, as the log line below expects.
  testing::Server_options plain;
  plain.plain_tcp = true;
  Tls_test_server refusing(testing::Test_certificate_authority::shared().issue({}),
                           [](Server_connection& c) { c.drop(); }, plain);
  for (const bool lookup_fails : {true, false}) {
    SCOPED_TRACE(lookup_fails ? "address" : "connection");
    Uploader_parameters p = parameters;
    p.failure_wait = 100ms;
    p.address_retry_wait = 100ms;
    if (lookup_fails) {
      p.website_ip_target = "127.0.0.1";
      p.lookup_port = lookup.port();
    } else {
      p.target_override = "127.0.0.1";
      p.port_override = refusing.port();
    }
    Uploader uploader(data.files, p, general_settings);
    uploader.create_work_folders();
    queue(uploader, "Bager");
    Tls_test_server& server = lookup_fails ? lookup : refusing;
    const int before = server.accepted();
    // Four connections stand for repeated failures, while a single problem is expected afterwards:
    // the same trouble is not told again within a pass.
    const auto lines = run_until(uploader, [&] { return server.accepted() >= before + 4; });
    EXPECT_EQ(uploader.take_problems(), std::deque<std::string>{lookup_fails ? address_problem : connection_problem});
    if (!lookup_fails) {
      EXPECT_THAT(texts_of(lines), ::testing::Contains(StartsWith("Failed to establish session with 127.0.0.1, port " +
                                                                  refusing.port() + ": handshake failed: ")));
      EXPECT_TRUE(has_line(lines, "job thread: no session established - conclude flag"));
    }
  }
}

// An upload server that keeps its answer line alive with a blank now and
// then but never ends it: the attempt ends at the answer deadline as with a
// silent server, told once, the job kept for a later try.
TEST_F(UploadProcessing, AnAnswerTricklingInEndsTheAttemptAtTheDeadline) {
  Tls_test_server server(testing::Test_certificate_authority::shared().issue({}), [](Server_connection& c) {
    c.note(c.read_line());
    // Ten or so blanks fit into the 500 ms deadline, and each comes well within the network wait
    // of 2 s, so only the deadline for the whole answer can end the attempt.
    c.trickle(" ", 50ms);
  });
  serve_on(server.port());
  parameters.answer_deadline = 500ms;
  parameters.failure_wait = 60s;  // no second attempt while the test looks
  add_openable_book("Bager");
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const std::string job = queue(*uploader, "Bager");
  std::deque<std::string> problems;
  const auto lines = testing::captured_log(logging::severity_level::warning, [&] {
    uploader->start();
    EXPECT_TRUE(eventually(
        [&] {
          for (std::string& p : uploader->take_problems()) problems.push_back(std::move(p));
          return !problems.empty();
        },
        10s));
    // By now the thread is in, or about to enter, its wait of 60 s; the stop must cut that short.
    uploader->stop();
  });
  EXPECT_EQ(problems, std::deque<std::string>{server_problem});
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_THAT(server.notes(), ::testing::ElementsAre(StartsWith("HELLO2\t")));
  EXPECT_EQ(names_in("q"), std::set<std::string>{job});
  EXPECT_THAT(texts_of(lines), ::testing::Contains(HasSubstr("answer not whole within 500 ms")));
}

TEST_F(UploadProcessing, AFailingServerIsToldOnceUntilATransferSucceeds) {
  add_openable_book("Bager");
  add_openable_book("Slagter");
  // Sessions 1 and 2 fail, 3 carries the first job, 4 fails, 5 carries the
  // second job.
  std::atomic<int> session{0};
  Upload_side_options options;
  // A session is counted at its hello, before its meta command is answered, so `n` is the number
  // of the session in hand. "NO" in sessions 1 and 2 gives one problem, the success of session 3
  // ends that spell, and the failure of session 4 is told afresh: two problems, three failed jobs
  // in the log.
  options.rewrite = [&](Upload_step step, const std::string& text) -> std::string {
    if (step == Upload_step::hello) ++session;
    const int n = session.load();
    return step == Upload_step::meta_command && (n == 1 || n == 2 || n == 4) ? "NO" : text;
  };
  Upload_server server(options);
  serve_on(server.server.port());
  parameters.failure_wait = 50ms;
  auto uploader = make_uploader();
  uploader->create_work_folders();
  queue(*uploader, "Bager");
  queue(*uploader, "Slagter");
  // A conclude would end the pass at the first failure: it comes once both
  // jobs are through.
  const auto lines = run_until(*uploader, [&] { return session.load() == 5 && server.side.received().size() == 5; });
  EXPECT_EQ(uploader->take_problems(), (std::deque<std::string>{server_problem, server_problem}));
  EXPECT_EQ(count_starting(texts_of(lines),
                           "Uploader: job failed: unexpected server response; expected \"OK\", received \"NO\""),
            3);
  EXPECT_FALSE(needs_upload(book_metadata("Bager")));
  EXPECT_FALSE(needs_upload(book_metadata("Slagter")));
}

TEST_F(UploadProcessing, AnUploadIsRecordedInItsBookAndTheJobDeleted) {
  add_openable_book("Bager");
  add_openable_book("Slagter");
  Upload_server server;
  serve_on(server.server.port());
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const Metadata before = book_metadata("Bager");
  const std::string bager = queue(*uploader, "Bager");
  queue(*uploader, "Slagter");
  // Slagter changes after its job was queued.
  change_book("Slagter", "2024-03-06T08:00:00");
  const auto slagter_before = testing::read_bytes(metadata_file_path(data.folder_of("Slagter")));
  // The bounds are inclusive because the recorded time has whole seconds: a quick run can start,
  // record and end within the same one.
  const Simple_date_time start = now();
  run_to_end(*uploader);
  const Simple_date_time end = now();

  const auto received = server.side.received();
  ASSERT_EQ(received.size(), 2u);
  const Metadata after = book_metadata("Bager");
  // Built from the state before plus the four keys an upload sets, then compared as a whole map,
  // so a fifth key changed by mistake would show. uuid3 equal to uuid2 marks the present state as
  // the one copied.
  Metadata expected = before;
  const std::string copied = get_remote_copied(after);
  EXPECT_GE(Simple_date_time(copied), start);
  EXPECT_LE(Simple_date_time(copied), end);
  expected.set("Fjernkopieret", copied);
  expected.set("uuid3", before.uuid2());
  expected.set("fjernkopiversion", "2");
  const std::string file_name = get_upload_file_name(after);
  EXPECT_TRUE(file_name == received[0].file_name || file_name == received[1].file_name) << file_name;
  expected.set("filnavn", file_name);
  EXPECT_EQ(after.metadata_map, expected.metadata_map) << "uuid2 and Senest opdateret kept";
  EXPECT_FALSE(needs_upload(after));

  // The changed book is left as it is; its job stays among the finished.
  EXPECT_EQ(testing::read_bytes(metadata_file_path(data.folder_of("Slagter"))), slagter_before);
  std::set<std::string> finished = names_in("d");
  finished.merge(names_in("dd"));
  EXPECT_EQ(finished.count(bager), 0u) << "recorded, so deleted";
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
}

TEST_F(UploadProcessing, ABookInUseIsUpdatedOnceItIsFree) {
  add_openable_book("Bager");
  Upload_server server;
  serve_on(server.server.port());
  parameters.idle_wait = 50ms;
  parameters.done_handback_interval = 100ms;
  auto uploader = make_uploader();
  uploader->create_work_folders();
  queue(*uploader, "Bager");
  // Taken after queue(), whose own Book_owner is gone by then; held through a pointer so that the
  // condition below can let go of the book in mid-run.
  auto in_use = std::make_unique<Book_owner>(data.files, "Bager");
  const auto lines = run_until(*uploader, [&] {
    // The condition also acts: once the job is sent and put into "dd" because the book was busy,
    // it frees the book, and from then on it waits for the record. Freeing it earlier could let
    // the first try succeed and leave "is in use" unlogged.
    if (in_use != nullptr && server.side.received().size() == 1 && names_in("dd").size() == 1) in_use.reset();
    return in_use == nullptr && upload_recorded_so_far("Bager");
  });
  EXPECT_FALSE(needs_upload(book_metadata("Bager")));
  EXPECT_TRUE(has_line(lines, "process_done_folder: book 'Bager' is in use"));
  EXPECT_TRUE(has_line(lines, "Updated upload timestamp for Bager"));
  EXPECT_EQ(names_in("d"), std::set<std::string>{});
  EXPECT_EQ(names_in("dd"), std::set<std::string>{});
}

// Jobs of books deleted or changed since stay among the finished. A pass
// reads the index once, not once or twice for every job: its cost grows
// with the books, not with their square.
TEST_F(UploadProcessing, DoneJobsOfMissingOrChangedBooksStay) {
  const char* const books[] = {"Bager", "Slagter", "Smed"};
  std::set<std::string> jobs{make_job("d", loose_metadata("Ukendt"), "f").filename().string()};
  std::map<std::string, std::string> before;
  for (const char* book : books) {
    add_openable_book(book);
    Metadata older = book_metadata(book);
    // `jobs` holds 1, 2 and 3 entries in the three rounds, so the last digit differs and the names
    // are distinct. None is the book's present uuid2, which makes the job one of another state.
    older.set("uuid2", "0b7f2d9e-7c55-4e1a-9d3b-5f1e2a3b4c5" + std::to_string(jobs.size()));
    jobs.insert(make_job("d", older, "f").filename().string());
    before[book] = testing::read_bytes(metadata_file_path(data.folder_of(book)));
  }
  auto uploader = make_uploader();
  uploader->create_work_folders();
  Fault_injecting_file_system counting;
  // Only calls for the index file are counted; opening the files of the books and jobs would
  // otherwise blur the figure.
  counting.count_only_below(data.files.get_index_file());
  std::vector<testing::Log_line> lines;
  {
    Scoped_file_system scope(counting);
    lines = testing::captured_log(logging::severity_level::debug, [&] { uploader->process_done_folder(); });
  }
  EXPECT_TRUE(has_line(lines, "Did not update upload timestamp for Ukendt: book not found"));
  for (const char* book : books) {
    SCOPED_TRACE(book);
    EXPECT_TRUE(has_line(lines, "Did not update upload timestamp for '" + std::string(book) + "': different current_uuid"));
    EXPECT_EQ(testing::read_bytes(metadata_file_path(data.folder_of(book))), before[book]);
  }
  EXPECT_EQ(names_in("d"), std::set<std::string>{});
  EXPECT_EQ(names_in("dd"), jobs);
  EXPECT_TRUE(uploader->take_problems().empty());
  // Without this check the upper bound would also hold if the index were read past the counting
  // layer. There are four jobs, one of an unknown book and three of changed ones, so a read for
  // each would reach the 4 refused below.
  EXPECT_GT(counting.calls(File_operation::open_for_reading), 0) << "the index is read through the file layer";
  EXPECT_LT(counting.calls(File_operation::open_for_reading), 4) << "fewer reads of the index than jobs";
}

// A book an earlier version named with a byte-order mark in front keeps the
// mark in its master data, and so in its upload job, but not in the index:
// the upload is recorded in that book all the same.
TEST_F(UploadProcessing, AnUploadIsRecordedInABookWhoseMasterDataKeepAByteOrderMark) {
  add_openable_book("BOM-firma");
  Metadata stored = book_metadata("BOM-firma");
  // Only the master data get the mark (U+FEFF, invisible at the start of a text); the index keeps
  // the plain name. A search for the raw name from the job would find no such book, and the job
  // would stay in "dd".
  stored.set("Regnskabsnavn", "\uFEFFBOM-firma");
  save_metadata_file(stored, metadata_file_path(data.folder_of("BOM-firma")));
  auto uploader = make_uploader();
  uploader->create_work_folders();
  // The job's file name as the queue gives it, without the mark.
  Metadata uploaded = book_metadata("BOM-firma");
  // make_job derives "filnavn" from the stored name and so includes the mark; the two lines after
  // it replace the job's master data with ones that have the plain file name.
  const fs::path job = make_job("d", uploaded, "f");
  uploaded.set("filnavn", "20240305T140709 - BOM-firma.kolbak");
  write_job_metadata(uploaded, job / "m");
  uploader->process_done_folder();
  EXPECT_FALSE(needs_upload(book_metadata("BOM-firma")));
  EXPECT_EQ(names_in("d"), std::set<std::string>{});
  EXPECT_EQ(names_in("dd"), std::set<std::string>{});
}

TEST_F(UploadProcessing, AStateUploadedInThisRunIsNotSentAgain) {
  auto uploader = make_uploader();
  uploader->create_work_folders();
  const Metadata metadata = loose_metadata("Bager");
  const fs::path job = make_job("q", metadata, "f");
  // Called directly, without the thread. Asking does not use the job up: it stays in "q", where
  // the second call finds it again and skips it.
  EXPECT_EQ(uploader->next_queued_job(), job);
  // The set holds the identifier of a saved state, not the name of a book, so a later state of the
  // same book is not held back by it.
  uploader->uploaded_uuids.insert(metadata.uuid2());
  const auto lines = testing::captured_log(logging::severity_level::debug,
                                           [&] { EXPECT_EQ(uploader->next_queued_job(), fs::path()); });
  EXPECT_TRUE(has_line(lines, "Skipping queued backup for Bager, already uplodaded"));
  EXPECT_FALSE(fs::exists(job));
}

TEST_F(UploadProcessing, AJobLeftInWGoesFirst) {
  Upload_server server;
  serve_on(server.server.port());
  auto uploader = make_uploader();
  uploader->create_work_folders();
  for (const char* name : {"Aa", "Bb", "Cc"}) make_job("q", loose_metadata(name), name);
  make_job("w", loose_metadata("Ww"), "left");
  run_to_end(*uploader);
  const auto received = server.side.received();
  ASSERT_EQ(received.size(), 4u);
  // Only the first place is fixed; the order among the three from "q" is left open.
  EXPECT_EQ(received[0].file, "left");
  EXPECT_EQ(names_in("w"), std::set<std::string>{});
}

TEST_F(UploadProcessing, EntriesThatAreNoUsableJobGoToFejlAndTheNextJobIsSent) {
  struct Row {
    const char* name;
    const char* folder;
    // Puts the entry into the folder and returns its path. It is a function because the work
    // folders do not exist yet when the rows are made, and they are removed after each row.
    std::function<fs::path(const fs::path& folder)> make;
    std::string fault;
  };
  const std::string other = "5d3c2b1a-0f9e-4d8c-b7a6-554433221100";
  // Makes a factory for jobs that are right but for one change to their master data or a removed
  // archive. The inner lambda copies `change`, since it runs long after the outer call has
  // returned; `this` gives it the fixture's helpers.
  const auto job_with = [&](std::function<void(Metadata&)> change, bool archive) {
    return [=, this](const fs::path& folder) {
      Metadata metadata = loose_metadata("Bager");
      const fs::path job = make_job(folder.filename().string(), metadata, "f");
      // Read back from the job instead of reusing `metadata`: make_job works on its own copy and
      // adds "filnavn" there, which the rows about other faults need.
      Metadata changed = read_metadata_file(job / "m");
      change(changed);
      write_job_metadata(changed, job / "m");
      if (!archive) fs::remove(job / "f");
      return job;
    };
  };
  const Row rows[] = {
      {"a stray file in q", "q",
       [](const fs::path& folder) {
         testing::write_bytes(folder / "notes.txt", "x");
         return folder / "notes.txt";
       },
       "\"notes.txt\" er ikke en mappe"},
      {"a folder not named as a job", "q",
       [](const fs::path& folder) {
         fs::create_directories(folder / "Bager");
         testing::write_bytes(folder / "Bager" / "l", "x");
         return folder / "Bager";
       },
       "\"Bager\" er ikke navnet på en fjernkopieringsopgave"},
      {"master data that do not read", "q",
       [&](const fs::path& folder) {
         // The folder name has the form of a job's, so the check of names lets it through and the
         // fault found is the one in "m".
         fs::create_directories(folder / other);
         testing::write_bytes(folder / other / "m", "garbage");
         testing::write_bytes(folder / other / "l", "x");
         return folder / other;
       },
       "filen \"m\": metadata: intet regnskabsnavn"},
      {"no file name", "q", job_with([](Metadata& m) { m.metadata_map.erase("filnavn"); }, true),
       "filnavn mangler i filen \"m\""},
      {"a file name with a path", "q", job_with([](Metadata& m) { m.set("filnavn", "../../etc/passwd"); }, true),
       "ugyldigt filnavn i filen \"m\""},
      {"no archive in w", "w", job_with([](Metadata&) {}, false), "filen \"f\" mangler"},
      {"a stray file in d", "d",
       [](const fs::path& folder) {
         testing::write_bytes(folder / "x", "x");
         return folder / "x";
       },
       "\"x\" er ikke en mappe"},
      {"a link in dd", "dd",
       [&](const fs::path& folder) {
         // The link leads to a real folder, so a check that follows links would take it for one;
         // it must be judged as the link it is.
         fs::create_directory_symlink(data.base.path(), folder / other);
         return folder / other;
       },
       "\"" + other + "\" er ikke en mappe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Upload_server server;
    serve_on(server.server.port());
    auto uploader = make_uploader();
    uploader->create_work_folders();
    fs::path entry = row.make(work(row.folder));
    if (std::string(row.folder) == "dd") entry = work("d") / entry.filename();  // handed back first
    const fs::path good = make_job("q", loose_metadata("Slagter"), "archive");
    const auto lines = run_to_end(*uploader);
    EXPECT_EQ(server.side.received().size(), 1u) << "the next job is still sent";
    EXPECT_TRUE(fs::is_directory(work("d") / good.filename()) || fs::is_directory(work("dd") / good.filename()));
    const fs::path target = work("fejl") / entry.filename();
    // symlink_status looks at the entry itself; exists on the plain path would follow the link of
    // the last row and answer for its target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(target))) << "moved aside";
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    const std::string problem = "Problem ved fjernkopiering:\nFjernkopieringsopgaven \"" + entry.string() +
                                "\" kan ikke bruges og er flyttet til \"" + target.string() + "\": " + row.fault;
    EXPECT_EQ(uploader->take_problems(), std::deque<std::string>{problem});
    EXPECT_TRUE(has_line(lines, "uploader: '" + entry.string() + "' moved to '" + target.string() + "': " + row.fault));
    EXPECT_EQ(count_starting(texts_of(lines), "Upload job failed"), 0) << "the pass went on";
    // Gives the next row a fresh start. remove_all deletes a link itself and does not go into the
    // folder behind it.
    fs::remove_all(up());
  }
}

// "fejl" cannot be looked into, or has no free name left: the entry stays
// where it is for the run, the user is told why in Danish, and the pass goes
// on to send the next job. A stop asked for meanwhile ends the search.
TEST_F(UploadProcessing, AnEntryFejlHasNoNameForIsPassedOverAndTold) {
  struct Row {
    const char* name;
    std::errc look_fails;  // the first look at fejl/notes.txt; {} for none
    int taken;             // names of fejl already taken: notes.txt, notes.txt.1, ...
    std::string told;      // after "Den kunne ikke flyttes til mappen \"FEJL\":\n"
  };
  const std::string looked_at = "Fejl ved \"" + work("fejl").string() + "/notes.txt\":\n";
  const Row rows[] = {
      {"no access", std::errc::permission_denied, 0,
       looked_at + "Adgang nægtet: du har ikke rettighed til det\nGiv dig selv adgang til mappen, og prøv igen."},
      {"a name too long", std::errc::filename_too_long, 0,
       looked_at + "Navnet er for langt\nGiv mappen et kortere navn, eller flyt den ud af mappen."},
      {"a disk error", std::errc::io_error, 0,
       looked_at + "Fejl under læsning eller skrivning på drevet\nKontrollér drevet, og prøv igen."},
      {"every name taken", {}, Uploader::fejl_name_attempts,
       "Der er intet ledigt navn til \"notes.txt\" i mappen \"" + work("fejl").string() + "\" (1000 navne prøvet)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Upload_server server;
    serve_on(server.server.port());
    auto uploader = make_uploader();
    uploader->create_work_folders();
    const fs::path entry = work("q") / "notes.txt";
    testing::write_bytes(entry, "x");
    // For the last row n runs from 0 to 999 and takes "notes.txt", "notes.txt.1" and so on up to
    // "notes.txt.999", the 1000 names the message speaks of. The other rows leave "fejl" empty.
    for (int n = 0; n < row.taken; ++n)
      testing::write_bytes(work("fejl") / (n == 0 ? "notes.txt" : "notes.txt." + std::to_string(n)), "");
    make_job("q", loose_metadata("Slagter"), "archive");
    Fault_injecting_file_system layer;
    layer.count_only_below(work("fejl") / "notes.txt");
    // Fails the first look for a taken name. A look that fails must not count as a free name, as
    // the move could then replace something in "fejl".
    if (row.look_fails != std::errc{}) layer.fail_call(File_operation::status, 1, row.look_fails);
    std::vector<testing::Log_line> lines;
    {
      const Scoped_file_system scope(layer);
      lines = run_to_end(*uploader);
    }
    // True exactly in the rows that set a fault: it proves that the search went through the layer
    // and met it.
    EXPECT_EQ(layer.failed(), row.look_fails != std::errc{});
    EXPECT_EQ(server.side.received().size(), 1u) << "the next job is still sent";
    EXPECT_TRUE(fs::exists(entry)) << "left where it is";
    EXPECT_EQ(names_in("fejl").size(), static_cast<std::size_t>(row.taken));
    // One text for the whole run: the entry is passed over from then on, so later looks at "q" in
    // the same run must not tell it again.
    EXPECT_EQ(uploader->take_problems(),
              std::deque<std::string>{"Problem ved fjernkopiering:\nFjernkopieringsopgaven \"" + entry.string() +
                                      "\" kan ikke bruges: \"notes.txt\" er ikke en mappe\nDen kunne ikke flyttes til "
                                      "mappen \"" +
                                      work("fejl").string() + "\":\n" + row.told +
                                      "\nDen springes over, indtil Kolvaro startes igen."});
    EXPECT_THAT(texts_of(lines), ::testing::Contains(StartsWith("uploader: job '" + entry.string() +
                                                                 "' left where it is for this run: no free name in")));
    EXPECT_EQ(count_starting(texts_of(lines), "Upload job failed"), 0) << "the pass went on";
    fs::remove_all(up());
  }

  // A folder that answers every look with an entry holds the thread no
  // longer than a stop: it is seen between two looks.
  auto uploader = make_uploader();
  uploader->create_work_folders();
  testing::write_bytes(work("q") / "notes.txt", "x");
  // With just this name taken, "notes.txt.1" is free and a search that ran on would move the entry
  // there. The flag set beforehand must end it first, with an exception and with both folders as
  // they were.
  testing::write_bytes(work("fejl") / "notes.txt", "");
  uploader->stop_flag.exchange(true);
  EXPECT_THROW(uploader->next_queued_job(), Uploader::Job_was_stopped);
  EXPECT_TRUE(fs::exists(work("q") / "notes.txt"));
  EXPECT_EQ(names_in("fejl"), std::set<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace sarnik::test
