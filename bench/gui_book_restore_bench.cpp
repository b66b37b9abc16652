// "Indlæs fra sikkerhedskopi" > "Enkelt regnskab" in the main window: the
// backup of a book whose journal has the generator's largest 999,998 lines,
// restored over the existing book ("&Overskriv"), from the command until the
// restored book's daybook is shown. The file chooser is answered through its
// seam and the overwrite question and the message "indlæst" as soon as each
// shows, so the time is the program's: the unpacking, the move into a new
// folder and its sync, reading the book, its journal comment appended with
// real syncs, the index taking the new folder, the old folder's removal and
// the daybook view. Goal: at most 3 s. Here, under a load of 11 to 15 on 8
// cores (median of three runs): about 1.4 s wall, 1.1 s CPU, against 2.5 s
// and 1.8 s when the restore copied the unpacked folder, wrote the whole
// journal anew and read it again for its fingerprint. Reading the book's
// journal (its fingerprint and its records) takes most of it.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <string_view>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "gui_bench_events.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "remote_backup/uploader.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal) {
    book.journal = std::move(journal);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

constexpr int journal_vouchers = 499'999;  // two lines each: 999,998

// The generator's chart as a stored chart must be: no VAT code ("-") on the
// balance and sum accounts.
Layout storable_chart() {
  Layout layout;
  for (const auto& [number, account] : bench::big_book_chart())
    layout.add_account(Account_description(number, account.name, account.type, std::string{}, "",
                                           account.sum_from(), false, ERST_account_number{}));
  return layout;
}

std::string unexpected_dialogue;

// Run by FLTK before each wait: answers the modal dialogue that is shown.
void answer_dialogue(void*) {
  Fl_Window* modal = Fl::modal();
  if (modal == nullptr || !modal->visible()) return;
  for (const char* answer : {"&Overskriv", "OK"}) {
    if (Fl_Button* button = bench::find_button(*modal, answer)) {
      button->do_callback();
      return;
    }
  }
  unexpected_dialogue = modal->label() != nullptr ? modal->label() : "";
  modal->hide();
}

struct Scene {
  fs::path data_folder = [] {
    const fs::path folder = bench::scratch_folder() / "data";
    fs::create_directories(folder / "up");
    return folder;
  }();
  Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", bench::scratch_folder());
  Kolvaro_installation_files installation{KOLVARO_INSTALLATION_DIR "/kolvaro", data_folder, "Kolvaro\n", "v1.0.22"};
  Kolvaro_user_files files{data_folder, "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary_settings;
  Uploader_parameters parameters;
  // Held here: the window's upload thread waits for it and sends nothing.
  std::unique_ptr<Sentinel> upload_authority = Sentinel::lock(data_folder / "up" / "owner", 1);
  Uploader uploader{files, parameters, general};
  fs::path archive = bench::scratch_folder() / "stor bog.kolbak";

  Scene() {
    {
      Book book = Book::create_new_book(files, general, temporary_settings, "Stor bog 2024", Simple_date(2024, 1, 1),
                                        Simple_date(2024, 12, 31), storable_chart(), Vat_codes{}, {},
                                        Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
      Book_test_access::set_journal(book, bench::big_book_journal(bench::big_book_postings(journal_vouchers)));
    }
    const Book_owner owner(files, "Stor bog 2024");
    backup_book(owner, archive, nullptr, [] {}, false);
    set_native_chooser(Chooser_kind::open_file, [this](const Chooser_request&) {
      return Chooser_reply{Chooser_reply::Outcome::chosen, {archive.string()}, {}};
    });
  }
};

void BM_restore_big_book_from_menu(benchmark::State& state) {
  fl_open_display();
  install_start_up_look_and_feel(1.0);
  static Scene scene;
  Fl_Group::current(nullptr);
  Kolvaro_main_window window(scene.installation, scene.files, scene.general, scene.temporary_settings, scene.uploader,
                             0, nullptr, {});
  Fl::add_check(answer_dialogue);
  for (auto _ : state) {
    window.book_restore_handler();
    state.PauseTiming();
    if (!unexpected_dialogue.empty()) {
      state.SkipWithError(("unexpected dialogue: " + unexpected_dialogue).c_str());
      break;
    }
    if (window.now_showing_type() != Showing_type::daybook || !window.book().is_valid()) {
      state.SkipWithError("the restored book's daybook is not shown");
      break;
    }
    state.counters["journal_lines"] = static_cast<double>(window.book().get_journal().size());
    window.show_book_select();  // drops the book
    Fl::wait(0);
    state.ResumeTiming();
  }
  Fl::remove_check(answer_dialogue);
}
BENCHMARK(BM_restore_big_book_from_menu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
