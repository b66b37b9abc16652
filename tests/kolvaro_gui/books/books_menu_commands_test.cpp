// The main window's menu entries that run the company, debtor-activation and
// settings and help dialogues: each opens its dialogue, and what it changed
// reaches the window (the debtor entries, the stored and shown text size).
// The master-data and chart views open from the "Vis" menu and its keys, and
// the chart shows an account's sheet through the window.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "foundation/open_file.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/debtor_activation_dialogue.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/books/layout_panel.hpp"
#include "kolvaro_gui/books/metadata_panel.hpp"
#include "kolvaro_gui/books/zoom_level_dialogue.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik::test {
namespace {

// Gives each test the main window fixture with file syncs turned off. A test stores its book in
// the fixture's data folder, builds the window, queues the answers to the coming dialogues in a
// Modal_driver and then picks the menu item. The order matters: the pick runs the modal dialogue
// to its end, so answers queued afterwards would come too late. The checks that follow read the
// window, the book and the stored settings.
class Books_menu_commands_test : public Main_window_fixture {
 protected:
  // The window with the stored book "Firma" open.
  Kolvaro_main_window& window_with_book() {
    // The book has to be in the data folder before the window is asked for it, since open_book
    // takes just the name.
    create_backed_up_book(data, "Firma", books_test::small_chart());
    Kolvaro_main_window& w = make_window();
    w.open_book("Firma");
    // ASSERT_TRUE is not possible here: it returns without a value, and this helper must return
    // the window. A failed opening is therefore recorded and the test runs on.
    EXPECT_TRUE(w.book().is_valid());
    return w;
  }
  Scoped_unsynced_files unsynced;
};

TEST_F(Books_menu_commands_test, SettingsAndHelpDialoguesOpenFromTheirMenus) {
  Kolvaro_main_window& w = make_window();
  gui_test::Modal_driver driver;
  // One script covers four menu picks, so its steps must stand in the order of the picks below.
  // F12 both sets the flags and closes the first dialogue, which is why the next step already
  // expects another title.
  driver.expect_title("Kolvaro - midlertidige indstillinger")
      .key(FL_F + 12)
      .expect_title("Kolvaro - opsætning af automatisk sikkerhedskopiering")
      .press("OK (Enter)")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.title, "Kolvaro - Om Kolvaro");
        // Eight characters are the seven of "Kolvaro" and the line break, so the name must stand
        // alone on the first line.
        EXPECT_EQ(s.text().substr(0, 8), "Kolvaro\n");
      })
      .press("OK (Enter)")
      .expect_title("Kolvaro - Større/mindre tekst")
      .press("Fortryd (Esc)");
  pick_menu_item(w, "&Indstillinger/&Midlertidige indstillinger");
  // Read straight after the first pick: the flags are already set when the menu command returns,
  // before the other dialogues run.
  EXPECT_TRUE(data.temporary.allow_old_vouchers && data.temporary.allow_account_type_change);
  pick_menu_item(w, "&Indstillinger/&Opsætning af automatisk sikkerhedskopiering");
  pick_menu_item(w, "&Hjælp/&Om Kolvaro");
  pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
  EXPECT_TRUE(driver.finished());
}

TEST_F(Books_menu_commands_test, AChangedTextSizeIsStoredAndTheWindowRebuilt) {
  Kolvaro_main_window& w = make_window();
  // Kept as a number, because the rebuild may replace the menu bar it was read from.
  const int menu_size_before = w.menu_bar()->textsize();
  gui_test::Modal_driver driver;
  driver
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        // Index 3 is the choice that gives 1.2 below; index 2 is the ordinary size, 1.0. The cast
        // to a reference throws if another dialogue is open, so a wrong window cannot be clicked
        // by mistake.
        gui_test::click(*dynamic_cast<Edit_zoom_level_dialogue&>(d).choices()[3].button);  // "&stor"
      })
      .press("&Gem");
  pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(look_and_feel.zoom_, 1.2);
  // The comparison is exact, so the stored size must be read back as the very same double that the
  // look and feel holds.
  EXPECT_EQ(data.files.get_zoom(), 1.2);
  // The new size need not have reached the window when the menu command returns, so events are
  // processed until it has. The condition asks for the menu bar anew each time instead of holding
  // a pointer to one that the rebuild replaces.
  ASSERT_TRUE(gui_test::pump_until([&] { return w.menu_bar()->textsize() == look_and_feel.label_size_; }));
  // Needed beside the wait above, which would also be satisfied if neither the label size nor the
  // menu bar had changed.
  EXPECT_GT(w.menu_bar()->textsize(), menu_size_before);
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select) << "the list is shown again";
  EXPECT_NE(w.shown_panel(), nullptr);
}

TEST_F(Books_menu_commands_test, DebtorAccountingSwitchedOnAndCompanyDataEdited) {
  Kolvaro_main_window& w = window_with_book();
  const std::string activate = "&Debitormodul/&Aktivér debitormodul";
  const std::string company = "&Debitormodul/&Redigér faste fakturadata";
  // The debtor entries that can be picked now: the active items cut down to those in debtor_items.
  // It is worked out afresh at each call, so the same check serves before and after activation.
  const auto active_debtor_items = [&] {
    std::set<std::string> active;
    for (const std::string& item : active_items(w))
      if (debtor_items.contains(item)) active.insert(item);
    return active;
  };
  // Before activation the switch-on entry is active while none of debtor_items is; after it the
  // two have changed places.
  EXPECT_TRUE(active_items(w).contains(activate));
  EXPECT_EQ(active_debtor_items(), std::set<std::string>{});
  // A copy of the text, since label() gives a pointer to a title that the window may replace.
  const std::string title = w.label();

  gui_test::Modal_driver driver;
  // A single menu pick leads through three windows: the activation dialogue, the company data and
  // a closing message. The later two are waited for by title, because each appears as a result of
  // the button pressed in the one before.
  driver.expect_title("Kolvaro - Firma - Aktivér debitorregnskab")
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        auto& dialogue = dynamic_cast<Activate_debtor_accounting_dialogue&>(d);
        // 5100 is "Kasse", an asset account of small_chart. That chart has no account named or
        // shortcut for debtors, so the test types the number itself.
        dialogue.account_field()->set_text("5100");
        dialogue.first_number_field()->set_text("1");
      })
      .then(printing_test::press_later("&Gem"))
      .wait_for_title("Kolvaro - Redigér faste fakturadata - Firma")
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        // Fills in the six values an invoice needs; without them "&Gem" would be refused and the
        // script would stop at an error message. The remaining fields keep what the dialogue put
        // there.
        for (const auto& [key, value] : books_test::complete_company())
          dynamic_cast<Edit_company_information_dialogue&>(d).field(key)->set_text(value);
      })
      .press("&Gem")
      .wait_for_title("Kolvaro")
      .press("OK");
  pick_menu_item(w, activate);
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(w.book().debtor_accounting_is_used());
  EXPECT_EQ(w.label(), title) << "the shown view's title stays";
  EXPECT_FALSE(active_items(w).contains(activate));
  EXPECT_EQ(active_debtor_items(), debtor_items) << "all seven on";

  gui_test::Modal_driver edit;
  edit.expect_title("Kolvaro - Redigér faste fakturadata - Firma")
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        // "firmaweb" is not among the six values entered during activation, so the value checked
        // below can only come from this second dialogue. The six are already stored, which lets
        // "&Gem" through.
        dynamic_cast<Edit_company_information_dialogue&>(d).field("firmaweb")->set_text("vorbik.dk");
      })
      .press("&Gem");
  pick_menu_item(w, company);
  EXPECT_TRUE(edit.finished());
  EXPECT_EQ(w.book().get_company_information().at("firmaweb"), "vorbik.dk");
}

// A read-only or closed book is refused by each debtor command before its
// dialogue: read-only wins over closed, recording an invoice points to
// account 56001, and the view comes back with the book unchanged.
TEST_F(Books_menu_commands_test, DebtorCommandsRefuseReadOnlyAndClosedBooks) {
  const std::string closed = "Regnskabet er afsluttet!\n";
  const std::string closed_record =
      "Regnskabet er afsluttet!\nHvis du har glemt at registrere en faktura, må du gøre dette 'manuelt'\ndet vil "
      "sige i kassekladden og uden om debitormodulet. (Tal med din revisor!)\nI Kolvaros standardkontoplan ('den "
      "HELT STORE') findes en hjælpekonto\ntil formålet: konto 56001, 'Efterposteringer debitorsystem'\n";
  const std::string read_only = "Regnskabet er skrivebeskyttet!";
  // One refusal to provoke: the menu item, whether debtor accounting is in use beforehand, the two
  // states of the book and the message expected.
  struct Row {
    const char* item;
    bool debtors;
    bool read_only;
    bool closed;
    std::string refusal;
  };
  // Four commands with three states each: read-only, closed, and both at once. The activation rows
  // run without debtor accounting, because that entry goes inactive once it is in use; the other
  // entries are inactive until it is.
  const std::vector<Row> rows = {
      {"&Debitormodul/&Aktivér debitormodul", false, true, false, read_only},
      {"&Debitormodul/&Aktivér debitormodul", false, false, true, closed},
      {"&Debitormodul/&Aktivér debitormodul", false, true, true, read_only},
      {"&Debitormodul/&Ny faktura/kreditnota", true, true, false, read_only},
      {"&Debitormodul/&Ny faktura/kreditnota", true, false, true, closed},
      {"&Debitormodul/&Ny faktura/kreditnota", true, true, true, read_only},
      {"&Debitormodul/&Bogfør eksisterende faktura/kreditnota", true, true, false, read_only},
      {"&Debitormodul/&Bogfør eksisterende faktura/kreditnota", true, false, true, closed_record},
      {"&Debitormodul/&Bogfør eksisterende faktura/kreditnota", true, true, true, read_only},
      {"&Debitormodul/&Redigér faste fakturadata", true, true, false, read_only},
      {"&Debitormodul/&Redigér faste fakturadata", true, false, true, closed},
      {"&Debitormodul/&Redigér faste fakturadata", true, true, true, read_only},
  };
  create_backed_up_book(data, "Firma", books_test::small_chart());
  Kolvaro_main_window& w = make_window();
  // The daybook's own messages about the book's state stay out of the way.
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.item) + (row.read_only ? " read-only" : "") + (row.closed ? " closed" : ""));
    w.open_book("Firma");
    ASSERT_TRUE(w.book().is_valid());
    // Set directly on the open book, bypassing the activation dialogue, which would itself need a
    // writable book and complete company data.
    if (row.debtors) Book_test_access::debtor_accounting(w.book()) = {true, Account_number{5100}, Invoice_number{1}};
    // Both states are written in each round, so a row does not inherit the one before it.
    Book_test_access::set_states(w.book(), row.closed, row.read_only);
    // Shown after the states are set, so that the window presents the book as the row describes
    // it. It also gives a known view that must be back after the refusal.
    w.show_daybook();
    // A copy taken before the command, to tell afterwards that the refused command left the
    // company data alone.
    const std::map<std::string, std::string> company = w.book().get_company_information();
    gui_test::Modal_driver driver;
    driver.expect_title("Kolvaro")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(books_test::message_text(s), row.refusal);
        })
        .press("Luk");
    pick_menu_item(w, row.item);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(w.now_showing_type(), Showing_type::daybook) << "the same view back";
    // For the activation rows this is false: the refusal came before anything was switched on.
    EXPECT_EQ(w.book().debtor_accounting_is_used(), row.debtors);
    EXPECT_EQ(w.book().get_company_information(), company);
    EXPECT_TRUE(w.book().get_invoices().empty());
  }
}

TEST_F(Books_menu_commands_test, MasterDataAndTheChartOpenFromTheViewMenu) {
  Kolvaro_main_window& w = window_with_book();
  pick_menu_item(w, "&Vis/Kontop&lan");
  ASSERT_EQ(w.now_showing_type(), Showing_type::layout);
  pick_menu_item(w, "&Vis/S&tamdata for regnskab");
  ASSERT_EQ(w.now_showing_type(), Showing_type::metadata);
  // The cast gives null if another kind of panel is shown, and the assertion then ends the test
  // before the pointer is used.
  auto* metadata = dynamic_cast<Metadata_panel*>(w.shown_panel());
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(gui_test::input_value(*metadata->name_field()->input_), "Firma");
  gui_test::enter_text(*metadata->name_field()->input_, "Firma ApS");
  gui_test::click(*metadata->save_button());
  EXPECT_EQ(w.book().get_name(), "Firma ApS");
  // The list holds the new name alone, so saving renamed the stored book; a copy under the new
  // name would have left "Firma" beside it.
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Firma ApS"});

  gui_test::press_shortcut(w, FL_ALT + '3');  // "Kontop&lan"
  ASSERT_EQ(w.now_showing_type(), Showing_type::layout);
  auto* layout = dynamic_cast<Layout_panel*>(w.shown_panel());
  ASSERT_NE(layout, nullptr);
  // The second heading is the name just saved, so the chart's printout follows the renamed book.
  EXPECT_EQ(layout->table()->print_headings, (std::vector<std::string>{"Kontoplan", "Firma ApS"}));
  // The chart's accounts are 1000, 5000, 5100 and 6000. From the first one, two steps down pass
  // 5000 and land on 5100.
  gui_test::press_key(w, FL_Down);
  gui_test::press_key(w, FL_Down);
  EXPECT_EQ(w.view_states().layout_position, Account_number{5100}) << "the window keeps the cursor's account";
  gui_test::click(*gui_test::find_button(w, "Vis &konto"));
  // The change of view may follow after the click has been handled, so the test processes events
  // until the account sheet is there.
  ASSERT_TRUE(gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::account; }));
  EXPECT_EQ(w.view_states().account_sheet.account, Account_number{5100}) << "the sheet of the cursor's account";

  gui_test::press_key(w, FL_Escape);  // back to the chart, at the same account
  ASSERT_EQ(w.now_showing_type(), Showing_type::layout);
  // Fetched again, since the chart was left for the account sheet and the earlier pointer may
  // belong to a panel that is gone.
  layout = dynamic_cast<Layout_panel*>(w.shown_panel());
  ASSERT_NE(layout, nullptr);
  // The cursor is on 5100 and not back on the first account, so the position kept in view_states
  // was used when the chart was shown again.
  EXPECT_EQ(layout->table()->get_result(), Account_number{5100});
  gui_test::press_shortcut(w, FL_ALT + '1');  // "S&tamdata for regnskab"
  EXPECT_EQ(w.now_showing_type(), Showing_type::metadata);
}

// The settings, text size and help commands with the book open: the
// auditor's permissions leave the view and show it again built anew, a text
// size that stays the same rebuilds nothing, F1 hands the help file to the
// desktop opener, and the about box switches to the version history.
class Settings_commands_test : public Books_menu_commands_test {
 protected:
  // The look and feel is shared by the whole test program, so a size changed here would carry over
  // into later tests. It is put back after the base class has finished its own teardown.
  void TearDown() override {
    Books_menu_commands_test::TearDown();
    look_and_feel.set_zoom(zoom_before_);
  }
  // The five flags as digits in the order listed below, so one comparison covers them together and
  // a failure shows which differ. With just allow_old_vouchers set the text is "00010".
  static std::string flags(const Temporary_settings& t) {
    std::string s;
    for (bool flag : {t.allow_reused_voucher_number, t.allow_first_and_last_day, t.allow_closed_book_postings,
                      t.allow_old_vouchers, t.allow_account_type_change})
      s += flag ? '1' : '0';
    return s;
  }
  // Read when the fixture is constructed, which is before the test body can change the size.
  // GoogleTest makes a new fixture for each test, so it is the size that this test started with.
  const double zoom_before_ = look_and_feel.zoom_;
};

TEST_F(Settings_commands_test, TemporarySettingsLeaveTheViewAndShowItAgain) {
  Kolvaro_main_window& w = window_with_book();
  const Showing_type shown = w.now_showing_type();
  // If no view were shown from the start, finding none during the dialogue would prove nothing.
  ASSERT_NE(shown, Showing_type::none);
  const std::string path = "&Indstillinger/&Midlertidige indstillinger";
  {
    // Each round has its own driver in its own block, so the first script is finished and gone
    // before the second dialogue opens.
    gui_test::Modal_driver driver;
    driver.expect_title("Kolvaro - midlertidige indstillinger")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.buttons[3], "Tillad postering af bilag ældre end 60 dage");
          // Checked inside the step, because the view is back by the time the menu command
          // returns.
          EXPECT_EQ(w.now_showing_type(), Showing_type::none) << "the view is left while the dialogue is open";
        })
        .press("Fortryd (Esc)");
    pick_menu_item(w, path);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(flags(data.temporary), "00000") << "Fortryd changes no flag";
  EXPECT_EQ(w.now_showing_type(), shown);
  EXPECT_NE(w.shown_panel(), nullptr);
  {
    gui_test::Modal_driver driver;
    driver.expect_title("Kolvaro - midlertidige indstillinger").key(FL_F + 12);
    pick_menu_item(w, path);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(flags(data.temporary), "11111") << "F12 sets all five";
  EXPECT_EQ(w.now_showing_type(), shown);
}

TEST_F(Settings_commands_test, AutobackupShowsADeletedFolderAsOffAndKeepsTheView) {
  Kolvaro_main_window& w = window_with_book();
  const Showing_type shown = w.now_showing_type();
  // Kept to compare the panel object itself. The type alone could not tell an untouched view from
  // one built anew.
  Panel* const panel = w.shown_panel();
  const std::filesystem::path gone = data.folder.path() / "kopier";
  // The folder exists while the setting is stored and is removed afterwards, so the dialogue meets
  // a stored path that no longer leads anywhere. std::filesystem::remove takes away a directory
  // only when it is empty, as this one is.
  std::filesystem::create_directory(gone);
  data.files.set_folder_setting("autokopi", gone);
  std::filesystem::remove(gone);
  gui_test::Modal_driver driver;
  driver.expect_title("Kolvaro - opsætning af automatisk sikkerhedskopiering")
      .expect_text("Automatisk sikkerhedskopiering er deaktiveret")
      .press("OK (Enter)");
  pick_menu_item(w, "&Indstillinger/&Opsætning af automatisk sikkerhedskopiering");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.now_showing_type(), shown);
  EXPECT_EQ(w.shown_panel(), panel) << "the view stays as it was";
}

TEST_F(Settings_commands_test, TheSameTextSizeRebuildsNothing) {
  // Set before the window is made, so that it is built at 1.0 and the dialogue opens with index 2
  // chosen, whatever size the tests before left.
  look_and_feel.set_zoom(1.0);
  Kolvaro_main_window& w = window_with_book();
  Panel* const panel = w.shown_panel();
  const Fl_Menu_Bar* const bar = w.menu_bar();
  // A stored size that differs from the shown one tells whether anything was stored.
  data.files.set_zoom(1.4);
  gui_test::Modal_driver driver;
  driver
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        auto& choices = dynamic_cast<Edit_zoom_level_dialogue&>(d).choices();
        EXPECT_EQ(choices[2].label, "&almindelig");
        EXPECT_NE(choices[2].button->value(), 0) << "the present size is on";
        gui_test::click(*choices[2].button);
      })
      .press("&Gem");
  pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
  EXPECT_TRUE(driver.finished());
  // Gives a rebuild that was merely put off the chance to run; without this the pointer checks
  // below could pass too early.
  gui_test::pump();
  EXPECT_EQ(look_and_feel.zoom_, 1.0);
  EXPECT_EQ(data.files.get_zoom(), 1.4) << "nothing stored";
  EXPECT_EQ(w.menu_bar(), bar);
  EXPECT_EQ(w.shown_panel(), panel) << "the view is not rebuilt";
}

TEST_F(Settings_commands_test, AStoredSizeOutsideTheFiveOpensOnTheOrdinaryOneAndSavesIt) {
  // 1.1 lies between the sizes 1.0 and 1.2 and matches no choice, so the dialogue has to fall back
  // on one.
  look_and_feel.set_zoom(1.1);
  Kolvaro_main_window& w = window_with_book();
  const Showing_type shown = w.now_showing_type();
  // Counted before the rebuild, to show afterwards that the menu was neither filled twice nor left
  // short.
  const std::size_t items = menu_items(w).size();
  gui_test::Modal_driver driver;
  driver
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        // Compares each button with whether it is the ordinary one, which demands both that
        // "&almindelig" is on and that the other choices are off.
        for (const auto& choice : dynamic_cast<Edit_zoom_level_dialogue&>(d).choices())
          EXPECT_EQ(choice.button->value() != 0, choice.label == "&almindelig") << choice.label;
      })
      .press("&Gem");
  pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
  EXPECT_TRUE(driver.finished());
  // The user changed nothing, yet "&Gem" goes from 1.1 to 1.0. That differs from the size in use,
  // so here it is stored and the window rebuilt, unlike in the test before.
  EXPECT_EQ(look_and_feel.zoom_, 1.0);
  EXPECT_EQ(data.files.get_zoom(), 1.0);
  ASSERT_TRUE(gui_test::pump_until([&] { return w.menu_bar()->textsize() == look_and_feel.label_size_; }));
  EXPECT_EQ(menu_items(w).size(), items) << "each item once after the rebuild";
  EXPECT_EQ(w.now_showing_type(), shown) << "the view is shown again";
}

TEST_F(Settings_commands_test, F1OpensTheHelpFileAndTheAboutBoxShowsTheVersionHistory) {
  Kolvaro_main_window& w = make_window();
  {
    // Takes note of the paths that would be opened. The block ends it before the about box is
    // tried.
    gui_test::File_opener_recorder opener;
    gui_test::press_key(w, FL_F + 1);
    // Asserted, because the lines below index the first entry.
    ASSERT_EQ(opener.opened().size(), 1u);
    EXPECT_EQ(opener.opened()[0], installation.get_help_file());
    EXPECT_EQ(opener.opened()[0].filename(), "Kolvaro.html");
    EXPECT_EQ(opener.opened()[0].parent_path().filename(), "help");
  }
  const std::string history =
      testing::read_bytes(std::filesystem::path(KOLVARO_SOURCE_DIR) / "installation" / "versionshistorik.txt");
  // An empty text is found in any string, so without this the search for the history below would
  // succeed on nothing.
  ASSERT_FALSE(history.empty());
  gui_test::Modal_driver driver;
  driver.expect_title("Kolvaro - Om Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("\n-----------\n"), std::string::npos);
      })
      .press("Versionshistorik")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        // The file must appear in one unbroken piece, so a lost line or a changed line break fails
        // the check.
        EXPECT_NE(s.text().find(history), std::string::npos) << s.text();
      })
      .press("OK (Enter)");
  pick_menu_item(w, "&Hjælp/&Om Kolvaro");
  EXPECT_TRUE(driver.finished());
}

// With no program for web pages on the machine, F1 and the menu item say
// where the help file lies, as the invoice draft does for its PDF.
TEST_F(Settings_commands_test, HelpWithoutABrowserSaysWhereTheHelpFileIs) {
  Kolvaro_main_window& w = make_window();
  std::vector<std::filesystem::path> tried;
  // Plays a machine without a browser: it notes the path and then fails by throwing. It refers to
  // the local `tried`, so it must be taken out again before the test returns.
  set_file_opener([&tried](const std::filesystem::path& path) {
    tried.push_back(path);
    throw std::runtime_error("ingen browser");
  });
  // The key and the menu item are run through the same checks, so they cannot drift apart
  // unnoticed.
  const std::function<void()> ways[] = {
      [&w] { gui_test::press_key(w, FL_F + 1); },
      [&w] { pick_menu_item(w, "&Hjælp/Hjælp til &Kolvaro (åbner i browservindue)"); },
  };
  for (const auto& ask : ways) {
    std::string shown;
    gui_test::Modal_driver driver;
    // The text is copied out while the message is open, as the checks run after it has closed.
    driver.dialogue("Kolvaro")
        .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { shown = seen.text(); })
        .press("OK");
    ask();
    EXPECT_TRUE(driver.finished());
    EXPECT_NE(shown.find("Hjælpen kunne ikke vises, da der ikke blev fundet et program, der kan vise html-filer"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Hjælpen ligger i filen:\n" + installation.get_help_file().string()), std::string::npos)
        << shown;
  }
  // Takes the throwing opener away. The checks in the loop are EXPECTs, which do not end the test,
  // so a failed one still lets this line run.
  set_file_opener({});
  // Two entries for two ways of asking: each tried the help file exactly once before giving the
  // message.
  EXPECT_EQ(tried, std::vector<std::filesystem::path>(2, installation.get_help_file()));
}

}  // namespace
}  // namespace sarnik::test
