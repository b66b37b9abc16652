/*
 * Hands a wake-up from one thread to another through a mutex-guarded flag.
 */
#include "remote_backup/wake_semaphore.hpp"

namespace sarnik {

void Wake_semaphore::release() {
  {
    const std::lock_guard lock(mutex);
    value = true;
  }
  released.notify_one();
}

bool Wake_semaphore::try_acquire_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex);
  // Testing the flag filters out spurious wake-ups and catches earlier releases.
  if (!released.wait_for(lock, wait, [this] { return value; })) return false;
  value = false;
  return true;
}

}  // namespace sarnik
