// Adding customers from a CSV file in the customers view, the file answered
// through the chooser seam: duplicates skipped and reported, every other
// problem stopping the import with kunder.csv unchanged byte for byte.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customer_import.hpp"
#include "kolvaro_gui/debtors/customers_panel.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

// Runs the import of customers from csv files, first through the customers view and then, in the
// Customer_import_reading tests, straight through read_customer_import() on text in memory. In the
// view tests start() queues the expected dialogues and the answer of the file chooser,
// run_import() presses the key that sets them off, and the book, the list and the stored file are
// checked afterwards. Each view test begins with Xenia as the one stored customer, so she is in
// every expected list of names.
std::string fixture(const std::string& name) { return KOLVARO_SOURCE_DIR "/tests/fixtures/customer_import/" + name; }

class Customer_import_test : public gui_test::Debtor_book_test {
 protected:
  void SetUp() override {
    Debtor_book_test::SetUp();
    // The book must be stored before the panel is made, since the panel lists its customers from
    // the start.
    store_book({gui_test::customer("u1", "x", "Xenia")}, {});
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kunder");
    panel = add_widget<Customers_panel>(requests, book, remembered);
    window->end();
    gui_test::show_and_draw(*window);
  }
  void TearDown() override {
    // The window takes the panel with it, so it goes before the base class takes down the book the
    // panel was given.
    window.reset();
    Debtor_book_test::TearDown();
  }
  // The format message, then the file chooser answered with `file`.
  void start(gui_test::Modal_driver& driver, const std::string& file) {
    driver.dialogue("Tilføj kunder fra csv-fil")
        .expect_text("Filen skal være en csv-fil i utf-8 kodning, og kolonnerne indlæses som følger:\nA  genvej\n")
        .expect_text("K  note 2\nØverste linje overspringes (overskrift)")
        .press("OK");
    // Answers queue up like the dialogue steps: a test may call start() twice and then run two
    // imports, which use the files in the order given.
    choosers.choose(Chooser_kind::open_file, {file});
  }
  void run_import() {
    // The import is over when the key press returns, so the tests can look at the book on the next
    // line.
    gui_test::press_key(*window, 'c', FL_ALT);  // "Tilføj poster fra &csv-fil"
  }

  gui_test::Scripted_choosers choosers;
  sarnik::testing::Recorded_requests requests;
  std::string remembered;
  std::unique_ptr<Window> window;
  // The window owns the panel; the pointer must not be used after window.reset().
  Customers_panel* panel = nullptr;
};

TEST_F(Customer_import_test, DuplicatesAreSkippedAndTheRestAdded) {
  gui_test::press_key(*window, FL_End, FL_CTRL);
  gui_test::Modal_driver driver;
  start(driver, fixture("duplicates.csv"));
  driver.dialogue("Visse poster i filen overspringes")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.texts.at(1), "Linje 3: Kunde med navn eller genvej 'anders' findes allerede\n"
                                    "- posten overspringes\n");
      })
      .press("OK");
  // The count comes in a second dialogue, after the skipped rows have been told, and leaves those
  // rows out.
  driver.dialogue("Kolvaro").expect_text("2 kunde(r) tilføjet").press("OK");
  run_import();
  EXPECT_TRUE(driver.finished());
  // One import asks for a file exactly once.
  ASSERT_EQ(choosers.requests().size(), 1u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg csv-fil med kundeinformation");
  EXPECT_EQ(choosers.requests()[0].request.filter, "csv-fil\t*.csv");
  EXPECT_EQ(names(), (std::vector<std::string>{"Anders", "Carl", "Xenia"}));
  EXPECT_EQ(gui_test::column_texts(*panel->table(), 0), (std::vector<std::string>{"a", "c", "x"}));
  // Xenia had the cursor and now stands on row 2, below Anders and Carl, so row 0 shows that the
  // cursor does not follow the customer it was on.
  EXPECT_EQ(panel->table()->internal_get_selection().sr, 0) << "the list rebuilt on its first row";
  // Read back from disk, to show that the import saved the customers and did not only add them to
  // the book in memory.
  const std::string file = customers_file();
  EXPECT_NE(file.find("\"Carl\""), std::string::npos);

  // The same file again: everything is taken now, nothing is added.
  gui_test::Modal_driver again;
  start(again, fixture("duplicates.csv"));
  again.dialogue("Visse poster i filen overspringes")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.texts.at(1), "Linje 2: Kunde med navn eller genvej 'Anders' findes allerede\n- posten overspringes\n"
                                    "Linje 3: Kunde med navn eller genvej 'anders' findes allerede\n- posten overspringes\n"
                                    "Linje 5: Kunde med navn eller genvej 'Carl' findes allerede\n- posten overspringes\n");
      })
      .press("OK");
  again.dialogue("Kolvaro").expect_text("0 kunde(r) tilføjet").press("OK");
  run_import();
  EXPECT_TRUE(again.finished());
  EXPECT_EQ(book.get_customers().size(), 3u);
}

TEST_F(Customer_import_test, ProblemsStopTheImportAndAddNothing) {
  // A named pipe chosen would hold the open for ever: refused at once (after
  // a few seconds the watch gives it a writer, and tells). A line beyond the
  // reader's limit is refused, naming it, as soon as it is read.
  sarnik::testing::Temp_folder made;
  sarnik::testing::Pipe_watch pipes({made / "rør.csv"});
  sarnik::testing::write_bytes(made / "lang.csv",
                               "genvej;navn\na;Anders\nb;" + std::string(5000, 'B') + "\nc;Carl\n");
  struct Case {
    const char* name;
    std::string file;
    std::string text;  // the error shown, from its start
  };
  const Case cases[] = {
      {"a named pipe", (made / "rør.csv").string(), "\"" + (made / "rør.csv").string() + "\" er ikke en almindelig fil"},
      {"a line beyond the limit", (made / "lang.csv").string(),
       "fejl ved læsning af data i csv-format, linje 3:\nlinjen er længere end 4096 tegn"},
      {"empty name", fixture("empty_name.csv"), "Linje 3: Kundenavn må ikke være tomt"},
      {"a name of a no-break space", fixture("no_break_space_name.csv"), "Linje 3: Kundenavn må ikke være tomt"},
      {"empty shortcut after a blank line", fixture("empty_shortcut.csv"), "Linje 4: Genvej må ikke være tom"},
      {"no such file", fixture("missing.csv"), "Filen kunne ikke åbnes"},
      {"UTF-16", fixture("utf16.csv"),
       "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette understøttes ikke - brug venligst UTF-8"},
      {"not UTF-8", fixture("latin1.csv"),
       "Filen er ikke i utf8-format: linje 2 indeholder tegn, der ikke er utf-8.\n"
       "Gem filen som \"CSV UTF-8\" i regnearket, og indlæs den igen."},
      {"not UTF-8 from a later line: the first such line", fixture("latin1_later_line.csv"),
       "Filen er ikke i utf8-format: linje 4 indeholder tegn, der ikke er utf-8."},
      {"a control byte: its line and the spreadsheet's column", fixture("control_byte.csv"),
       "Linje 3, kolonne C (email): Uventet kontroltegn 01H.\nRet feltet i regnearket, og gem filen igen."},
      {"broken quote", fixture("broken_quote.csv"), "fejl ved læsning af data i csv-format, linje 3:"},
  };
  // Read once before the loop, so that a change made by any case also shows in the cases after it.
  const std::string before = customers_file();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    start(driver, c.file);
    driver.dialogue("Fejl ved indlæsning af csv-fil")
        .then([&c](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
          // An ASSERT, since the next line reads texts[1], which is the message itself.
          ASSERT_EQ(seen.texts.size(), 2u);
          // Only the start is compared, because some messages go on with more detail, as the one
          // for the broken quote does after its line number.
          EXPECT_EQ(seen.texts[1].substr(0, c.text.size()), c.text);
        })
        .press("Luk");
    run_import();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(customers_file(), before);
    EXPECT_EQ(names(), std::vector<std::string>{"Xenia"});
  }
  // The watch is ended before it is asked whether it had to step in.
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "waited on the pipe";

  // A save that fails: the accepted customers are not added either.
  Fault_injecting_file_system faults;
  // The first rename succeeds and the second fails, so the save breaks off partway; the customers
  // must still be as they were, on disk and in memory.
  faults.fail_call(File_operation::rename, 2);
  {
    // The faults apply only inside this block, so the checks after it read through the ordinary
    // file system.
    Scoped_file_system scope(faults);
    gui_test::Modal_driver driver;
    start(driver, fixture("tab_separated.csv"));
    driver.dialogue("Fejl ved indlæsning af csv-fil").press("Luk");
    run_import();
    EXPECT_TRUE(driver.finished());
  }
  // Shows that the second rename was really reached; an error raised earlier would bring up the
  // same dialogue.
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(customers_file(), before);
  EXPECT_EQ(names(), std::vector<std::string>{"Xenia"});
}

// What a spreadsheet leaves below its rows (blanks of any kind, bare
// separators) is passed over; the line numbers still count it.
TEST_F(Customer_import_test, LinesOfBlanksAreSkipped) {
  gui_test::Modal_driver driver;
  start(driver, fixture("separators_only.csv"));
  driver.dialogue("Kolvaro").expect_text("1 kunde(r) tilføjet").press("OK");
  start(driver, fixture("blank_lines.csv"));
  driver.dialogue("Visse poster i filen overspringes")
      .expect_text("Linje 2: Kunde med navn eller genvej 'Anders' findes allerede")
      .press("OK");
  driver.dialogue("Kolvaro").expect_text("1 kunde(r) tilføjet").press("OK");
  run_import();
  run_import();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(names(), (std::vector<std::string>{"Anders", "Bent", "Xenia"}));
}

TEST_F(Customer_import_test, SeparatorAndFieldsComeFromTheFile) {
  gui_test::Modal_driver driver;
  start(driver, fixture("tab_separated.csv"));
  driver.dialogue("Kolvaro").expect_text("2 kunde(r) tilføjet").press("OK");
  run_import();
  EXPECT_TRUE(driver.finished());
  const Customer hansen = book.get_customers().find("hh");
  // The eleven columns A to K land in places 1 to 11, after the uuid: the shortcut in 1, note 2 in
  // 11. The comma in the name does not split it, since the fields of this file are separated by
  // TABs.
  EXPECT_EQ(customer_to_row(hansen),
            (std::vector<std::string>{hansen.internal_uuid, "hh", "Hansen, Hus & Have", "h@hh.dk", "12345678", "Vej 1",
                                      "", "", "8000 Aarhus C", "12345678", "n1", "n2", "", ""}));
  // The row above is compared with the uuid of the same customer, which would also match if it
  // were empty, so it needs its own check.
  EXPECT_FALSE(hansen.internal_uuid.empty());
  // find() takes a name as well as a shortcut: "Ib" here, "hh" above.
  EXPECT_EQ(book.get_customers().find("Ib").shortcut, "ii");
  EXPECT_EQ(names(), (std::vector<std::string>{"Hansen, Hus & Have", "Ib", "Xenia"}));
}

TEST_F(Customer_import_test, HeadingAloneAddsNoneAndFirstLineIsAlwaysAHeading) {
  gui_test::Modal_driver driver;
  start(driver, fixture("heading_only.csv"));
  driver.dialogue("Kolvaro").expect_text("0 kunde(r) tilføjet").press("OK");
  // The first line is passed over as a heading even when it holds a customer, so only Bent is
  // added from this file.
  start(driver, fixture("no_heading.csv"));
  driver.dialogue("Kolvaro").expect_text("1 kunde(r) tilføjet").press("OK");
  run_import();
  run_import();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(names(), (std::vector<std::string>{"Bent", "Xenia"}));

  // A cancelled chooser adds nothing and puts the cursor on the first row.
  gui_test::press_key(*window, FL_Down);
  gui_test::Modal_driver cancelled;
  // The message about the format still comes first; after the cancelled chooser no dialogue
  // follows, not even a count of 0.
  cancelled.dialogue("Tilføj kunder fra csv-fil").press("OK");
  choosers.cancel(Chooser_kind::open_file);
  run_import();
  EXPECT_TRUE(cancelled.finished());
  EXPECT_EQ(panel->table()->internal_get_selection().sr, 0);
  EXPECT_EQ(book.get_customers().size(), 2u);
}

TEST(Customer_import_reading, ASkippedNameIsReportedByTheNameAsRead) {
  Customers existing;
  existing.add_or_update(gui_test::customer("u1", "KARL", "Karl Hansen"), false);
  // A no-break space pasted into the sheet shows as a blank: the name shows
  // as the stored one, and is stored with a blank.
  std::istringstream in("genvej,navn\nk,karl\nkh2,Karl\u00A0Hansen\n kh , Karl\u00A0Hansen Jr. ,e\n");
  const Customer_import result = read_customer_import(in, existing);
  EXPECT_EQ(result.problems, "Linje 2: Kunde med navn eller genvej 'karl' findes allerede\n- posten overspringes\n"
                             "Linje 3: Kunde med navn eller genvej 'Karl Hansen' findes allerede\n- posten overspringes\n");
  ASSERT_EQ(result.accepted.size(), 1u);
  EXPECT_EQ(result.accepted[0].shortcut, "kh");
  EXPECT_EQ(result.accepted[0].name, "Karl Hansen Jr.");
  EXPECT_EQ(result.accepted[0].email, "e");
}

// A TAB inside a field, pasted into a cell of the sheet, stands for a blank:
// read as one, it makes a name like a stored one, refused as such, or is
// stored as a blank. A TAB that separates fields still does.
TEST(Customer_import_reading, ATabInsideAFieldIsReadAsABlank) {
  struct Row {
    const char* name;
    std::string file;
    std::string problems;
    std::vector<std::string> accepted;  // shortcut|name|adresse 1, in file order
  };
  const std::string taken = "Linje 2: Kunde med navn eller genvej 'Hansen Byg ApS' findes allerede\n"
                            "- posten overspringes\n";
  // TABs at the ends of a field are cut away, but two inside it become two blanks, as in "Holm
  // Biler". In the last row a TAB separates the fields, so only the quotes keep one inside a
  // field, and a doubled quote is read as one: k" b.
  const Row rows[] = {
      {"';', bare", "genvej;navn\nhb;Hansen\tByg ApS\nhb2;Holm\tBiler;x\n", taken, {"hb2|Holm Biler|"}},
      {"';', quoted", "genvej;navn\n\"hb\";\"Hansen\tByg ApS\"\n\"k\tb\";\"Karl\";\"\";\"\";\"Vej\t1\"\n", taken,
       {"k b|Karl|Vej 1"}},
      {"',', at the ends and inside", "genvej,navn\n\thb\t,Hansen\tByg\tApS\t\nhb2,Holm\t\tBiler\n", taken,
       {"hb2|Holm  Biler|"}},
      {"TABs between the fields, one inside quotes", "genvej\tnavn\temail\nhb\t\"Hansen\tByg ApS\"\n"
       "\"k\"\"\tb\"\t\"Karl\tBiler\"\te\t12\tVej 1\n", taken, {"k\" b|Karl Biler|Vej 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new register for each row, so that no row depends on the one before.
    Customers existing;
    existing.add_or_update(gui_test::customer("u1", "hansen", "Hansen Byg ApS"), false);
    std::istringstream in(row.file);
    const Customer_import result = read_customer_import(in, existing);
    EXPECT_EQ(result.problems, row.problems);
    std::vector<std::string> accepted;
    for (const Customer& c : result.accepted) accepted.push_back(c.shortcut + "|" + c.name + "|" + c.address1);
    EXPECT_EQ(accepted, row.accepted);
  }
}

}  // namespace
}  // namespace sarnik
