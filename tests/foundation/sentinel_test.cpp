/*
 * Tests an exclusive lock kept as a file named after its target, checking it through what callers
 * see: exceptions, error codes and what is left on disk. Tests that touch the disk work in a
 * temporary folder of their own, and contention comes from the same process, a second thread or a
 * forked helper. The helper reports over one pipe and waits on another, so the parent decides
 * whether its lock ends by an orderly release or by a kill. Several checks depend on scope,
 * because a lock is given up when its owning pointer is destroyed or reset.
 */
#include "foundation/sentinel.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;
using testing::write_bytes;

std::string failure_text(const std::filesystem::path& target) {
  return "Låsning af \"" + target.string() + "\" mislykkedes";
}

// Passes only if a lock_failed with exactly the expected text is thrown. Any other exception
// leaves this function and fails the calling test.
void expect_lock_fails(const std::filesystem::path& target, int attempts = 1) {
  try {
    Sentinel::lock(target, attempts);
    ADD_FAILURE() << "locked " << target;
  } catch (const Sentinel::lock_failed& e) {
    EXPECT_EQ(std::string(e.what()), failure_text(target));
  }
}

// A helper process that takes the lock, tells the parent, and holds it until
// the parent closes the pipe or kills it.
class Holder {
 public:
  explicit Holder(const std::filesystem::path& target) {
    // The helper writes one status byte to `ready`. Nothing is ever written to `hold`; closing its
    // write end is the signal.
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    // The helper must close its own copy of hold[1], or its later read would never see end of
    // file.
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      char status = 'n';
      // Declared outside the try block so that the lock outlives it and lasts until the reset
      // below.
      std::unique_ptr<Sentinel> lock;
      try {
        lock = Sentinel::lock(target, 1);
        status = 'y';
      } catch (...) {
      }
      (void)!::write(ready[1], &status, 1);
      char c;
      (void)!::read(hold[0], &c, 1);  // returns when the parent closes its end
      // _exit runs no destructors, so the lock has to be released by hand first.
      lock.reset();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char status = 'n';
    // With the parent's copy of the write end closed, a helper that dies before reporting gives a
    // read of 0 bytes, which counts as not locked.
    if (::read(ready[0], &status, 1) != 1) status = 'n';
    ::close(ready[0]);
    locked_ = status == 'y';
  }
  ~Holder() {
    if (pid_ > 0) release();
  }
  bool locked() const { return locked_; }
  // Lets the helper release its lock and end normally.
  void release() {
    ::close(hold_);
    wait();
  }
  // The signal goes out before the pipe is closed; in the other order the helper could wake and
  // release its lock normally.
  void kill() {
    ::kill(pid_, SIGKILL);
    ::close(hold_);
    wait();
  }

 private:
  void wait() {
    int status;
    ::waitpid(pid_, &status, 0);
    // Marks the helper as reaped, so the destructor does not close the pipe and wait a second
    // time.
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int hold_ = -1;
  bool locked_ = false;
};

TEST(SentinelTest, LockFileNamesPutATildeBeforeTheTargetsName) {
  struct Row {
    const char* target;
    const char* lock;
  };
  // The trailing slash in "/data/folder/" leaves an empty file name, so the lock lands inside the
  // folder as "~.lock".
  const Row rows[] = {
      {"/data/Kolvaro/3", "/data/Kolvaro/~3.lock"},
      {"/data/testfil", "/data/~testfil.lock"},
      {"/data/index.csv", "/data/~index.csv.lock"},
      {"/data/folder/", "/data/folder/~.lock"},
      {"relative", "~relative.lock"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Sentinel::lock_file_path(row.target), std::filesystem::path(row.lock)) << row.target;
}

TEST(SentinelTest, ALockIsExclusiveWithinTheProcessAndGoneAfterRelease) {
  Temp_folder folder;
  const auto target = folder / "testfil";
  write_bytes(target, "x");
  {
    auto held = Sentinel::lock(target, 1);
    EXPECT_TRUE(held->holds_lock());
    EXPECT_TRUE(std::filesystem::exists(folder / "~testfil.lock"));
    expect_lock_fails(target);
    expect_lock_fails(target, 2);  // waits once, then gives up

    std::error_code error;
    {
      // A refused try_lock still returns an object, and destroying it at the end of this scope
      // must not remove the holder's file.
      auto second = Sentinel::try_lock(target, error);
      EXPECT_FALSE(second->holds_lock());
      EXPECT_EQ(error, std::errc::file_exists);
      EXPECT_EQ(error.value(), 17);
      // Comparing with std::errc would also accept an equivalent system error, so the category is
      // checked by address.
      EXPECT_EQ(&error.category(), &std::generic_category());
    }
    // The failed attempt disturbed nothing.
    EXPECT_TRUE(std::filesystem::exists(folder / "~testfil.lock"));
    expect_lock_fails(target);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "~testfil.lock"));
  // Starts with an error set, to show that a successful try_lock clears it.
  std::error_code error = std::make_error_code(std::errc::io_error);
  auto again = Sentinel::try_lock(target, error);
  EXPECT_TRUE(again->holds_lock());
  EXPECT_FALSE(error);
}

TEST(SentinelTest, ALockHeldByAnotherProcessIsRefused) {
  Temp_folder folder;
  const auto target = folder / "3";
  std::filesystem::create_directory(target);
  Holder holder(target);
  ASSERT_TRUE(holder.locked());
  expect_lock_fails(target);
  std::error_code error;
  EXPECT_FALSE(Sentinel::try_lock(target, error)->holds_lock());
  EXPECT_EQ(error, std::errc::file_exists);
  holder.release();
  EXPECT_FALSE(std::filesystem::exists(folder / "~3.lock"));
  EXPECT_TRUE(Sentinel::lock(target, 1)->holds_lock());
}

TEST(SentinelTest, TheLockOfAKilledHolderDoesNotBlock) {
  Temp_folder folder;
  const auto target = folder / "index.csv";
  Holder holder(target);
  ASSERT_TRUE(holder.locked());
  holder.kill();
  EXPECT_TRUE(std::filesystem::exists(folder / "~index.csv.lock"));  // left behind, unheld
  auto lock = Sentinel::lock(target, 1);
  EXPECT_TRUE(lock->holds_lock());
}

TEST(SentinelTest, AStaleLockFileDoesNotBlock) {
  Temp_folder folder;
  write_bytes(folder / "~testfil.lock", "left over");
  EXPECT_TRUE(Sentinel::lock(folder / "testfil", 1)->holds_lock());
}

// A link where the lock file belongs must not lead the lock elsewhere: the
// file it names is neither created nor locked nor removed, and the link goes
// as a stale lock file would.
TEST(SentinelTest, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
  Temp_folder folder;
  const auto data = folder / "data";
  const auto outside = folder / "outside";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(outside);
  write_bytes(outside / "existing", "not a lock");
  const struct {
    const char* name;
    std::filesystem::path leads_to;
  } rows[] = {
      {"link to a missing file outside", outside / "created"},
      {"link to a file outside", outside / "existing"},
      {"link to a folder outside", outside},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto link = data / "~1.lock";
    std::filesystem::create_symlink(row.leads_to, link);
    {
      auto held = Sentinel::lock(data / "1", 1);
      EXPECT_TRUE(held->holds_lock());
      EXPECT_FALSE(std::filesystem::is_symlink(link));
      EXPECT_TRUE(std::filesystem::is_regular_file(link));
    }
    // symlink_status looks at the link itself; a plain exists would follow it and report a
    // dangling link as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(outside / "created"));
    EXPECT_EQ(testing::read_bytes(outside / "existing"), "not a lock");
  }
}

// A pipe where the lock file belongs refuses the lock at once: opening it
// does not wait for a writer, and it is no lock file.
TEST(SentinelTest, APipeInPlaceOfTheLockFileRefusesTheLock) {
  Temp_folder folder;
  ASSERT_EQ(::mkfifo((folder / "~1.lock").c_str(), 0600), 0);
  expect_lock_fails(folder / "1");
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "~1.lock"));
}

TEST(SentinelTest, RetriesWaitForTheHolderToLetGo) {
  Temp_folder folder;
  const auto target = folder / "index.csv";
  auto held = Sentinel::lock(target, 1);
  std::thread releaser([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    held.reset();
  });
  auto lock = Sentinel::lock(target, 10);
  releaser.join();
  EXPECT_TRUE(lock->holds_lock());
}

TEST(SentinelTest, AMissingFolderFailsAfterEveryAttempt) {
  Temp_folder folder;
  const auto target = folder / "missing" / "testfil";
  const auto start = std::chrono::steady_clock::now();
  expect_lock_fails(target, 3);
  // Three attempts have two pauses between them, so 200 ms means at least 100 ms per pause on
  // average.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  expect_lock_fails(target, 0);  // still one try
  std::error_code error;
  EXPECT_FALSE(Sentinel::try_lock(target, error)->holds_lock());
  // The same code is reported though no lock file can exist here, so it does not prove that
  // another holder is present.
  EXPECT_EQ(error, std::errc::file_exists);
}

}  // namespace
}  // namespace sarnik
