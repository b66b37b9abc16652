#pragma once
// No thread to be had, as when the system's process limit is reached: while a
// No_thread_to_be_had lives, every start of a thread in the process fails with
// EAGAIN (std::thread and std::async throw std::system_error, "Resource
// temporarily unavailable"), and the program's own starts take their fallback
// (Scoped_thread_refusal). Make it and end it on the test's own thread while
// no other thread of the test starts one.
#include "foundation/thread_start.hpp"

namespace sarnik::testing {

class No_thread_to_be_had {
 public:
  No_thread_to_be_had();
  ~No_thread_to_be_had();
  No_thread_to_be_had(const No_thread_to_be_had&) = delete;
  No_thread_to_be_had& operator=(const No_thread_to_be_had&) = delete;

 private:
  Scoped_thread_refusal refusal_;
};

}  // namespace sarnik::testing
