// Restoring a big book in the main window, beside GNU tar extracting the same
// archive and syncing, in the same run. The book's journal has 990,000 lines
// of the big-book generator with the posted daybook lines they came from, as
// a book that posted its daybook has (about 180 MB of files).
//
// - "Indlæs fra sikkerhedskopi" > "Enkelt regnskab": the book's backup
//   restored over the existing book ("&Overskriv"), from the command until
//   the restored book's daybook is shown: the unpacking, the move into a new
//   folder and its sync, reading the book as opening it does, its journal
//   comment appended with real syncs, the index taking the new folder, the
//   old folder's removal and the daybook view.
// - "Indlæs fra sikkerhedskopi" > "Alle regnskaber": a system backup holding
//   that book restored over the data folder ("Ja, Sle&t"), from the command
//   until the message "udført" is answered: the unpacking, reading every
//   book of the backup, moving the old books aside and the new ones in, the
//   sync, the new index and the old books' removal.
// - GNU tar extracting the ustar part of each archive (after the program's
//   128-byte prefix) into an emptied folder, then "sync": what the disk
//   allows for the same bytes. Goal: each restore at most twice its peer.
//
// The file chooser is answered through its seam, and the questions and the
// messages as soon as each shows, so the time is the program's.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "gui_bench_events.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/unsynced_file_system.hpp"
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

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal, std::vector<Journaled_daybook_entry> posted) {
    book.journal = std::move(journal);
    book.journaled_daybook_entries.clear();
    book.journaled_daybook_entries.append(posted);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

constexpr int journal_vouchers = 495'000;  // two lines each: 990,000

std::string unexpected_dialogue;

// Run by FLTK before each wait: answers the modal dialogue that is shown.
void answer_dialogue(void*) {
  Fl_Window* modal = Fl::modal();
  if (modal == nullptr || !modal->visible()) return;
  for (const char* answer : {"&Overskriv", "Ja, Sle&t", "OK"}) {
    if (Fl_Button* button = bench::find_button(*modal, answer)) {
      button->do_callback();
      return;
    }
  }
  unexpected_dialogue = modal->label() != nullptr ? modal->label() : "";
  modal->hide();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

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
  fs::path book_archive = bench::scratch_folder() / "stor bog.kolbak";
  fs::path system_archive = bench::scratch_folder() / "alle.kolsysbak";
  fs::path chosen;

  Scene() {
    {
      // Made without syncs: only the restores are timed.
      const Scoped_unsynced_files unsynced;
      Book book = Book::create_new_book(files, general, temporary_settings, "Stor bog 2024",
                                        Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                                        bench::big_book_stored_chart(), Vat_codes{}, {}, Customers{}, {},
                                        Invoices{}, Debtor_accounting_data{}, {});
      const std::vector<bench::Big_posting> postings = bench::big_book_postings(journal_vouchers);
      Book_test_access::set_journal(book, bench::big_book_journal(postings),
                                    bench::big_book_journaled_entries(postings));
    }
    {
      const Book_owner owner(files, "Stor bog 2024");
      backup_book(owner, book_archive, nullptr, [] {}, false);
    }
    backup_system(files, system_archive, nullptr, {});
    ::sync();
    set_native_chooser(Chooser_kind::open_file, [this](const Chooser_request&) {
      return Chooser_reply{Chooser_reply::Outcome::chosen, {chosen.string()}, {}};
    });
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

struct Shown_window {
  Kolvaro_main_window window;
  Shown_window()
      : window(scene().installation, scene().files, scene().general, scene().temporary_settings, scene().uploader,
               0, nullptr, {}) {
    Fl::add_check(answer_dialogue);
  }
  ~Shown_window() { Fl::remove_check(answer_dialogue); }
};

// Times `command` of a shown main window, each round after the pages written
// before are on disk; `restored` says what is missing after a round (empty
// when it did its work), `after` tidies up untimed.
void time_restore(benchmark::State& state, const fs::path& archive,
                  const std::function<void(Kolvaro_main_window&)>& command,
                  const std::function<std::string(Kolvaro_main_window&)>& restored,
                  const std::function<void(Kolvaro_main_window&)>& after) {
  bench::initialise_gui();
  scene().chosen = archive;
  Fl_Group::current(nullptr);
  Shown_window shown;
  Kolvaro_main_window& window = shown.window;
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
    command(window);
    state.PauseTiming();
    if (!unexpected_dialogue.empty()) {
      state.SkipWithError(("unexpected dialogue: " + unexpected_dialogue).c_str());
      break;
    }
    if (const std::string missing = restored(window); !missing.empty()) {
      state.SkipWithError(missing.c_str());
      break;
    }
    after(window);
    Fl::wait(0);
    state.ResumeTiming();
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
}

void BM_restore_big_book_from_menu(benchmark::State& state) {
  time_restore(
      state, scene().book_archive, [](Kolvaro_main_window& window) { window.book_restore_handler(); },
      [&](Kolvaro_main_window& window) -> std::string {
        if (window.now_showing_type() != Showing_type::daybook || !window.book().is_valid())
          return "the restored book's daybook is not shown";
        state.counters["journal_lines"] = static_cast<double>(window.book().get_journal().size());
        state.counters["posted_daybook_lines"] =
            static_cast<double>(window.book().get_journaled_daybook_entries().size());
        return {};
      },
      [](Kolvaro_main_window& window) { window.show_book_select(); });  // drops the book
}
BENCHMARK(BM_restore_big_book_from_menu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_restore_system_with_big_book_from_menu(benchmark::State& state) {
  time_restore(
      state, scene().system_archive, [](Kolvaro_main_window& window) { window.system_restore_handler(); },
      [](Kolvaro_main_window&) -> std::string {
        if (scene().files.get_book_names() != std::vector<std::string>{"Stor bog 2024"}) return "the book was not restored";
        return {};
      },
      [](Kolvaro_main_window&) {});
}
BENCHMARK(BM_restore_system_with_big_book_from_menu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// GNU tar on the archive's ustar part, into a folder emptied (and synced)
// before each round, then "sync".
void gnu_tar_extract_and_sync(benchmark::State& state, const fs::path& archive) {
  const fs::path target = bench::scratch_folder() / "tar";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    fs::create_directories(target);
    ::sync();
    state.ResumeTiming();
    const std::string command =
        "tail -c +129 " + quoted(archive) + " | tar --warning=no-alone-zero-block -xf - -C " + quoted(target) + " && sync";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("tar failed");
      break;
    }
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
}

void BM_gnu_tar_extract_and_sync_book_archive(benchmark::State& state) {
  gnu_tar_extract_and_sync(state, scene().book_archive);
}
BENCHMARK(BM_gnu_tar_extract_and_sync_book_archive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_gnu_tar_extract_and_sync_system_archive(benchmark::State& state) {
  gnu_tar_extract_and_sync(state, scene().system_archive);
}
BENCHMARK(BM_gnu_tar_extract_and_sync_system_archive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
