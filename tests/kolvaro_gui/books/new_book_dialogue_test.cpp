/*
 * Plays a user against the dialogue that creates a book and checks what it leaves behind. The
 * tests first queue steps on a Modal_driver, then call the fixture's run(), which blocks in the
 * dialogue's own loop while the steps type, confirm and read messages. The whole script, scripted
 * file choosers included, must therefore stand before run(). Afterwards the driver must be
 * finished, and the Book slot is either valid or empty. Refused and cancelled attempts are also
 * compared by the folder names on disk before and after, so a half-made book would show.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// "Opret nyt regnskab": the refusals with the field that gets the focus, the
// dates judged while typing, each source of the chart, and what a new book
// holds.
#include <FL/Fl_Choice.H>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/sentinel.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/books/new_book_dialogue.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

constexpr const char* refusal_title = "Fejl ved oprettelse af regnskab";
// Looked up in the chart list by exact text through find_index() and compared with entries 2 and 3
// in DatesTurnRedWhileTyped, so both strings must match the dialogue's to the letter.
constexpr const char* copy_item = "-- Kopiér kontoplan fra et eksisterende regnskab --";
constexpr const char* own_file_item = "-- Indlæs egen kontoplan fra fil (LÆS VEJLEDNINGEN FØRST!) --";

// The macro must expand to a string literal, as the path is joined from adjacent literals at
// compile time.
fs::path installation_program() { return KOLVARO_SOURCE_DIR "/installation/kolvaro"; }
// The file behind the list's first entry. The chart of a book made without choosing from the list
// is compared with it.
fs::path standard_chart() { return KOLVARO_SOURCE_DIR "/installation/kontoplaner/Enkeltmandsvirksomhed.csv"; }

// Clicks into the field's text box and types the text, one character (of
// UTF-8) per key press, then Tab, as a user leaves a field.
void type_into(Fl_Window& w, any_input_field& field, const std::string& text) {
  // The click gives the box the focus, so that the key presses below land in it.
  gui_test::click(*field.input_);
  // Empties the box directly, without key events, so the typed text replaces what stood there
  // instead of being added to it.
  field.input_->value("");
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte tells how many bytes the character takes, tested from the highest bound down.
    // "æ" is C3 A6: C3 is below E0 but not below C0, so n is 2 and both bytes go in one press. The
    // text must be well-formed UTF-8, or the steps fall out of line with the characters.
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // Only a one-byte character has a key code of its own here; a longer one is sent as key 0 with
    // its bytes as the text.
    gui_test::press_key(w, n == 1 ? c : 0, 0, text.substr(i, n));
    i += n;
  }
  // Leaving the field matters: the date tests read the field's canonical form and colours right
  // after this call.
  gui_test::press_key(w, FL_Tab);
}

New_book_dialogue& dialogue_of(Fl_Window& w) {
  // A driver step is handed whichever window is open as a plain Fl_Window. The cast gives access
  // to the dialogue's fields, and the failure text names the window that was there instead.
  auto* d = dynamic_cast<New_book_dialogue*>(&w);
  EXPECT_NE(d, nullptr) << "the open window is " << (w.label() != nullptr ? w.label() : "");
  return *d;
}

// Enter, sent after the driver's step has ended: what it opens (a message,
// a chooser) runs its own loop, in which the driver goes on.
gui_test::Modal_driver::Action press_enter_later() {
  return printing_test::later([](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, FL_Enter); });
}

// Types the name and dates and chooses the chart item, then OK (Enter).
void fill_and_confirm(gui_test::Modal_driver& driver, std::string name, std::string start, std::string end,
                      std::string chart_item = {}) {
  // Captures by value: the step runs later, inside run(), when this function's parameters no
  // longer exist.
  driver.then([=](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    New_book_dialogue& d = dialogue_of(w);
    type_into(w, *d.name_field(), name);
    type_into(w, *d.start_date_field(), start);
    type_into(w, *d.end_date_field(), end);
    // An empty chart_item leaves the list on its first entry, the standard chart. The fields are
    // filled first, so the list is the last thing set before Enter.
    if (!chart_item.empty()) d.chart_choice()->value(d.chart_choice()->find_index(chart_item.c_str()));
  });
  driver.then(press_enter_later());
}

bool has_error_colours(any_input_field& field) {
  // Looks at the background alone, converted the same way as the look and feel's own colour so
  // that the two values can be compared.
  return field.input_->color() == to_fl_color(look_and_feel.error_colours_.background);
}

// GoogleTest builds a new fixture object for each test, so the members below are not shared
// between tests; rows within one test do share them.
class New_book_dialogue_test : public gui_test::Gui_test {
 protected:
  // The dialogue run modally as the main window runs it, into `slot`.
  void run(Book& slot) {
    // The callback given to run_dialogue does nothing, as the tests reach the open dialogue
    // through the driver's steps.
    run_dialogue<New_book_dialogue>([](New_book_dialogue&) {}, installation, data.general, data.temporary,
                                    data.files, slot);
  }
  // The book folders and index entries of the data folder.
  std::set<std::string> data_folder_names() const {
    std::set<std::string> names;
    // Plain files are skipped, so a changed file beside the book folders does not alter the
    // result. The set makes comparisons independent of the order of directory_iterator, which is
    // unspecified.
    for (const auto& entry : fs::directory_iterator(data.folder.path()))
      if (entry.is_directory()) names.insert(entry.path().filename().string());
    return names;
  }

  // Members are built in this order and destroyed in reverse: this one is in place before the
  // stored books are made and outlasts them.
  Scoped_unsynced_files unsynced;
  test::Stored_books data;
  // Must stay below data, whose folder path its initialiser reads.
  Kolvaro_installation_files installation{installation_program(), data.folder.path(), "Kolvaro\n", "v1.0.22"};
};

// Every row gets a new dialogue, slot and driver: confirm, compare the message, close it, check
// that the dialogue is back with its input and the focus on the faulty field, then leave with
// Escape.
TEST_F(New_book_dialogue_test, Refusals) {
  struct Row {
    const char* name_of_case;
    std::string name;
    const char* start;
    const char* end;
    const char* text;
    int field;  // 0 name, 1 start date, 2 end date, -1 none
  };
  std::string long_name;
  // "æ" takes two bytes in UTF-8, so this is 100 bytes. The row that appends "a" has 51 letters in
  // 101 bytes and must be refused, which shows that the limit counts bytes and not letters.
  for (int i = 0; i < 50; ++i) long_name += "æ";
  // The equal dates are written in two forms, "2024-01-01" and "1/1 2024", so the order must be
  // judged on dates and not on texts. 2024-02-30 has the right shape but names no day. Blanks
  // alone get another message than an empty name.
  const Row rows[] = {
      {"no name", "", "2024-01-01", "2024-12-31", "Regnskabet skal have et navn", 0},
      {"101 bytes", std::string(101, 'a'), "2024-01-01", "2024-12-31",
       "Regnskabets navn er temmelig langt - brug venligst et kortere navn", 0},
      {"51 letters in 101 bytes", long_name + "a", "2024-01-01", "2024-12-31",
       "Regnskabets navn er temmelig langt - brug venligst et kortere navn", 0},
      {"no start date", "Firma", "", "2024-12-31", "Ugyldig startdato", 1},
      {"a start date that is no date", "Firma", "2024-02-30", "2024-12-31", "Ugyldig startdato", 1},
      {"no end date", "Firma", "2024-01-01", "slut", "Ugyldig slutdato", 2},
      {"equal dates", "Firma", "2024-01-01", "1/1 2024", "Slutdato skal være senere end startdato", 2},
      {"end before start", "Firma", "2024-01-01", "2023-12-31", "Slutdato skal være senere end startdato", 2},
      {"blanks only", "   ", "2024-01-01", "2024-12-31", "Regnskabets navn er tomt", -1},
  };
  // Taken once for all nine rows and compared after the loop, so a folder left by any of them
  // fails the test.
  const std::set<std::string> folders_before = data_folder_names();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name_of_case);
    Book slot;
    gui_test::Modal_driver driver;
    fill_and_confirm(driver, row.name, row.start, row.end);
    // The snapshot gives the message as a line with "!" followed by the text, so the prefix is
    // needed for an exact comparison.
    driver.expect_title(refusal_title)
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(s.text(), std::string("!\n") + row.text); })
        .press("Luk")
        .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.title, "Opret nyt regnskab");
          New_book_dialogue& d = dialogue_of(w);
          any_input_field* fields[] = {d.name_field(), d.start_date_field(), d.end_date_field()};
          if (row.field >= 0) {
            // The focus belongs to the text box inside the compound field, hence input_ and not
            // the field itself. The row with -1 has no entry in the array and is kept out by the
            // test above.
            EXPECT_EQ(Fl::focus(), fields[row.field]->input_);
          }
          EXPECT_EQ(std::string(d.name_field()->input_->value()), row.name) << "the input stays";
        })
        .key(FL_Escape);
    // The steps hold row by reference. That is sound because they run inside this call, while row
    // is still alive.
    run(slot);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(slot.is_valid());
  }
  EXPECT_EQ(data_folder_names(), folders_before) << "no book folder was made";
}

TEST_F(New_book_dialogue_test, DatesTurnRedWhileTyped) {
  Book slot;
  gui_test::Modal_driver driver;
  driver
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        New_book_dialogue& d = dialogue_of(w);
        // The list opens on its first entry, which fill_and_confirm relies on when it is given no
        // chart.
        EXPECT_EQ(d.chart_choice()->value(), 0);
        EXPECT_EQ(std::string(d.chart_choice()->text(0)), "Enkeltmandsvirksomhed") << "the chart's name, no file type";
        EXPECT_EQ(std::string(d.chart_choice()->text(1)), "Selskab med debitorer");
        EXPECT_EQ(std::string(d.chart_choice()->text(2)), copy_item);
        EXPECT_EQ(std::string(d.chart_choice()->text(3)), own_file_item);
        // Day first, then month: "1.5.2024" is the first of May and becomes 2024-05-01.
        type_into(w, *d.start_date_field(), "1.5.2024");
        EXPECT_EQ(d.start_date_field()->get_text(), "2024-05-01") << "shown in its canonical form";
        EXPECT_FALSE(has_error_colours(*d.start_date_field()));
        // The same day as the start, written differently. An end must be later than the start, so
        // the pair is wrong and both fields turn red.
        type_into(w, *d.end_date_field(), "1/5 2024");
        EXPECT_TRUE(has_error_colours(*d.start_date_field()));
        EXPECT_TRUE(has_error_colours(*d.end_date_field()));
        // Correcting the end alone has to clear the start field too, although nothing was typed
        // there.
        type_into(w, *d.end_date_field(), "30.4.2025");
        EXPECT_FALSE(has_error_colours(*d.start_date_field()));
        EXPECT_FALSE(has_error_colours(*d.end_date_field()));
        // There is no month 13. The fault lies in the start field by itself, so the end field
        // keeps its normal colours.
        type_into(w, *d.start_date_field(), "1.13.2024");
        EXPECT_TRUE(has_error_colours(*d.start_date_field())) << "not a date";
        EXPECT_FALSE(has_error_colours(*d.end_date_field()));
      })
      .press("Fortryd (Esc)");
  run(slot);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(slot.is_valid());
}

// "Bøgeskov " is 10 bytes, as "ø" takes two, so 90 times "x" fill the name to exactly 100 bytes.
// Together with the 101-byte rows in Refusals this pins the limit from both sides.
TEST_F(New_book_dialogue_test, StandardChartAndWhatANewBookHolds) {
  // 100 bytes are accepted.
  std::string name = "Bøgeskov ";
  while (name.size() < 100) name += "x";
  Book slot;
  gui_test::Modal_driver driver;
  // No chart item is given, so the first entry stays chosen; this is why the layout is compared
  // with standard_chart() below.
  fill_and_confirm(driver, name, "2024-07-01", "2025-06-30");
  run(slot);
  EXPECT_TRUE(driver.finished());
  // Stops the test here if no book was made, as the checks below read from it.
  ASSERT_TRUE(slot.is_valid());
  EXPECT_EQ(slot.get_name(), name);
  EXPECT_EQ(slot.get_start_date(), Simple_date(2024, 7, 1));
  EXPECT_EQ(slot.get_end_date(), Simple_date(2025, 6, 30));
  EXPECT_EQ(slot.get_layout(), read_layout_file(standard_chart()));
  EXPECT_EQ(slot.get_vat_codes(), read_vat_codes_file(installation.get_vat_codes_file()));
  ASSERT_EQ(slot.get_journal().size(), 1u);
  EXPECT_EQ(slot.get_journal().entry(0).text, "Regnskab oprettet");
  EXPECT_TRUE(slot.get_daybook().empty());
  EXPECT_EQ(slot.get_customers().size(), 0u);
  EXPECT_TRUE(slot.get_products().empty());
  EXPECT_TRUE(slot.get_invoices().empty());
  EXPECT_FALSE(slot.debtor_accounting_is_used());
  EXPECT_TRUE(slot.get_company_information().empty());
  // Read before the slot is emptied, as the path is needed for the comparison with the reopened
  // book.
  const std::string folder = slot.get_folder().string();
  // Gives up the book, so that it is not still held here when it is opened again by name.
  slot = Book();
  EXPECT_EQ(data.open(name).get_folder().string(), folder) << "listed in the index";
}

// A name typed or pasted with a byte-order mark in front, an invisible
// format character inside or blanks at its ends makes the book under the
// name that shows: it is listed under that name and opens again.
TEST_F(New_book_dialogue_test, TheBookIsNamedAsItShowsAndOpensAgain) {
  const struct {
    const char* name;
    // The literals in the rows are split after the escapes because a hex escape takes in every hex
    // digit that follows: the "B" of "Bog" would otherwise become part of \xBF.
    std::string typed;
    std::string stored;
  } rows[] = {
      {"U+FEFF at the start", "\xEF\xBB\xBF" "Bog BOM 2025", "Bog BOM 2025"},
      {"a soft hyphen inside, drawn as a hyphen", "Bog\xC2\xAD" "holderi", "Bog-holderi"},
      {"blanks at the ends", "  Bog 2026 ", "Bog 2026"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Book slot;
    gui_test::Modal_driver driver;
    // The byte-order mark goes in as one press of three bytes (EF is at least E0) and the soft
    // hyphen as one of two (C2 is at least C0).
    fill_and_confirm(driver, row.typed, "2024-01-01", "2024-12-31");
    run(slot);
    EXPECT_TRUE(driver.finished());
    ASSERT_TRUE(slot.is_valid());
    EXPECT_EQ(slot.get_name(), row.stored);
    slot = Book();
    // An exception from open() is recorded as a failure of this row, and the remaining rows still
    // run.
    EXPECT_NO_THROW(EXPECT_EQ(data.open(row.stored).get_name(), row.stored));
  }
  // The rows share one data folder, so all three books are listed. The order is by name and not by
  // creation: a space sorts before "-", and "2" before "B".
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Bog 2026", "Bog BOM 2025", "Bog-holderi"}));
}

TEST_F(New_book_dialogue_test, ChartOfAnotherBook) {
  Layout chart = read_layout_file(standard_chart());
  // The extra account makes this chart differ from the standard one, so a book that got the
  // standard chart by mistake would not pass the comparison below.
  chart.add_account(Account_description(Account_number{9990}, "Egen konto", Account_type::expense, std::string{},
                                        "", Account_number{}, false, ERST_account_number{}));
  data.create("Kilde 2023", chart);  // made and released
  // Made second but first in the sorted list, and with a different layout, so picking the wrong
  // entry shows in the chart.
  data.create("Anden 2023", Layout{});

  // Nothing chosen from the list: the dialogue stays open.
  {
    Book slot;
    gui_test::Modal_driver driver;
    fill_and_confirm(driver, "Kopi 2024", "2024-01-01", "2024-12-31", copy_item);
    // The first Escape closes the list of books only; the dialogue must then be in front again and
    // needs an Escape of its own.
    driver.expect_title("Hvilket regnskab skal kontoplan kopieres fra?")
        .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        })
        .key(FL_Escape)
        .expect_title("Opret nyt regnskab")
        .key(FL_Escape);
    run(slot);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(slot.is_valid());
  }
  // The second book of the sorted list.
  {
    Book slot;
    gui_test::Modal_driver driver;
    fill_and_confirm(driver, "Kopi 2024", "2024-01-01", "2024-12-31", copy_item);
    // The list starts on "Anden 2023"; one Down moves to "Kilde 2023", whose chart has account
    // 9990.
    driver.expect_title("Hvilket regnskab skal kontoplan kopieres fra?")
        .key(FL_Down)
        .key(FL_Enter);
    run(slot);
    EXPECT_TRUE(driver.finished());
    ASSERT_TRUE(slot.is_valid());
    EXPECT_EQ(slot.get_layout(), chart);
  }
  // A book open elsewhere: told as that, and no book is made.
  {
    // Read anew here, as the block above has added the folder of "Kopi 2024".
    const std::set<std::string> folders_before = data_folder_names();
    // Stays open until the end of the block, so the copying meets a book that is in use.
    Book in_use = data.open("Kilde 2023");
    Book slot;
    gui_test::Modal_driver driver;
    fill_and_confirm(driver, "Kopi 2025", "2025-01-01", "2025-12-31", copy_item);
    driver.key(FL_Down)
        .key(FL_Enter)
        .expect_title(refusal_title)
        .expect_text("Regnskabet er i brug: det er åbent i en anden kørende Kolvaro.")
        .press("Luk")
        .key(FL_Escape);
    run(slot);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(slot.is_valid());
    EXPECT_EQ(data_folder_names(), folders_before);
  }
}

TEST_F(New_book_dialogue_test, OwnChartFile) {
  testing::Temp_folder files;
  const fs::path own = files / "min kontoplan.csv";
  {
    // Binary mode keeps the line ends as written on every platform, and the block closes the
    // stream so that the whole file is on disk before it is read.
    std::ofstream out(own, std::ios::binary);
    out << "\"Kontonummer\";\"Tekst\";\"Kontotype\"\n\"1000\";\"Salg\";\"i\"\n\"2000\";\"Bank\";\"a\"\n";
  }
  // The same two accounts as in the good file, but with 2000 before 1000: only the order is wrong.
  const fs::path damaged = files / "skadet.csv";
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "\"Kontonummer\";\"Tekst\";\"Kontotype\"\n\"2000\";\"Bank\";\"a\"\n\"1000\";\"Salg\";\"i\"\n";
  }
  const std::set<std::string> folders_before = data_folder_names();
  // The answers queued below are used up in order, one for each time a chooser opens.
  gui_test::Scripted_choosers choosers;

  // Cancelled: the dialogue stays open.
  choosers.cancel(Chooser_kind::open_file);
  // A damaged file: the chart reader's text, no book made.
  choosers.choose(Chooser_kind::open_file, {damaged.string()});
  // The own file.
  choosers.choose(Chooser_kind::open_file, {own.string()});
  Book slot;
  gui_test::Modal_driver driver;
  // The input is typed once and confirmed three times. The first Enter meets the cancelled
  // chooser, the second the damaged file and its message, and the third the good file, which makes
  // the book and ends the dialogue.
  fill_and_confirm(driver, "Eget 2024", "2024-01-01", "2024-12-31", own_file_item);
  driver.expect_title("Opret nyt regnskab")
      .then(press_enter_later())
      .expect_title(refusal_title)
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("kontonummer er ude af sekvens"), std::string::npos) << s.text();
        EXPECT_EQ(data_folder_names(), folders_before) << "no book folder was left";
      })
      .press("Luk")
      .then(press_enter_later());
  run(slot);
  EXPECT_TRUE(driver.finished());
  // One request for each Enter. The size is asserted first because the lines below index into the
  // list.
  ASSERT_EQ(choosers.requests().size(), 3u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg egen kontoplan");
  EXPECT_EQ(choosers.requests()[0].request.filter, "csv-fil i utf8 format\t*.csv");
  EXPECT_EQ(choosers.requests()[0].request.start_folder, fs::path());
  ASSERT_TRUE(slot.is_valid());
  EXPECT_EQ(slot.get_layout(), read_layout_file(own));
}

// A chart that would make a book with no account to post to, or one whose
// name or shortcut of digits is another account's number, is refused with a
// Danish text; no folder, no index entry, the dialogue stays open.
TEST_F(New_book_dialogue_test, ChartsThatMakeNoWorkingBookAreRefused) {
  testing::Temp_folder files;
  const std::string header = "\"Kontonummer\";\"Tekst\";\"Kontotype\";\"Genvej\"\n";
  // Begins with a full stop because it completes the sentence that each of the two rows starts.
  const std::string digits_rule =
      ".\nEt navn eller en genvej af cifre alene må ikke være en anden kontos nummer:\n"
      "indtastet betyder cifrene altid kontoen med det nummer.";
  const std::string no_accounts =
      "Kontoplanen indeholder ingen konti.\nEt regnskab skal oprettes med en kontoplan, der har mindst én konto.";
  // In the last two rows the refusal names both sides: account 3070, which carries the digits, and
  // the account that has them as its number, 1100 or 3000.
  const struct {
    const char* name;
    std::string content;
    std::string refusal;
  } cases[] = {
      {"empty file", "", no_accounts},
      {"heading only", header, no_accounts},
      {"heading and empty lines", header + "\n\"\";\"\";\"\"\n", no_accounts},
      {"a name that is another account's number",
       header + "\"1100\";\"Kasse\";\"a\";\"\"\n\"3070\";\"1100\";\"o\";\"\"\n",
       "Konto 3070 kan ikke have navnet \"1100\", som er nummeret på konto 1100, Kasse" + digits_rule},
      {"a shortcut that is another account's number",
       header + "\"3000\";\"Salg\";\"i\";\"\"\n\"3070\";\"Varekøb\";\"o\";\"3000\"\n",
       "Konto 3070 kan ikke have genvejen \"3000\", som er nummeret på konto 3000, Salg" + digits_rule},
  };
  const std::set<std::string> folders_before = data_folder_names();
  // The index is compared as well as the folders, since a listed name without a folder would not
  // show in data_folder_names().
  const std::vector<std::string> books_before = data.files.get_book_names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path chart = files / "kontoplan.csv";
    {
      // The same path is rewritten for each case, so the old content must go; in the first case
      // this leaves a file of no bytes.
      std::ofstream out(chart, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    // New for each case and holding one answer, so no answer is carried over into the next.
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_file, {chart.string()});
    Book slot;
    gui_test::Modal_driver driver;
    fill_and_confirm(driver, "Ny 2024", "2024-01-01", "2024-12-31", own_file_item);
    driver.expect_title(refusal_title)
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.text(), "!\n" + c.refusal);
          EXPECT_EQ(data_folder_names(), folders_before) << "no book folder was made";
        })
        .press("Luk")
        .expect_title("Opret nyt regnskab")
        .key(FL_Escape);
    run(slot);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(slot.is_valid());
    EXPECT_EQ(data_folder_names(), folders_before);
    EXPECT_EQ(data.files.get_book_names(), books_before);
  }
}

TEST_F(New_book_dialogue_test, CancelLeavesTheSlotEmpty) {
  // The slot starts with an open book, so that finding it empty afterwards proves that run()
  // emptied it.
  Book slot = data.create("Åben 2024", Layout{});
  // Read after the book above was made, so its folder belongs to the expected names.
  const std::set<std::string> folders_before = data_folder_names();
  gui_test::Modal_driver driver;
  driver.then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          type_into(w, *dialogue_of(w).name_field(), "Ny 2024");
        })
      .key(FL_Escape);
  run(slot);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(slot.is_valid()) << "the caller's book is emptied when the dialogue opens";
  EXPECT_EQ(data_folder_names(), folders_before);
}

}  // namespace
}  // namespace sarnik
