// Posting voucher files: 200 daybook voucher files of 50 KB onto a book whose
// journal has 200,000 lines. Each posted file leaves one journal comment and
// one lineage row; the book writes posteringer.csv, stamdata.csv and
// slægtslinje.csv once for all of them, as the comment adder below does.
// Goal: at most 2 s for the whole posting, real syncs included.
//
// Also measured: attaching 200 files to a daybook one by one, loading the
// journal's voucher list of those files, and the one journal write that the
// posting costs (a posting that wrote the journal once per file would cost
// 200 of those).
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench_files.hpp"
#include "foundation/checksummed_file.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/lineage.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/vouchers.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

constexpr int journal_lines = 200'000;
constexpr int voucher_files = 200;
constexpr std::size_t voucher_file_bytes = 50 * 1024;
const std::string stamp = "2024-06-01T10:00:00Z|bogholder|kontor";

// 100,000 vouchers of two balancing lines each, on bank and income.
const Journal& big_journal() {
  static const Journal journal = [] {
    Journal j;
    const Account_or_invoice_number bank("5000");
    const Account_or_invoice_number sales("1000");
    for (int n = 1; n <= journal_lines; ++n) {
      const int voucher = (n + 1) / 2;
      Simple_date date(2024, 1, 1);
      date.add_days(voucher / 400);
      Journal_entry entry{Sequence_number(n), stamp, Transaction_or_invoice_number(std::to_string(voucher)), date,
                          "Salg nr. " + std::to_string(voucher), n % 2 ? bank : sales,
                          Money::from_hundredths(n % 2 ? 12500 : -12500)};
      j.append(entry);
      j.set_last_sequence_number(Sequence_number(n));
    }
    return j;
  }();
  return journal;
}

// The part of a book that posting voucher files touches.
struct Book_files {
  fs::path folder;
  Journal journal;
  Metadata metadata;
  Lineage lineage;
  Daybook_vouchers daybook;
  Vouchers vouchers;

  explicit Book_files(const fs::path& where) : folder(where) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    journal = big_journal();
    metadata = Metadata("Benchmark", Simple_date_time(2024, 1, 1, 8, 0, 0), Simple_date(2024, 1, 1),
                        Simple_date(2024, 12, 31), "bench", false, false, false, Invoice_number{});
    lineage = Lineage(Simple_date_time(2024, 1, 1, 8, 0, 0), metadata.value(uuid1_label));
    daybook = Daybook_vouchers::load(folder / "kladdebilag.csv", folder / "kladdebilag", 0);
    vouchers = Vouchers::load(folder / "bilag.csv", folder / "bilag", 0);
    vouchers.save();
  }

  // What the book does with the comments of one posting: all comments into a
  // copy of the journal, one lineage row each, and the three files written
  // together.
  Journal_comment_adder comment_adder() {
    return [this](const std::vector<Journal_comment>& comments) {
      Journal next = journal;
      std::vector<Lineage_entry> rows = lineage.entries();
      const Simple_date_time time = now();
      for (const Journal_comment& comment : comments) {
        const Sequence_number sequence = next.last_sequence_number().next();
        next.append(Journal_entry{sequence, stamp, comment.key, Simple_date::today(), comment.text, {}, {}});
        next.set_last_sequence_number(sequence);
        rows.push_back({time, new_uuid_string()});
      }
      Metadata saved = metadata;
      saved.set(uuid2_label, rows.back().uuid);
      fingerprint_protected_ofile journal_file(folder / "posteringer.csv");
      write_journal(journal_file, next);
      fingerprint_protected_ofile metadata_file(folder / "stamdata.csv");
      saved.save(metadata_file);
      const Lineage next_lineage(std::move(rows));
      fingerprint_protected_ofile lineage_file(folder / "slægtslinje.csv");
      write_lineage(next_lineage, lineage_file);
      fingerprint_protected_ofile* files[] = {&journal_file, &metadata_file, &lineage_file};
      replace_together(files);
      journal = std::move(next);
      metadata = std::move(saved);
      lineage = next_lineage;
    };
  }
};

// 200 distinct 50 KB PDF files outside the book.
const std::vector<fs::path>& source_files() {
  static const std::vector<fs::path> files = [] {
    const fs::path folder = bench::scratch_folder() / "scans";
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    std::string body(voucher_file_bytes, 'x');
    for (int i = 1; i <= voucher_files; ++i) {
      const fs::path path = folder / ("scanning " + std::to_string(i) + ".pdf");
      std::ofstream out(path, std::ios::binary);
      out << "%PDF-1.4\n" << i << body;
      paths.push_back(path);
    }
    return paths;
  }();
  return files;
}

void attach_all(Book_files& book) {
  int voucher = 1;
  for (const fs::path& file : source_files()) {
    book.daybook.add(Transaction_or_invoice_number(std::to_string(voucher)), file);
    voucher += 500;  // vouchers spread over the journal
  }
}

void BM_PostVoucherFiles(benchmark::State& state) {
  const fs::path where = bench::scratch_folder() / "post";
  for (auto _ : state) {
    state.PauseTiming();
    Book_files book(where);
    attach_all(book);
    std::set<Transaction_or_invoice_number> moved;
    state.ResumeTiming();
    book.vouchers.commit(book.daybook, moved, book.comment_adder());
    state.PauseTiming();
    if (book.vouchers.voucher_list().size() != voucher_files || !book.daybook.empty() ||
        book.journal.size() != journal_lines + voucher_files || book.lineage.size() != voucher_files + 1)
      state.SkipWithError("posting incomplete");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PostVoucherFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AttachVoucherFiles(benchmark::State& state) {
  const fs::path where = bench::scratch_folder() / "attach";
  for (auto _ : state) {
    state.PauseTiming();
    Book_files book(where);
    state.ResumeTiming();
    attach_all(book);
  }
}
BENCHMARK(BM_AttachVoucherFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadVoucherList(benchmark::State& state) {
  const fs::path where = bench::scratch_folder() / "load";
  Book_files book(where);
  attach_all(book);
  std::set<Transaction_or_invoice_number> moved;
  book.vouchers.commit(book.daybook, moved, [](const std::vector<Journal_comment>&) {});
  for (auto _ : state) {
    Vouchers loaded = Vouchers::load(where / "bilag.csv", where / "bilag", 4);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadVoucherList)->Unit(benchmark::kMillisecond);

void BM_WriteJournalOnce(benchmark::State& state) {
  const fs::path where = bench::scratch_folder() / "journal";
  fs::create_directories(where);
  const Journal& journal = big_journal();
  for (auto _ : state) {
    fingerprint_protected_ofile out(where / "posteringer.csv");
    write_journal(out, journal);
    out.close();
  }
}
BENCHMARK(BM_WriteJournalOnce)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
