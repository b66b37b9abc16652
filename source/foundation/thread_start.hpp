#pragma once
// Work beside the caller on a thread of its own. The engine starts such
// threads here, so that a test can make every start fail as it does when the
// system has no thread left to give (Scoped_thread_refusal). The work is
// watched by the starter's System_failure_watch, as if the starter did it.
#include <cstddef>
#include <functional>
#include <future>

namespace sarnik {

// Runs `work` on a thread of its own, begun at once, or, when no thread can
// be had, later on the thread that waits for the returned future (get() or
// wait(); wait_for then reports it deferred). Either way the work runs once
// and the future carries its exception.
std::future<void> start_beside(std::function<void()> work);

// Calls work(i) for every i below `count`, on at most `threads` threads: the
// caller's and as many helper threads as can be had (the caller alone when
// none can). For work that mostly waits (for the disk), so that the waits
// overlap. Returns once every call has returned; when one throws, the calls
// not yet begun are left out and its exception is raised.
void side_by_side(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

// While one lives, start_beside and side_by_side find no thread to be had.
// For tests: made and ended while no other thread starts work here.
class Scoped_thread_refusal {
 public:
  Scoped_thread_refusal();
  ~Scoped_thread_refusal();
  Scoped_thread_refusal(const Scoped_thread_refusal&) = delete;
  Scoped_thread_refusal& operator=(const Scoped_thread_refusal&) = delete;
};

}  // namespace sarnik
