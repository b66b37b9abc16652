#pragma once
// A long operation run on a job thread of its own while the user-interface
// thread keeps the event loop going under the wait dialogue. At most one job
// runs at a time (the wait dialogue is modal). The job's exception is carried
// to the user-interface thread and raised there after the thread is joined.
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace sarnik {

class Background_job {
 public:
  // The job's work: it reads `cancel` where it can stop (and then throws
  // user_cancel), and runs `completion` exactly once as its last action,
  // also when it ends with an exception.
  using Work = std::function<void(const std::atomic<bool>& cancel, const std::function<void()>& completion)>;

  // Starts the job thread. `completion` defaults to signal_job_done on the
  // job's done flag; `wake_loop` false gives a completion that only sets the
  // flag (the wait then notices within one animation step). When no thread
  // can be had (start_beside), the work is done here, before the constructor
  // returns, and the job is done.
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

  // Waits until the job is done: a moment quietly (a quick job would only
  // flash the dialogue), then under the wait dialogue titled `title`, which
  // cannot be cancelled.
  void wait_to_end(const std::string& title);

  // Joins the thread and raises the job's exception, if any, here.
  // Precondition: not finished before.
  void finish();

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> cancel_{false};
  std::future<void> result_;  // of the job thread, which its end joins
};

// Runs `work` on a job thread and hands back its result here, or raises its
// exception here, keeping the window alive under the wait dialogue titled
// `title` when it takes long (Background_job::wait_to_end). `work` must touch
// no widget. User-interface thread only.
template <class Work>
auto run_behind_wait_indicator(const std::string& title, Work work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  Background_job job([&](const std::atomic<bool>&, const std::function<void()>&) { result.emplace(work()); });
  job.wait_to_end(title);
  job.finish();
  return std::move(*result);
}

}  // namespace sarnik
