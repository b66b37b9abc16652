#include "foundation/thread_start.hpp"

#include <atomic>
#include <system_error>
#include <utility>

namespace sarnik {
namespace {

std::atomic<int> refusals{0};

}  // namespace

std::future<void> start_beside(std::function<void()> work) {
  try {
    if (refusals.load(std::memory_order_acquire) > 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // The thread gets a copy: a start that fails destroys what it was given,
    // and the work must still be here to be done.
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

Scoped_thread_refusal::Scoped_thread_refusal() { refusals.fetch_add(1, std::memory_order_acq_rel); }

Scoped_thread_refusal::~Scoped_thread_refusal() { refusals.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace sarnik
