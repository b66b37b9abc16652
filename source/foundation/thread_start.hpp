#pragma once
// Work beside the caller on a thread of its own. The engine starts such
// threads here, so that a test can make every start fail as it does when the
// system has no thread left to give (Scoped_thread_refusal).
#include <functional>
#include <future>

namespace sarnik {

// Runs `work` on a thread of its own, begun at once, or, when no thread can
// be had, later on the thread that waits for the returned future (get() or
// wait(); wait_for then reports it deferred). Either way the work runs once
// and the future carries its exception.
std::future<void> start_beside(std::function<void()> work);

// While one lives, start_beside finds no thread to be had. For tests: made
// and ended while no other thread calls start_beside.
class Scoped_thread_refusal {
 public:
  Scoped_thread_refusal();
  ~Scoped_thread_refusal();
  Scoped_thread_refusal(const Scoped_thread_refusal&) = delete;
  Scoped_thread_refusal& operator=(const Scoped_thread_refusal&) = delete;
};

}  // namespace sarnik
