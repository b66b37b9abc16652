#include "support/no_thread.hpp"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<int> refusing{0};

}  // namespace

// Every thread of a test binary starts here, in place of the system's own
// pthread_create (which it calls, through whatever the sanitizers put before
// it, when threads are to be had).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  if (refusing.load(std::memory_order_acquire) > 0) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto system_create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return system_create(thread, attributes, start, argument);
}

namespace sarnik::testing {

No_thread_to_be_had::No_thread_to_be_had() { refusing.fetch_add(1, std::memory_order_acq_rel); }

No_thread_to_be_had::~No_thread_to_be_had() { refusing.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace sarnik::testing
