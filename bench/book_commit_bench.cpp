// Committing a daybook of 1,000 lines (500 two-line purchases with VAT) onto
// the posted big book (stored_big_book.hpp: about 950,000 journal lines and
// 585,001 posted daybook lines): the whole commit as the daybook screen runs
// it, from saving the lines as shown to the last file put in place, real
// syncs included. Each iteration posts new voucher numbers, so the book grows
// by 1,000 daybook lines per run. Goal: at most 0.5 s, on a file system
// whose change time is the kernel's own (ext4 here: 417 ms, on a loaded
// machine), where the old bytes of the two growing files are copied without
// being read.
//
// On any other file system (FUSE, FAT, exFAT, NTFS, network file systems) no
// identity vouches for a file's bytes: they are read and checked against
// what the book knows while they are copied. With the scratch folder on FUSE
// (TMPDIR on a bindfs mount of an ext4 folder) the same posting took 4.3 s
// here (2.3 s of it this program's processor time), most of it
// reading and writing the two big files through the FUSE daemon.
//
// Also measured: the same commit with 20 voucher files attached (each moved
// into the book's voucher folder with its journal comment).
#include <benchmark/benchmark.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "stored_big_book.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

struct Big_book : bench::Stored_big_book {
  int next_file = 1;

  // Attaches `count` small PDF files to the first vouchers of the daybook.
  void attach(const std::vector<Daybook_entry>& lines, int count) {
    const fs::path outside = bench::scratch_folder() / "hentet";
    fs::create_directories(outside);
    for (int i = 0; i < count; ++i) {
      const fs::path file = outside / ("kvittering " + std::to_string(next_file++) + ".pdf");
      std::ofstream(file, std::ios::binary) << "%PDF-1.4\n" << std::string(20 * 1024, 'x') << "\n%%EOF\n";
      book.get_daybook_vouchers().add(Transaction_or_invoice_number(lines[2 * i].voucher), file);
    }
  }
};

Big_book& big_book() {
  static Big_book b;
  return b;
}

void commit(benchmark::State& state, int voucher_files) {
  Big_book& b = big_book();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Daybook_entry> lines = b.daybook_1000();
    b.attach(lines, voucher_files);
    state.ResumeTiming();
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    b.book.commit_daybook_and_vouchers(lines, b.book.get_daybook_vouchers(), posted, moved);
    if (!posted || moved.size() != static_cast<std::size_t>(voucher_files)) state.SkipWithError("not posted");
  }
  state.counters["journal_lines"] = static_cast<double>(b.book.get_journal().size());
}

void BM_commit_daybook_1000_onto_posted_big_book(benchmark::State& state) { commit(state, 0); }
void BM_commit_daybook_1000_with_20_voucher_files_onto_posted_big_book(benchmark::State& state) { commit(state, 20); }

// The processor time is the whole program's: the two big files are written
// on two threads, and the copy of their old bytes is the kernel's time.
BENCHMARK(BM_commit_daybook_1000_onto_posted_big_book)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_commit_daybook_1000_with_20_voucher_files_onto_posted_big_book)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
