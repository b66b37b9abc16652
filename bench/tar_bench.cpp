// Archiving and unpacking a 500 MB folder of 2,000 files, beside GNU tar on the
// same folder in the same run. Our writer syncs the archive to disk before it
// reports it complete, so GNU tar's archive is synced too ("sync FILE") for a
// like-for-like figure. Throughput is in bytes of file data per second; the
// process's peak resident size shows that memory does not grow with the data.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/tar_archive.hpp"
#include "foundation/tar_unpack.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int file_count = 2000;
constexpr std::int64_t total_bytes = 500'000'000;

struct Workspace {
  fs::path root, folder, ours, theirs;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kolvaro_tar_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    folder = root / "book";
    ours = root / "book.kolbak";
    theirs = root / "book.tar";
    // 2,000 files in 20 sub-folders, 250,000 bytes each, of random bytes (so
    // nothing along the way can shortcut runs of zeros).
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> words(total_bytes / file_count / 8);
    for (int f = 0; f < file_count; ++f) {
      const fs::path sub = folder / ("bilag_" + std::to_string(f % 20));
      fs::create_directories(sub);
      for (auto& w : words) w = random();
      std::ofstream out(sub / ("voucher_" + std::to_string(f) + ".pdf"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 8));
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

std::string quoted(const fs::path& p) {
  std::string text = "'";
  text += p.string();
  text += '\'';
  return text;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * total_bytes);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Before each timed round the previous result is removed and everything
// written so far is flushed, so no round pays for another's write-back.
void clean(const fs::path& path, bool as_folder) {
  fs::remove_all(path);
  if (as_folder) fs::create_directory(path);
  ::sync();
}

void BM_pack_folder(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.ours, false);
    state.ResumeTiming();
    sarnik::tar::pack_folder(w.folder, w.ours, nullptr, "kolbak - Kolvaro sikkerhedskopi");
  }
  report(state);
}

void BM_gnu_tar_create_and_sync(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.theirs, false);
    state.ResumeTiming();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.folder) + " . && sync " + quoted(w.theirs));
  }
  report(state);
}

void BM_gnu_tar_create(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.theirs, false);
    state.ResumeTiming();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.folder) + " .");
  }
  report(state);
}

void BM_unpack(benchmark::State& state) {
  Workspace& w = workspace();
  if (!fs::exists(w.ours)) sarnik::tar::pack_folder(w.folder, w.ours, nullptr, "kolbak - Kolvaro sikkerhedskopi");
  const fs::path target = w.root / "unpacked";
  for (auto _ : state) {
    state.PauseTiming();
    clean(target, true);
    state.ResumeTiming();
    sarnik::tar::unpack(target, w.ours);
  }
  report(state);
}

void BM_gnu_tar_extract(benchmark::State& state) {
  Workspace& w = workspace();
  if (!fs::exists(w.theirs)) run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.folder) + " .");
  const fs::path target = w.root / "unpacked";
  for (auto _ : state) {
    state.PauseTiming();
    clean(target, true);
    state.ResumeTiming();
    run("tar xf " + quoted(w.theirs) + " -C " + quoted(target));
  }
  report(state);
}

BENCHMARK(BM_pack_folder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_gnu_tar_create_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_gnu_tar_create)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_unpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_gnu_tar_extract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
