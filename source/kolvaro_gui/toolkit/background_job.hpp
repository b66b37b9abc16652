#pragma once
// A long operation run on a job thread of its own while the user-interface
// thread keeps the event loop going under the wait dialogue. At most one job
// runs at a time (the wait dialogue is modal). The job's exception is carried
// to the user-interface thread and raised there after the thread is joined.
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace sarnik {

class Background_job {
 public:
  // The job's work: it reads `cancel` where it can stop (and then throws
  // user_cancel), and runs `completion` exactly once as its last action,
  // also when it ends with an exception.
  using Work = std::function<void(const std::atomic<bool>& cancel, const std::function<void()>& completion)>;

  // Starts the job thread. `completion` defaults to signal_job_done on the
  // job's done flag; `wake_loop` false gives a completion that only sets the
  // flag (the wait then notices within one animation step). A failure to
  // start the thread throws std::system_error.
  explicit Background_job(Work work, bool wake_loop = true);
  Background_job(const Background_job&) = delete;
  Background_job& operator=(const Background_job&) = delete;
  // A job still running is asked to cancel and joined: the thread never
  // outlives its job object.
  ~Background_job();

  bool done() const { return done_.load(); }
  const std::atomic<bool>& done_flag() const { return done_; }
  void cancel() { cancel_.store(true); }
  bool cancelled() const { return cancel_.load(); }

  // One wait under the wait dialogue (run_with_wait_indicator); returns when
  // the job is done or the user closed the dialogue.
  void wait(const std::string& title, bool with_cancel);

  // Joins the thread and raises the job's exception, if any, here.
  // Precondition: not finished before.
  void finish();

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> cancel_{false};
  std::future<void> result_;
  std::thread thread_;
};

}  // namespace sarnik
