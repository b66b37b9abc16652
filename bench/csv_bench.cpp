// Reading a 100 MB journal-shaped CSV file (about 850,000 rows of the journal's
// seven quoted columns) through the CSV reader, beside a plain line-by-line
// read of the same file. Goal: at least 150 MB/s.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "foundation/csv.hpp"

namespace {

// A lower bound of 104,857,600 bytes: the generator checks it after each whole row, so the file
// ends at most one row beyond it.
constexpr std::size_t target_size = 100u << 20;

// The file is written once, on the first call, and both benchmarks share it. They call this before
// their timing loops, so generating it is not measured.
const std::filesystem::path& journal_file() {
  static const std::filesystem::path path = [] {
    const auto p = sarnik::bench::scratch_folder() / "posteringer.csv";
    std::ofstream out(p, std::ios::binary);
    sarnik::csv::writer writer(out, {"sekvensnummer", "bilag", "dato", "konto", "tekst", "beløb", "stempel"},
                               sarnik::csv::dialect{';', true});
    // One text in six holds quote marks, so the reader also meets quotes inside quoted fields.
    const char* texts[] = {"Køb af kontorartikler hos Jensen & Søn ApS", "Salg, faktura", "Husleje marts",
                           "Moms \"udgående\"", "Løn", "Bankgebyr"};
    std::size_t written = 0;
    for (int n = 1; written < target_size; ++n) {
      std::string amount = n % 2 ? "-" : "";
      amount += std::to_string(n % 9973);
      amount += '.';
      amount += std::to_string(n % 1000);
      amount += ",50";
      // The zero is added for months 1 to 9: n = 8 gives 2024-09-15, n = 9 gives 2024-10-15 and n
      // = 12 starts again at 2024-01-15.
      std::string date = n % 12 < 9 ? "2024-0" : "2024-";
      date += std::to_string(n % 12 + 1);
      date += "-15";
      const std::vector<std::string> row = {std::to_string(n),
                                            std::to_string(n / 2 + 1),
                                            date,
                                            std::to_string(1000 + n % 7000),
                                            std::string(texts[n % 6]) + " " + std::to_string(n),
                                            amount,
                                            "2024-03-15T10:12:13Z|bruger|kontor-pc"};
      writer.write_record(row);
      // On a failed stream tellp gives -1, which turns into the largest size_t and ends the loop.
      written = static_cast<std::size_t>(out.tellp());
    }
    return p;
  }();
  return path;
}

void BM_csv_read_journal(benchmark::State& state) {
  const auto& path = journal_file();
  const auto size = std::filesystem::file_size(path);
  std::size_t records = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    sarnik::csv::reader reader(in, true, sarnik::csv::dialect{0, true});
    std::vector<std::string> record;
    // Reset in each iteration, so the counter reports the records of one pass, not their sum.
    records = 0;
    while (reader.read_record(record)) ++records;
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Splits at line ends without looking at quotes or delimiters, which shows what the stream and
// line copying cost alone.
void BM_getline_peer(benchmark::State& state) {
  const auto& path = journal_file();
  const auto size = std::filesystem::file_size(path);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// With real time the bytes per second are by the wall clock, so waiting for the file counts too.
BENCHMARK(BM_csv_read_journal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_getline_peer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
