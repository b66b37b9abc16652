// The daybook saved while the user types, in the daybook view of a stored
// book, real syncs included:
//
// - one save of a daybook of 10,000 lines after one cell changed, as the
//   view's timer starts it, until the files are written and the book holds
//   them (goal: at most 50 ms); the counter take_ms is the part the timer
//   spends on the user-interface thread before the files are written on
//   their own thread;
// - typing into a daybook of 100,000 lines at a fast typist's pace (a key
//   every 60 ms: a text, an amount and Enter, cell after cell), with the
//   event loop running between the keys, so the saves fall due and run from
//   the view's timer among them as they do for a user. Each key's time is
//   from the moment it was due to the end of its handling and drawing, so a
//   key that waited for a save counts the wait (goals: no key waits more
//   than 50 ms, max_ms; at most 20 ms at the 95th percentile). A save takes
//   only the lines changed since the last one on the user-interface thread;
//   the writing thread copies the rest. The counters give the percentiles,
//   the keys over 50 ms and the number of saves that ran; the cpu_ counters
//   give, per key, the processor time the user-interface thread spent since
//   the key before (the timers' work between the keys and the key's own),
//   which a busy machine does not inflate as it does the waits.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "gui_bench_events.hpp"
#include "no_requests.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

// The benchmark's way into a book: a big daybook without typing it.
class Book_test_access {
 public:
  static void set_daybook(Book& book, std::vector<Daybook_entry> daybook) { book.daybook = std::move(daybook); }
};

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

Layout chart() {
  Layout layout;
  auto add = [&](int number, const char* name, Account_type type, const char* vat_code, bool shown) {
    layout.add_account(Account_description(Account_number{number}, name, type, "", vat_code, Account_number{}, shown,
                                           ERST_account_number{}));
  };
  add(1100, "Salg", Account_type::income, "S25", true);
  add(1610, "Kontorartikler", Account_type::expense, "K25", false);
  add(5160, "Kasse", Account_type::asset, "", true);
  add(5820, "Bank", Account_type::asset, "", true);
  add(6310, "Salgsmoms", Account_type::liability, "", true);
  add(6320, "Købsmoms", Account_type::asset, "", true);
  return layout;
}

Vat_codes vat_codes() {
  Vat_codes codes;
  for (const auto& [code, account] : {std::pair{"S25", "6310"}, std::pair{"K25", "6320"}}) {
    Vat_code spec;
    spec.code = code;
    spec.vat_account = account;
    spec.valid_from = Simple_date(2000, 1, 1);
    spec.percentage = 25.0f;
    codes.specs_per_code[code].insert(spec);
  }
  return codes;
}

std::vector<Daybook_entry> daybook(int lines) {
  std::vector<Daybook_entry> entries;
  entries.reserve(static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    Simple_date date(2024, 1, 2);
    date.add_days(i % 360);
    const std::string amount = std::to_string(100 + i % 9000) + "," + std::to_string(10 + i % 90);
    if (i % 2 == 0)
      entries.push_back({std::to_string(i + 1), date.to_string(), "Salg til kunde " + std::to_string(i), "1100", "S25",
                         "", amount, "5820"});
    else
      entries.push_back({std::to_string(i + 1), date.to_string(), "Kontorartikler", "1610", "K25", amount, "",
                         "5160"});
  }
  return entries;
}

// A stored book whose daybook holds `lines` lines, on disk and in memory.
struct Stored_daybook {
  Kolvaro_user_files files{bench::scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;

  explicit Stored_daybook(int lines) {
    book = Book::create_new_book(files, general, temporary, "Kladde " + std::to_string(lines), Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), chart(), vat_codes(), {}, Customers{}, {}, Invoices{},
                                 Debtor_accounting_data{}, {});
    std::vector<Daybook_entry> entries = daybook(lines);
    entries.back().text += " ";  // so the first update writes the whole daybook
    Book_test_access::set_daybook(book, std::move(entries));
    book.update_daybook(daybook(lines));
  }
};

class Bench_panel : public Daybook_panel {
 public:
  using Daybook_panel::Daybook_panel;
  void draw() override {
    Daybook_panel::draw();
    drawn = true;
  }
  bool drawn = false;
};

struct Shown_view {
  bench::No_requests requests;
  Daybook_panel_context context;
  std::unique_ptr<Fl_Window> window;
  Bench_panel* panel = nullptr;

  Shown_view(Stored_daybook& stored, std::int64_t row) {
    context.cursor_row = row;
    Fl_Group::current(nullptr);
    window = std::make_unique<Fl_Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_,
                                         "Kassekladde");
    panel = new Bench_panel(requests, stored.temporary, stored.book, context);
    panel->end();
    window->end();
    window->show();
    while (!panel->drawn) Fl::wait(0.001);
    panel->table().take_focus();
  }

  void key(int keysym, const char* text) { bench::type_key(*window, keysym, text); }
};

void BM_save_10000_lines(benchmark::State& state) {
  bench::initialise_gui();
  static Stored_daybook stored(10'000);
  Shown_view shown(stored, 5000);
  Daybook_table& table = shown.panel->table();
  std::int64_t row = 0;
  Milliseconds taking{0};
  for (auto _ : state) {
    state.PauseTiming();
    table.set_display_data(row, Daybook_table::text, table.make_display_element(Daybook_table::text, "Rettet"));
    table.updated();
    ++row;
    const std::size_t lineage_before = stored.book.get_lineage().size();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    shown.panel->save_due();
    taking += Clock::now() - start;
    // Waits for the write; the book takes what it wrote.
    shown.panel->save();
    if (table.dirty || stored.book.get_lineage().size() != lineage_before + 1) state.SkipWithError("not saved");
  }
  state.counters["take_ms"] = taking.count() / static_cast<double>(state.iterations());
  if (stored.book.get_daybook().size() != 10'000u) state.SkipWithError("lines lost");
}
BENCHMARK(BM_save_10000_lines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The processor time of the calling thread.
Milliseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return Milliseconds(static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void BM_keys_while_saves_are_due_100000_lines(benchmark::State& state) {
  bench::initialise_gui();
  static Stored_daybook stored(100'000);
  constexpr auto pace = std::chrono::milliseconds(60);
  for (auto _ : state) {
    Shown_view shown(stored, 100'000 - 40);
    Daybook_table& table = shown.panel->table();
    const std::size_t lineage_before = stored.book.get_lineage().size();
    // Text, amount and Enter, cell after cell on the new lines at the end.
    std::vector<std::pair<int, std::string>> keys;
    for (int line = 0; line < 40; ++line) {
      for (const char* c : {"K", "a", "f", "f", "e", " ", "o", "g", " ", "k", "a", "g", "e"}) keys.emplace_back(c[0], c);
      keys.emplace_back(FL_Enter, "\r");
      for (const char* c : {"1", "2", "3", ",", "5", "0"}) keys.emplace_back(c[0], c);
      keys.emplace_back(FL_Enter, "\r");
    }
    std::vector<double> latencies;
    latencies.reserve(keys.size());
    std::vector<double> cpu;
    cpu.reserve(keys.size());
    Milliseconds cpu_before = thread_cpu_time();
    std::int64_t line = 100'000 - 40;
    std::size_t next = 0;
    Clock::time_point due = Clock::now() + pace;
    while (next < keys.size()) {
      for (Clock::time_point now = Clock::now(); now < due; now = Clock::now())
        Fl::wait(std::chrono::duration<double>(due - now).count());
      // Each text starts in the text cell of the next line.
      if (next % 21 == 0) table.cursor_to(line++, Daybook_table::text);
      if (next % 21 == 14) table.cursor_to(table.internal_get_selection().sr, Daybook_table::debit);
      shown.key(keys[next].first, keys[next].second.c_str());
      latencies.push_back(Milliseconds(Clock::now() - due).count());
      const Milliseconds cpu_now = thread_cpu_time();
      cpu.push_back((cpu_now - cpu_before).count());
      cpu_before = cpu_now;
      ++next;
      due += pace;
    }
    // The last change is saved within two seconds.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    while ((table.dirty || shown.panel->save_running()) && Clock::now() < end) Fl::wait(0.05);
    if (table.dirty || shown.panel->save_running()) state.SkipWithError("the last change was not saved");
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["over_50ms"] =
        static_cast<double>(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 50.0; }));
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
    state.counters["cpu_over_20ms"] =
        static_cast<double>(std::count_if(cpu.begin(), cpu.end(), [](double ms) { return ms > 20.0; }));
    state.counters["saves"] = static_cast<double>(stored.book.get_lineage().size() - lineage_before);
    state.counters["keys"] = static_cast<double>(latencies.size());
  }
}
BENCHMARK(BM_keys_while_saves_are_due_100000_lines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
