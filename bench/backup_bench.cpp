// Backing up and restoring a 1 GB data folder of 20 books, and backing up a
// data folder of 300 small books, beside GNU tar on the same data in the same
// run. Our backup stamps every book and syncs the
// archive before it reports it complete, and our restore unpacks the archive,
// reads every book as opening it would, copies every book into the data
// folder and syncs it before the new index is written, then removes the books
// it replaced; GNU tar's archive and extracted tree are synced too ("sync")
// for a like-for-like figure, and the restore is set beside both a bare
// extraction and one that first removes the earlier extraction. The backup
// of the small books is set beside tar in turns, with the ratios of wall time
// and of processor time, on the machine as it is, with busy loops beside it
// and with another program writing to the disk; and the backup of a data
// folder of one book of a million lines beside tar. Throughput is in bytes of
// book data per second.
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/restore.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "small_books.hpp"
#include "stored_big_book.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sarnik;

constexpr int book_count = 20;
constexpr int vouchers_per_book = 25;
constexpr std::int64_t voucher_bytes = 2'000'000;  // 20 x 25 x 2 MB = 1 GB

void write_random(const fs::path& path, std::mt19937_64& random, std::int64_t bytes) {
  std::vector<std::uint64_t> words(static_cast<std::size_t>(bytes / 8));
  for (auto& w : words) w = random();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 8));
}

struct Workspace {
  fs::path root, data, ours, theirs, extracted;
  std::unique_ptr<Kolvaro_user_files> files;
  std::unique_ptr<Temporary_directory_guard> temporary;
  std::int64_t total_bytes = 0;

  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kolvaro_backup_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    data = root / "data";
    ours = root / "alt.kolsysbak";
    theirs = root / "alt.tar";
    extracted = root / "extracted";
    fs::create_directories(data);
    fs::create_directories(root / "tmp");
    temporary = std::make_unique<Temporary_directory_guard>(create_temporary_directory("kolvaro-temp-", root / "tmp"));
    files = std::make_unique<Kolvaro_user_files>(data, "Kolvaro\n", "Kolvaro");
    std::mt19937_64 random(42);
    // Books as the program makes them (a system restore reads every book
    // before it replaces any), their voucher folders filled to the weight.
    const General_settings general;
    const Temporary_settings temporary;
    Layout chart;
    chart.add_account(Account_description(Account_number{1000}, "Salg", Account_type::income, "", "-",
                                          Account_number{}, false, ERST_account_number{}));
    for (int b = 0; b < book_count; ++b) {
      fs::path folder;
      {
        const Book book = Book::create_new_book(*files, general, temporary, "Regnskab " + std::to_string(b + 1),
                                                Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart,
                                                Vat_codes{}, {}, Customers{}, {}, Invoices{}, Debtor_accounting_data{},
                                                {});
        folder = book.get_folder();
      }
      fs::create_directories(folder / "bilag");
      for (int v = 0; v < vouchers_per_book; ++v)
        write_random(folder / "bilag" / (std::to_string(v + 1) + " - faktura.pdf"), random, voucher_bytes);
    }
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.is_regular_file()) total_bytes += static_cast<std::int64_t>(entry.file_size());
  }
  ~Workspace() {
    files.reset();
    temporary.reset();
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

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string book_list() {
  std::string list = "index.csv index.csv.checksum";
  for (int b = 1; b <= book_count; ++b) list += " " + std::to_string(b);
  return list;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * workspace().total_bytes);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Before each timed round the previous result is removed and everything
// written so far is flushed, so no round pays for another's write-back.
void clean(const fs::path& path) {
  fs::remove_all(path);
  ::sync();
}

void BM_backup_system(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.ours);
    state.ResumeTiming();
    backup_system(*w.files, w.ours, nullptr, {});
  }
  report(state);
}

void BM_gnu_tar_create_and_sync(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.theirs);
    state.ResumeTiming();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.data) + " " + book_list() + " && sync " + quoted(w.theirs));
  }
  report(state);
}

// Unpacking the archive and replacing every book of the data folder with it.
void BM_restore_system(benchmark::State& state) {
  Workspace& w = workspace();
  if (!fs::exists(w.ours)) backup_system(*w.files, w.ours, nullptr, {});
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
    const fs::path unpacked = unpack_system_backup(w.ours, w.files->get_user_file_dir()).folder;
    restore_system(*w.files, unpacked);
    state.PauseTiming();
    remove_quietly(unpacked);
    state.ResumeTiming();
  }
  report(state);
}

void BM_gnu_tar_extract_and_sync(benchmark::State& state) {
  Workspace& w = workspace();
  if (!fs::exists(w.theirs)) run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.data) + " " + book_list());
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.extracted);
    fs::create_directory(w.extracted);
    state.ResumeTiming();
    run("tar xf " + quoted(w.theirs) + " -C " + quoted(w.extracted) + " && sync");
  }
  report(state);
}


// What a restore with GNU tar would do: remove the books extracted before,
// extract, sync. Our restore removes the old books too (after the new ones
// are in place), and on a file system mounted with online discard, as this
// machine's is, removing a gigabyte takes about as long as extracting it.
void BM_gnu_tar_replace_and_sync(benchmark::State& state) {
  Workspace& w = workspace();
  if (!fs::exists(w.theirs)) run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.data) + " " + book_list());
  if (!fs::exists(w.extracted)) {
    fs::create_directory(w.extracted);
    run("tar xf " + quoted(w.theirs) + " -C " + quoted(w.extracted));
  }
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
    run("rm -rf " + quoted(w.extracted) + " && mkdir " + quoted(w.extracted) + " && tar xf " + quoted(w.theirs) +
        " -C " + quoted(w.extracted) + " && sync");
  }
  report(state);
}

// 300 small books as the program makes them (a chart, a few daybook lines),
// the weight of a bookkeeper's office: a system backup of them is mostly the
// stamps it writes into every book, each the safe way.
constexpr int small_book_count = 300;

struct Small_books {
  fs::path root, data, ours, theirs;
  std::unique_ptr<Kolvaro_user_files> files;
  std::int64_t total_bytes = 0;

  Small_books() {
    std::string pattern = (fs::temp_directory_path() / "kolvaro_backup_bench_small_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    data = root / "data";
    ours = root / "små.kolsysbak";
    theirs = root / "små.tar";
    fs::create_directories(data);
    files = std::make_unique<Kolvaro_user_files>(data, "Kolvaro\n", "Kolvaro");
    // Made without syncs: only the backups are timed.
    bench::make_small_books(*files, small_book_count,
                            [](int b) { return "Lille regnskab " + std::to_string(b + 1); });
    ::sync();
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.is_regular_file()) total_bytes += static_cast<std::int64_t>(entry.file_size());
  }
  ~Small_books() {
    files.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string book_list() const {
    std::string list = "index.csv index.csv.checksum";
    for (int b = 1; b <= small_book_count; ++b) list += " " + std::to_string(b);
    return list;
  }
};

Small_books& small_books() {
  static Small_books w;
  return w;
}

void report_small(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * small_books().total_bytes);
  state.counters["books"] = small_book_count;
}

double processor_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Other programs at work beside the one measured, until the object ends:
// processes that only spin, as they keep a machine busy, and one that writes
// a big file over and over into `folder`, as a download or a copy keeps a
// disk busy. They are reaped only at the end, so their processor time never
// counts among the children's while tar is measured.
class Other_programs {
 public:
  Other_programs(int busy_loops, bool writer, const fs::path& folder) {
    for (int i = 0; i < busy_loops; ++i) {
      start([] {
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
      });
    }
    if (!writer) return;
    const fs::path path = folder / "other program's file";
    const std::vector<char> block(1 << 20, 'w');  // made before the fork: the child only writes
    start([&] {
      // Written over in place, not cut short: what it wrote stays to be
      // written to the disk.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      for (off_t at = 0; fd >= 0; at = (at + 1) % 512)
        if (::pwrite(fd, block.data(), block.size(), at << 20) < 0) break;
    });
  }
  ~Other_programs() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  Other_programs(const Other_programs&) = delete;
  Other_programs& operator=(const Other_programs&) = delete;

 private:
  template <class Work>
  void start(const Work& work) {
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      work();
      ::_exit(0);
    }
    pids_.push_back(pid);
  }

  std::vector<pid_t> pids_;
};

// The figures of one round, and the middle of many rounds.
struct Round {
  double seconds = 0;
  double processor_seconds = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Our system backup of the 300 small books and tar + sync of the same books,
// one after the other in each round, so that both meet the machine as it is
// at that moment. The wall time and the processor time of each (ours: this
// process with all its threads; tar's: the shell, tar and sync), the middle
// of the rounds, and the ratios of ours to tar's, the middle of the rounds'
// ratios. The arguments are the number of busy loops beside it and whether
// a program writes beside it (0 and 0: the machine as it is; its load average
// is given too).
void BM_backup_system_beside_tar_300_small_books(benchmark::State& state) {
  Small_books& w = small_books();
  const Other_programs others(static_cast<int>(state.range(0)), state.range(1) != 0, w.root);
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> our_seconds, our_processor_seconds, tar_seconds, tar_processor_seconds, wall_ratios,
      processor_ratios;
  for (auto _ : state) {
    clean(w.ours);
    double processor = processor_seconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    backup_system(*w.files, w.ours, nullptr, {});
    const Round ours{since(start), processor_seconds(RUSAGE_SELF) - processor};
    state.SetIterationTime(ours.seconds);

    clean(w.theirs);
    processor = processor_seconds(RUSAGE_CHILDREN);
    start = std::chrono::steady_clock::now();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.data) + " " + w.book_list() + " && sync " + quoted(w.theirs));
    const Round theirs{since(start), processor_seconds(RUSAGE_CHILDREN) - processor};

    our_seconds.push_back(ours.seconds);
    our_processor_seconds.push_back(ours.processor_seconds);
    tar_seconds.push_back(theirs.seconds);
    tar_processor_seconds.push_back(theirs.processor_seconds);
    wall_ratios.push_back(ours.seconds / theirs.seconds);
    processor_ratios.push_back(ours.processor_seconds / theirs.processor_seconds);
  }
  report_small(state);
  state.counters["ours_s"] = median(our_seconds);
  state.counters["tar_s"] = median(tar_seconds);
  state.counters["wall_ratio"] = median(wall_ratios);
  state.counters["ours_cpu_s"] = median(our_processor_seconds);
  state.counters["tar_cpu_s"] = median(tar_processor_seconds);
  state.counters["cpu_ratio"] = median(processor_ratios);
  double load_average = 0;
  if (::getloadavg(&load_average, 1) == 1) state.counters["load_avg"] = load_average;
}

// A data folder of one book of about a million lines (the posted big book:
// some 950,000 journal lines and 585,000 posted daybook lines), backed up
// by our system backup, which reads the book beside the packing as "Gendan
// alt" will read it, and by tar + sync, in turns, as above; the ratio of the
// wall times is the middle of the rounds' ratios.
struct Big_book_folder {
  Kolvaro_user_files files{bench::scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  fs::path ours = bench::scratch_folder() / "stor.kolsysbak";
  fs::path theirs = bench::scratch_folder() / "stor.tar";
  std::int64_t total_bytes = 0;

  Big_book_folder() {
    General_settings general;
    general.old_voucher_days = 20000;
    const Temporary_settings temporary;
    {
      const Scoped_unsynced_files unsynced;
      bench::make_posted_big_book(files, general, temporary, "Stor bog 2024", true);
    }
    ::sync();
    for (const auto& entry : fs::recursive_directory_iterator(files.get_user_file_dir()))
      if (entry.is_regular_file()) total_bytes += static_cast<std::int64_t>(entry.file_size());
  }
};

void BM_backup_system_beside_tar_million_line_book(benchmark::State& state) {
  static Big_book_folder w;
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> our_seconds, tar_seconds, wall_ratios, our_processor_seconds;
  for (auto _ : state) {
    clean(w.ours);
    const double processor = processor_seconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    backup_system(w.files, w.ours, nullptr, {});
    const double ours = since(start);
    our_processor_seconds.push_back(processor_seconds(RUSAGE_SELF) - processor);
    state.SetIterationTime(ours);

    clean(w.theirs);
    start = std::chrono::steady_clock::now();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.files.get_user_file_dir()) +
        " index.csv index.csv.checksum 1 && sync " + quoted(w.theirs));
    const double theirs = since(start);
    our_seconds.push_back(ours);
    tar_seconds.push_back(theirs);
    wall_ratios.push_back(ours / theirs);
  }
  state.SetBytesProcessed(state.iterations() * w.total_bytes);
  state.counters["ours_s"] = median(our_seconds);
  state.counters["tar_s"] = median(tar_seconds);
  state.counters["wall_ratio"] = median(wall_ratios);
  state.counters["ours_cpu_s"] = median(our_processor_seconds);
}

BENCHMARK(BM_backup_system)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_create_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_restore_system)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_extract_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_replace_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_backup_system_beside_tar_300_small_books)
    ->ArgNames({"busy_loops", "writer"})
    ->Args({0, 0})
    ->Args({10, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);
BENCHMARK(BM_backup_system_beside_tar_million_line_book)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
