// Opening the posted big book (posted_big_book.hpp: 585,001 daybook lines
// posted, about 950,000 journal lines) from the list of books in the main
// window, as a user does: Enter on the chosen book, until its daybook stands
// drawn (goal: at most 1.5 s). Between runs the book is closed through "Åbn
// eksisterende regnskab", untimed.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/sentinel.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "remote_backup/uploader.hpp"
#include "stored_big_book.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {
namespace {

namespace fs = std::filesystem;

constexpr const char* book_name = "Stor bog 2024";
constexpr const char* about_text = "Kolvaro version 1.0.22\n";
constexpr const char* short_version = "v1.0.22";

struct Data {
  fs::path folder = [] {
    const fs::path data = bench::scratch_folder() / "data";
    fs::create_directories(data);
    return data;
  }();
  Kolvaro_user_files files{folder, about_text, short_version};
  General_settings general = [] {
    General_settings g;
    g.old_voucher_days = 20000;
    return g;
  }();
  Temporary_settings temporary;
  std::size_t journal_lines = 0;
  Kolvaro_installation_files installation{fs::path(KOLVARO_INSTALLATION_DIR) / "kolvaro", folder, about_text,
                                          short_version};
  Uploader_parameters parameters;
  // Held here: the window's upload thread waits for it and sends nothing.
  std::unique_ptr<Sentinel> upload_authority = [this] {
    fs::create_directories(files.get_upload_folder());
    return Sentinel::lock(files.get_upload_folder() / "owner", 1);
  }();
  Uploader uploader{files, parameters, general};

  // Backed up after the last change, so no advice to back up waits for an
  // answer.
  Data() { journal_lines = bench::make_posted_big_book(files, general, temporary, book_name, true).get_journal().size(); }
};

void press_enter(Fl_Window& window) {
  Fl::e_keysym = FL_Enter;
  Fl::e_state = 0;
  static char text[] = "\r";
  Fl::e_text = text;
  Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, &window);
}

void BM_open_big_book_from_the_list(benchmark::State& state) {
  fl_open_display();
  install_start_up_look_and_feel(1.0);
  static Data data;
  Kolvaro_main_window window(data.installation, data.files, data.general, data.temporary, data.uploader, 0, nullptr,
                             "");
  if (!window.view_connected(Showing_type::daybook)) {
    state.SkipWithError("the daybook view is not connected");
    return;
  }
  while (!window.visible()) Fl::wait(0.01);
  std::size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window.file_open_handler();
    Fl::flush();
    auto* list = dynamic_cast<Book_select_panel*>(window.shown_panel());
    if (list == nullptr || list->table()->rows() != 1) {
      state.SkipWithError("the list of books is not shown");
      break;
    }
    Fl::focus(list->table());
    state.ResumeTiming();

    press_enter(window);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window.now_showing_type() != Showing_type::daybook && std::chrono::steady_clock::now() < give_up)
      Fl::wait(0.0);
    Fl::flush();
    if (window.now_showing_type() != Showing_type::daybook) {
      state.SkipWithError("the daybook was not shown");
      break;
    }

    state.PauseTiming();
    lines = window.book().get_journal().size();
    state.ResumeTiming();
  }
  if (lines != data.journal_lines) state.SkipWithError("the journal has the wrong length");
  state.counters["journal_lines"] = static_cast<double>(lines);
  window.file_open_handler();
}

BENCHMARK(BM_open_big_book_from_the_list)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
