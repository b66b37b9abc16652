// Backing up and restoring a 1 GB data folder of 20 books, and backing up a
// data folder of 300 small books, beside GNU tar on the same data in the same
// run. Our backup stamps every book and syncs the
// archive before it reports it complete, and our restore unpacks the archive,
// reads every book as opening it would, copies every book into the data
// folder and syncs it before the new index is written, then removes the books
// it replaced; GNU tar's archive and extracted tree are synced too ("sync")
// for a like-for-like figure, and the restore is set beside both a bare
// extraction and one that first removes the earlier extraction. Throughput is in bytes of book data per second.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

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
    const General_settings general;
    const Temporary_settings temporary;
    Layout chart;
    chart.add_account(Account_description(Account_number{1000}, "Salg", Account_type::income, "", "-",
                                          Account_number{}, false, ERST_account_number{}));
    chart.add_account(Account_description(Account_number{5820}, "Bank", Account_type::asset, "", "-",
                                          Account_number{}, false, ERST_account_number{}));
    std::vector<Daybook_entry> daybook;
    for (int line = 1; line <= 20; ++line)
      daybook.push_back({std::to_string(line), "2024-03-0" + std::to_string(1 + line % 9), "Salg af varer", "1000",
                         "", "", std::to_string(100 * line) + ",00", "5820"});
    {
      // Made without syncs: only the backups are timed.
      const Scoped_unsynced_files unsynced;
      for (int b = 0; b < small_book_count; ++b)
        Book::create_new_book(*files, general, temporary, "Lille regnskab " + std::to_string(b + 1),
                              Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart, Vat_codes{}, daybook,
                              Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    }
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

void BM_backup_system_300_small_books(benchmark::State& state) {
  Small_books& w = small_books();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.ours);
    state.ResumeTiming();
    backup_system(*w.files, w.ours, nullptr, {});
  }
  report_small(state);
}

void BM_gnu_tar_create_and_sync_300_small_books(benchmark::State& state) {
  Small_books& w = small_books();
  for (auto _ : state) {
    state.PauseTiming();
    clean(w.theirs);
    state.ResumeTiming();
    run("tar cf " + quoted(w.theirs) + " -C " + quoted(w.data) + " " + w.book_list() + " && sync " + quoted(w.theirs));
  }
  report_small(state);
}

BENCHMARK(BM_backup_system)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_create_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_restore_system)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_extract_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_gnu_tar_replace_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_backup_system_300_small_books)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_gnu_tar_create_and_sync_300_small_books)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
