// The view of the posted daybook lines over a book with 1,000,000 of them:
// building the view (its table of nine columns filled) and its first drawing,
// as the main window shows it (goal: at most 1 s). Reported besides: the heap
// bytes the view adds to the book's own lines, and the process's peak RSS.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/kolvaro_gui/recorded_requests.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/daybook/journaled_daybook_entries_panel.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: its name and posted lines in memory.
class Book_test_access {
 public:
  static void set(Book& book, std::vector<Journaled_daybook_entry> posted) {
    book.name = "Stor bog 2024";
    book.journaled_daybook_entries.clear();
    book.journaled_daybook_entries.append(posted);
  }
};

namespace {

constexpr int posted_lines = 1'000'000;

// Heap bytes in use, the big blocks that malloc maps on their own included.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double book_bytes = 0;

// A book of 500,000 two-line vouchers posted from as many daybook lines.
Book& big_book() {
  static Book book = [] {
    const std::size_t before = heap_in_use();
    Book b;
    const std::vector<bench::Big_posting> postings = bench::big_book_postings(posted_lines / 2);
    std::vector<Journaled_daybook_entry> posted;
    posted.reserve(postings.size());
    for (const bench::Big_posting& p : postings) {
      const std::string voucher = std::to_string(p.voucher);
      const std::string amount = Money::from_hundredths(p.hundredths < 0 ? -p.hundredths : p.hundredths).to_string();
      posted.push_back({Daybook_entry{voucher, p.date.to_string(), "Bilag " + voucher + " betaling af regning",
                                      std::to_string(p.account), "", p.hundredths > 0 ? amount : "",
                                      p.hundredths < 0 ? amount : "", ""},
                        bench::big_book_stamp(p.batch)});
    }
    Book_test_access::set(b, std::move(posted));
    book_bytes = static_cast<double>(heap_in_use() - before);
    return b;
  }();
  return book;
}

// Notes when the table has been drawn.
bool drawn = false;
class Drawn_probe : public Fl_Widget {
 public:
  Drawn_probe() : Fl_Widget(0, 0, 1, 1) {}
  void draw() override { drawn = true; }
};

void BM_posted_daybook_lines_view_fill_and_first_draw(benchmark::State& state) {
  fl_open_display();
  install_start_up_look_and_feel(1.0);
  Book& book = big_book();
  testing::Recorded_requests requests;  // asked for nothing here
  std::int64_t kept_row = posted_lines / 2;
  double added_bytes = 0;
  for (auto _ : state) {
    Fl_Group::current(nullptr);
    auto window = std::make_unique<Fl_Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_,
                                              "Bogførte kladdeposter");
    const std::size_t before = heap_in_use();
    auto* panel = add_widget<Journaled_daybook_entries_panel>(requests, book, kept_row);
    panel->end();
    // Drawn after the panel (its table included).
    drawn = false;
    new Drawn_probe;
    window->end();
    added_bytes = static_cast<double>(heap_in_use() - before);
    window->show();
    while (!drawn) Fl::wait(0.001);
    state.PauseTiming();
    if (panel->table().number_rows != posted_lines) state.SkipWithError("rows");
    window.reset();
    Fl::wait(0);
    state.ResumeTiming();
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["book_lines_heap_MB"] = book_bytes / 1e6;
  state.counters["view_heap_MB"] = added_bytes / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_posted_daybook_lines_view_fill_and_first_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
