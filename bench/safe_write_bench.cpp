// Writing a 20 MB file through the checksummed safe writer (temporary file,
// fingerprint, sidecar, fsync, rename, folder fsync), beside a plain
// std::ofstream write of the same bytes with and without fsync.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "bench_files.hpp"
#include "foundation/checksummed_file.hpp"

namespace {

constexpr std::size_t file_size = 20u << 20;

const std::string& content() {
  static const std::string text = [] {
    std::string t;
    t.reserve(file_size);
    for (int n = 1; t.size() < file_size; ++n) {
      t += '"';
      t += std::to_string(n);
      t += "\";\"2024-03-15\";\"1010\";\"Køb af varer\";\"-1.234,56\"\n";
    }
    t.resize(file_size);
    return t;
  }();
  return text;
}

// Written in pieces of one CSV line's size, as the register writers do.
template <class Stream>
void write_lines(Stream& out) {
  const std::string& text = content();
  for (std::size_t i = 0; i < text.size(); i += 64) out.write(text.data() + i, static_cast<std::streamsize>(std::min<std::size_t>(64, text.size() - i)));
}

void BM_checksummed_safe_write(benchmark::State& state) {
  content();  // made before the clock runs
  const auto path = sarnik::bench::scratch_folder() / "safe.csv";
  for (auto _ : state) {
    sarnik::fingerprint_protected_ofile out(path);
    write_lines(out);
    out.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void BM_ofstream_peer(benchmark::State& state) {
  const auto path = sarnik::bench::scratch_folder() / "plain.csv";
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write_lines(out);
    out.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void BM_ofstream_fsync_peer(benchmark::State& state) {
  const auto path = sarnik::bench::scratch_folder() / "synced.csv";
  for (auto _ : state) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      write_lines(out);
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

BENCHMARK(BM_checksummed_safe_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ofstream_peer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ofstream_fsync_peer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
