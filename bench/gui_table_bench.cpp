// Filling and first drawing a big table: 100,000 rows of 10 columns, as the
// journal view and account sheets of a big book show them. Reported per
// variant: the time of fill plus first draw, and the heap bytes per cell the
// filled table holds (goal: at most 0.5 s and 200 bytes a cell).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <malloc.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

// Times a table widget from filling to finished drawing, and separately jumps between the ends of
// a longer one. The three fill benchmarks share one routine that builds a new window and table per
// iteration, while the scrolling one builds its table once, outside the timed loop. Drawing
// happens inside FLTK's event loop, so each measurement pumps that loop until the table's own flag
// says it has been drawn. The display set-up runs once per process and comes before any widget is
// made.
FL_EXPORT void fl_open_display();

namespace sarnik {
namespace {

constexpr int rows = 100000;
constexpr int columns = 10;

void initialise() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

// A table that notes when FLTK has drawn it.
class Bench_table : public General_display_table {
 public:
  using General_display_table::General_display_table;
  // Sets the flag that the waiting loops poll; without it they would never end.
  void draw_page_end() override { drawn = true; }
  bool drawn = false;
};

// Heap bytes in use, the big blocks that malloc maps on their own included.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The texts of one journal-like row, as an owner formats them.
std::array<std::string, columns> row_texts(int r) {
  const int day = r % 28 + 1;
  return {"2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
          std::to_string(10000 + r / 3),
          std::to_string(1000 + r % 500),
          "Bankkonto Danske Bank " + std::to_string(r % 7),
          "Køb af kontorartikler hos leverandør " + std::to_string(r),
          r % 2 == 0 ? std::to_string(r % 9000) + ".234,56" : "",
          r % 2 == 1 ? std::to_string(r % 900) + ",50" : "",
          std::to_string(r % 100) + "." + std::to_string(100 + r % 900) + ",78",
          r % 3 == 0 ? "I25" : "U25",
          std::to_string(r + 1)};
}

enum class Fill { cells, add_row };

void run(benchmark::State& state, Fill fill, bool typed_columns) {
  initialise();
  double bytes_per_cell = 0;
  for (auto _ : state) {
    // With no current group, the new window becomes a top-level one instead of a child of some
    // other group.
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(1200, 800, "Tabel");
    auto* table = new Bench_table(0, 0, 1200, 800, columns, 2);
    table->end();
    generic_input_field* date = nullptr;
    generic_input_field* debit = nullptr;
    generic_input_field* credit = nullptr;
    if (typed_columns) {
      // The table's group is already ended, so these editors are created with the window as
      // current group.
      date = new date_input_field(0, 0, 10, 10, nullptr);
      debit = new money_input_field(0, 0, 10, 10, nullptr);
      credit = new money_input_field(0, 0, 10, 10, nullptr);
    }
    window->end();
    const std::array<int, columns> widths = {10, 8, 9, -11, -25, 13, 13, 14, 5, 6};
    const std::array<const char*, columns> headings = {"dato", "bilag", "konto", "kontonavn", "tekst",
                                                       "debet", "kredit", "saldo", "moms", "post"};
    for (int c = 0; c < columns; ++c) {
      // Only the date, debit and credit columns can get an editor, and in the untyped variants
      // these pointers are still null.
      generic_input_field* editor = c == 0 ? date : c == 5 ? debit : c == 6 ? credit : nullptr;
      table->set_column_data(c, headings[c], "", c >= 5 && c <= 7 ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT, widths[c],
                             editor);
    }
    // Taken after the columns are set up and read again before the window is shown, so the figure
    // covers filling and fitting but not drawing.
    const std::size_t before = heap_in_use();
    if (fill == Fill::cells) {
      table->set_number_rows(rows);
      for (int r = 0; r < rows; ++r) {
        const auto texts = row_texts(r);
        for (int c = 0; c < columns; ++c) table->set_display_data(r, c, table->make_display_element(c, texts[c]));
      }
    } else {
      // One vector is reused for all rows, which spares an allocation of its storage per row.
      std::vector<std::string> texts(columns);
      for (int r = 0; r < rows; ++r) {
        const auto t = row_texts(r);
        texts.assign(t.begin(), t.end());
        table->add_row(texts);
      }
    }
    table->fit_columns();
    // Divides by 1,000,000 cells. Each iteration overwrites the value, so the counter reports the
    // last one.
    bytes_per_cell = static_cast<double>(heap_in_use() - before) / (static_cast<double>(rows) * columns);
    window->show();
    while (!table->drawn) Fl::wait(0.001);
    // Tearing down the window with its table is kept out of the measured time.
    state.PauseTiming();
    window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
  state.counters["bytes_per_cell"] = bytes_per_cell;
}

void BM_fill_cells_and_first_draw(benchmark::State& state) { run(state, Fill::cells, false); }
void BM_fill_typed_cells_and_first_draw(benchmark::State& state) { run(state, Fill::cells, true); }
void BM_add_rows_and_first_draw(benchmark::State& state) { run(state, Fill::add_row, false); }

// Wall-clock time is used because time spent waiting in the event loop would not show up as CPU
// time.
BENCHMARK(BM_fill_cells_and_first_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_fill_typed_cells_and_first_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_add_rows_and_first_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Scrolling to the end of a million-row table and drawing it there.
void BM_million_rows_scroll_to_end(benchmark::State& state) {
  initialise();
  Fl_Group::current(nullptr);
  auto window = std::make_unique<Fl_Window>(1200, 800, "Tabel");
  auto* table = new Bench_table(0, 0, 1200, 800, 3, 3);
  table->end();
  window->end();
  for (int c = 0; c < 3; ++c) table->set_column_data(c, "k", "", FL_ALIGN_LEFT, 12, nullptr);
  table->set_number_rows(1000000);
  // Only the first of the three columns is given texts.
  for (int r = 0; r < 1000000; ++r) table->set_display_data(r, 0, table->make_display_element(0, std::to_string(r)));
  window->show();
  while (!table->drawn) Fl::wait(0.001);
  bool at_end = false;
  for (auto _ : state) {
    // Cleared before the jump, or the flag left from the previous drawing would end the wait at
    // once.
    table->drawn = false;
    // The target alternates between row 999999 and row 0, so each iteration has a full-length jump
    // that needs a new drawing.
    table->cursor_to(at_end ? 0 : 999999, 0);
    at_end = !at_end;
    while (!table->drawn) Fl::wait(0.001);
  }
}
BENCHMARK(BM_million_rows_scroll_to_end)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
