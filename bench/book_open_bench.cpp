// Opening a book folder whose journal has 1,000,000 lines (as many as its
// sequence numbers allow: 499,999 two-line vouchers over a chart of 50
// accounts): the whole open as the program does
// it, from the index and the folder lock through every register file with
// its checksum to the balance check. Goal: at most 1.5 s and 400 MB peak
// memory.
//
// The time is measured in this process; the peak memory in a fresh child
// process that does nothing but open the book (this program again, run with
// "--open <data folder>"), since this one also built the book.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"

extern char** environ;

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal) {
    book.journal = std::move(journal);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

// Two lines each: 999,998 journal lines, the most below the ceiling of
// sequence numbers (999,999); with its header the file has 999,999 lines.
constexpr int journal_vouchers = 499'999;
constexpr const char* book_name = "Stor bog 2024";
constexpr const char* about_text = "Kolvaro version 1.0.22\n";
constexpr const char* short_version = "v1.0.22";

fs::path data_folder() {
  const fs::path folder = bench::scratch_folder() / "data";
  fs::create_directories(folder);
  return folder;
}

// Writes the big book once per run.
const fs::path& big_book_folder() {
  static const fs::path folder = [] {
    const fs::path data = data_folder();
    Kolvaro_user_files files(data, about_text, short_version);
    General_settings general;
    Temporary_settings temporary;
    Book book = Book::create_new_book(files, general, temporary, book_name, Simple_date(2024, 1, 1),
                                      Simple_date(2024, 12, 31), bench::big_book_stored_chart(), Vat_codes{}, {},
                                      Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    Book_test_access::set_journal(book, bench::big_book_journal(bench::big_book_postings(journal_vouchers)));
    return data;
  }();
  return folder;
}

std::size_t open_once(const fs::path& data) {
  Kolvaro_user_files files(data, about_text, short_version);
  const General_settings general;
  const Temporary_settings temporary;
  const Book book = Book::open_existing_book(files, general, temporary, book_name);
  return book.get_journal().size();
}

void BM_open_book_1m_journal_lines(benchmark::State& state) {
  const fs::path& data = big_book_folder();
  Kolvaro_user_files files(data, about_text, short_version);
  const General_settings general;
  const Temporary_settings temporary;
  std::size_t lines = 0;
  for (auto _ : state) {
    Book book = Book::open_existing_book(files, general, temporary, book_name);
    lines = book.get_journal().size();
    state.PauseTiming();
    book = Book();  // the next open needs the folder lock
    state.ResumeTiming();
  }
  if (lines != 2 * journal_vouchers) state.SkipWithError("the journal has the wrong length");
  state.counters["journal_lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_open_book_1m_journal_lines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

struct Child_figures {
  double seconds = 0;  // the open, as the child measured it
  double peak_mb = 0;
  bool ok = false;
};

Child_figures open_in_child(const fs::path& data) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> arguments = {self, "--open", data.string()};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Child_figures figures;
  if (spawned != 0) {
    ::close(out[0]);
    return figures;
  }
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf", &figures.seconds) == 1;
  return figures;
}

void report_fresh_process_figures() {
  const fs::path& data = big_book_folder();
  Child_figures best;
  for (int run = 0; run < 3; ++run) {
    const Child_figures f = open_in_child(data);
    if (!f.ok) {
      std::printf("\nopening in a fresh process FAILED\n");
      return;
    }
    if (!best.ok || f.seconds < best.seconds) best.seconds = f.seconds;
    best.peak_mb = std::max(best.peak_mb, f.peak_mb);
    best.ok = true;
  }
  std::printf("\nopening the 1,000,000-line book in a fresh process (best of 3):\n");
  std::printf("  time %.3f s (goal <= 1.5 s: %s), peak memory %.1f MB (goal <= 400 MB: %s)\n", best.seconds,
              best.seconds <= 1.5 ? "met" : "MISSED", best.peak_mb, best.peak_mb <= 400 ? "met" : "MISSED");
}

// The child: open the book once, print the seconds it took.
int open_and_report(const char* data) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t lines = open_once(data);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %zu\n", seconds, lines);
  return lines == 2 * journal_vouchers ? 0 : 1;
}

}  // namespace
}  // namespace sarnik

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return sarnik::open_and_report(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  sarnik::report_fresh_process_figures();
  benchmark::Shutdown();
  return 0;
}
