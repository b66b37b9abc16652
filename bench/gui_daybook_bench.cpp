// The daybook table on a daybook of 100,000 lines (50,000 two-line vouchers
// with VAT codes, bank accounts given by shortcut and accounts shown with
// their balance) over a journal of 200,000 lines: loading and first drawing
// (goal: at most 0.5 s), and single edits and keys as a user sends them,
// each with the drawing it causes (goal: at most 20 ms each).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "no_requests.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/daybook/daybook_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: a big daybook and journal at once.
class Book_test_access {
 public:
  static void set_daybook_and_journal(Book& book, std::vector<Daybook_entry> daybook, Journal journal) {
    book.daybook = std::move(daybook);
    book.journal = std::move(journal);
  }
};

namespace {

constexpr int daybook_vouchers = 50'000;
constexpr int journal_vouchers = 100'000;

// The big book's chart with every tenth account shown in the daybook, an
// income account with VAT and its VAT account, and a bank with a shortcut.
Layout chart() {
  Layout layout;
  for (const auto& [number, account] : bench::big_book_chart()) {
    const bool shown = account.is_regular_account() && number.value() % 100 == 0;
    layout.add_account(Account_description(number, account.name, account.type, std::string{},
                                           number.value() == 1000 ? "I25" : "-", account.sum_from(), shown,
                                           ERST_account_number{}));
  }
  layout.add_account(Account_description(Account_number{5000}, "Bank", Account_type::asset, "bnk", "", Account_number{},
                                         true, ERST_account_number{}));
  layout.add_account(Account_description(Account_number{6000}, "Udgående moms", Account_type::liability, "",
                                         "", Account_number{}, true, ERST_account_number{}));
  return layout;
}

std::vector<Daybook_entry> big_daybook() {
  std::vector<Daybook_entry> lines;
  lines.reserve(2 * daybook_vouchers);
  for (int v = 0; v < daybook_vouchers; ++v) {
    const std::string voucher = std::to_string(2 * journal_vouchers + v + 1);
    Simple_date date(2024, 1, 2);
    date.add_days(v % 360);
    const std::string amount = std::to_string(100 + v % 9000) + "," + std::to_string(10 + v % 90);
    if (v % 2 == 0) {
      // A sale with VAT, paid into the bank: one balanced line, and a note.
      lines.push_back({voucher, date.to_string(), "Salg til kunde " + std::to_string(v), "1000", "I25", "", amount,
                       "bnk"});
      lines.push_back({voucher, date.to_string(), "Bemærkning", "", "", "", "", ""});
    } else {
      // A purchase on two lines.
      const int account = bench::account_number_of(10 + v % 15);
      lines.push_back({voucher, date.to_string(), "Køb af varer hos leverandør", std::to_string(account), "", amount,
                       "", ""});
      lines.push_back({voucher, date.to_string(), "Køb af varer hos leverandør", "5000", "", "", amount, ""});
    }
  }
  return lines;
}

struct Big_daybook {
  Kolvaro_user_files files{bench::scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;
  std::vector<Daybook_entry> lines = big_daybook();

  Big_daybook() {
    Vat_codes codes;
    Vat_code spec;
    spec.code = "I25";
    spec.vat_account = "6000";
    spec.valid_from = Simple_date(2000, 1, 1);
    spec.percentage = 25.0f;
    codes.specs_per_code["I25"].insert(spec);
    book = Book::create_new_book(files, general, temporary, "Stor kladde 2024", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), chart(), codes, {}, Customers{}, {}, Invoices{},
                                 Debtor_accounting_data{}, {});
    Book_test_access::set_daybook_and_journal(book, lines,
                                              bench::big_book_journal(bench::big_book_postings(journal_vouchers)));
  }
};

Big_daybook& big_daybook_book() {
  static Big_daybook b;
  return b;
}

void initialise() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

class Bench_table : public Daybook_table {
 public:
  using Daybook_table::Daybook_table;
  void draw_page_end() override { drawn = true; }
  bool drawn = false;
};

struct Shown_table {
  bench::No_requests requests;
  Daybook_panel_context context;
  std::unique_ptr<Fl_Window> window;
  Bench_table* table = nullptr;

  explicit Shown_table(const Book& book, std::int64_t row = 0) {
    context.cursor_row = row;
    Fl_Group::current(nullptr);
    window = std::make_unique<Fl_Window>(1200, 800, "Kassekladde");
    table = new Bench_table(0, 0, 1200, 800, requests, book, false, context);
    window->end();
    window->show();
    while (!table->drawn) Fl::wait(0.001);
    Fl::focus(table);
  }

  // One key press as FLTK delivers it, then the drawing it caused.
  void key(int keysym, int state = 0, const char* text = "") {
    static std::string buffer;
    buffer = text;
    Fl::e_keysym = keysym;
    Fl::e_original_keysym = keysym;
    Fl::e_state = state;
    Fl::e_text = buffer.data();
    Fl::e_length = static_cast<int>(buffer.size());
    Fl::handle(FL_KEYDOWN, window.get());
    Fl::e_length = 0;
    Fl::handle(FL_KEYUP, window.get());
    Fl::e_state = 0;
    Fl::flush();
  }
};

void BM_load_and_first_draw(benchmark::State& state) {
  initialise();
  Big_daybook& b = big_daybook_book();
  for (auto _ : state) {
    Shown_table shown(b.book);
    if (shown.table->rows() != static_cast<int>(b.lines.size()) + 1) state.SkipWithError("rows missing");
    state.PauseTiming();
    shown.window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_load_and_first_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The events below run on one table in the middle of the daybook.
Shown_table& shown_table() {
  static Shown_table shown(big_daybook_book().book, daybook_vouchers);
  return shown;
}

// Typing "1234,50" into an amount cell and Enter: eight events.
void BM_amount_typed(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  std::int64_t row = daybook_vouchers;
  for (auto _ : state) {
    s.table->cursor_to(row++, Daybook_table::debit);
    for (const char* c : {"1", "2", "3", "4", ",", "5", "0"}) s.key(c[0], 0, c);
    s.key(FL_Enter);
  }
  state.counters["events"] = 8;
}
BENCHMARK(BM_amount_typed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_F5_on_a_date(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  const std::int64_t row = daybook_vouchers + 1;
  s.table->cursor_to(row, Daybook_table::date);
  for (auto _ : state) {
    const std::string before = s.table->get_display_text(row, Daybook_table::date, true);
    s.key(FL_F + 5, state.iterations() % 2 == 0 ? 0 : FL_SHIFT);
    if (s.table->get_display_text(row, Daybook_table::date, true) == before) state.SkipWithError("no new date");
  }
}
BENCHMARK(BM_F5_on_a_date)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// F6 with konto to bank/kasse of one line selected.
void BM_F6_over_five_cells(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  std::int64_t row = daybook_vouchers + 100;
  for (auto _ : state) {
    s.table->set_selection(row, Daybook_table::account, row, Daybook_table::bank);
    s.key(FL_F + 6);
    if (s.table->get_display_text(row, Daybook_table::account, true) !=
        s.table->get_display_text(row - 1, Daybook_table::account, true))
      state.SkipWithError("nothing copied");
    ++row;
  }
}
BENCHMARK(BM_F6_over_five_cells)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// Enter in the last cell of the last line: a new line and its proposal.
void BM_reaching_the_last_line(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  for (auto _ : state) {
    // From the last filled line on: to the blank line below it, or to a new
    // one.
    const std::int64_t last = s.table->rows() - 1;
    s.table->cursor_to(s.table->row_is_blank(last) ? last - 1 : last, Daybook_table::bank);
    s.key(FL_Enter);
    if (s.table->get_display_text(s.table->rows() - 1, Daybook_table::voucher, true).empty())
      state.SkipWithError("no proposal");
  }
}
BENCHMARK(BM_reaching_the_last_line)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Delete on one cell of the last line: erased, and the empty lines at the end
// looked for.
void BM_delete_a_cell(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  for (auto _ : state) {
    s.table->cursor_to(s.table->rows() - 1, Daybook_table::text);
    s.key(FL_Delete);
  }
}
BENCHMARK(BM_delete_a_cell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Ctrl+F on a line in the middle: the cells below move up (the table's own
// cost), the kept shares follow.
void BM_remove_a_middle_line(benchmark::State& state) {
  initialise();
  Shown_table& s = shown_table();
  for (auto _ : state) {
    s.table->cursor_to(daybook_vouchers / 2, Daybook_table::text);
    s.key('f', FL_CTRL);
  }
}
BENCHMARK(BM_remove_a_middle_line)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The proposal after an old voucher number: every number from 2 to 100,000
// is used by the journal.
void BM_next_free_after_an_old_number(benchmark::State& state) {
  const Journal& journal = big_daybook_book().book.get_journal();
  for (auto _ : state) {
    const Transaction_number n = next_free_transaction_number(journal, Transaction_number(2));
    if (n.value() != journal_vouchers + 1) state.SkipWithError("wrong number");
  }
}
BENCHMARK(BM_next_free_after_an_old_number)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
