#pragma once
// Named pipes put where the program expects files, and a watch over them, so
// that a test of "a pipe is never waited on" ends even where the program does
// wait: after a few seconds the watch gives every reader blocked on one of
// the pipes a writer that writes nothing, which ends its wait with an empty
// read, and remembers that it had to. The test then fails on released()
// (and on whatever the empty read gave) instead of hanging.
//
//   Pipe_watch pipes({folder / "index.csv"});   // the pipes made here
//   run_what_must_refuse_them();
//   EXPECT_FALSE(pipes.released());
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sarnik::testing {

class Pipe_watch {
 public:
  // Makes a named pipe at each path (none may exist) and starts watching
  // them; readers are released from `patience` on.
  explicit Pipe_watch(std::vector<std::filesystem::path> pipes,
                      std::chrono::milliseconds patience = std::chrono::seconds(3))
      : pipes_(std::move(pipes)) {
    for (const auto& pipe : pipes_)
      if (::mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + pipe.string());
    thread_ = std::thread([this, patience] { watch(patience); });
  }
  ~Pipe_watch() { stop(); }
  Pipe_watch(const Pipe_watch&) = delete;
  Pipe_watch& operator=(const Pipe_watch&) = delete;

  // Stops watching (the pipes stay). Called by the destructor.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // True when a reader had opened a pipe (and waited) so that it had to be
  // given a writer.
  bool released() const { return released_; }

 private:
  void watch(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, patience, [this] { return stopping_; })) return;
    // A writer's open without waiting succeeds only while a reader has the
    // pipe open (or waits in its open), which it ends at once.
    do {
      for (const auto& pipe : pipes_) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        released_ = true;
        ::close(fd);
      }
    } while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; }));
  }

  std::vector<std::filesystem::path> pipes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

}  // namespace sarnik::testing
