// The account views on big books: the journal view filled from 999,998 lines
// in posting and in amount order (goal: at most 1 s each), and an account
// sheet of 200,000 lines compared with another account of 200,000 lines
// (goal: at most 0.3 s), each as the view fills its table, with its first
// draw reported apart; the balance of the 999,998 lines for the whole year
// with the default options, with every account shown and in the auditor's
// setting (goal: at most 0.3 s each).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>

#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/account_sheet_table.hpp"
#include "kolvaro_gui/accounts/balance_table.hpp"
#include "kolvaro_gui/accounts/journal_order.hpp"
#include "kolvaro_gui/accounts/journal_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

FL_EXPORT void fl_open_display();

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

using namespace sarnik;

void initialise() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

// The generator's largest journal: 499,999 two-line vouchers.
const Book& book_1m() {
  static const Book book = [] {
    Book b;
    Book_test_access::set_up(b, bench::big_book_chart(), bench::big_book_journal(bench::big_book_postings(499999)));
    return b;
  }();
  return book;
}

// 200,000 vouchers, each moving an amount from account 1010 to 1000 on the
// same day, so every line of 1000 has its match on 1010.
const Book& book_two_accounts() {
  static const Book book = [] {
    std::vector<bench::Big_posting> postings = bench::big_book_postings(200000);
    for (std::size_t i = 0; i < postings.size(); ++i) postings[i].account = i % 2 == 0 ? 1000 : 1010;
    Book b;
    Book_test_access::set_up(b, bench::big_book_chart(), bench::big_book_journal(postings));
    return b;
  }();
  return book;
}

void BM_journal_view_fill(benchmark::State& state) {
  initialise();
  const Book& book = book_1m();
  const auto order = static_cast<Journal_panel_context::Sort_order>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(1200, 800, "Posteringsjournal");
    Journal_panel_context context;
    context.sort_order = order;
    auto* table = new Journal_table(0, 0, 1200, 800, book.get_layout(), book.get_vouchers(), context, {});
    window->end();
    state.ResumeTiming();
    if (order == Journal_panel_context::Sort_order::by_posting) {
      table->set_postings(book.get_journal(), nullptr);
    } else {
      const std::vector<std::uint32_t> positions = journal_order(book.get_journal(), order);
      table->set_postings(book.get_journal(), &positions);
    }
    state.PauseTiming();
    window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(book.get_journal().size());
}
BENCHMARK(BM_journal_view_fill)
    ->Arg(static_cast<int>(Journal_panel_context::Sort_order::by_posting))
    ->Arg(static_cast<int>(Journal_panel_context::Sort_order::by_amount))
    ->Arg(static_cast<int>(Journal_panel_context::Sort_order::by_voucher))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_account_sheet_display_with_compare(benchmark::State& state) {
  initialise();
  const Book& book = book_two_accounts();
  Account_sheet_panel_context context;
  context.account = Account_number{1000};
  context.signed_amounts = true;
  context.use_compare_account = state.range(0) != 0;
  context.compare_account = Account_number{1010};
  std::int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(1200, 800, "Kontokort");
    auto* table = new Account_sheet_table(0, 0, 1200, 800, book, {}, {}, context);
    window->end();
    state.ResumeTiming();
    table->display();
    rows = table->rows();
    state.PauseTiming();
    window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_account_sheet_display_with_compare)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The balance table refilled as the view does it. Arg 0: the default
// options; 1: "Vis alle konti"; 2: the auditor's setting (every regular
// account, signed balance only).
void BM_balance_table_display(benchmark::State& state) {
  initialise();
  const Book& book = book_1m();
  Balance_panel_context context;
  context.from = book.get_start_date();
  context.to = book.get_end_date();
  context.show_all_accounts = state.range(0) != 0;
  if (state.range(0) == 2) {
    context.signed_amounts = true;
    context.hide_movement = true;
    context.blank_line_after_sum_accounts = false;
    context.hide_text_and_sum_accounts = true;
  }
  Fl_Group::current(nullptr);
  auto window = std::make_unique<Fl_Window>(1200, 800, "Resultat og balance");
  auto* table = new Balance_table(0, 0, 1200, 800, book, context, {});
  window->end();
  std::int64_t rows = 0;
  for (auto _ : state) {
    table->display();
    rows = table->rows();
  }
  state.counters["rows"] = static_cast<double>(rows);
  window.reset();
  Fl::wait(0);
}
BENCHMARK(BM_balance_table_display)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first draw of the filled journal view: only the visible cells.
void BM_journal_view_first_draw(benchmark::State& state) {
  initialise();
  const Book& book = book_1m();
  for (auto _ : state) {
    state.PauseTiming();
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(1200, 800, "Posteringsjournal");
    Journal_panel_context context;
    auto* table = new Journal_table(0, 0, 1200, 800, book.get_layout(), book.get_vouchers(), context, {});
    window->end();
    table->set_postings(book.get_journal(), nullptr);
    state.ResumeTiming();
    window->show();
    Fl::flush();
    while (table->damage() != 0) Fl::wait(0.001);
    state.PauseTiming();
    window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_journal_view_first_draw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
namespace {
// The orders alone (the part of the fill that sorts).
void BM_journal_order(benchmark::State& state) {
  const Book& book = book_1m();
  const auto order = static_cast<Journal_panel_context::Sort_order>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(journal_order(book.get_journal(), order));
}
BENCHMARK(BM_journal_order)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
