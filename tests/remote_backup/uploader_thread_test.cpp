// The uploader's life cycle: the upload authority between two uploaders,
// conclude and stop, and the budget of failing passes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/sentinel.hpp"
#include "remote_backup/upload_fixture.hpp"

namespace sarnik::test {
namespace {

using ::testing::StartsWith;

class UploaderThread : public Upload_test {
 protected:
  fs::path authority_lock() const { return up() / "~owner.lock"; }
};

TEST_F(UploaderThread, ASecondUploaderWaitsForTheAuthorityAndTakesOverWhenTheFirstStops) {
  parameters.handshake_constant.clear();  // offline: both would idle in the address phase
  add_openable_book("Bager");
  auto first = make_uploader();
  auto second = make_uploader();
  std::unique_ptr<Sentinel> probe;
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] {
    first->start();
    ASSERT_TRUE(eventually([&] { return fs::exists(authority_lock()); }));
    second->start();
    // The second keeps trying while the first holds it; it may still queue.
    queue(*second, "Bager");
    first->stop();
    EXPECT_TRUE(first->finished.load());
    // Taken over once the second says so: its lock file alone can stand a
    // moment before a stop that wins over it.
    EXPECT_TRUE(eventually([] {
      std::ifstream in(testing::captured_log_path());
      const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::size_t gained = 0;
      for (auto at = log.find("gained upload authority"); at != std::string::npos;
           at = log.find("gained upload authority", at + 1)) {
        ++gained;
      }
      return gained == 2;
    })) << "taken over";
    second->stop();
  });
  const auto texts = texts_of(lines);
  EXPECT_EQ(count_starting(texts, "gained upload authority"), 2);
  const auto no_authority = std::find(texts.begin(), texts.end(), "no upload authority");
  ASSERT_NE(no_authority, texts.end());
  EXPECT_LT(no_authority - texts.begin(),
            std::find(texts.rbegin(), texts.rend(), "gained upload authority").base() - texts.begin());
  EXPECT_FALSE(fs::exists(authority_lock())) << "released by stop";
  EXPECT_EQ(names_in("q").size(), 1u);
}

TEST_F(UploaderThread, ConcludeEndsAnIdleThreadAtOnceButSendsWhatIsQueuedFirst) {
  Upload_server server;
  serve_on(server.server.port());
  add_openable_book("Bager");
  {
    // One job sent, then idle for up to 60 s: the conclude's release ends it.
    auto uploader = make_uploader();
    uploader->create_work_folders();
    queue(*uploader, "Bager");
    uploader->start();
    ASSERT_TRUE(eventually([&] { return upload_recorded_so_far("Bager"); }));
    const auto start = Clock::now();
    uploader->conclude();
    EXPECT_TRUE(eventually([&] { return uploader->finished.load(); }));
    EXPECT_LT(seconds_since(start), 30.0);  // the idle wait alone is 60 s
    uploader->stop();
    EXPECT_FALSE(needs_upload(book_metadata("Bager")));
  }
  for (const char* name : {"Slagter", "Smed", "Maler"}) add_openable_book(name);
  auto uploader = make_uploader();
  for (const char* name : {"Slagter", "Smed", "Maler"}) queue(*uploader, name);
  uploader->start();
  uploader->conclude();
  ASSERT_TRUE(eventually([&] { return uploader->finished.load(); }));
  uploader->stop();
  EXPECT_EQ(server.side.received().size(), 4u);
  for (const char* name : {"Slagter", "Smed", "Maler"}) EXPECT_FALSE(needs_upload(book_metadata(name))) << name;
  EXPECT_EQ(names_in("q"), std::set<std::string>{});
  EXPECT_TRUE(uploader->take_problems().empty());
}

TEST_F(UploaderThread, ConcludeAndStopBeforeStartOrTwiceDoNothing) {
  auto uploader = make_uploader();
  uploader->conclude();
  uploader->stop();
  EXPECT_FALSE(uploader->conclude_flag.load());
  EXPECT_FALSE(uploader->stop_flag.load());
  EXPECT_FALSE(fs::exists(up())) << "nothing on disk before start";
  parameters.handshake_constant.clear();
  uploader->start();
  EXPECT_TRUE(uploader->started);
  for (const char* folder : {"t", "q", "w", "d", "dd", "fejl"}) EXPECT_TRUE(fs::is_directory(work(folder))) << folder;
  uploader->stop();
  uploader->stop();
  EXPECT_FALSE(uploader->started);
  EXPECT_TRUE(uploader->finished.load());
}

TEST_F(UploaderThread, FiveFailingPassesThenItGivesUpForThisRun) {
  Upload_server server;
  serve_on(server.server.port());
  add_openable_book("Bager");
  fs::create_directories(up());
  testing::write_bytes(work("d"), "not a folder");
  auto uploader = make_uploader();
  const auto lines = testing::captured_log(logging::severity_level::info, [&] {
    uploader->start();
    ASSERT_TRUE(eventually([&] { return uploader->finished.load(); }));
  });
  const auto problems = uploader->take_problems();
  ASSERT_EQ(problems.size(), 6u);
  // Told in Danish, as every text the user sees.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(problems[i], "Problem ved fjernkopiering:\nFejl ved \"" + work("d").string() +
                               "\":\nEn del af stien er ikke en mappe");
  EXPECT_EQ(problems[5], "Fjernsikkerhedskopiering mislykkedes\n- forsøger igen næste gang, Kolvaro startes");
  const auto texts = texts_of(lines);
  EXPECT_EQ(count_starting(texts, "Upload job failed: "), 5);
  EXPECT_EQ(count_starting(texts, "Upload job: too many restarts - give up"), 1);
  EXPECT_EQ(server.server.accepted(), 0);
  // Books are still queued for the next run.
  queue(*uploader, "Bager");
  EXPECT_EQ(names_in("q").size(), 1u);
  uploader->stop();
}

// A CA file that cannot work: told once, with the setting and the file
// named, and not tried again in this run (the thread ends; the job waits in
// q for a start with a usable file). A pipe is refused without waiting for
// anyone to write into it.
TEST_F(UploaderThread, ACaFileThatCannotWorkIsToldOnceAndNotTriedAgain) {
  Upload_server server;
  serve_on(server.server.port());
  add_openable_book("Bager");
  const testing::Temp_folder files;
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string reason;  // with "P" for the file's path
  };
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, "Filen \"P\" findes ikke"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "\"P\" er en mappe, ikke en fil"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "\"P\" er ikke en almindelig fil"},
      {"no certificate", [](const fs::path& p) { testing::write_bytes(p, "ikke et certifikat\n"); },
       "Filen \"P\" indeholder ingen certifikater i PEM-format"},
  };
  {
    auto uploader = make_uploader();
    uploader->create_work_folders();
    queue(*uploader, "Bager");
  }
  const auto queued = names_in("q");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = files / (std::string(row.name) + ".pem");
    row.make(path);
    std::string reason = row.reason;
    reason.replace(reason.find('P'), 1, path.string());
    parameters.ca_file = path.string();
    auto uploader = make_uploader();
    bool ended = false;
    const auto lines = testing::captured_log(logging::severity_level::error, [&] {
      uploader->start();
      ended = eventually([&] { return uploader->finished.load(); }, 5s);
      // A reader stuck in opening the pipe gets its end of file.
      if (const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
      uploader->stop();
    });
    EXPECT_TRUE(ended) << "ended by itself";
    EXPECT_EQ(uploader->take_problems(),
              std::deque<std::string>{"Indstillingen ca_file kan ikke bruges:\n" + reason +
                                      "\n\nFjernsikkerhedskopiering er slået fra, indtil Kolvaro startes igen."});
    EXPECT_TRUE(has_line(lines, "remote backup off until the next start: ca_file '" + path.string() + "': " + reason));
  }
  EXPECT_EQ(server.server.accepted(), 0);
  EXPECT_EQ(names_in("q"), queued);
}

}  // namespace
}  // namespace sarnik::test
