// The year-end commands of the "F&unktioner" menu run in the main window on
// stored books: the close asked and refused, a completed close that leaves
// the list of books with both, and the post-close entries exported from the
// closed book and imported into the next one.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/books/chart_edits.hpp"
#include "kolvaro_gui/books/metadata_panel.hpp"
#include "kolvaro_gui/books/closing_book_fixture.hpp"
#include "kolvaro_gui/books/year_end_close.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/pipe_watch.hpp"

namespace sarnik::test {
namespace {

constexpr const char* close_item = "F&unktioner/&Afslut regnskab";
constexpr const char* export_item = "F&unktioner/&Eksportér fil med efterposteringer";
constexpr const char* import_item = "F&unktioner/&Importér fil med efterposteringer fra foregående regnskabsperiode";
constexpr const char* import_failure = "Fejl ved indlæsning af fil med kladdeposter";
constexpr const char* warnings_title = "Kolvaro fandt mulige fejltagelser i kassekladden";
constexpr const char* warnings_ok = "&Ja, det er meningen!";

class Year_end_commands_test : public Main_window_fixture {
 protected:
  // "Butik 2025", stored and backed up, with `daybook` unposted and
  // `post_close` entries.
  void store_butik_2025(const std::vector<Daybook_entry>& daybook = {},
                        const std::vector<Daybook_entry>& post_close = {}) {
    {
      Book book = make_closing_book(data, "Butik 2025", Simple_date(2025, 1, 1), Simple_date(2025, 12, 31));
      if (!daybook.empty()) book.update_daybook(daybook);
      if (!post_close.empty()) book.append_post_close_daybook_entries(post_close);
    }
    mark_backed_up(data, "Butik 2025");
  }
  // The window with the book open; with `stand_in_daybook` the daybook view
  // is a stand-in, which shows none of the daybook's messages about the
  // book's state.
  Kolvaro_main_window& window_on(const std::string& name, bool stand_in_daybook = false) {
    Kolvaro_main_window& w = make_window();
    if (stand_in_daybook) w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
    w.open_book(name);
    EXPECT_TRUE(w.book().is_valid());
    return w;
  }
  // The daybook file form of `lines`, written as the export writes it.
  std::filesystem::path entries_file(const std::vector<Daybook_entry>& lines) {
    Stored_books other;
    Book source = make_closing_book(other, "Kilde 2025", Simple_date(2025, 1, 1), Simple_date(2025, 12, 31));
    source.append_post_close_daybook_entries(lines);
    const std::filesystem::path path = files.path() / "efterposter.csv";
    source.transfer_post_close_daybook_entries(path);
    return path;
  }
  static std::vector<Daybook_entry> two_lines() {
    return {daybook_line("7", "Efterpostering", "250,00"), daybook_line("8", "Rettelse", "12,50")};
  }

  Scoped_unsynced_files unsynced;
  testing::Temp_folder files;
};

TEST_F(Year_end_commands_test, DecliningTheCloseChangesNothing) {
  store_butik_2025();
  Kolvaro_main_window& w = window_on("Butik 2025");
  const Showing_type shown = w.now_showing_type();
  Panel* const panel = w.shown_panel();
  gui_test::Modal_driver driver;
  driver.expect_title("Kolvaro").expect_text("Bekræft venligst, at du vil afslutte regnskabet").press("Nej, fortryd (Esc)");
  pick_menu_item(w, close_item);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.now_showing_type(), shown);
  EXPECT_EQ(w.shown_panel(), panel) << "the view is not touched";
  EXPECT_FALSE(w.book().is_closed());
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Butik 2025"}));
}

TEST_F(Year_end_commands_test, UnpostedLinesRefuseTheCloseAndTheViewComesBack) {
  store_butik_2025({daybook_line("9", "Ikke bogført")});
  Kolvaro_main_window& w = window_on("Butik 2025");
  const Showing_type shown = w.now_showing_type();
  gui_test::Modal_driver driver;
  driver.press("Ja, afslu&t regnskabet")
      .expect_title("Fejl ved afslutning af regnskab")
      .expect_text("Kassekladden indeholder poster, der ikke er bogførte;\n- du skal bogføre posterne eller slette "
                   "dem,\nfør du kan afslutte regnskabet")
      .press("Luk");
  pick_menu_item(w, close_item);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.now_showing_type(), shown);
  EXPECT_FALSE(w.book().is_closed());
  EXPECT_EQ(w.book().get_daybook().size(), 1u);
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Butik 2025"}));
}

TEST_F(Year_end_commands_test, ACompletedCloseShowsTheListWithBothBooks) {
  store_butik_2025();
  Kolvaro_main_window& w = window_on("Butik 2025");
  gui_test::Modal_driver driver;
  driver.press("Ja, afslu&t regnskabet")
      .dialogue("Kolvaro - Butik 2025 - Afslut regnskab")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.input("Navn på det ny regnskab for næste periode:"), "Butik 2026");
      })
      .then(printing_test::later(
          [](Fl_Window& d, const gui_test::Dialogue_snapshot&) { gui_test::press_key(d, FL_Enter); }))
      .dialogue("Regnskabet er afsluttet")
      .expect_text("Regnskabet \"Butik 2025\" er nu afsluttet\nog regnskabet \"Butik 2026\" er oprettet")
      .expect_text("første dag i\nregnskabsåret.")
      .press("Luk");
  pick_menu_item(w, close_item);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.book().is_valid()) << "no book is open";
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Butik 2025", "Butik 2026"}));
  EXPECT_TRUE(data.open("Butik 2025").is_closed());
  EXPECT_FALSE(data.open("Butik 2026").get_daybook().empty()) << "the opening entries";
}

TEST_F(Year_end_commands_test, ExportWritesTheEntriesOnceAndACancelForgetsTheFolder) {
  store_butik_2025({}, two_lines());
  Kolvaro_main_window& w = window_on("Butik 2025", true);
  const Showing_type shown = w.now_showing_type();
  data.files.set_folder_setting("skriv_kladdeposter", files.path());
  {
    gui_test::Scripted_choosers choosers;
    choosers.cancel(Chooser_kind::save_file);
    pick_menu_item(w, export_item);
    ASSERT_EQ(choosers.requests().size(), 1u);
    EXPECT_EQ(choosers.requests()[0].request.start_folder, files.path());
  }
  EXPECT_EQ(data.files.get_folder_setting("skriv_kladdeposter"), std::filesystem::path())
      << "a cancelled chooser clears the folder";
  EXPECT_EQ(w.book().get_post_close_entries().size(), 2u);
  EXPECT_EQ(w.now_showing_type(), shown);

  const std::filesystem::path target = files.path() / "overfoersel.csv";
  {
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::save_file, {target.string()});
    pick_menu_item(w, export_item);
    ASSERT_EQ(choosers.requests().size(), 1u);
    const Chooser_request& asked = choosers.requests()[0].request;
    EXPECT_EQ(asked.title, "Vælg filnavn og placering for kladdeposter til overførsel");
    EXPECT_EQ(asked.filter, "semikolon-separeret fil\t*.csv");
    EXPECT_TRUE(std::regex_match(asked.preset_file,
                                 std::regex("20[0-9]{6}T[0-9]{6} efterposteringer fra Butik 2025\\.csv")))
        << asked.preset_file;
  }
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(target.string() + ".checksum"));
  EXPECT_EQ(data.files.get_folder_setting("skriv_kladdeposter"), files.path());
  EXPECT_TRUE(w.book().get_post_close_entries().empty());
  EXPECT_EQ(w.now_showing_type(), shown);
  // Written once: with the list empty, the menu offers no second export.
  EXPECT_EQ(active_items(w).count(export_item), 0u);

  // The file brings the lines into the next book's daybook.
  create_backed_up_book(data, "Butik 2026", closing_chart());
  w.open_book("Butik 2026");
  EXPECT_TRUE(data.open("Butik 2025").get_post_close_entries().empty()) << "emptied on disk too";
  {
    gui_test::Modal_driver driver;
    driver.expect_title("Kolvaro")
        .expect_text("skal du være særligt opmærksom på transaktionsnumre")
        .press("Fors&tået, fortsæt");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {target.string()});
    pick_menu_item(w, import_item);
    EXPECT_TRUE(driver.finished());
    ASSERT_EQ(choosers.requests().size(), 1u);
    EXPECT_EQ(choosers.requests()[0].request.title, "Vælg fil med kladdeposter, der skal indlæses");
    EXPECT_EQ(choosers.requests()[0].request.start_folder, files.path());
  }
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(w.book().get_daybook(), two_lines());
  w.show_book_select();  // lets go of the book
  EXPECT_EQ(data.open("Butik 2026").get_daybook(), two_lines()) << "saved";
}

// FLTK's own chooser opens the export in the folder used last, with the
// proposed name in it, not in the working folder.
TEST_F(Year_end_commands_test, TheExportChooserOpensInTheFolderUsedLast) {
  store_butik_2025({}, two_lines());
  Kolvaro_main_window& w = window_on("Butik 2025", true);
  ASSERT_NE(std::filesystem::current_path(), files.path());
  data.files.set_folder_setting("skriv_kladdeposter", files.path());
  std::filesystem::path shown;
  gui_test::Modal_driver driver;
  driver.dialogue("Vælg filnavn og placering for kladdeposter til overførsel")
      .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& s) { shown = s.input("Filnavn"); },
            "the chooser's file name")
      .close();
  pick_menu_item(w, export_item);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(shown.parent_path(), files.path());
  EXPECT_TRUE(std::regex_match(shown.filename().string(),
                               std::regex("20[0-9]{6}T[0-9]{6} efterposteringer fra Butik 2025\\.csv")))
      << shown;
  EXPECT_EQ(w.book().get_post_close_entries().size(), 2u);
}

TEST_F(Year_end_commands_test, ImportAskedFirstRefusesReadOnlyBooksAndDamagedFiles) {
  create_backed_up_book(data, "Butik 2026", closing_chart());
  const std::filesystem::path good = entries_file(two_lines());
  const std::filesystem::path damaged = files.path() / "beskadiget.csv";
  {
    const std::string text = testing::read_bytes(good);
    testing::write_bytes(damaged, text.substr(0, text.size() / 2) + "\"uafsluttet;felt\n");
  }
  Kolvaro_main_window& w = window_on("Butik 2026", true);
  const Showing_type shown = w.now_showing_type();

  // "Afbryd (Esc)": no chooser, the view back.
  {
    gui_test::Modal_driver driver;
    driver.press("Afbryd (Esc)");
    gui_test::Scripted_choosers choosers;
    pick_menu_item(w, import_item);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(choosers.requests().empty());
  }
  EXPECT_EQ(w.now_showing_type(), shown);

  // A damaged file adds nothing.
  {
    gui_test::Modal_driver driver;
    driver.press("Fors&tået, fortsæt").dialogue(import_failure).press("Luk");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {damaged.string()});
    pick_menu_item(w, import_item);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_TRUE(w.book().get_daybook().empty());
  EXPECT_EQ(w.now_showing_type(), shown);

  // A named pipe chosen would hold the open for ever: refused at once (after
  // a few seconds the watch gives it a writer, and tells).
  {
    const std::filesystem::path pipe = files.path() / "rør.csv";
    testing::Pipe_watch pipes({pipe});
    gui_test::Modal_driver driver;
    driver.press("Fors&tået, fortsæt")
        .dialogue(import_failure)
        .expect_text("\"" + pipe.string() + "\" er ikke en almindelig fil")
        .press("Luk");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {pipe.string()});
    pick_menu_item(w, import_item);
    EXPECT_TRUE(driver.finished());
    pipes.stop();
    EXPECT_FALSE(pipes.released()) << "waited on the pipe";
  }
  EXPECT_TRUE(w.book().get_daybook().empty());
  EXPECT_EQ(w.now_showing_type(), shown);

  // A read-only book: the menu does not offer the import, and run anyway it
  // refuses.
  Book_test_access::set_states(w.book(), false, true);
  w.adapt_menu(w.now_showing_type());
  EXPECT_EQ(active_items(w).count(import_item), 0u);
  {
    gui_test::Modal_driver driver;
    driver.press("Fors&tået, fortsæt").dialogue(import_failure).expect_text("Regnskabet er skrivebeskyttet").press("Luk");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {good.string()});
    w.daybook_entries_import_handler();
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_TRUE(w.book().get_daybook().empty());
  EXPECT_EQ(w.now_showing_type(), shown);
}

// The "F&unktioner" menu follows the read-only state as soon as the master
// data are saved, not only once another view is shown.
TEST_F(Year_end_commands_test, TheMenuFollowsReadOnlyAtOnce) {
  store_butik_2025();
  Kolvaro_main_window& w = window_on("Butik 2025", true);
  pick_menu_item(w, "&Vis/S&tamdata for regnskab");
  auto* panel = dynamic_cast<Metadata_panel*>(w.shown_panel());
  ASSERT_NE(panel, nullptr);
  auto offered = [&] {
    const std::set<std::string> active = active_items(w);
    return std::pair{active.count(close_item) == 1, active.count(import_item) == 1};
  };
  EXPECT_EQ(offered(), std::pair(true, true));

  gui_test::click(*panel->read_only_button());
  gui_test::click(*panel->save_button());
  ASSERT_TRUE(w.book().is_read_only());
  EXPECT_EQ(w.shown_panel(), panel) << "still the master data";
  EXPECT_EQ(offered(), std::pair(false, false));

  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").press("Ja, &fjern skrivebeskyttelsen");
  gui_test::click(*panel->read_only_button());
  gui_test::click(*panel->save_button());
  EXPECT_TRUE(driver.finished());
  ASSERT_FALSE(w.book().is_read_only());
  EXPECT_EQ(offered(), std::pair(true, true));
}

// Two years' books kept as a bookkeeper keeps them, through the program's own
// close, the daybook of the closed year (F10), the export and the import,
// with every figure worked out by hand. Chart "Selskab med debitorer" and the
// VAT codes of the installation. 2024:
//   1 2024-01-02 Indskud        5170 D 50.000,00, 6020 K 50.000,00
//   2 2024-03-01 Kontantsalg    1100 K 5.000,00 with S25: 1100 K 4.000,00, 6310 K 1.000,00, 5160 D 5.000,00
//   3 2024-04-01 Husleje        1410 D 2.500,00 with K25: 1410 D 2.000,00, 6320 D 500,00, 5170 K 2.500,00
// The result, 4.000,00 - 2.000,00 = K 2.000,00, is carried to 6040; 2025
// opens with 5160 D 5.000,00, 5170 D 47.500,00, 6020 K 50.000,00, 6310 K
// 1.000,00, 6320 D 500,00 and 6040 K 2.000,00, and posts
//   2 2025-02-03 Salg           1100 K 2.500,00 with S25: 1100 K 2.000,00, 6310 K 500,00, 5170 D 2.500,00
//   3 2025-02-10 Kontorartikler 1610 D 625,00 with K25: 1610 D 500,00, 6320 D 125,00, 5160 K 625,00
// Then, late, in the closed 2024 book's daybook (the VAT code left to the
// daybook, as a user types it):
//   4 2024-12-28 Sent kontantsalg 1100, K 1.250,00, mod 5160: 1100 K 1.000,00, 6310 K 250,00, 5160 D 1.250,00
//   5 2024-12-29 Sen husleje      1410, D 500,00, mod 5170:   1410 D 400,00, 6320 D 100,00, 5170 K 500,00
// Both are 2024's result, which 2025 holds as equity: the six lines reach
// 2025 as 6040 K 1.000,00, 6310 K 250,00, 5160 D 1.250,00, 6040 D 400,00,
// 6320 D 100,00 and 5170 K 500,00, each posted as it stands. 2025 then:
//   5160 5.000,00 - 625,00 + 1.250,00    = D 5.625,00
//   5170 47.500,00 + 2.500,00 - 500,00   = D 49.500,00
//   6020                                 = K 50.000,00
//   6040 2.000,00 + 1.000,00 - 400,00    = K 2.600,00
//   6310 1.000,00 + 500,00 + 250,00      = K 1.750,00
//   6320 500,00 + 125,00 + 100,00        = D 725,00
//   1100 K 2.000,00, 1410 none, 1610 D 500,00: the period's result (2990) K 1.500,00
TEST_F(Year_end_commands_test, LateEntriesReachTheNextYearWithTheFiguresWorkedOutByHand) {
  data.general.old_voucher_days = 20000;            // 2024 is not old
  data.temporary.allow_first_and_last_day = true;   // the opening lines
  const std::filesystem::path installation = KOLVARO_SOURCE_DIR "/installation";
  const Layout chart = read_chart_file(installation / "kontoplaner" / "Selskab med debitorer.csv");
  const Vat_codes codes = read_vat_codes_file(installation / "momskoder.csv");
  auto post = [](Book& book, const std::vector<Daybook_entry>& lines) {
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved);
    EXPECT_TRUE(posted);
  };
  {
    Book year_2024 = Book::create_new_book(data.files, data.general, data.temporary, "Selskab 2024",
                                           Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart, codes, {},
                                           Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    post(year_2024, {{"1", "2024-01-02", "Indskud", "5170", "", "50000,00", "", "6020"},
                     {"2", "2024-03-01", "Kontantsalg", "1100", "S25", "", "5000,00", "5160"},
                     {"3", "2024-04-01", "Husleje", "1410", "K25", "2500,00", "", "5170"}});
    std::string close_failure;
    Book year_2025 = close_book(data.files, data.general, data.temporary, year_2024, year_2024.get_result_account(),
                                year_2024.get_carried_result_account(), "Selskab 2025", Simple_date(2025, 1, 1),
                                Simple_date(2025, 12, 31), close_failure);
    ASSERT_EQ(close_failure, "");
    ASSERT_TRUE(year_2024.is_closed());
    std::vector<Daybook_entry> lines_2025 = year_2025.get_daybook();  // the opening lines
    ASSERT_EQ(lines_2025.size(), 6u);
    lines_2025.push_back({"2", "2025-02-03", "Salg", "1100", "S25", "", "2500,00", "5170"});
    lines_2025.push_back({"3", "2025-02-10", "Kontorartikler", "1610", "K25", "625,00", "", "5160"});
    post(year_2025, lines_2025);
    year_2024.update_daybook({{"4", "2024-12-28", "Sent kontantsalg", "1100", "", "", "1250,00", "5160"},
                              {"5", "2024-12-29", "Sen husleje", "1410", "", "500,00", "", "5170"}});
  }
  mark_backed_up(data, "Selskab 2024");
  mark_backed_up(data, "Selskab 2025");

  // Posted in the closed year (the auditor allows it), the lines wait there
  // for the next.
  data.temporary.allow_closed_book_postings = true;
  gui_test::Modal_driver driver;
  driver.dialogue("Regnskabet er afsluttet").press("Luk");
  Kolvaro_main_window& w = window_on("Selskab 2024");
  ASSERT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 10, "the closed book's message"));
  ASSERT_EQ(w.now_showing_type(), Showing_type::daybook);
  driver.dialogue(warnings_title)
      .press(warnings_ok)
      .dialogue("Kolvaro")
      .expect_text("Udskriv den bogførte kassekladde?")
      .press("&Nej")
      .dialogue("Efterposteringer skal overføres!")
      .press("Luk")
      .dialogue("Regnskabet er afsluttet")
      .press("Luk");
  gui_test::press_key(w, FL_F + 10);
  ASSERT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 20, "the posting in 2024"));
  const std::vector<Daybook_entry> carried = {
      {"1", "2025-01-01", "Sent kontantsalg", "6040", "-", "", "1.000,00", ""},
      {"1", "2025-01-01", "Sent kontantsalg", "6310", "-", "", "250,00", ""},
      {"1", "2025-01-01", "Sent kontantsalg", "5160", "-", "1.250,00", "", ""},
      {"1", "2025-01-01", "Sen husleje", "6040", "-", "400,00", "", ""},
      {"1", "2025-01-01", "Sen husleje", "6320", "-", "100,00", "", ""},
      {"1", "2025-01-01", "Sen husleje", "5170", "-", "", "500,00", ""},
  };
  EXPECT_EQ(w.book().get_post_close_entries(), carried);

  // Exported, and imported into 2025.
  const std::filesystem::path file = files.path() / "efterposteringer 2024.csv";
  {
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::save_file, {file.string()});
    driver.dialogue("Regnskabet er afsluttet").press("Luk");
    pick_menu_item(w, export_item);
    ASSERT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 10, "the daybook after the export"));
  }
  w.open_book("Selskab 2025");
  ASSERT_EQ(w.book().get_name(), "Selskab 2025");
  {
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {file.string()});
    driver.dialogue("Kolvaro").press("Fors&tået, fortsæt");
    pick_menu_item(w, import_item);
    ASSERT_TRUE(driver.finished());
  }
  ASSERT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(w.book().get_daybook(), carried);

  // Posted as they stand: voucher 1 again, on the first day.
  data.temporary.allow_reused_voucher_number = true;
  driver.dialogue(warnings_title)
      .expect_text("bilag 1 findes allerede")
      .press(warnings_ok)
      .dialogue("Kolvaro")
      .expect_text("Udskriv den bogførte kassekladde?")
      .press("&Nej");
  gui_test::press_key(w, FL_F + 10);
  ASSERT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 20, "the posting in 2025"));
  EXPECT_TRUE(w.book().get_daybook().empty());

  const Book& book = w.book();
  auto balance = [&](const char* account) {
    return debit_credit_text(book.get_journal().balance(book, Account_or_invoice_number(account)));
  };
  // 1410 has no posting at all in 2025 (the empty text).
  const std::pair<const char*, const char*> expected[] = {
      {"5160", "D 5.625,00"}, {"5170", "D 49.500,00"}, {"6020", "K 50.000,00"}, {"6040", "K 2.600,00"},
      {"6310", "K 1.750,00"}, {"6320", "D 725,00"},    {"1100", "K 2.000,00"},  {"1410", ""},
      {"1610", "D 500,00"},   {"2990", "K 1.500,00"},
  };
  for (const auto& [account, figure] : expected) EXPECT_EQ(balance(account), figure) << account;
}

// A file without the checksum file beside it cannot be checked: the user is
// asked, naming it, and it comes in only when the user says so.
TEST_F(Year_end_commands_test, ImportOfAFileThatCannotBeCheckedIsAskedFirst) {
  create_backed_up_book(data, "Butik 2026", closing_chart());
  const std::filesystem::path file = entries_file(two_lines());
  std::filesystem::remove(fingerprint_path(file));
  Kolvaro_main_window& w = window_on("Butik 2026", true);
  const Showing_type shown = w.now_showing_type();
  const std::string question = "Filen \"" + file.string() +
                               "\"\nhar ingen kontrolsumfil (\"efterposter.csv.checksum\") ved siden af sig,\nså det "
                               "kan ikke kontrolleres, at filen er hel og uændret siden eksporten.\n\nVil du indlæse "
                               "den alligevel?";
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "declined");
    gui_test::Modal_driver driver;
    driver.press("Fors&tået, fortsæt")
        .dialogue("Kolvaro")
        .expect_text(question)
        .press(accept ? "&Indlæs alligevel" : "Afbryd (Esc)");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {file.string()});
    pick_menu_item(w, import_item);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(w.book().get_daybook(), accept ? two_lines() : std::vector<Daybook_entry>{});
    EXPECT_EQ(w.now_showing_type(), accept ? Showing_type::daybook : shown);
  }
}

}  // namespace
}  // namespace sarnik::test
