// The backups of a data folder of many small books, as a bookkeeper keeps
// the books of fifty clients over ten years: the system backup, and the
// backup at exit with nothing changed (every book backed up since its last
// change, so that only the look at each book is paid) and with every book
// changed (each gets its own archive and its stamp), of 300 and of 1,500
// books. Their cost should grow with the books, not with their square: the
// time per book ("ms_per_book") should stay flat from 300 to 1,500.
//
// Every round starts where the one before did: the archives it made are
// removed and everything written is flushed to the disk outside the time
// measured, and a stamp newer than the book's last change leaves the book
// as unchanged as before. Each round is timed on its own; "best_s" is the
// best of them.
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/simple_date_time.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/automatic_backup.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "bench_files.hpp"
#include "best_rounds.hpp"
#include "small_books.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sarnik;

// A data folder of `count` small books as the program makes them (a chart
// of two accounts, twenty daybook lines), and a folder for the backups.
struct Many_books {
  fs::path root, data, backups;
  std::unique_ptr<Kolvaro_user_files> files;
  std::set<std::string> names;

  explicit Many_books(int count) {
    root = bench::scratch_folder() / ("books_" + std::to_string(count));
    data = root / "data";
    backups = root / "backups";
    fs::create_directories(data);
    fs::create_directories(backups);
    files = std::make_unique<Kolvaro_user_files>(data, "Kolvaro\n", "Kolvaro");
    // Made without syncs: only the backups are timed.
    const auto name_of = [](int b) { return "Klient " + std::to_string(b + 1) + " regnskab"; };
    bench::make_small_books(*files, count, name_of);
    for (int b = 0; b < count; ++b) names.insert(name_of(b));
    ::sync();
  }

  // Removes every archive a round made, and flushes what it wrote, so that
  // no round pays for another's.
  void clean_backups() const {
    for (const auto& entry : fs::directory_iterator(backups)) fs::remove_all(entry.path());
    ::sync();
  }
};

Many_books& many_books(int count) {
  static std::map<int, std::unique_ptr<Many_books>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<Many_books>(count);
  return *slot;
}

fs::path backup_name(const Book_owner& owner) {
  return automatic_backup_file_name(owner.get_name(), Simple_date_time(2025, 1, 31, 17, 0, 0), ".kolbak");
}

// The exit backup as the program runs it when it closes; the names of the
// books backed up.
std::vector<std::string> exit_backup(const Many_books& books, const std::set<std::string>& changed) {
  std::vector<std::string> backed_up;
  backup_changed_books(*books.files, books.backups, changed, backup_name, nullptr, {}, &backed_up);
  return backed_up;
}

void BM_system_backup(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Many_books& books = many_books(count);
  const fs::path target = books.backups / "alle.kolsysbak";
  bench::Rounds rounds(state);
  for (auto _ : state) {
    books.clean_backups();
    rounds.time([&] { backup_system(*books.files, target, nullptr, {}); });
  }
  rounds.report(count);
}

void BM_exit_backup_nothing_changed(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Many_books& books = many_books(count);
  // Every book backed up once since its last change, outside the time.
  exit_backup(books, books.names);
  bench::Rounds rounds(state);
  for (auto _ : state) {
    books.clean_backups();
    std::vector<std::string> backed_up;
    rounds.time([&] { backed_up = exit_backup(books, {}); });
    if (!backed_up.empty()) {
      state.SkipWithError("a book that had not changed was backed up");
      break;
    }
  }
  rounds.report(count);
}

void BM_exit_backup_all_changed(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Many_books& books = many_books(count);
  bench::Rounds rounds(state);
  for (auto _ : state) {
    books.clean_backups();
    std::vector<std::string> backed_up;
    rounds.time([&] { backed_up = exit_backup(books, books.names); });
    if (backed_up.size() != books.names.size()) {
      state.SkipWithError("not every book was backed up");
      break;
    }
  }
  rounds.report(count);
}

// Each at 300 and 1,500 books, three timed rounds.
void at_both_sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("books")->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_system_backup)->Apply(at_both_sizes);
BENCHMARK(BM_exit_backup_nothing_changed)->Apply(at_both_sizes);
BENCHMARK(BM_exit_backup_all_changed)->Apply(at_both_sizes);

}  // namespace

BENCHMARK_MAIN();
