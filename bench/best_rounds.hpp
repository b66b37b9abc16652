#pragma once
// Rounds timed one by one, the best kept, for the benchmarks of a data folder
// of many books: each round waits for the disk, and the best of them is the
// figure least disturbed by what else the machine does. The processor time
// of every thread of the process is kept beside it, the least of the rounds:
// the work's own cost, which the disk's waits do not blur. Use with
// UseManualTime().
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace sarnik::bench {

class Rounds {
 public:
  explicit Rounds(benchmark::State& state) : state_(state) {}

  // Times one round of `work`.
  template <class Work>
  void time(const Work& work) {
    const double processor_start = processor_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state_.SetIterationTime(seconds);
    best_ = std::min(best_, seconds);
    least_processor_ = std::min(least_processor_, processor_seconds() - processor_start);
  }

  // The counters "books", "best_s" and "ms_per_book" of the best round, and
  // "cpu_s", the least processor time of a round.
  void report(int books) {
    state_.counters["books"] = books;
    state_.counters["best_s"] = best_;
    state_.counters["ms_per_book"] = best_ * 1000.0 / books;
    state_.counters["cpu_s"] = least_processor_;
  }

 private:
  static double processor_seconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  benchmark::State& state_;
  double best_ = std::numeric_limits<double>::max();
  double least_processor_ = std::numeric_limits<double>::max();
};

}  // namespace sarnik::bench
