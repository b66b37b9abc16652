// The view of the posted voucher files under Xvfb: where it opens, showing a
// copy of the cursor row's file, exporting the selection or all files with
// each clash asked, the failures, its context menu, and its menu entry in
// the main window.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl.H>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kolvaro_gui/accounts/journal_panel.hpp"
#include "kolvaro_gui/accounts/journal_table.hpp"
#include "kolvaro_gui/daybook/journaled_daybook_entries_panel.hpp"
#include "kolvaro_gui/daybook/vouchers_panel.hpp"
#include "kolvaro_gui/daybook/voucher_files_test_support.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using voucher_test::Context_menu_answers;

// Short form for voucher numbers in the tests; key("") is the value the context holds when it
// names no voucher.
Transaction_or_invoice_number key(const std::string& text) { return Transaction_or_invoice_number(text); }

// One bit of the stored file flipped, as a damaged disk or an edit outside
// the program leaves it.
void damage(const fs::path& stored) {
  // The XOR changes one bit of the middle byte and leaves the length as it was, so a check by size
  // would miss the damage and only one of the content finds it. The file must not be empty, and
  // damaging it twice restores it.
  std::string bytes = testing::read_bytes(stored);
  bytes[bytes.size() / 2] ^= 0x01;
  testing::write_bytes(stored, bytes);
}

// Counts the direct entries, files and folders alike, without going into subfolders. A folder that
// doesn't exist throws a filesystem error.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

const std::string x10 = "bilag 0010-1 x.pdf";
const std::string a12 = "bilag 0012-1 a.pdf";
const std::string b12 = "bilag 0012-2 b.pdf";
const std::string c13 = "bilag 0013-1 c.pdf";

class Vouchers_panel_test : public gui_test::Gui_test, public voucher_test::Stored_voucher_book {
 protected:
  // The base class is set up first, then the book is posted with four files on three vouchers.
  // That gives rows 0 to 3 in the order x10, a12, b12, c13, which the row numbers in the tests
  // rely on.
  void SetUp() override {
    gui_test::Gui_test::SetUp();
    book = posted_book("Bog", {{"10", "x.pdf"}, {"12", "a.pdf"}, {"12", "b.pdf"}, {"13", "c.pdf"}});
  }
  // The window goes while the book and the context its panel was built with still exist, and
  // before the base class takes down the GUI.
  void TearDown() override {
    window.reset();
    gui_test::Gui_test::TearDown();
  }

  // The view in a window of the main window's size, built as the main window
  // builds it.
  Vouchers_panel& open(const Transaction_or_invoice_number& voucher = {}) {
    // A window left from an earlier call goes before the new panel is built; hiding its table
    // counts as a cursor event and could otherwise change the shared context after the new view
    // has read it.
    window.reset();
    // FLTK puts each new widget into the current group, so a group left open would take the new
    // window as its child.
    Fl_Group::current(nullptr);
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Bilagsfiler");
    panel = add_widget<Vouchers_panel>(book, context, voucher);
    // Inner group first, then the window: end() makes the parent the current group, so the other
    // order would leave a group open for widgets made later.
    panel->end();
    window->end();
    gui_test::show_and_draw(*window);
    // Key presses go to the widget with focus, and the tests press F4 to F6 right after opening.
    // The reference returned holds until the next open() or the teardown, as the window owns the
    // panel.
    panel->table().take_focus();
    return *panel;
  }
  Vouchers_table& table() { return panel->table(); }
  std::int64_t cursor_row() { return table().internal_get_selection().sr; }
  // Aims at the middle of the row's cell in column 1, the file name, so the window must be open
  // and the row in view.
  void click_row(std::int64_t row) {
    const Table_rectangle r = table().cell_rectangle({row, 1, 3});
    gui_test::click_at(*window, r.x + r.w / 2, r.y + r.h / 2);
  }

  // Declared before the window so that it is destroyed after it.
  Book book;
  // Outlives the single window: the panel writes its cursor here and the next open() reads it,
  // which is how the kept cell carries over from one view to the next.
  Vouchers_panel_context context;
  std::unique_ptr<Window> window;
  // Not owned; it points into the window and dangles once that is reset.
  Vouchers_panel* panel = nullptr;
};

// Three cases in order of precedence: a voucher asked for wins over the kept cell, the kept cell
// is used when none is asked for, and a voucher without files gives row 0.
TEST_F(Vouchers_panel_test, OpensAtAVouchersFirstFileElseAtTheKeptCell) {
  open();
  // The loop below reads rows 0 to 3, so a shorter list must stop the test here.
  ASSERT_EQ(table().rows_records.size(), 4u);
  std::vector<std::string> shown;
  for (std::int64_t r = 0; r < 4; ++r)
    shown.push_back(table().get_display_text(r, 0, true) + "|" + table().get_display_text(r, 1, true));
  EXPECT_EQ(shown, (std::vector<std::string>{"10|" + x10, "12|" + a12, "12|" + b12, "13|" + c13}));
  EXPECT_EQ(cursor_row(), 0);

  // Voucher 12 has rows 1 and 2; the cursor goes to the lower one.
  open(key("12"));
  EXPECT_EQ(cursor_row(), 1) << "the voucher's first file";
  // The click writes the context: the voucher asked for is cleared and row 3 is kept. If the
  // voucher stayed, the next open() would go back to row 1.
  click_row(3);
  EXPECT_EQ(context.position_voucher, key("")) << "forgotten once the cursor moves";
  EXPECT_EQ(context.cursor_row, 3);

  open();
  EXPECT_EQ(cursor_row(), 3) << "the kept cell";
  // Row 3 is still kept from the click, so row 0 shows that an unknown voucher doesn't fall back
  // on the kept cell.
  open(key("99"));
  EXPECT_EQ(cursor_row(), 0) << "a voucher without files: the first row";

  // A kept row beyond the list is the last row, for the keys too. (The
  // window goes first: its table hears its own hiding as a cursor event.)
  window.reset();
  // Row 40 in a list that ends at row 3 is brought down to 3; F4 then has to open c13, the file of
  // that row.
  context = Vouchers_panel_context{key(""), 40, 1};
  open();
  EXPECT_EQ(cursor_row(), 3);
  gui_test::File_opener_recorder opener;
  gui_test::press_key(*window, FL_F + 4);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0].filename(), c13);
}

TEST_F(Vouchers_panel_test, F4ShowsTheCursorRowsFileWhileF5ExportsTheSelectionAndF6All) {
  open();
  click_row(1);
  // Extends the selection from row 1 to row 2 and takes the cursor along. From here the cursor's
  // file is b12 alone, while the selection is a12 and b12, which tells F4 and F5 apart.
  gui_test::press_key(*window, FL_Down, FL_SHIFT);
  ASSERT_EQ(table().selected_records().size(), 2u);
  EXPECT_EQ(context.cursor_row, 2);

  gui_test::File_opener_recorder opener;
  // Pressed twice on the same row: each showing makes its own copy in a folder of its own under
  // the temporary folder, so both copies can bear the same file name.
  gui_test::press_key(*window, FL_F + 4);
  gui_test::press_key(*window, FL_F + 4);
  ASSERT_EQ(opener.opened().size(), 2u);
  EXPECT_EQ(opener.opened()[0].filename(), b12);
  EXPECT_EQ(opener.opened()[1].filename(), b12);
  EXPECT_NE(opener.opened()[0].parent_path(), opener.opened()[1].parent_path()) << "two copies";
  EXPECT_EQ(opener.opened()[0].parent_path().parent_path(), temporary.folder());
  EXPECT_EQ(testing::read_bytes(opener.opened()[0]), testing::read_bytes(outside / "b.pdf"));

  testing::Temp_folder selected;
  testing::Temp_folder all;
  gui_test::Scripted_choosers choosers;
  // The answers are used in the order given: the first folder for F5, the second for F6.
  choosers.choose(Chooser_kind::folder, {selected.path().string()});
  choosers.choose(Chooser_kind::folder, {all.path().string()});
  gui_test::press_key(*window, FL_F + 5);
  EXPECT_EQ(selected.names(), (std::set<std::string>{a12, b12}));
  // The folder chosen is stored in the user's settings, and the F6 chooser below starts from it.
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), selected.path());
  gui_test::press_key(*window, FL_F + 6);
  EXPECT_EQ(all.names(), (std::set<std::string>{x10, a12, b12, c13}));
  ASSERT_EQ(choosers.requests().size(), 2u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg den mappe hvortil bilagsfilerne skal kopieres");
  EXPECT_EQ(choosers.requests()[1].request.start_folder, selected.path()) << "the folder used last";
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), all.path());

  // A double click shows the file too.
  click_row(0);
  const Table_rectangle r = table().cell_rectangle({0, 1, 3});
  // The last argument makes it a double click; the file shown is the third opened in this test,
  // after the two by F4.
  gui_test::click_at(*window, r.x + 5, r.y + 5, FL_LEFT_MOUSE, 2);
  ASSERT_EQ(opener.opened().size(), 3u);
  EXPECT_EQ(opener.opened()[2].filename(), x10);
}


// FLTK's own folder chooser for the export opens in the folder used last.
TEST_F(Vouchers_panel_test, TheExportChooserOpensInTheFolderUsedLast) {
  testing::Temp_folder kept;
  // Were the current folder the kept one, a chooser that ignored the setting would pass the check
  // too.
  ASSERT_NE(fs::current_path(), kept.path());
  book.get_user_files().set_folder_setting("kopi_bilag", kept.path());
  open();
  std::string shown;
  gui_test::Modal_driver driver;
  // The steps are queued before F6 is pressed, because the modal chooser holds up press_key until
  // it is closed.
  driver.dialogue("Vælg den mappe hvortil bilagsfilerne skal kopieres")
      .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& s) { shown = s.input("Filnavn"); },
            "the chooser's folder")
      .close();
  gui_test::press_key(*window, FL_F + 6);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(shown, kept.path().string() + "/");
  // Closing the chooser without an answer exports nothing.
  EXPECT_EQ(kept.names(), std::set<std::string>{});
}
TEST_F(Vouchers_panel_test, EachClashIsAskedAndTheAnswerDecides) {
  open();
  testing::Temp_folder target;
  // Two of the four names are taken, with contents unlike the posted files, so that reading them
  // back tells a skipped file from an overwritten one.
  testing::write_bytes(target / x10, "min egen x");
  testing::write_bytes(target / b12, "min egen b");
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  gui_test::Log_capture log;
  gui_test::Modal_driver driver;
  // One question for each clash in list order, x10 first and b12 second; a12 and c13 are copied
  // without a question.
  driver.wait_for_title("Kolvaro").press("S&pring over").wait_for_title("Kolvaro").press("Overs&kriv");
  gui_test::press_key(*window, FL_F + 6);
  ASSERT_TRUE(driver.finished());
  // The snapshots are counted by step: wait, press, wait, press, so 1 and 3 are the two questions
  // as they stood when answered.
  EXPECT_EQ(driver.seen()[1].texts.back(), "Filen \"" + (target / x10).string() + "\" findes allerede");
  EXPECT_EQ(driver.seen()[1].buttons, (std::vector<std::string>{"Overs&kriv", "S&pring over", "Afbryd (Esc)"}));
  EXPECT_EQ(driver.seen()[3].texts.back(), "Filen \"" + (target / b12).string() + "\" findes allerede");
  EXPECT_EQ(testing::read_bytes(target / x10), "min egen x") << "skipped";
  EXPECT_EQ(testing::read_bytes(target / b12), testing::read_bytes(outside / "b.pdf")) << "overwritten";
  EXPECT_EQ(target.names(), (std::set<std::string>{x10, a12, b12, c13}));
  // Skipping and overwriting are logged as different choices, one line each.
  EXPECT_EQ(log.count("export, choice = 2"), 1u);
  EXPECT_EQ(log.count("export, choice = 3"), 1u);

  // Stopping: told, the files before stay, the folder is remembered.
  testing::Temp_folder second;
  // Only the second file in the list clashes: x10 is already copied when the question comes, and
  // b12 and c13 are still to come.
  testing::write_bytes(second / a12, "min egen a");
  choosers.choose(Chooser_kind::folder, {second.path().string()});
  gui_test::Modal_driver stop;
  stop.wait_for_title("Kolvaro").press("Afbryd (Esc)").wait_for_title("Kolvaro").press("Luk");
  gui_test::press_key(*window, FL_F + 6);
  ASSERT_TRUE(stop.finished());
  EXPECT_EQ(stop.seen()[3].texts.back(), "Eksport af filer afbrudt");
  // a12 is the file that lay there before; x10 is the only one the export added.
  EXPECT_EQ(second.names(), (std::set<std::string>{x10, a12}));
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), second.path());
}

TEST_F(Vouchers_panel_test, AFailedCopyIsToldAndEndsTheExport) {
  open();
  testing::Temp_folder target;
  // The name is taken, so the clash question comes first; the answer to overwrite then fails,
  // since a file can't replace a folder.
  fs::create_directory(target / a12);  // a folder where the file should go
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  gui_test::Modal_driver driver;
  driver.wait_for_title("Kolvaro").press("Overs&kriv").wait_for_title("Eksport af bilagsfiler mislykkedes").press("Luk");
  gui_test::press_key(*window, FL_F + 6);
  ASSERT_TRUE(driver.finished());
  // Searching at position 0 only makes this a test of how the text begins. The reason after the
  // colon comes with the failure and is left open, but is printed if the check fails.
  EXPECT_EQ(driver.seen()[3].texts.back().rfind("Fejl ved kopiering af filen " + a12 + ": ", 0), 0u)
      << driver.seen()[3].texts.back();
  // The a12 found here is the folder made above, not a copy.
  EXPECT_EQ(target.names(), (std::set<std::string>{x10, a12})) << "the files after it are not copied";
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), target.path());
}

// A stored file that no longer matches its checksum in bilag.csv is not
// exported; the user is told which, and the others are exported as asked.
TEST_F(Vouchers_panel_test, ADamagedFileIsNamedAndNotExportedTheOthersAre) {
  // The damaged files are the second and the last, with the intact b12 between them: unlike a
  // failed copy, a damaged file doesn't end the export.
  for (const std::string& name : {a12, c13}) damage(book.get_vouchers().voucher_folder() / name);
  open();
  testing::Temp_folder target;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Beskadigede bilagsfiler er ikke eksporteret")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        // One message names both files, each with its voucher number as the user writes it, 12,
        // not the padded 0012 of the file name.
        EXPECT_EQ(s.texts.back(),
                  "Disse bilagsfiler stemmer ikke med deres kontrolsum i bilagslisten (bilag.csv);\n"
                  "de er beskadiget eller ændret uden for Kolvaro og er ikke eksporteret:\n\n" +
                      a12 + " (bilag 12)\n" + c13 + " (bilag 13)\n");
      })
      .press("Luk");
  gui_test::press_key(*window, FL_F + 6);
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(target.names(), (std::set<std::string>{x10, b12}));
  EXPECT_EQ(testing::read_bytes(target / b12), testing::read_bytes(outside / "b.pdf"));
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), target.path());
}

// "Vis fil" checks a stored file against its checksum in bilag.csv as the
// export does: a damaged one is named and neither copied nor opened; the
// intact file beside it opens.
TEST_F(Vouchers_panel_test, ShowingADamagedFileNamesItAndOpensNothing) {
  damage(book.get_vouchers().voucher_folder() / a12);
  open(key("12"));
  ASSERT_EQ(cursor_row(), 1);
  // Counted before F4, so that whatever already lies in the temporary folder doesn't matter; only
  // a new entry would change the number.
  const std::size_t copies = entries_in(temporary.folder());
  gui_test::File_opener_recorder opener;
  gui_test::Modal_driver driver;
  driver.dialogue("Bilagsfilen kunne ikke vises: ")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.texts.back(), "Bilagsfilen \"" + a12 +
                                      "\" (bilag 12) stemmer ikke med sin kontrolsum i bilagslisten (bilag.csv);\n"
                                      "den er beskadiget eller ændret uden for Kolvaro og åbnes ikke.");
      })
      .press("Luk");
  gui_test::press_key(*window, FL_F + 4);
  ASSERT_TRUE(driver.finished());
  EXPECT_TRUE(opener.opened().empty());
  EXPECT_EQ(entries_in(temporary.folder()), copies) << "no copy made";

  // The user goes on in the list.
  gui_test::press_key(*window, FL_Down);
  // No click comes between the message and the key, so the list takes keys again once the message
  // is closed.
  EXPECT_EQ(cursor_row(), 2);
  gui_test::press_key(*window, FL_F + 4);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0].filename(), b12);
}

TEST_F(Vouchers_panel_test, ABookWithoutPostedFilesShowsNothingAndExportsNothing) {
  // The right side of an assignment runs first, so without this line the old book would still be
  // held while the new one is created.
  book = Book();
  book = posted_book("Tom", {});
  open();
  EXPECT_EQ(table().number_rows, 0);
  gui_test::File_opener_recorder opener;
  gui_test::press_key(*window, FL_F + 4);
  // With no rows there is no cursor file: F4 neither opens anything nor leaves a copy in the
  // temporary folder.
  EXPECT_TRUE(opener.opened().empty());
  EXPECT_TRUE(fs::is_empty(temporary.folder()));
  testing::Temp_folder target;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  gui_test::press_key(*window, FL_F + 6);
  EXPECT_TRUE(target.names().empty());
  // The folder is asked for and remembered even when there is nothing to copy.
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), target.path());
}

TEST_F(Vouchers_panel_test, ContextMenuNamesTheSelectionsExport) {
  open();
  // Stands in for the pop-up menu: it keeps the labels of the last menu and answers with choice,
  // which is still empty here, so the first menu is only read.
  Context_menu_answers menu;
  click_row(2);
  gui_test::press_key(*window, FL_Menu);
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"&Vis fil", "&Eksportér fil |", "Vælg alt", "Kopiér"}));
  // Rows 2 and 3 are now selected, which changes the export entry from one file to the chosen
  // files.
  gui_test::press_key(*window, FL_Down, FL_SHIFT);
  testing::Temp_folder target;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  // The entry is named without the " |" that ends its recorded label.
  menu.choice = "&Eksportér valgte filer";
  gui_test::press_key(*window, FL_Menu);
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"&Vis fil", "&Eksportér valgte filer |", "Vælg alt", "Kopiér"}));
  EXPECT_EQ(target.names(), (std::set<std::string>{b12, c13}));
}

// "Vis fil" of the menu opened by a right click on another row than the
// cursor's shows the file of the row clicked.
TEST_F(Vouchers_panel_test, RightClickOnAnotherRowShowsThatRowsFile) {
  open();
  // The cursor must start elsewhere: if the menu used the old cursor row, x10 would open instead
  // of b12.
  ASSERT_EQ(cursor_row(), 0);
  Context_menu_answers menu;
  gui_test::File_opener_recorder opener;
  menu.choice = "&Vis fil";
  const Table_rectangle r = table().cell_rectangle({2, 1, 3});
  gui_test::click_at(*window, r.x + r.w / 2, r.y + r.h / 2, FL_RIGHT_MOUSE);
  ASSERT_EQ(menu.opened, 1);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0].filename(), b12);
}

// ---- In the main window

class Voucher_views_in_main_window_test : public test::Main_window_fixture {};

TEST_F(Voucher_views_in_main_window_test, MenuEntriesShowTheViewsAndAVoucherIsFound) {
  testing::Temp_folder outside;
  {
    // The block ends the book's life before the main window opens the same book by name.
    Book book = data.create("Bog", voucher_test::Stored_voucher_book::chart());
    for (const char* v : {"10", "12"})
      book.add_daybook_voucher(key(v), testing::make_file(outside.path(), std::string(v) + ".pdf", testing::pdf_bytes(v)));
    data.general.old_voucher_days = 5000;
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    // The two posted lines and the two voucher files share the numbers 10 and 12, so both views
    // get two rows, with voucher 12 in row 1.
    book.commit_daybook_and_vouchers({test::daybook_line("10", "Køb"), test::daybook_line("12", "Salg")},
                                     book.get_daybook_vouchers(), posted, moved);
  }
  test::mark_backed_up(data, "Bog");
  Kolvaro_main_window& w = make_window();
  w.open_book("Bog");
  ASSERT_TRUE(w.book().is_valid());

  gui_test::press_key(w, '9', FL_ALT);
  // The cast gives null if another view is shown, and the assertion after it stops the test before
  // the pointer is used.
  auto* vouchers = dynamic_cast<Vouchers_panel*>(w.shown_panel());
  ASSERT_NE(vouchers, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Bog - Bilagsfiler");
  EXPECT_EQ(vouchers->table().number_rows, 2);

  w.show_vouchers(key("12"));
  // The panel is fetched anew, as the earlier pointer need not hold after the view is asked for
  // again.
  vouchers = dynamic_cast<Vouchers_panel*>(w.shown_panel());
  ASSERT_NE(vouchers, nullptr);
  EXPECT_EQ(vouchers->table().internal_get_selection().sr, 1);

  gui_test::press_key(w, '0', FL_ALT);
  EXPECT_EQ(w.now_showing_type(), Showing_type::journaled_daybook_entries);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Bog - Bogførte kladdeposter");

  // From the posted line of voucher 12 to the journal at that voucher.
  auto* posted = dynamic_cast<Journaled_daybook_entries_panel*>(w.shown_panel());
  ASSERT_NE(posted, nullptr);
  posted->table().take_focus();
  // From row 0, voucher 10, to row 1, voucher 12; the main window's view state follows the cursor.
  gui_test::press_key(w, FL_Down);
  EXPECT_EQ(w.view_states().journaled_daybook_entries_row, 1);
  Context_menu_answers menu;
  menu.choice = "&Vis samhørende posteringer";
  gui_test::press_key(w, FL_Menu);
  // The menu entry need not change the view before press_key returns, so events are run until the
  // journal is shown.
  ASSERT_TRUE(gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::journal; }));
  auto* journal = dynamic_cast<Journal_panel*>(w.shown_panel());
  ASSERT_NE(journal, nullptr);
  Journal_table& lines = *journal->table();
  EXPECT_EQ(lines.get_display_text(lines.internal_get_selection().sr, lines.voucher_column, true), "12");
}

}  // namespace
}  // namespace sarnik
