#pragma once
// A second running instance for lock tests: a forked child that takes
// something (a lock, an owner, a temporary folder), tells the parent whether
// it got it, holds it for a while or until the parent releases it, and ends.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarnik::testing {

class Helper_process {
 public:
  using Holding = std::shared_ptr<void>;

  // Forks; the child runs `take` and keeps what it returns. With `hold_for`
  // above zero the child lets go after that time by itself, else when the
  // parent calls release() (or ends this object). Returns once the child has
  // reported.
  explicit Helper_process(const std::function<Holding()>& take,
                          std::chrono::milliseconds hold_for = std::chrono::milliseconds(0)) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    if (::pipe(hold) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      char status = 'n';
      Holding holding;
      try {
        holding = take();
        status = 'y';
      } catch (...) {
      }
      (void)!::write(ready[1], &status, 1);
      if (hold_for.count() > 0) {
        std::this_thread::sleep_for(hold_for);
      } else {
        char c;
        (void)!::read(hold[0], &c, 1);  // returns when the parent closes its end
      }
      holding.reset();
      ::_exit(0);  // no exit handlers: the parent's state is not the child's to end
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char status = 'n';
    if (::read(ready[0], &status, 1) != 1) status = 'n';
    ::close(ready[0]);
    took_ = status == 'y';
  }
  ~Helper_process() {
    if (pid_ > 0) release();
  }
  Helper_process(const Helper_process&) = delete;
  Helper_process& operator=(const Helper_process&) = delete;

  // Whether the child got what it tried to take.
  bool took() const { return took_; }

  // Lets the child let go and waits until it has ended.
  void release() {
    if (pid_ <= 0) return;
    ::close(hold_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Ends the child at once, as a crash would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    release();
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool took_ = false;
};

}  // namespace sarnik::testing
