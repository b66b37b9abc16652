// The power-on self-test as main runs it at every start, after the program's
// temporary folder is made: all thirteen groups, the daybook and book groups
// each with a scratch book of their own in that folder, on an ordinary disk.
// Goal: at most 0.3 s for the whole self-test.
//
// BM_self_test_first_run is the first call in a fresh process, as at a real
// start: it pays for building the Danish locale and its collator once. The
// other figures are later runs, whole and per group; every run makes new
// scratch books.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench_files.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/power_on_self_test.hpp"

namespace {

using namespace sarnik;

// A program file beside the repository's installation content.
const std::string program_path = KOLVARO_INSTALLATION_DIR "/kolvaro";

void BM_self_test_first_run(benchmark::State& state) {
  for (auto _ : state) power_on_self_test(program_path);
}
// Registered first so that it runs first, in a process where nothing has
// touched the units yet.
BENCHMARK(BM_self_test_first_run)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_self_test(benchmark::State& state) {
  for (auto _ : state) power_on_self_test(program_path);
}
BENCHMARK(BM_self_test)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_self_test_group(benchmark::State& state) {
  const auto groups = standard_post_groups(program_path);
  const Post_group& group = groups.at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(std::string(group.name));
  for (auto _ : state) group.run();
  if (!failed_tests.empty()) state.SkipWithError("a case failed");
}
BENCHMARK(BM_self_test_group)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The date group expects Danish local time, as main sets it.
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  const auto guard = create_temporary_directory(temporary_directory_prefix, bench::scratch_folder());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
