#pragma once
// The uploader's wake-up call: a binary semaphore on a mutex and a condition
// variable. Releases before a wait count as one; a timed acquire ends early on
// a release. Any thread may release; one thread waits.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sarnik {

class Wake_semaphore {
 public:
  // Sets the value to 1 and wakes a waiting thread.
  void release();
  // Takes the value when it is 1, waiting at most `wait` for a release.
  // True when taken; false at the deadline.
  bool try_acquire_for(std::chrono::milliseconds wait);

 private:
  std::mutex mutex;
  std::condition_variable released;
  bool value = false;
};

}  // namespace sarnik
