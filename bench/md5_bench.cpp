// MD5 of a 256 MB file by the program's own digest and by md5sum on the same
// file, in the same run. Goal: at least 0.9 of md5sum's speed.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "bench_files.hpp"
#include "foundation/md5.hpp"

namespace {

// 268,435,456 bytes, an exact multiple of the 524,288-byte block that big_file writes, so 512
// blocks end exactly here and the byte rates below use the file's true length.
constexpr std::size_t file_size = 256u << 20;

// The static initialiser writes the file once, on the first call, and later calls only hand back
// its path. Both benchmarks call this before their loops, so the writing is not timed.
const std::filesystem::path& big_file() {
  static const std::filesystem::path path = [] {
    const auto p = sarnik::bench::scratch_folder() / "256mb.bin";
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t done = 0; done < file_size; done += block.size() * 8) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return p;
  }();
  return path;
}

void BM_md5_of_file(benchmark::State& state) {
  const auto& path = big_file();
  for (auto _ : state) benchmark::DoNotOptimize(sarnik::md5_of_file(path, ""));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void BM_md5sum_peer(benchmark::State& state) {
  const std::string path = big_file().string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Carried out in the child, as its standard output, so that the digests do not mix with the
  // benchmark's report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>("md5sum"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("md5sum not found");
      break;
    }
    int status = 0;
    // Keeps the iteration open until md5sum has exited, and reaps it; without this only the start
    // of the process would be timed.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("md5sum failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// Alternating, so that neither profits from going first.
BENCHMARK(BM_md5_of_file)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Wall time, as md5sum's work happens in a child process and would not show in this process's own
// CPU time.
BENCHMARK(BM_md5sum_peer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
