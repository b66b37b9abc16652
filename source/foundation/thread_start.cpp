#include "foundation/thread_start.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/os_error.hpp"

namespace sarnik {
namespace {

std::atomic<int> refusals{0};

}  // namespace

std::future<void> start_beside(std::function<void()> work) {
  // The starter's failure watch watches the work too; the future's end waits
  // for the work, so the watch (made before it) outlives it.
  std::function<void()> watched = [watch = System_failure_watch::innermost(), work = std::move(work)] {
    const System_failure_watch::Adopted adopted(watch);
    work();
  };
  try {
    if (refusals.load(std::memory_order_acquire) > 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // The thread gets a copy: a start that fails destroys what it was given,
    // and the work must still be here to be done.
    return std::async(std::launch::async, watched);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(watched));
  }
}

void side_by_side(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto run = [&]() noexcept {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> helpers;
  System_failure_watch* const watch = System_failure_watch::innermost();  // the helpers note where the caller does
  if (refusals.load(std::memory_order_acquire) == 0) {
    for (std::size_t t = 1; t < std::min(threads, count); ++t) {
      try {
        helpers.emplace_back([&run, watch] {
          const System_failure_watch::Adopted adopted(watch);
          run();
        });
      } catch (const std::system_error&) {
        break;  // fewer helpers, the same work
      }
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

Scoped_thread_refusal::Scoped_thread_refusal() { refusals.fetch_add(1, std::memory_order_acq_rel); }

Scoped_thread_refusal::~Scoped_thread_refusal() { refusals.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace sarnik
