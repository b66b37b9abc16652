// The year-end commands of the "F&unktioner" menu run in the main window on
// stored books: the close asked and refused, a completed close that leaves
// the list of books with both, and the post-close entries exported from the
// closed book and imported into the next one.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_gui/books/closing_book_fixture.hpp"
#include "kolvaro_gui/printing_test_support.hpp"

namespace sarnik::test {
namespace {

constexpr const char* close_item = "F&unktioner/&Afslut regnskab";
constexpr const char* export_item = "F&unktioner/&Eksportér fil med efterposteringer";
constexpr const char* import_item = "F&unktioner/&Importér fil med efterposteringer fra foregående regnskabsperiode";
constexpr const char* import_failure = "Fejl ved indlæsning af fil med kladdeposter";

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
      .expect_text("regskabsåret")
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

}  // namespace
}  // namespace sarnik::test
