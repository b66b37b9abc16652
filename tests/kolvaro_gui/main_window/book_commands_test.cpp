// The main window's book commands over a real data folder: opening a book
// (one held by another running instance, a damaged one, the chart's warnings
// and the advice to back up), deleting one after a question, making a new
// one, and "&Luk".
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <fstream>
#include <functional>

#include "foundation/sentinel.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"

namespace sarnik::test {
namespace {

using Book_commands_test = Main_window_fixture;
using testing::Helper_process;

// Another running instance holding the named book's lock until it ends.
std::unique_ptr<Helper_process> hold_elsewhere(Stored_books& data, const std::string& name) {
  const std::filesystem::path folder = data.files.get_book_folder(name);
  auto other = std::make_unique<Helper_process>(
      [folder]() -> Helper_process::Holding { return std::shared_ptr<Sentinel>(Sentinel::lock(folder, 1)); });
  EXPECT_TRUE(other->took());
  return other;
}

std::vector<std::string> listed_books(const Kolvaro_main_window& w) {
  auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
  if (list == nullptr) return {"(no list shown)"};
  std::vector<std::string> names;
  for (int row = 0; row < list->table()->rows(); ++row) names.push_back(list->table()->get_display_text(row, 0, false));
  return names;
}

TEST_F(Book_commands_test, ABookInUseOrDamagedIsNotOpenedAndTheListFollows) {
  create_backed_up_book(data, "I brug");
  create_backed_up_book(data, "Skadet");
  {
    std::ofstream chart(data.files.get_book_folder("Skadet") / "kontoplan.csv", std::ios::app | std::ios::binary);
    chart << "\"9999\";\"Tilføjet udefra\";\"i\"\n";
  }
  const std::string reader_text = error_of([&] { data.open("Skadet"); });
  ASSERT_NE(reader_text, "(no error)");
  const auto other = hold_elsewhere(data, "I brug");
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));

  // A folder where the index's lock file belongs: the index cannot be
  // locked, by this or any other running Kolvaro.
  const std::filesystem::path index_lock = data.files.get_user_file_dir() / "~index.csv.lock";
  struct Case {
    const char* name;
    int row;
    bool index_lock_a_folder;
    std::string text;
  };
  for (const Case& c :
       {Case{"I brug", 0, false,
             "Regnskabet \"I brug\" kunne ikke indlæses\nRegnskabet er i brug: det er åbent i en anden kørende "
             "Kolvaro."},
        Case{"Skadet", 1, false, "Regnskabet \"Skadet\" kunne ikke indlæses\n" + reader_text},
        // Told once: the list, which cannot read the index either, keeps
        // the names it had and says nothing more, and no failure ends the
        // program.
        Case{"the index's lock file a folder", 1, true,
             "Regnskabet \"Skadet\" kunne ikke indlæses\nRegnskabsoversigtens låsefil \"" + index_lock.string() +
                 "\" kan ikke bruges:\nDet er en mappe, ikke en fil\nFjern det, der står i låsefilens sted (Kolvaro "
                 "laver selv en ny låsefil), og prøv igen."}}) {
    SCOPED_TRACE(c.name);
    if (c.index_lock_a_folder) std::filesystem::create_directory(index_lock);
    gui_test::Modal_driver driver;
    driver.dialogue("Fejl ved indlæsning af regnskab").press("Luk");
    // The list's own way: the row chosen, Enter.
    auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
    ASSERT_NE(list, nullptr);
    list->table()->cursor_to(c.row, 0);
    gui_test::press_key(w, FL_Enter);
    gui_test::pump_until([&] { return driver.finished() && deferred_call_count() == 0; }, 5.0, "the failure");
    ASSERT_FALSE(driver.seen().empty());
    EXPECT_NE(driver.seen()[0].text().find(c.text), std::string::npos) << driver.seen()[0].text();
    EXPECT_FALSE(w.book().is_valid());
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
    EXPECT_STREQ(w.label(), "Kolvaro - Vælg regnskab");
    EXPECT_EQ(listed_books(w), (std::vector<std::string>{"I brug", "Skadet"}));
    if (c.index_lock_a_folder) std::filesystem::remove(index_lock);
  }

  // Once the other instance has let go, the book opens in its daybook.
  other->release();
  w.open_book("I brug");
  EXPECT_EQ(w.book().get_name(), "I brug");
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
}

// The advice to back up, decided by the times in the book's master data.
TEST_F(Book_commands_test, BackupHintFollowsTheLastBackupAndTheLastUpdate) {
  const std::string never = "Du bør oprette en sikkerhedskopi af dette regnskab";
  const std::string since = "Dette regnskab er ikke blevet sikkerhedskopieret siden sidste ændringer\nDu bør oprette en "
                            "sikkerhedskopi";
  struct Row {
    const char* name;
    std::string backup;
    std::string update;
    std::string hint;  // empty: none
  };
  const std::vector<Row> rows = {
      {"never backed up", "", "2024-05-01T12:00:00", never},
      {"backup 1 s before the update", "2024-05-01T11:59:59", "2024-05-01T12:00:00", since},
      {"backup a day before, later in the day", "2024-04-30T13:00:00", "2024-05-01T12:00:00", since},
      {"same second", "2024-05-01T12:00:00", "2024-05-01T12:00:00", ""},
      {"backup after the update", "2024-05-01T12:00:01", "2024-05-01T12:00:00", ""},
      {"no update time", "2024-05-01T12:00:00", "", ""},
  };
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    data.create(row.name, Layout{});
    set_backup_and_update_times(data, row.name, row.backup, row.update);
    gui_test::Modal_driver driver;
    if (!row.hint.empty()) {
      driver.dialogue("Sikkerhedskopiering anbefales")
          .then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
            EXPECT_NE(w.now_showing_type(), Showing_type::daybook) << "the hint comes before the daybook";
            EXPECT_TRUE(w.book().is_valid());
          })
          .press("OK");
    }
    w.open_book(row.name);
    EXPECT_TRUE(driver.finished());
    if (!row.hint.empty()) {
      ASSERT_FALSE(driver.seen().empty());
      EXPECT_NE(driver.seen()[0].text().find(row.hint), std::string::npos) << driver.seen()[0].text();
    }
    EXPECT_EQ(w.book().get_name(), row.name);
    EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
    w.file_open_handler();
  }
}

// A book of an older file version is written anew in the current one when it
// opens. That write of the program's own is no change since the book's
// backup: backed up after its last update, it opens without the advice, at
// that opening and the next; changed after its backup, it gets it.
TEST_F(Book_commands_test, BringingAnOlderBookUpToDateIsNoChangeSinceItsBackup) {
  const std::string since = "Dette regnskab er ikke blevet sikkerhedskopieret siden sidste ændringer";
  const struct {
    const char* name;
    const char* backup;
    bool hint;
  } rows[] = {
      {"Sikret", "2024-05-01T12:00:01", false},
      {"Usikret", "2024-05-01T11:59:59", true},
  };
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    data.create(row.name, Layout{});
    set_backup_and_update_times(data, row.name, row.backup, "2024-05-01T12:00:00");
    const std::filesystem::path path = metadata_file_path(data.files.get_book_folder(row.name));
    Metadata older = Metadata::read(path);
    older.set(file_version_label, "3");
    write_metadata_file(older, path);
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening);
      gui_test::Modal_driver driver;
      if (row.hint) driver.dialogue("Sikkerhedskopiering anbefales").expect_text(since).press("OK");
      w.open_book(row.name);
      EXPECT_TRUE(driver.finished());
      EXPECT_EQ(w.book().get_metadata().file_version(), current_file_version);
      EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
      w.file_open_handler();
    }
  }
}

// A chart that is valid but likely to give trouble: its warnings under
// "Kolvaro" while the book opens, before the advice to back up.
TEST_F(Book_commands_test, ChartWarningsComeBeforeTheBackupHint) {
  Layout chart;
  chart.add_account(test_account(900, "Kasse", Account_type::asset, ""));
  chart.add_account(test_account(1000, "Salg", Account_type::income, ""));
  data.create("Advarsler", chart);
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").press("Luk").dialogue("Sikkerhedskopiering anbefales").press("OK");
  w.open_book("Advarsler");
  EXPECT_TRUE(driver.finished());
  ASSERT_GE(driver.seen().size(), 1u);
  std::string warnings = layout_warnings(chart);
  while (!warnings.empty() && warnings.back() == '\n') warnings.pop_back();
  EXPECT_NE(warnings.find("Statuskonto \"900, Kasse\""), std::string::npos) << warnings;
  EXPECT_NE(driver.seen()[0].text().find(warnings), std::string::npos) << driver.seen()[0].text();
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
}

TEST_F(Book_commands_test, DeletingAsksFirstAndRefusesABookInUse) {
  create_backed_up_book(data, "Alfa");
  create_backed_up_book(data, "Beta");
  Kolvaro_main_window& w = make_window();
  auto delete_second_with = [&](const std::function<void(gui_test::Modal_driver&)>& answer) {
    auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
    ASSERT_NE(list, nullptr);
    list->table()->cursor_to(1, 0);
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Bekræft sletning af regnskabet\nBeta");
    answer(driver);
    gui_test::press_key(w, FL_Delete);
    gui_test::pump_until([&] { return driver.finished() && deferred_call_count() == 0; }, 5.0, "the deletion");
    ASSERT_GE(driver.seen().size(), 1u);
    // The refusal is the default button, rightmost.
    EXPECT_EQ(driver.seen()[0].buttons, (std::vector<std::string>{"Sle&t", "Nej, fortryd (Esc)"}));
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  };

  // Enter and Esc keep the book.
  delete_second_with([](gui_test::Modal_driver& d) { d.key(FL_Enter); });
  delete_second_with([](gui_test::Modal_driver& d) { d.press("Nej, fortryd (Esc)"); });
  delete_second_with([](gui_test::Modal_driver& d) { d.key(FL_Escape); });
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Alfa", "Beta"}));
  EXPECT_TRUE(std::filesystem::exists(data.files.get_book_folder("Beta")));

  // In use by another instance: refused, nothing removed.
  {
    const auto other = hold_elsewhere(data, "Beta");
    const std::filesystem::path folder = data.files.get_book_folder("Beta");
    const auto before = folder_picture(folder);
    delete_second_with([](gui_test::Modal_driver& d) {
      d.press("Sle&t").dialogue("Fejl ved sletning af regnskab").expect_text(
          "Regnskabet \"Beta\" kunne ikke slettes\nRegnskabet er i brug").press("Luk");
    });
    EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Alfa", "Beta"}));
    EXPECT_EQ(folder_picture(folder), before);
    EXPECT_EQ(listed_books(w), (std::vector<std::string>{"Alfa", "Beta"}));
  }

  // "Sle&t": the book goes from the index, the disk and the list.
  const std::filesystem::path folder = data.files.get_book_folder("Beta");
  delete_second_with([](gui_test::Modal_driver& d) { d.press("Sle&t"); });
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Alfa"}));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(listed_books(w), (std::vector<std::string>{"Alfa"}));

  // No row chosen: nothing asked, nothing shown anew.
  Panel* const list = w.shown_panel();
  w.delete_book("");
  EXPECT_EQ(w.shown_panel(), list);
}

// A read-only book is not deleted from the list: refused before the
// question, its folder byte for byte as it was, until the protection is
// lifted.
TEST_F(Book_commands_test, DeletingAReadOnlyBookIsRefused) {
  create_backed_up_book(data, "Alfa");
  create_backed_up_book(data, "Beta");
  data.open("Beta").set_read_only(true);
  const std::filesystem::path folder = data.files.get_book_folder("Beta");
  const auto before = folder_picture(folder);
  Kolvaro_main_window& w = make_window();
  auto press_delete_on_beta = [&](gui_test::Modal_driver& driver) {
    auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
    ASSERT_NE(list, nullptr);
    list->table()->cursor_to(1, 0);
    gui_test::press_key(w, FL_Delete);
    gui_test::pump_until([&] { return driver.finished() && deferred_call_count() == 0; }, 5.0, "the deletion");
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  };
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Regnskabet er skrivebeskyttet")
        .expect_text("Regnskabet er skrivebeskyttet\n\nRegnskabet \"Beta\" kan derfor ikke slettes.\nFjern først skrivebeskyttelsen i regnskabets stamdata (\"Vis\"->\"Stamdata for "
                     "regnskab\").")
        .press("Luk");
    press_delete_on_beta(driver);
  }
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Alfa", "Beta"}));
  EXPECT_EQ(folder_picture(folder), before);
  EXPECT_EQ(listed_books(w), (std::vector<std::string>{"Alfa", "Beta"}));

  data.open("Beta").set_read_only(false);
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").expect_text("Bekræft sletning af regnskabet\nBeta").press("Sle&t");
  press_delete_on_beta(driver);
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Alfa"}));
}

// "&Luk" with a changed daybook: the daybook is saved, the changed book is
// remembered for the backup at exit, and the event loop ends.
TEST_F(Book_commands_test, CloseSavesTheDaybookAndEndsTheLoop) {
  create_backed_up_book(data, "Lukkes");
  Kolvaro_main_window& w = make_window();
  w.open_book("Lukkes");
  auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
  ASSERT_NE(daybook, nullptr);
  daybook->table().cursor_to(0, Daybook_table::text);
  gui_test::type_text(w, "Kaffe\n");

  Fl::add_timeout(0.0, [](void* window) { pick_menu_item(*static_cast<Kolvaro_main_window*>(window), "&Filer/&Luk"); },
                  &w);
  {
    gui_test::Waiting_for waiting("the event loop to end after \"&Luk\"");
    Fl::run();
  }
  EXPECT_FALSE(w.shown());
  EXPECT_FALSE(w.book().is_valid());
  EXPECT_EQ(w.changed_books(), (std::set<std::string>{"Lukkes"}));
  const std::vector<Daybook_entry> saved = data.open("Lukkes").get_daybook();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].text, "Kaffe");
}

// Text typed into a daybook cell without Enter is stored as Enter would
// store it by every way of leaving the daybook, also when nothing else
// changed since the last save: kassekladde.csv holds it, and the daybook
// shows it at the next start.
TEST_F(Book_commands_test, TextTypedIntoACellIsKeptByEveryWayOfLeavingTheDaybook) {
  using Leave = std::function<void(Kolvaro_main_window&, gui_test::Modal_driver&, gui_test::Scripted_choosers&)>;
  const struct {
    const char* name;
    Leave leave;
  } ways[] = {
      {"the close box", [](Kolvaro_main_window& w, auto&, auto&) { w.do_callback(); }},
      {"\"&Luk\"", [](Kolvaro_main_window& w, auto&, auto&) { pick_menu_item(w, "&Filer/&Luk"); }},
      {"another view", [](Kolvaro_main_window& w, auto&, auto&) { pick_menu_item(w, "&Vis/Kontop&lan"); }},
      {"the list of books",
       [](Kolvaro_main_window& w, auto&, auto&) { pick_menu_item(w, "&Filer/Åbn &eksisterende regnskab"); }},
      {"a system backup",
       [](Kolvaro_main_window& w, auto&, gui_test::Scripted_choosers& choosers) {
         choosers.cancel(Chooser_kind::save_file);
         pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
       }},
      {"a restore",
       [](Kolvaro_main_window& w, auto&, gui_test::Scripted_choosers& choosers) {
         choosers.cancel(Chooser_kind::open_file);
         pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
       }},
      {"the year-end close",
       [](Kolvaro_main_window& w, gui_test::Modal_driver& driver, auto&) {
         driver.dialogue("Kolvaro").press("Ja, afslu&t regnskabet");
         driver.dialogue("Fejl ved afslutning af regnskab").press("Luk");
         pick_menu_item(w, "F&unktioner/&Afslut regnskab");
       }},
  };
  int books = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string name = "Kladde " + std::to_string(++books);
    create_backed_up_book(data, name, Layout{}, {Daybook_entry{"1", "2024-03-01", "Kaffe", "", "", "12,50", "", ""}});
    {
      Kolvaro_main_window& w = make_window();
      w.open_book(name);
      auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
      ASSERT_NE(daybook, nullptr);
      daybook->table().cursor_to(0, Daybook_table::bank);
      gui_test::type_text(w, "5170");
      ASSERT_TRUE(daybook->table().editing());
      gui_test::Modal_driver driver;
      gui_test::Scripted_choosers choosers;
      way.leave(w, driver, choosers);
      EXPECT_TRUE(driver.finished());
      window.reset();
    }
    std::ifstream stored(data.files.get_book_folder(name) / "kassekladde.csv", std::ios::binary);
    const std::vector<Daybook_entry> lines = read_daybook(stored);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].contra_account, "5170");
    EXPECT_EQ(lines[0].text, "Kaffe");

    // The next start (the book backed up since, so no advice to back it up
    // comes first).
    mark_backed_up(data, name);
    Kolvaro_main_window& w = make_window();
    w.open_book(name);
    auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
    ASSERT_NE(daybook, nullptr);
    EXPECT_EQ(daybook->table().get_display_text(0, Daybook_table::bank, true), "5170");
    window.reset();
  }
}

}  // namespace
}  // namespace sarnik::test
