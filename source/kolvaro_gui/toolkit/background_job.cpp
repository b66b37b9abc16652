#include "kolvaro_gui/toolkit/background_job.hpp"

#include <FL/Fl.H>

#include <chrono>

#include "foundation/contract.hpp"
#include "foundation/thread_start.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"

namespace sarnik {

Background_job::Background_job(Work work, bool wake_loop) {
  result_ = start_beside([this, work = std::move(work), wake_loop] {
    const std::function<void()> completion = [this, wake_loop] {
      if (wake_loop)
        signal_job_done(done_);
      else
        done_.exchange(true);
    };
    // The flag is set however the work ends, even if it never ran its
    // completion, so no wait can hang on a finished job.
    struct Ensure_done {
      Background_job* job;
      bool wake;
      ~Ensure_done() {
        if (!job->done_.exchange(true) && wake) Fl::awake();
      }
    } ensure_done{this, wake_loop};
    work(cancel_, completion);
  });
  // No thread to be had (a process limit reached): the work is done here and
  // now, and the waits find it done.
  if (result_.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) result_.wait();
}

Background_job::~Background_job() {
  if (result_.valid() && result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    cancel_.store(true);
    result_.wait();
  }
}

void Background_job::wait(const std::string& title, bool with_cancel) {
  run_with_wait_indicator(done_, title, with_cancel);
}

void Background_job::wait_to_end(const std::string& title) {
  constexpr std::chrono::milliseconds quiet{300};
  if (result_.wait_for(quiet) == std::future_status::ready) return;
  while (!done()) wait(title, false);
}

void Background_job::finish() {
  PRECONDITION(result_.valid());
  result_.get();
}

}  // namespace sarnik
