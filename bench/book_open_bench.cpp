// Opening the posted big book (posted_big_book.hpp: 585,001 daybook lines
// posted in daybooks of 1,000, about 950,000 journal lines and a posted
// daybook line for each daybook line): the whole open as the program does it,
// from the index and the folder lock through every register file with its
// checksum to the balance check.
//
// Beside it, in the same run: ledger balancing the same transactions (the
// peer; every account's balance is compared with `ledger bal --flat` to the
// øre once), and reading every file of the book folder with its MD5 (the
// disk's limit: the bytes from the page cache and their fingerprint). Goals:
// at most 0.1 of ledger's time and at most 150 MB peak memory.
//
// The times and peak memory are measured in fresh child processes: this
// program again, run with "--open <data folder>", and ledger.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/md5.hpp"
#include "stored_big_book.hpp"

extern char** environ;

namespace sarnik {
namespace {

namespace fs = std::filesystem;

constexpr const char* book_name = "Stor bog 2024";
constexpr const char* about_text = "Kolvaro version 1.0.22\n";
constexpr const char* short_version = "v1.0.22";

struct Big_book_files {
  fs::path data;
  fs::path book_folder;
  fs::path ledger_file;
  std::size_t journal_lines = 0;
  std::size_t posted_lines = 0;
};

// The child's output and figures.
struct Child_figures {
  double seconds = 0;
  double processor_seconds = 0;
  double peak_mb = 0;
  bool ok = false;
  std::string output;
};

// Spawns `arguments` with stdout to `out`, stderr to /dev/null and `close`
// closed in the child.
pid_t spawn(std::vector<std::string> arguments, int out, int close) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (close >= 0) posix_spawn_file_actions_addclose(&actions, close);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Runs the program with its arguments (stdout to a pipe, stderr to
// /dev/null), and measures its wall time and peak memory. The kernel hands a
// spawned child its parent's peak resident size as its own starting peak, and
// this process holds the big book: the program is therefore started by a
// go-between, this program again with "--measure", which is small, being
// fresh from exec, and reports the figures on the pipe after the program's
// output.
Child_figures run_child(std::vector<std::string> arguments) {
  int out[2];
  if (::pipe(out) != 0) return {};
  arguments.insert(arguments.begin(), {fs::read_symlink("/proc/self/exe").string(), "--measure"});
  const pid_t pid = spawn(std::move(arguments), out[1], out[0]);
  ::close(out[1]);
  Child_figures figures;
  if (pid < 0) {
    ::close(out[0]);
    return figures;
  }
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    figures.output.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  // The go-between's line "<seconds> <processor seconds> <peak KiB>", after a
  // line end of its own.
  const std::size_t last = figures.output.size() < 2 ? std::string::npos : figures.output.rfind('\n', figures.output.size() - 2);
  if (last == std::string::npos) return figures;
  long peak_kb = 0;
  if (std::sscanf(figures.output.c_str() + last + 1, "%lf %lf %ld", &figures.seconds, &figures.processor_seconds,
                  &peak_kb) != 3)
    return figures;
  figures.output.resize(last);
  figures.peak_mb = static_cast<double>(peak_kb) / 1024.0;
  figures.ok = true;
  return figures;
}

// The go-between of run_child: runs the program, then prints its wall and
// processor time and peak resident size as a last line. Fails when the program does.
int measure(std::vector<std::string> arguments) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn(std::move(arguments), 1, -1);
  if (pid < 0) return 1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  const auto in_seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::printf("\n%.6f %.6f %ld\n", seconds, in_seconds(usage.ru_utime) + in_seconds(usage.ru_stime),
              static_cast<long>(usage.ru_maxrss));
  return 0;
}

std::uintmax_t folder_bytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Every account's balance in the book against ledger's, to the øre.
void compare_with_ledger(const Book& book, const fs::path& ledger_file) {
  const Child_figures run = run_child({"ledger", "-f", ledger_file.string(), "bal", "--flat", "--empty", "--no-total"});
  if (!run.ok) throw std::runtime_error("ledger bal --flat failed");
  const std::map<std::string, std::int64_t> peer = bench::read_ledger_balances(run.output);
  std::size_t compared = 0;
  for (const auto& [number, account] : book.get_layout()) {
    if (!account.is_regular_account()) continue;
    const Money ours = book.get_journal().balance(book, Account_or_invoice_number(number));
    const auto found = peer.find(number.to_string());
    const std::int64_t theirs = found == peer.end() ? 0 : found->second;
    if (ours.hundredths() != theirs)
      throw std::runtime_error("account " + number.to_string() + ": " + ours.to_string() + " here, " +
                               std::to_string(theirs) + " hundredths in ledger");
    ++compared;
  }
  std::printf("every balance of %zu accounts equals ledger bal --flat to the øre\n", compared);
}

// Writes the big book and its ledger journal once per run.
const Big_book_files& big_book() {
  static const Big_book_files files = [] {
    Big_book_files made;
    made.data = bench::scratch_folder() / "data";
    fs::create_directories(made.data);
    Kolvaro_user_files user_files(made.data, about_text, short_version);
    General_settings general;
    general.old_voucher_days = 20000;
    const Temporary_settings temporary;
    const Book book = bench::make_posted_big_book(user_files, general, temporary, book_name, false);
    made.book_folder = book.get_folder();
    made.journal_lines = book.get_journal().size();
    made.posted_lines = book.get_journaled_daybook_entries().size();
    made.ledger_file = bench::scratch_folder() / "bog.ledger";
    {
      std::ofstream out(made.ledger_file, std::ios::binary);
      bench::write_ledger_journal(out, book.get_journal());
    }
    std::printf("posted big book: %zu journal lines, %zu posted daybook lines, %.1f MB in its folder\n",
                made.journal_lines, made.posted_lines, static_cast<double>(folder_bytes(made.book_folder)) / 1e6);
    compare_with_ledger(book, made.ledger_file);
    return made;
  }();
  return files;
}

std::size_t open_once(const fs::path& data) {
  Kolvaro_user_files files(data, about_text, short_version);
  const General_settings general;
  const Temporary_settings temporary;
  const Book book = Book::open_existing_book(files, general, temporary, book_name);
  return book.get_journal().size();
}

void BM_open_posted_big_book(benchmark::State& state) {
  const Big_book_files& b = big_book();
  Kolvaro_user_files files(b.data, about_text, short_version);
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
  if (lines != b.journal_lines) state.SkipWithError("the journal has the wrong length");
  state.counters["journal_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_open_posted_big_book)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every file of the book folder read from the page cache with its MD5.
double read_and_fingerprint(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    MD5Sum sum;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
      sum.update(buffer.data(), static_cast<std::uint32_t>(got));
    ::close(fd);
    benchmark::DoNotOptimize(sum.finalize());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_read_and_md5_of_the_book_folder(benchmark::State& state) {
  const Big_book_files& b = big_book();
  for (auto _ : state) benchmark::DoNotOptimize(read_and_fingerprint(b.book_folder));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder_bytes(b.book_folder)));
}
BENCHMARK(BM_read_and_md5_of_the_book_folder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void report_fresh_process_figures() {
  const Big_book_files& b = big_book();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Child_figures ours, peer;
  double disk = 0;
  const auto take = [](Child_figures& best, const Child_figures& run) {
    best.seconds = best.ok ? std::min(best.seconds, run.seconds) : run.seconds;
    best.processor_seconds = best.ok ? std::min(best.processor_seconds, run.processor_seconds) : run.processor_seconds;
    best.peak_mb = std::max(best.peak_mb, run.peak_mb);
    best.ok = true;
  };
  // Turn about, so that a busy moment of the machine does not fall on one
  // side only; the best of each counts.
  for (int run = 0; run < 3; ++run) {
    const Child_figures o = run_child({self, "--open", b.data.string()});
    if (!o.ok) {
      std::printf("\nopening in a fresh process FAILED\n");
      return;
    }
    take(ours, o);
    const double d = read_and_fingerprint(b.book_folder);
    if (run == 0 || d < disk) disk = d;
    if (run == 2) continue;
    const Child_figures l = run_child({"ledger", "-f", b.ledger_file.string(), "bal"});
    if (!l.ok) {
      std::printf("\nledger FAILED\n");
      return;
    }
    take(peer, l);
  }
  const double ratio = ours.seconds / peer.seconds;
  std::printf("\nopening the posted big book in a fresh process (best of 3; ledger best of 2):\n");
  std::printf("  open %.3f s (processor %.3f s), peak memory %.1f MB (goal <= 150 MB: %s)\n", ours.seconds,
              ours.processor_seconds, ours.peak_mb, ours.peak_mb <= 150 ? "met" : "MISSED");
  std::printf("  ledger bal %.3f s (processor %.3f s), peak memory %.1f MB\n", peer.seconds, peer.processor_seconds,
              peer.peak_mb);
  std::printf("  ratio to ledger %.3f (goal <= 0.1: %s)\n", ratio, ratio <= 0.1 ? "met" : "MISSED");
  std::printf("  reading and MD5 of the folder's files %.3f s: the open takes %.1f times that\n", disk,
              ours.seconds / disk);
}

// The child: open the book once, print the seconds it took.
int open_and_report(const char* data) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t lines = open_once(data);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %zu\n", seconds, lines);
  return lines > 0 ? 0 : 1;
}

}  // namespace
}  // namespace sarnik

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return sarnik::open_and_report(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0)
    return sarnik::measure(std::vector<std::string>(argv + 2, argv + argc));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  sarnik::report_fresh_process_figures();
  benchmark::Shutdown();
  return 0;
}
