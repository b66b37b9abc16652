// Committing a daybook of 1,000 lines (500 two-line vouchers) onto a book
// folder whose journal has 1,000,000 lines and whose list of posted daybook
// lines has as many: the whole commit as the daybook screen runs it, from
// saving the lines as shown to the last file put in place, real syncs
// included. Each iteration posts new voucher numbers, so the book grows by
// 1,000 lines per run. Goal: at most 2 s.
//
// Also measured: the same commit with 20 voucher files attached (each moved
// into the book's voucher folder with its journal comment).
#include <benchmark/benchmark.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal, std::vector<Journaled_daybook_entry> posted) {
    book.journal = std::move(journal);
    book.journaled_daybook_entries = std::move(posted);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

// Two lines each: 990,000 journal lines. Sequence numbers end at 999,999, and
// the eight runs below add 8,000 lines and a few comments to the same book,
// so the journal starts that far below the limit.
constexpr int journal_vouchers = 495'000;

fs::path data_folder() {
  const fs::path folder = bench::scratch_folder() / "data";
  fs::create_directories(folder);
  return folder;
}

struct Big_book {
  Kolvaro_user_files files{data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;
  int next_voucher = journal_vouchers + 1;
  int next_file = 1;

  Big_book() {
    general.old_voucher_days = 20000;
    book = Book::create_new_book(files, general, temporary, "Stor bog 2024", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), bench::big_book_chart(), Vat_codes{}, {}, Customers{},
                                 {}, Invoices{}, Debtor_accounting_data{}, {});
    const std::vector<bench::Big_posting> postings = bench::big_book_postings(journal_vouchers);
    Journal journal = bench::big_book_journal(postings);
    // Each journal line came from one daybook line.
    std::vector<Journaled_daybook_entry> posted;
    posted.reserve(postings.size());
    for (std::size_t i = 0; i + 1 < postings.size(); i += 2) {
      const bench::Big_posting& p = postings[i];
      const bench::Big_posting& q = postings[i + 1];
      const std::string voucher = std::to_string(p.voucher);
      const std::string date = p.date.to_string();
      const std::string amount = Money::from_hundredths(p.hundredths).to_string();
      const std::string stamp = bench::big_book_stamp(p.batch);
      posted.push_back({Daybook_entry{voucher, date, "Bilag " + voucher + " betaling af regning",
                                      std::to_string(p.account), "", amount, "", ""},
                        stamp});
      posted.push_back({Daybook_entry{voucher, date, "Bilag " + voucher + " betaling af regning",
                                      std::to_string(q.account), "", "", amount, ""},
                        stamp});
    }
    Book_test_access::set_journal(book, std::move(journal), std::move(posted));
  }

  // 500 new two-line vouchers in December.
  std::vector<Daybook_entry> daybook_1000() {
    std::vector<Daybook_entry> lines;
    lines.reserve(1000);
    for (int v = 0; v < 500; ++v) {
      const std::string voucher = std::to_string(next_voucher++);
      const std::string date = "2024-12-" + std::to_string(10 + v % 20);
      const std::string amount = std::to_string(100 + v) + ",50";
      lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(bench::account_number_of(12)), "",
                                    amount, "", ""});
      lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(bench::account_number_of(26)), "",
                                    "", amount, ""});
    }
    return lines;
  }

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

void BM_commit_daybook_1000_onto_1m(benchmark::State& state) { commit(state, 0); }
void BM_commit_daybook_1000_with_20_voucher_files_onto_1m(benchmark::State& state) { commit(state, 20); }

BENCHMARK(BM_commit_daybook_1000_onto_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_commit_daybook_1000_with_20_voucher_files_onto_1m)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
