// The chart-of-accounts view over stored books, driven by keys, clicks and
// its menu: the closed book's refusal, deleting and where the cursor goes,
// the book's refusals, adding accounts from a standard chart (all or none),
// the ERST update from a standard chart and from a book, editing through the
// account dialogue, and showing an account.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/sentinel.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/chart_edits.hpp"
#include "kolvaro_gui/books/layout_panel.hpp"
#include "kolvaro_gui/books/multi_account_chooser.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using gui_test::chart_account;

// Drives the chart-of-accounts panel in a real window over a book stored on disk, and checks the
// table, the open book and the saved chart file against each other. A test makes its book first,
// may set the remembered account, and then calls open(), because the panel is built from both.
// Dialogues are modal, so their answers are scripted on a Modal_driver before the key, click or
// menu entry that opens them, and finished() afterwards tells whether the whole script was used.
// The panel and the fixture share the remembered account: it decides where the cursor opens, and
// it changes as the cursor moves.
const char* const standard_chart = "Enkeltmandsvirksomhed.csv";
const char* const standard_chart_title = "Enkeltmandsvirksomhed";  // as the lists show it
const char* const erst_sources_title = "Hvilken kontoplan skal ERST-kontonumre opdateres fra?";
const char* const erst_failure_title = "Fejl ved opdatering af ERST-kontonumre";

// The message's text (its last label; the first is the icon).
std::string text_of(const gui_test::Dialogue_snapshot& s) { return books_test::message_text(s); }

// The order of the members matters: installation reads the folder's path while it is built, and
// window stands after book and requests, so the panel is destroyed before what it was given.
class Layout_panel_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    // The ERST chart is shared by the whole program. The guard member is built with the fixture,
    // before SetUp runs, so it is in place before this load changes the chart.
    load_program_erst_chart(installation.get_erst_chart_file());
  }
  void TearDown() override {
    // The window owns the panel, so both go here, while the book and the GUI test base are still
    // alive.
    window.reset();
    Gui_test::TearDown();
  }
  // Must run before open(), since the panel is handed the book when it is built.
  void make_book(const Layout& chart) { book = folder.data.create("Vorbik 2024", chart); }
  // Call it after the book and the remembered account are set. FLTK puts new widgets into the
  // group under construction, so the panel is added between the window's constructor and end(). A
  // second call replaces the window and leaves references to the earlier panel dangling.
  Layout_panel& open() {
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kontoplan");
    panel = add_widget<Layout_panel>(requests, installation, folder.data.temporary, book, remembered);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  // Reads the numbers as the table displays them, from the top, so one comparison covers which
  // accounts are there and their order.
  std::vector<std::string> numbers() { return gui_test::column_texts(*panel->table(), panel->table()->account_column); }
  // The account under the cursor.
  std::int64_t cursor_account() { return panel->table()->get_result().value(); }
  // Finds the row by its displayed number, so it works only for an account in the table. A missing
  // account fails the test instead of leaving the cursor where it was.
  void cursor_to_account(int number) {
    const std::vector<std::string> shown = numbers();
    for (std::size_t r = 0; r < shown.size(); ++r)
      if (shown[r] == std::to_string(number)) {
        panel->table()->cursor_to(static_cast<std::int64_t>(r), 0);
        // The move is reported as well as made, so that what follows the cursor, such as the
        // remembered account, is up to date before the next action.
        panel->table()->cursor_moved(static_cast<std::int64_t>(r), 0);
        return;
      }
    gui_test::fail_test("no row for account " + std::to_string(number));
  }
  // The label is matched with its "&", the FLTK mark for the shortcut letter: "&Ny konto", not "Ny
  // konto".
  void click_button(const char* label) {
    Fl_Button* button = gui_test::find_button(*window, label);
    // The button is dereferenced on the next line, so this relies on fail_test not returning.
    if (button == nullptr) gui_test::fail_test(std::string("no button ") + label);
    gui_test::click(*button);
  }
  // The context menu's labels for the account's row.
  std::vector<std::string> menu_of(int number) {
    // The entries depend on the type of the account in the row, so the cursor is moved before the
    // menu is asked for.
    cursor_to_account(number);
    std::vector<std::string> labels;
    for (const Fl_Menu_Item& item : panel->table()->context_menu_items(
             Table_position{panel->table()->cursor_row(), 0, 3}, panel->table()->internal_get_selection()))
      labels.emplace_back(item.text);
    return labels;
  }
  // Runs the context menu's entry for the cursor row.
  void pick_menu(const std::string& label) {
    // Works on the row where the cursor already stands; a test that wants another account calls
    // cursor_to_account first. No menu is popped up: the entry is found by its label and its
    // callback run directly.
    for (const Fl_Menu_Item& item : panel->table()->context_menu_items(
             Table_position{panel->table()->cursor_row(), 0, 3}, panel->table()->internal_get_selection()))
      if (label == item.text) {
        // The callback may run a whole modal dialogue before it comes back, so the driver must be
        // scripted before pick_menu is called.
        const_cast<Fl_Menu_Item&>(item).do_callback(panel->table());
        return;
      }
    gui_test::fail_test("no menu entry " + label);
  }
  // Reads the chart file again from the book's folder, so it shows what was saved, where
  // get_layout() shows what the open book holds.
  Layout stored_chart() { return read_layout_file(book.get_folder() / "kontoplan.csv"); }
  // Reads the open book, not the file. An account without an ERST number gives
  // ERST_account_number{}.
  ERST_account_number erst_of(int number) { return book.get_layout().get(Account_number{number}).erst_number(); }

  books_test::Stored_book_folder folder;
  // Takes its data folder from folder, which must therefore stay declared above it.
  Kolvaro_installation_files installation{books_test::installation_folder() / "kolvaro", folder.data.folder.path(),
                                          "Kolvaro\n", "v1.0.22"};
  gui_test::Scoped_erst_chart erst_chart_guard{program_erst_chart};
  sarnik::testing::Recorded_requests requests;
  // Goes both ways: set before open() it picks the first row, and afterwards it tells where the
  // cursor is.
  Account_number remembered;
  // Holds no book until make_book has run.
  Book book;
  std::unique_ptr<Window> window;
  // Owned by the window, so the pointer is good only until window is reset or replaced.
  Layout_panel* panel = nullptr;
};

TEST_F(Layout_panel_test, ListsTheChartWithBalancesAndOpensAtTheRememberedAccount) {
  make_book(books_test::small_chart());
  // There is no account 5050, so the test can tell the remembered number from the one chosen: of
  // 1000, 5000, 5100 and 6000, the first not below 5050 is 5100.
  remembered = Account_number{5050};
  Layout_panel& p = open();
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "5000", "5100", "6000"}));
  EXPECT_EQ(p.table()->number_columns, 9);
  EXPECT_EQ(p.table()->print_headings, (std::vector<std::string>{"Kontoplan", "Vorbik 2024"}));
  EXPECT_EQ(cursor_account(), 5100) << "the first account at least the remembered one";
  EXPECT_EQ(remembered, Account_number{5100}) << "the remembered account follows the cursor";
  gui_test::press_key(*window, FL_Up);
  EXPECT_EQ(remembered, Account_number{5000});
}

TEST_F(Layout_panel_test, AClosedBooksChartChangesOnlyWithTheTemporaryPermission) {
  make_book(books_test::small_chart());
  book.set_closed();
  remembered = Account_number{5000};
  open();
  // Adds one expected refusal to the script; the driver needs one for each attempt.
  const auto refused = [](gui_test::Modal_driver& driver) {
    driver.dialogue("Regnskabet er afsluttet")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(text_of(s), closed_book_chart_text); })
        .press("Luk");
  };
  {
    gui_test::Modal_driver driver;
    // Five attempts follow: new, edit, delete with DEL, add with INS and the ERST update with F12.
    for (int i = 0; i < 5; ++i) refused(driver);
    click_button("&Ny konto");
    click_button("R&edigér konto");
    gui_test::press_key(*window, FL_Delete);
    gui_test::press_key(*window, FL_Insert);
    gui_test::press_key(*window, FL_F + 12);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(book.get_layout().size(), 4u);
  click_button("Vis &konto");  // showing is allowed
  // The request to show an account is posted, not made inside the click, so the event loop must
  // run before the calls are read.
  gui_test::pump();
  EXPECT_EQ(requests.calls, std::vector<std::string>{"show_account_number(5000)"});

  // The panel stays open while the permission changes, so this also checks that the permission is
  // looked up at the action and not kept from the time of opening.
  folder.data.temporary.allow_closed_book_postings = true;
  gui_test::Modal_driver driver;
  // A new account uses the same dialogue as an edited one, and the same title. Reaching it is
  // enough here, so it is cancelled.
  driver.dialogue("Kolvaro - Vorbik 2024 - Redigér konto").press("Fortryd (Esc)");
  click_button("&Ny konto");
  EXPECT_TRUE(driver.finished());
}

// A read-only chart refuses every change before any question or chooser,
// whatever the auditor's permission for a closed book, and changes nothing.
TEST_F(Layout_panel_test, AReadOnlyBooksChartRefusesChangesBeforeAskingAnything) {
  make_book(books_test::small_chart());
  book.set_read_only(true);
  // With this permission on, a refusal can come only from the write protection.
  folder.data.temporary.allow_closed_book_postings = true;
  remembered = Account_number{5000};
  open();
  // Taken after the panel has opened, so the comparison at the end covers just the eight refused
  // attempts.
  const auto before = test::folder_picture(book.get_folder());
  const std::string refusal =
      "Regnskabet er skrivebeskyttet\n\nDerfor kan du ikke ændre i kontoplanen.\nFjern først skrivebeskyttelsen i "
      "regnskabets stamdata (\"Vis\"->\"Stamdata for regnskab\").";
  gui_test::Modal_driver driver;
  // Eight attempts: DEL, INS, the edit button, F12, the button for a new account, and three menu
  // entries. A question or chooser shown before the refusal would not match the title expected
  // next.
  for (int i = 0; i < 8; ++i)
    driver.dialogue("Regnskabet er skrivebeskyttet")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(text_of(s), refusal); })
        .press("Luk");
  gui_test::press_key(*window, FL_Delete);
  gui_test::press_key(*window, FL_Insert);
  click_button("R&edigér konto");
  gui_test::press_key(*window, FL_F + 12);
  click_button("&Ny konto");
  pick_menu("Slet konto");
  pick_menu("&Indsæt konto");
  pick_menu("R&edigér konto");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(book.get_layout().size(), 4u);
  EXPECT_EQ(test::folder_picture(book.get_folder()), before);
}

// Account 5100 has 5000 before it, so the cursor goes there. Account 1000 has none before it, so
// the cursor goes to 5000, which has become the first row.
TEST_F(Layout_panel_test, DeletingPutsTheCursorOnThePreviousAccountOrOnTheNextAfterTheLowest) {
  make_book(books_test::small_chart());
  remembered = Account_number{5100};
  open();
  {
    // One script serves three requests to delete 5100, answered by Esc, by Enter and by the delete
    // button; only the last removes the account.
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(text_of(s), "Bekræft sletning af konto\n5100, Kasse");
          EXPECT_EQ(s.buttons, (std::vector<std::string>{"Sle&t", "Nej, fortryd (Esc)"}));
        })
        .key(FL_Escape)
        .dialogue("Kolvaro")
        .key(FL_Enter)  // "Nej, fortryd (Esc)" is the default
        .dialogue("Kolvaro")
        .press("Sle&t");
    gui_test::press_key(*window, FL_Delete);
    EXPECT_EQ(cursor_account(), 5100) << "Esc keeps the account and the cursor";
    click_button("Slet konto (DEL)");
    EXPECT_EQ(cursor_account(), 5100) << "so does Enter";
    gui_test::press_key(*window, FL_Delete);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "5000", "6000"}));
  EXPECT_EQ(cursor_account(), 5000) << "the account before";

  // Moves to the first row, where no previous account exists to take the cursor.
  cursor_to_account(1000);
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").press("Sle&t");
  pick_menu("Slet konto");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(numbers(), (std::vector<std::string>{"5000", "6000"}));
  EXPECT_EQ(cursor_account(), 5000) << "the account after the lowest";
  // Asking a chart for a number it lacks gives a description that is not valid, so this shows that
  // the file no longer has the account.
  EXPECT_FALSE(stored_chart().get(Account_number{1000}).is_valid()) << "the chart was saved";
}

// Two refusals come from the book after the user has confirmed, and the third comes from the panel
// before the question. In all three the table and the cursor must be as before.
TEST_F(Layout_panel_test, TheBooksRefusalsAreShownTitledAndTheCursorStays) {
  Layout chart = books_test::small_chart();
  make_book(chart);
  folder.data.temporary.allow_old_vouchers = true;
  bool posted = false;
  std::set<Transaction_or_invoice_number> moved;
  // This posting is what makes account 5000 undeletable in the first case.
  book.commit_daybook_and_vouchers({test::daybook_line("1", "Salg")}, book.get_daybook_vouchers(), posted, moved);
  // Makes 5100 the debtor account for the second case. Account 6000 gets neither hindrance, so in
  // the third case only the write protection can stop the deletion.
  book.activate_debtor_accounting(book.get_layout().get(Account_number{5100}), Invoice_number{1});
  // The texts are compared in full, so the leading blank in the second one counts.
  const struct Case {
    int account;
    bool read_only;
    const char* refusal;
  } cases[] = {
      {5000, false, "Kontoen kan ikke slettes, da der er posteringer på kontoen."},
      {5100, false, " Denne konto må ikke slettes, da den benyttes som debitorsamlekonto"},
      {6000, true,
       "Regnskabet er skrivebeskyttet\n\nDerfor kan du ikke ændre i kontoplanen.\nFjern først skrivebeskyttelsen i "
       "regnskabets stamdata (\"Vis\"->\"Stamdata for regnskab\")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    // Set on each turn, before the panel opens, as the book is shared by the three cases.
    book.set_read_only(c.read_only);
    // Puts the cursor on the case's account at opening, so DEL acts on it without any further
    // move.
    remembered = Account_number{c.account};
    open();
    gui_test::Modal_driver driver;
    // A read-only book is refused before the question.
    if (!c.read_only) driver.dialogue("Kolvaro").press("Sle&t");
    driver.dialogue(c.read_only ? "Regnskabet er skrivebeskyttet" : "Fejl ved sletning af konto")
        .then([&c](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(text_of(s), c.refusal); })
        .press("Luk");
    gui_test::press_key(*window, FL_Delete);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "5000", "5100", "6000"}));
    EXPECT_EQ(cursor_account(), c.account);
    // The panel shares the remembered account, so it is removed before the next turn writes a new
    // number there.
    window.reset();
  }
}


TEST_F(Layout_panel_test, AccountsFromAStandardChartAreAddedAllOrNone) {
  make_book(books_test::small_chart());
  remembered = Account_number{1000};
  open();
  // Scripts the first of the two choosers, which both successful and failing attempts pass
  // through.
  const auto choose_chart = [](gui_test::Modal_driver& driver) {
    driver.dialogue("Hvilken kontoplan skal konti tilføjes fra?")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        })
        .key(FL_Enter);  // the first chart
  };
  {
    // 1000 (the book has one) and 1010: neither is added.
    gui_test::Modal_driver driver;
    // The second chooser opens at 1000, and Shift+Down extends the selection to 1010. The book
    // lacks 1010 and could take it, but 1000 is already there, so the whole addition is refused.
    choose_chart(driver);
    driver.dialogue("Vælg en eller flere konti, der skal tilføjes")
        .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          auto* table = gui_test::find_widget<Multi_account_selection_table>(w);
          ASSERT_NE(table, nullptr);
          EXPECT_EQ(table->print_headings, std::vector<std::string>{"Standardkontoplan \"" + std::string(standard_chart_title) + "\""});
          EXPECT_EQ(table->row_account(table->cursor_row()), Account_number{1000}) << "opens at the table's account";
        })
        .key(FL_Down, FL_SHIFT)
        .key(FL_Enter)
        .dialogue("Fejl ved tilføjelse af konti")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(text_of(s), "Konto 1000 findes allerede i kontoplanen");
        })
        .press("Luk");
    gui_test::press_key(*window, FL_Insert);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "5000", "5100", "6000"}));
  // The file is checked too, so a half-made addition could not hide on disk.
  EXPECT_EQ(stored_chart().size(), 4u);
  {
    // 1110 and 1120, with every setting of the standard chart.
    gui_test::Modal_driver driver;
    // The chooser opens at 1000 again. Three Downs pass 1010 and 1100 and stop at 1110, and
    // Shift+Down adds 1120.
    choose_chart(driver);
    driver.dialogue("Vælg en eller flere konti, der skal tilføjes")
        .key(FL_Down)
        .key(FL_Down)
        .key(FL_Down)
        .key(FL_Down, FL_SHIFT)
        .key(FL_Enter);
    click_button("Tilføj konti fra standardkontoplan (INS)");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "1110", "1120", "5000", "5100", "6000"}));
  EXPECT_EQ(cursor_account(), 1120) << "on the last account added";
  const Layout standard = books_test::standard_chart(standard_chart);
  // The first account is compared in the open book and the second in the saved file, each against
  // the full description in the standard chart.
  EXPECT_EQ(book.get_layout().get(Account_number{1110}), standard.get(Account_number{1110}));
  EXPECT_EQ(stored_chart().get(Account_number{1120}), standard.get(Account_number{1120}));

  // Cancelled choosers change nothing.
  gui_test::Modal_driver driver;
  // Esc in the first chooser ends the whole action, so no account chooser is scripted.
  driver.dialogue("Hvilken kontoplan skal konti tilføjes fra?").key(FL_Escape);
  gui_test::press_key(*window, FL_Insert);
  EXPECT_TRUE(driver.finished());
  // Four accounts from the start and the two added above.
  EXPECT_EQ(book.get_layout().size(), 6u);
}

// The book's own chart for the ERST updates from the standard chart, whose
// ERST numbers are 1010 (account 1100), 1020 (1110), 1030 (1120) and 1040
// (1130).
Layout erst_update_chart() {
  // The last argument is the ERST number; an account made without it has none. The accounts are
  // chosen so that each outcome of an update occurs: filled, already equal, in conflict, and
  // absent from the source.
  Layout chart;
  chart.add_account(chart_account(1100, "Salg", Account_type::income));                          // none: filled
  chart.add_account(chart_account(1110, "Salg uden moms", Account_type::income, {}, 0, false, 1020));  // equal
  chart.add_account(chart_account(1120, "EU salg", Account_type::income, {}, 0, false, 1010));         // conflict
  // The two shortcuts are there to show that an overwrite does not lose them.
  chart.add_account(chart_account(1130, "EU ydelser", Account_type::income, {"ka", "kb"}, 0, false, 1010));
  // A sum account without an ERST number; the scripts have no question for it.
  chart.add_account(chart_account(1190, "Salg i alt", Account_type::sum_income, {}, 1100));
  chart.add_account(chart_account(9000, "Andet", Account_type::expense, {}, 0, false, 1210));  // not in the source
  return chart;
}

// Of the accounts, just 1120 (1010 against 1030) and 1130 (1010 against 1040) hold a number that
// differs from the source, so two questions are scripted. Esc at the second stops the run but does
// not take back the first.
TEST_F(Layout_panel_test, ErstNumbersFromAStandardChartAskOnlyAboutConflictsAndAnAbortKeepsWhatWasDone) {
  make_book(erst_update_chart());
  remembered = Account_number{1130};
  open();
  gui_test::Modal_driver driver;
  driver.dialogue(erst_sources_title)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        auto* table = gui_test::find_widget<Simple_selection_table>(w);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->items, (std::vector<std::string>{"-- Opdatér fra kontoplan i et eksisterende regnskab",
                                                          "Enkeltmandsvirksomhed", "Selskab med debitorer"}));
        // Typing moves from the "-- Opdatér" entry to "Enkeltmandsvirksomhed", and the Enter in
        // the script then accepts it.
        gui_test::press_key(w, 'e', 0, "e");  // typed: the first entry beginning with e
      })
      .key(FL_Enter)
      .dialogue("Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(text_of(s),
                  "Konto 1120, EU salg,\n har ERST-konto 1010, Salg af varer og ydelser med moms\n"
                  "Skal dette overskrives med ERST-konto\n1030, Salg af varer til EU-lande\n?");
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"O&verskriv", "&Behold nuværende", "Afbryd (Esc)"}));
      })
      .press("O&verskriv")
      .dialogue("Kolvaro")
      .expect_text("Konto 1130, EU ydelser,")
      .key(FL_Escape);
  gui_test::press_key(*window, FL_F + 12);
  EXPECT_TRUE(driver.finished());

  EXPECT_EQ(erst_of(1100), ERST_account_number{1010}) << "filled in without a question";
  EXPECT_EQ(erst_of(1110), ERST_account_number{1020});
  EXPECT_EQ(erst_of(1120), ERST_account_number{1030}) << "overwritten before the abort";
  EXPECT_EQ(erst_of(1130), ERST_account_number{1010}) << "aborted";
  EXPECT_EQ(erst_of(9000), ERST_account_number{1210});
  // The abort does not hold back the save: the number accepted before it is in the file.
  EXPECT_EQ(stored_chart().get(Account_number{1120}).erst_number(), ERST_account_number{1030});
  const std::vector<std::string> erst_column = gui_test::column_texts(*panel->table(), panel->table()->erst_column);
  // Rows count from 0, so index 2 is 1120, after 1100 and 1110.
  EXPECT_EQ(erst_column[2], "1030") << "the table shows it";
  EXPECT_EQ(cursor_account(), 1130) << "on the remembered account";
}

TEST_F(Layout_panel_test, ErstOverwriteKeepsTheOtherSettingsAndEveryShortcut) {
  make_book(erst_update_chart());
  open();
  // A copy taken before the update, to compare the whole description afterwards.
  const Account_description before = book.get_layout().get(Account_number{1130});
  gui_test::Modal_driver driver;
  // One Down passes the entry for an existing book and reaches "Enkeltmandsvirksomhed". Keeping
  // the number of 1120 must not end the run, as the question about 1130 comes next.
  driver.dialogue(erst_sources_title)
      .key(FL_Down)
      .key(FL_Enter)
      .dialogue("Kolvaro")
      .press("&Behold nuværende")
      .dialogue("Kolvaro")
      .expect_text("Konto 1130, EU ydelser,")
      .press("O&verskriv");
  gui_test::click(*gui_test::find_widget<Active_label>(*window));  // the label is clicked
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(erst_of(1120), ERST_account_number{1010}) << "kept";
  const Account_description after = book.get_layout().get(Account_number{1130});
  EXPECT_EQ(after.erst_number(), ERST_account_number{1040});
  EXPECT_EQ(after.shortcuts, (std::vector<std::string>{"ka", "kb"}));
  // Compares the whole description, so a change to any setting other than the ERST number would
  // show.
  EXPECT_EQ(after, with_erst_number(before, ERST_account_number{1040}));
}

TEST_F(Layout_panel_test, ErstNumbersFromAnotherBookButNotFromTheOpenOne) {
  Layout source;
  // Both numbers differ from the 1010 that the open book has on these accounts, so each must raise
  // a question.
  source.add_account(chart_account(1120, "EU salg", Account_type::income, {}, 0, false, 1040));
  source.add_account(chart_account(1130, "EU ydelser", Account_type::income, {}, 0, false, 1050));
  folder.data.create("Anden bog", source);  // closed again at once
  make_book(erst_update_chart());
  open();
  // Enter takes the first source, which stands for an existing book, and the list of books opens.
  // There "Anden bog" is first and "Vorbik 2024" one Down further.
  const auto choose_book = [](gui_test::Modal_driver& driver, int downs) {
    driver.dialogue(erst_sources_title).key(FL_Enter).dialogue("Hvilket regnskab skal ERST-kontonumre kopieres fra?");
    for (int i = 0; i < downs; ++i) driver.key(FL_Down);
    driver.key(FL_Enter);
  };
  {
    gui_test::Modal_driver driver;
    // The fixture holds this book open, so the update cannot open it a second time and must report
    // it as in use.
    choose_book(driver, 1);  // "Vorbik 2024", the open book
    driver.dialogue(erst_failure_title)
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(text_of(s), "Regnskabet 'Vorbik 2024' kunne ikke åbnes - det er i brug");
        })
        .press("Luk");
    gui_test::press_key(*window, FL_F + 12);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(erst_of(1120), ERST_account_number{1010});
  // A folder standing where the other book's lock file belongs: told with
  // the lock file and what to do, not as a book in use.
  const std::filesystem::path lock = Sentinel::lock_file_path(folder.data.files.get_book_folder("Anden bog"));
  // A folder cannot serve as a lock file, so opening the book fails for a reason other than
  // another user.
  std::filesystem::create_directory(lock);
  {
    gui_test::Modal_driver driver;
    choose_book(driver, 0);
    driver.dialogue(erst_failure_title)
        .expect_text("Regnskabet 'Anden bog' kunne ikke åbnes:\nRegnskabets låsefil \"" + lock.string() +
                     "\" kan ikke bruges:\n")
        .expect_text("Fjern det, der står i låsefilens sted")
        .press("Luk");
    gui_test::press_key(*window, FL_F + 12);
    EXPECT_TRUE(driver.finished());
  }
  // Must go before the last part, which needs to lock and open "Anden bog".
  std::filesystem::remove(lock);
  EXPECT_EQ(erst_of(1120), ERST_account_number{1010});
  {
    gui_test::Modal_driver driver;
    choose_book(driver, 0);  // "Anden bog"
    driver.dialogue("Kolvaro").expect_text("Konto 1120, EU salg,").press("O&verskriv");
    driver.dialogue("Kolvaro").expect_text("Konto 1130, EU ydelser,").press("O&verskriv");
    gui_test::press_key(*window, FL_F + 12);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(erst_of(1120), ERST_account_number{1040});
  EXPECT_EQ(erst_of(1130), ERST_account_number{1050});
  EXPECT_EQ(erst_of(1100), ERST_account_number{}) << "the other book has no such account";
  // The other book's lock was released: it opens.
  EXPECT_TRUE(folder.data.open("Anden bog").is_valid());
}

// Showing an account is offered for regular accounts alone. The same rule must hold in the menu,
// for the button and for a double click.
TEST_F(Layout_panel_test, TheMenuFollowsTheAccountTypeAndOnlyRegularAccountsAreShown) {
  make_book(gui_test::chooser_chart());
  open();
  const std::vector<std::string> regular{"Vis &konto", "R&edigér konto", "&Indsæt konto", "Slet konto", "Kopiér",
                                         "Kopiér alt"};
  const std::vector<std::string> other{"R&edigér konto", "&Indsæt konto", "Slet konto", "Kopiér", "Kopiér alt"};
  EXPECT_EQ(menu_of(1000), regular);
  EXPECT_EQ(menu_of(5000), regular);
  EXPECT_EQ(menu_of(1099), other) << "a sum account";
  EXPECT_EQ(menu_of(1100), other) << "a text account";

  cursor_to_account(1099);
  click_button("Vis &konto");
  gui_test::double_click_row(*panel->table(), panel->table()->cursor_row());
  // The loop is run before the check, so a request that was merely posted would be seen.
  gui_test::pump();
  EXPECT_TRUE(requests.calls.empty()) << "a sum account is not shown";

  cursor_to_account(5000);
  pick_menu("Vis &konto");
  gui_test::double_click_row(*panel->table(), panel->table()->cursor_row());
  EXPECT_TRUE(requests.calls.empty()) << "posted, not yet run";
  gui_test::pump();
  // Two calls, one from the menu entry and one from the double click.
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_account_number(5000)", "show_account_number(5000)"}));
}

TEST_F(Layout_panel_test, AccountsAreEditedAndMadeThroughTheDialogue) {
  make_book(books_test::small_chart());
  remembered = Account_number{5000};
  open();
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro - Vorbik 2024 - Redigér konto")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.input("Kontonummer"), "5000");
          EXPECT_EQ(s.input("Kontonavn"), "Bankkonto");
          EXPECT_EQ(s.input("Genvej(e)"), "bank");
        })
        .set_input("Kontonavn", "Driftskonto")
        .press("&Gem");
    // The dialogue opens filled from the account in the cursor row, here 5000.
    pick_menu("R&edigér konto");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(book.get_layout().get(Account_number{5000}).name, "Driftskonto");
  // Index 1 is the row of 5000, after 1000.
  EXPECT_EQ(gui_test::column_texts(*panel->table(), panel->table()->name_column)[1], "Driftskonto");
  EXPECT_EQ(cursor_account(), 5000);
  {
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro - Vorbik 2024 - Redigér konto")
        .set_input("Kontonummer", "7000")
        .set_input("Kontonavn", "Egenkapital")
        .press("&Gem");
    // 7000 is above the other numbers, so the new row comes last and the cursor must leave 5000
    // for it.
    click_button("&Ny konto");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1000", "5000", "5100", "6000", "7000"}));
  EXPECT_EQ(cursor_account(), 7000) << "on the new account";
  {
    gui_test::Modal_driver driver;
    // A number is typed before Esc, so the test shows that input is dropped and not just that an
    // untouched dialogue closes.
    driver.dialogue("Kolvaro - Vorbik 2024 - Redigér konto").set_input("Kontonummer", "7500").key(FL_Escape);
    cursor_to_account(5100);
    pick_menu("&Indsæt konto");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(book.get_layout().size(), 5u);
  EXPECT_EQ(cursor_account(), 5100) << "nothing saved: the remembered account";
}

}  // namespace
}  // namespace sarnik
