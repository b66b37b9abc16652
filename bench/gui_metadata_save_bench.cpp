// "&Gem ændringer" in the master-data view with a new name and a new end
// date, on a book folder whose journal has 999,996 lines: the save as the
// view runs it (the rename with its journal comment, the date change with
// its own, the values read back and shown), real syncs included. Goal: at
// most 2 s.
//
// The generator's largest journal (999,998 lines) leaves a single sequence
// number, and the save writes two comments: the book is two lines short of
// it and reaches 999,998 lines with the save. Between runs the journal is
// put back untimed, and the name and end date switch between two values.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/books/metadata_panel.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by
// line, and put back between runs.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal) {
    book.journal = std::move(journal);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

constexpr int journal_vouchers = 499'998;

struct Big_book {
  Kolvaro_user_files files{[] {
                             const fs::path folder = bench::scratch_folder() / "data";
                             fs::create_directories(folder);
                             return folder;
                           }(),
                           "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;
  Journal journal = bench::big_book_journal(bench::big_book_postings(journal_vouchers));

  Big_book() {
    book = Book::create_new_book(files, general, temporary, "Stor bog 2024", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), bench::big_book_chart(), Vat_codes{}, {}, Customers{},
                                 {}, Invoices{}, Debtor_accounting_data{}, {});
    Book_test_access::set_journal(book, journal);
  }
};

void BM_metadata_save_name_and_dates(benchmark::State& state) {
  fl_open_display();
  install_start_up_look_and_feel(1.0);
  static Big_book b;
  const std::string names[] = {"Stor bog 2024", "Stor bog ApS 2024"};
  const std::string end_dates[] = {"2024-12-31", "2025-01-31"};
  int next = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(1200, 800, "Stamdata");
    auto* panel = new Metadata_panel(b.book);
    window->end();
    panel->name_field()->set_text(names[next]);
    panel->end_date_field()->set_text(end_dates[next]);
    panel->values_changed();
    if (panel->save_button()->active() == 0) state.SkipWithError("nothing to save");
    state.ResumeTiming();
    panel->save();
    state.PauseTiming();
    if (b.book.get_name() != names[next] || b.book.get_end_date().to_string() != end_dates[next])
      state.SkipWithError("not saved");
    state.counters["journal_lines_after"] = static_cast<double>(b.book.get_journal().size());
    window.reset();
    Fl::wait(0);
    Book_test_access::set_journal(b.book, b.journal);
    next = 1 - next;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_metadata_save_name_and_dates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
