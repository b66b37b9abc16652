// The journal of a big book: writing and reading posteringer.csv of a million
// lines, the balances of every account, checking and posting a 1,000-line
// daybook against a million-line journal, and reading 200,000 lines with every
// balance beside `ledger -f FILE balance` on the same postings.
//
// The comparison with ledger runs both sides as child processes of their own
// (this program again, with --read-balances) so that wall time and peak
// resident size are measured the same way for each; it is printed before the
// Google Benchmark table.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/settings.hpp"

extern char** environ;

namespace sarnik {

// The benchmark's way into a book without a book folder.
class Book_test_access {
 public:
  static void set_up(Book& book, Layout layout, Journal journal) {
    book.name = "Stor bog";
    book.start_date = Simple_date(2024, 1, 1);
    book.end_date = Simple_date(2024, 12, 31);
    book.layout = std::move(layout);
    book.journal = std::move(journal);
  }
};

}  // namespace sarnik

namespace {

namespace fs = std::filesystem;
using namespace sarnik;

const Simple_date first_day(2024, 1, 1);
const Simple_date last_day(2024, 12, 31);

struct Workspace {
  fs::path root;
  fs::path journal_1m, journal_200k, ledger_200k;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kolvaro_journal_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    journal_1m = root / "posteringer_1m.csv";
    journal_200k = root / "posteringer_200k.csv";
    ledger_200k = root / "posteringer_200k.ledger";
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

// A journal as big as the sequence numbers allow, less room for one posting
// of 1,000 lines: 998,998 lines.
const Journal& journal_1m() {
  static const Journal journal = bench::big_book_journal(bench::big_book_postings(499'499));
  return journal;
}



void write_file(const fs::path& path, const Journal& journal) {
  std::ofstream out(path, std::ios::binary);
  write_journal(out, journal);
  out.close();
  if (!out) std::abort();
}

void ensure_200k_files() {
  Workspace& w = workspace();
  if (fs::exists(w.ledger_200k)) return;
  const auto postings = bench::big_book_postings(100'000);
  write_file(w.journal_200k, bench::big_book_journal(postings));
  std::ofstream ledger(w.ledger_200k, std::ios::binary);
  bench::write_ledger_journal(ledger, postings);
}

void ensure_1m_file() {
  if (!fs::exists(workspace().journal_1m)) write_file(workspace().journal_1m, journal_1m());
}

Journal read_file(const fs::path& path, const Layout& layout) {
  std::ifstream in(path, std::ios::binary);
  return read_journal(in, layout, first_day, last_day, 4);
}

// Every account's balance, the way the balance screen asks for them.
std::int64_t all_balances(const Book& book) {
  std::int64_t total = 0;
  for (const auto& [number, description] : book.get_layout())
    total += book.get_journal().account_balance(book, number).hundredths();
  return total;
}

void report_rss(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_write_journal_1m(benchmark::State& state) {
  const Journal& journal = journal_1m();
  for (auto _ : state) write_file(workspace().journal_1m, journal);
  state.counters["lines"] = static_cast<double>(journal.size());
  report_rss(state);
}

void BM_read_journal_1m_with_balances(benchmark::State& state) {
  ensure_1m_file();
  const Layout layout = bench::big_book_chart();
  for (auto _ : state) {
    Book book;
    Book_test_access::set_up(book, layout, read_file(workspace().journal_1m, layout));
    benchmark::DoNotOptimize(all_balances(book));
  }
  report_rss(state);
}

void BM_read_journal_200k_with_balances(benchmark::State& state) {
  ensure_200k_files();
  const Layout layout = bench::big_book_chart();
  for (auto _ : state) {
    Book book;
    Book_test_access::set_up(book, layout, read_file(workspace().journal_200k, layout));
    benchmark::DoNotOptimize(all_balances(book));
  }
}

// 500 two-line vouchers with voucher numbers the journal does not hold.
std::vector<Daybook_entry> daybook_1000() {
  std::vector<Daybook_entry> lines;
  for (int v = 0; v < 500; ++v) {
    const std::string voucher = std::to_string(600'001 + v);
    const std::string date = "2024-12-" + std::to_string(10 + v % 20);
    const std::string amount = std::to_string(100 + v) + ",50";
    lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(bench::account_number_of(12)), "",
                                  amount, "", ""});
    lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(bench::account_number_of(26)), "", "",
                                  amount, ""});
  }
  return lines;
}

const Book& book_1m() {
  static const Book book = [] {
    Book b;
    Book_test_access::set_up(b, bench::big_book_chart(), journal_1m());
    return b;
  }();
  return book;
}

void BM_check_daybook_1000_against_1m(benchmark::State& state) {
  const Book& book = book_1m();
  const auto daybook = daybook_1000();
  General_settings general;
  general.old_voucher_days = 20000;
  const Temporary_settings temporary;
  for (auto _ : state) {
    auto postings = book.get_journal().check(book, daybook, Daybook_vouchers{}, book.get_invoices(), Invoice_number{},
                                             book.get_vat_codes(), first_day, last_day, general, temporary, nullptr);
    benchmark::DoNotOptimize(postings.data());
  }
}

// What a commit does to the journal: post on a copy.
void BM_post_daybook_1000_onto_copy_of_1m(benchmark::State& state) {
  const Book& book = book_1m();
  const auto daybook = daybook_1000();
  General_settings general;
  general.old_voucher_days = 20000;
  const Temporary_settings temporary;
  for (auto _ : state) {
    Journal copy = book.get_journal();
    std::vector<Journaled_daybook_entry> posted;
    copy.add(book, daybook, Daybook_vouchers{}, posted, book.get_invoices(), Invoice_number{}, book.get_vat_codes(), first_day,
             last_day, general, temporary);
    benchmark::DoNotOptimize(copy.size());
  }
}

BENCHMARK(BM_write_journal_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_read_journal_1m_with_balances)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_read_journal_200k_with_balances)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_check_daybook_1000_against_1m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_post_daybook_1000_onto_copy_of_1m)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The comparison with ledger, child process against child process.

struct Child_figures {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

Child_figures run_child(std::vector<std::string> arguments, bool quiet) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Child_figures figures;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

Child_figures best_of(int runs, const std::vector<std::string>& arguments, bool quiet) {
  Child_figures best;
  for (int i = 0; i < runs; ++i) {
    const Child_figures f = run_child(arguments, quiet);
    if (!f.ok) return f;
    if (!best.ok || f.seconds < best.seconds) best.seconds = f.seconds;
    best.peak_mb = std::max(best.peak_mb, f.peak_mb);
    best.ok = true;
  }
  return best;
}

void compare_with_ledger() {
  ensure_200k_files();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const Child_figures ours = best_of(5, {self, "--read-balances", workspace().journal_200k.string()}, true);
  const Child_figures theirs = best_of(3, {"ledger", "-f", workspace().ledger_200k.string(), "balance"}, true);
  std::printf("\nposteringer.csv of 200,000 lines (100,000 two-line vouchers over 50 accounts), every balance:\n");
  std::printf("  kolvaro read_journal + balances: %8.3f s  peak %7.1f MB%s\n", ours.seconds, ours.peak_mb,
              ours.ok ? "" : "  (FAILED)");
  if (!theirs.ok) {
    std::printf("  ledger -f FILE balance: not run (is the Debian package ledger installed?)\n");
    return;
  }
  std::printf("  ledger -f FILE balance:          %8.3f s  peak %7.1f MB\n", theirs.seconds, theirs.peak_mb);
  const double time_ratio = ours.seconds / theirs.seconds;
  const double memory_ratio = ours.peak_mb / theirs.peak_mb;
  std::printf("  time ratio %.3f (goal <= 0.10: %s), memory ratio %.3f (goal <= 0.25: %s)\n", time_ratio,
              time_ratio <= 0.10 ? "met" : "MISSED", memory_ratio, memory_ratio <= 0.25 ? "met" : "MISSED");
}

// The child: read the file, compute every balance, print their sum.
int read_balances(const char* path) {
  Book book;
  const Layout layout = bench::big_book_chart();
  Book_test_access::set_up(book, layout, read_file(path, layout));
  std::printf("%lld\n", static_cast<long long>(all_balances(book)));
  return 0;
}

// Writes the 200,000-line book as posteringer.csv and as a ledger journal
// into a folder, for looking at them by hand.
int generate(const char* folder) {
  const auto postings = bench::big_book_postings(100'000);
  write_file(fs::path(folder) / "posteringer.csv", bench::big_book_journal(postings));
  std::ofstream ledger(fs::path(folder) / "posteringer.ledger", std::ios::binary);
  bench::write_ledger_journal(ledger, postings);
  return ledger.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  if (argc == 3 && std::strcmp(argv[1], "--read-balances") == 0) return read_balances(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return generate(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // First, while this process is still small: a child started by spawning
  // is charged the parent's resident size as its starting peak.
  compare_with_ledger();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
