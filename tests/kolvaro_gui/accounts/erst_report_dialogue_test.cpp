/*
 * Drives the balance window by F11 and compares the dialogues that follow, the overview's cells,
 * the clipboard and the bytes of the report file. A test first sets up the book and the file
 * chooser's answers, then calls open(), scripts a Modal_driver, and last sends F11. The modal
 * dialogues run inside that key press, so the steps must stand ready before it and the results are
 * checked after it. Choosers are answered by Scripted_choosers in the order scripted, while the
 * driver answers the program's own dialogues. The fixture's book is the shared state; changes to
 * it go before open(), which builds the view from it.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// F11 of the balance view and the ERST overview driven as the user does: the
// faults shown together, the warning declined or confirmed, the overview's
// rows, F12's question for a book not closed (none for a closed one), the
// clipboard, the file chooser's proposal, ".csv" added, another extension
// warned about and written, a cancelled chooser, and a file that cannot be
// written.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_gui/accounts/balance_test_support.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/accounts/erst_report_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace balance_test;

// Holds the book name and financial year that fill_example_chart sets, so a change to either there
// must be made here too.
const char* const overview_title = "Kolvaro - Min bog - ERST format for perioden 2024-01-01 til 2024-12-31";
const char* const chooser_title =
    "Vælg navn og placering for indberetningsfil - OBS: SKAL hedde '.csv' til efternavn";

// The example's balances in whole kroner: -1.000,50 gives -1001, 400,40 gives 400, 850,23 gives
// 850 and -250,13 gives -250. These add up to -1, so account 1740 takes 1 and the column sums to
// zero.
const std::string example_report =
    "KONTONUMMER_20230131;KONTONAVN_20230131;VAERDI_20230131\n"
    "1010;Salg af varer og ydelser med moms;-1001\n"
    "1210;Varekøb med moms;400\n"
    "1740;Øreafrunding/kassedifferencer;1\n"
    "5820;Bankindeståender;850\n"
    "7510;Salgsmoms;-250\n";

// Starts from the example book, not closed; tests that need a closed one set its state themselves
// before open().
class Erst_report_dialogue_test : public Balance_view_test {
 protected:
  void SetUp() override {
    Balance_view_test::SetUp();
    load_installation_erst_chart();
    book = example_book();
  }

  // The driver's steps that confirm the warning F11 shows.
  static void confirm_warning(gui_test::Modal_driver& driver) {
    // Other questions also carry the title "Kolvaro", such as the one for a book not closed and
    // the one about replacing a file. The expected text is what tells this warning from them.
    driver.dialogue("Kolvaro")
        .expect_text("Hvis du opretter en indberetningsfil skal du være helt sikker på,")
        .press("&Ja, det er forstået");
  }

  // The overview's table as the user sees it, taken by a driver step.
  static gui_test::Modal_driver::Action read_rows(std::vector<std::vector<std::string>>& rows) {
    // The step runs later, during the F11 key press, and writes through the reference, so the
    // caller's vector must still exist then. A failed ASSERT_NE leaves the lambda, not the test.
    return [&rows](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
      auto* overview = dynamic_cast<ERST_report_dialogue*>(&dialogue);
      ASSERT_NE(overview, nullptr);
      rows = table_texts(*overview->table());
    };
  }

  // GoogleTest builds a new fixture for each test, so files of one test don't disturb the counts
  // of folder entries in another.
  testing::Temp_folder folder;
};

TEST_F(Erst_report_dialogue_test, FaultyAccountsAreShownTogether) {
  Layout& chart = Book_test_access::layout(book);
  // Leaving out the last argument gives the account no ERST number. The next line sends an asset
  // account to a liability line, a fault of another kind, so the dialogue has to gather both.
  chart.update_account(account(1100, "Salg", Account_type::income));
  chart.update_account(account(5600, "Bank", Account_type::asset, 7510));
  open();
  gui_test::Modal_driver driver;
  driver.dialogue("ERST-oversigt kan ikke genereres")
      .expect_text(
          "Konto 1100: ingen ERST-konto angivet\n"
          "Konto 5600 henviser til ERST-konto 7510, der ikke er en aktivkonto.")
      .press("Luk");
  gui_test::press_key(*window, FL_F + 11);
  EXPECT_TRUE(driver.finished());
  // One dialogue in the list means that a faulty book gets neither the warning nor the overview.
  EXPECT_EQ(gui_test::dialogues_seen(), (std::vector<std::string>{"ERST-oversigt kan ikke genereres"}));
}

TEST_F(Erst_report_dialogue_test, DecliningTheWarningShowsNoOverview) {
  open();
  gui_test::Modal_driver driver;
  // The driver has no step for the overview, and the list of dialogues below proves that it didn't
  // open.
  driver.dialogue("Kolvaro").press("Nej, fortryd");
  gui_test::press_key(*window, FL_F + 11);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(gui_test::dialogues_seen(), (std::vector<std::string>{"Kolvaro"}));
}

TEST_F(Erst_report_dialogue_test, F12InABookNotClosedAsksThenCopiesAndWritesTheFile) {
  gui_test::Scripted_choosers choosers;
  // Chosen without an extension on purpose; the last check of this test looks for the file under
  // the name with ".csv".
  choosers.choose(Chooser_kind::save_file, {(folder / "indberetning").string()});
  std::vector<std::vector<std::string>> rows;
  std::string clipboard;
  open();
  gui_test::Modal_driver driver;
  confirm_warning(driver);
  // The overview is named again after the question because it stays open underneath and becomes
  // the front dialogue once more. The clipboard is read at that point, after F12 has done its
  // copying.
  driver.dialogue(overview_title)
      .then(read_rows(rows))
      .key(FL_F + 12)
      .dialogue("Kolvaro")
      .expect_text("Du er ved at oprette en indberetningsfil\nfor et regnskab, der ikke er afsluttet.")
      .press("&Ja, det er meningen")
      .dialogue(overview_title)
      .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) { clipboard = clipboard_text(dialogue); })
      .press("Tilbage (Esc)");
  gui_test::press_key(*window, FL_F + 11);
  EXPECT_TRUE(driver.finished());

  // An account's row stands above the row of the ERST account it reports under, and the rounded
  // figure appears in the ERST row alone. No account reports under 1740, so its balance cell is
  // empty although it has a rounded figure of 1. The heading 1000 and the sum 2999 get no row.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"", "", "1100", "Salg", "-1.000,50", ""},
                      {"1010", "Salg af varer og ydelser med moms", "", "", "-1.000,50", "-1001"},
                      {"", "", "2100", "Varekøb", "400,40", ""},
                      {"1210", "Varekøb med moms", "", "", "400,40", "400"},
                      {"1740", "Øreafrunding/kassedifferencer", "", "", "", "1"},
                      {"", "", "5600", "Bank", "850,23", ""},
                      {"5820", "Bankindeståender", "", "", "850,23", "850"},
                      {"", "", "6910", "Salgsmoms", "-250,13", ""},
                      {"7510", "Salgsmoms", "", "", "-250,13", "-250"}}));
  EXPECT_EQ(clipboard.substr(0, clipboard.find('\n')),
            "\"ERST konto\"\t\"ERST kontonavn\"\t\"konto\"\t\"kontonavn\"\t\"saldo\"\t\"ERST saldo\"");
  ASSERT_EQ(choosers.requests().size(), 1u);
  const Chooser_request& asked = choosers.requests()[0].request;
  EXPECT_EQ(asked.title, chooser_title);
  // The name begins with the current time, which the test can't know. Its length, the 'T' after
  // the eight digits of the date, and the fixed ending are compared instead.
  EXPECT_EQ(asked.preset_file.size(), std::string("20240131T142530 - Min bog - indberetning").size());
  EXPECT_NE(asked.preset_file.find(" - Min bog - indberetning"), std::string::npos) << asked.preset_file;
  EXPECT_EQ(asked.preset_file[8], 'T');
  EXPECT_EQ(testing::read_bytes(folder / "indberetning.csv"), example_report) << "\".csv\" added";
}

TEST_F(Erst_report_dialogue_test, ClosedBookIsNotAskedAndAnotherExtensionIsWarnedAboutAndWritten) {
  Book_test_access::set_states(book, true, false);
  gui_test::Scripted_choosers choosers;
  const fs::path chosen = folder / "x.txt";
  // The answers are used up in order: the first F12 gets x.txt, the second a cancelled chooser.
  choosers.choose(Chooser_kind::save_file, {chosen.string()});
  choosers.cancel(Chooser_kind::save_file);
  open();
  gui_test::Modal_driver driver;
  confirm_warning(driver);
  driver.dialogue(overview_title)
      .press("Kopiér ovenstående og opret csv-fil til indberetning (F12)")
      .dialogue("Uhensigtsmæssigt filnavn")
      .expect_text("Du har valgt filnavnet '" + chosen.string() +
                   "'\nDette filnavn slutter ikke på '.csv', hvilket gør, at " + erst_reporting_portal +
                   " formentlig ikke kan\ngenkende filen som en csv-fil.")
      .press("Luk")
      .dialogue(overview_title)
      .key(FL_F + 12)  // the chooser is cancelled: nothing more
      .dialogue(overview_title)
      .key(FL_Escape);
  gui_test::press_key(*window, FL_F + 11);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(testing::read_bytes(chosen), example_report);
  // The second request shows that the later F12 did reach the chooser, although no dialogue
  // followed it.
  EXPECT_EQ(choosers.requests().size(), 2u);
  // The script names the overview three times but the list holds it twice, since the cancelled
  // chooser brings no dialogue between the last two.
  EXPECT_EQ(gui_test::dialogues_seen(),
            (std::vector<std::string>{"Kolvaro", overview_title, "Uhensigtsmæssigt filnavn", overview_title}))
      << "no question for a closed book";
}

TEST_F(Erst_report_dialogue_test, AFileThatCannotBeWrittenIsReportedAndTheOlderOneStays) {
  Book_test_access::set_states(book, true, false);
  const fs::path chosen = folder / "indberetning.csv";
  // The older file brings up the question whether to replace it, and its text later shows whether
  // the failed write touched it.
  testing::write_bytes(chosen, "ældre indberetning\n");
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {chosen.string()});
  Fault_injecting_file_system faults;
  open();
  gui_test::Modal_driver driver;
  confirm_warning(driver);
  driver.dialogue(overview_title)
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
        // Armed when the overview is already up, just before F12, so that a write made earlier
        // can't use up the one failure.
        faults.reset();
        faults.fail_call(File_operation::write, 1);
      })
      .key(FL_F + 12)
      .dialogue("Kolvaro")
      .expect_text("findes allerede")
      .press("Sle&t")
      .dialogue("Fejl ved oprettelse af indberetningsfil")
      .expect_text(chosen.string())
      .press("Luk")
      .dialogue(overview_title)
      .press("Tilbage (Esc)");
  {
    // The block ends the scope before the results are checked. The fault injector is declared
    // outside it because it must outlive the scope and is still asked whether it failed.
    Scoped_file_system scope(faults);
    gui_test::press_key(*window, FL_F + 11);
  }
  EXPECT_TRUE(driver.finished());
  // Proves that the error dialogue came from the injected failure and not from some other cause.
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(testing::read_bytes(chosen), "ældre indberetning\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1) << "no half file";
}

// A report file chosen in the data folder, where it would replace another
// book's journal, is refused before the question whether to replace it, and
// the chooser comes back; that book keeps its bytes and still opens.
TEST_F(Erst_report_dialogue_test, AReportFileInTheDataFolderIsRefusedAndTheChooserComesBack) {
  Book_test_access::set_states(book, true, false);
  // A second book in a data folder of its own, apart from the folder the other tests write their
  // reports to.
  test::Stored_books data;
  data.create("Nabo", Layout{});
  const fs::path journal = data.files.get_book_folder("Nabo") / "posteringer.csv";
  const std::string journal_bytes = testing::read_bytes(journal);
  const std::string sidecar_bytes = testing::read_bytes(journal.string() + ".checksum");
  set_data_folder_closed_to_output(data.folder.path());  // as the main window does
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {journal.string()});
  // Without this second answer the chooser that comes back after the refusal would have none;
  // cancelling it returns to the overview.
  choosers.cancel(Chooser_kind::save_file);
  open();
  gui_test::Modal_driver driver;
  confirm_warning(driver);
  driver.dialogue(overview_title)
      .key(FL_F + 12)
      .dialogue("Vælg en anden mappe")
      .expect_text("Filen \"" + journal.string() + "\"\nligger i Kolvaros datamappe")
      .press("Luk")
      .dialogue(overview_title)
      .press("Tilbage (Esc)");
  gui_test::press_key(*window, FL_F + 11);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(choosers.requests().size(), 2u);
  // Journal and checksum file are compared separately, as a change to either one would leave the
  // pair out of step.
  EXPECT_EQ(testing::read_bytes(journal), journal_bytes);
  EXPECT_EQ(testing::read_bytes(journal.string() + ".checksum"), sidecar_bytes);
  EXPECT_NO_THROW(data.open("Nabo"));
}

// A folder that is gone by the time the report is written: the system's
// reason comes in Danish, below the chosen file's name.
TEST_F(Erst_report_dialogue_test, AMissingFolderIsToldInDanish) {
  Book_test_access::set_states(book, true, false);
  // The folder "væk" is not created, so writing fails without any injected fault and the message
  // stems from a real system error.
  const fs::path chosen = folder / "væk" / "indberetning.csv";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {chosen.string()});
  open();
  gui_test::Modal_driver driver;
  confirm_warning(driver);
  driver.dialogue(overview_title)
      .key(FL_F + 12)
      .dialogue("Fejl ved oprettelse af indberetningsfil")
      .press("Luk")
      .dialogue(overview_title)
      .press("Tilbage (Esc)");
  gui_test::press_key(*window, FL_F + 11);
  // An ASSERT, because the next line counts back from the end of the dialogues seen and needs at
  // least two of them. The last is the overview, the one before it the error.
  ASSERT_TRUE(driver.finished());
  const std::string text = driver.seen()[driver.seen().size() - 2].text();
  EXPECT_NE(text.find("\"" + chosen.string() + "\":\nFilen eller mappen findes ikke"), std::string::npos) << text;
  EXPECT_EQ(text.find("No such file"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(chosen));
}

}  // namespace
}  // namespace sarnik
