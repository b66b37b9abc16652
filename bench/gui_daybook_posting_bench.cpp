// F10 in the daybook view: a daybook of 1,000 lines (500 two-line purchases
// with VAT, each warned about for having no voucher file) posted onto the
// posted big book (stored_big_book.hpp: about 950,000 journal lines, 585,001
// posted daybook lines), from the key to the table refilled with the emptied
// daybook and drawn. The benchmark answers the warnings ("&Ja, det er
// meningen!") and the print question ("&Nej") as soon as each is shown, so
// the time is the program's: the check, the warnings dialogue, the commit with
// its real syncs, the print question and the refill. Goal: at most 0.5 s, as for the commit
// alone.
//
// Beside it, on the same book: the book's commit alone of such a daybook, as
// the view calls it.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui_bench_events.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "no_requests.hpp"
#include "stored_big_book.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {
namespace {

using Big_book = bench::Stored_big_book;

Big_book& big_book() {
  static Big_book b;
  return b;
}

// The title of a dialogue the run did not expect; empty while all is well.
std::string unexpected_dialogue;

// Run by FLTK before each wait: answers the modal dialogue that is shown.
void answer_dialogue(void*) {
  Fl_Window* modal = Fl::modal();
  if (modal == nullptr || !modal->visible()) return;
  const std::string title = modal->label() != nullptr ? modal->label() : "";
  const char* answer = title == "Kolvaro fandt mulige fejltagelser i kassekladden" ? "&Ja, det er meningen!"
                       : title == "Kolvaro"                                       ? "&Nej"
                                                                                  : nullptr;
  Fl_Button* button = answer != nullptr ? bench::find_button(*modal, answer) : nullptr;
  if (button == nullptr) {
    unexpected_dialogue = title;
    modal->hide();
    return;
  }
  button->do_callback();
}

struct Shown_panel {
  bench::No_requests requests;
  Daybook_panel_context context;
  std::unique_ptr<Fl_Window> window;
  Daybook_panel* panel = nullptr;

  explicit Shown_panel(Big_book& b) {
    fl_open_display();
    install_start_up_look_and_feel(1.0);
    Fl_Group::current(nullptr);
    window = std::make_unique<Fl_Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_,
                                         "Kolvaro");
    panel = new Daybook_panel(requests, b.temporary, b.book, context);
    panel->end();
    window->resizable(panel);
    window->end();
    window->show();
    Fl::flush();
    Fl::add_check(answer_dialogue);
  }

  void press_f10() {
    panel->table().take_focus();
    bench::press_key(*window, FL_F + 10);
  }
};

void BM_F10_daybook_1000_onto_posted_big_book(benchmark::State& state) {
  Big_book& b = big_book();
  static Shown_panel shown(b);
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Daybook_entry> lines = b.daybook_1000();
    b.book.update_daybook(lines);
    shown.panel->table().load(b.book.get_daybook(), false, std::string());
    Fl::flush();
    state.ResumeTiming();
    shown.press_f10();
    if (!unexpected_dialogue.empty()) state.SkipWithError(("unexpected dialogue: " + unexpected_dialogue).c_str());
    if (!b.book.get_daybook().empty() || shown.panel->table().rows() != 1) state.SkipWithError("not posted");
  }
  state.counters["journal_lines"] = static_cast<double>(b.book.get_journal().size());
}
BENCHMARK(BM_F10_daybook_1000_onto_posted_big_book)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_book_commit_alone_1000_onto_posted_big_book(benchmark::State& state) {
  Big_book& b = big_book();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Daybook_entry> lines = b.daybook_1000();
    state.ResumeTiming();
    bool posted = false;
    Daybook_vouchers::Record_set moved;
    b.book.commit_daybook_and_vouchers(lines, b.book.get_daybook_vouchers(), {}, posted, moved);
    if (!posted) state.SkipWithError("not posted");
  }
  state.counters["journal_lines"] = static_cast<double>(b.book.get_journal().size());
}
BENCHMARK(BM_book_commit_alone_1000_onto_posted_big_book)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
