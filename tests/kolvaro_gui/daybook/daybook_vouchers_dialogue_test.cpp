// The voucher files of daybook lines under Xvfb: the dialogue opened from the
// daybook view and files dropped there, and the voucher files dialogue driven by
// keys, clicks, its context menu and drops, with its messages answered and
// kladdebilag.csv read back after each change.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl.H>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/daybook/daybook_table.hpp"
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "kolvaro_gui/daybook/voucher_files_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::stored_daybook_vouchers;
using voucher_test::Context_menu_answers;

// An empty text gives the key of a file without a voucher number; "17" and "F4" go through the
// same type, so voucher and invoice numbers can be mixed in one list.
Transaction_or_invoice_number key(const std::string& text) { return Transaction_or_invoice_number(text); }

// A set, because directory_iterator gives its entries in no fixed order. The folder must exist:
// this form of the iterator throws when it can't be opened.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Fixture for both ways to the voucher files. A test calls make_book first and then open or
// open_daybook, since both windows are built over the book member. Expectations on what is stored
// read "key/running number/file name", so "17/2/b.pdf" is the second file attached to voucher 17,
// and the part before the first slash is empty for a file without a number.
class Daybook_vouchers_test : public gui_test::Gui_test, public voucher_test::Stored_voucher_book {
 protected:
  void TearDown() override {
    // The windows work on the book and its helpers, so they are destroyed here, before the base
    // class takes down what it set up.
    dialogue.reset();
    daybook_window.reset();
    gui_test::Gui_test::TearDown();
  }

  // The book "Bog" with a daybook line of voucher 17 and the given files
  // attached: pairs of key and file name.
  void make_book(const std::vector<std::pair<std::string, std::string>>& files, bool read_only = false) {
    // A test may call make_book again while a dialogue is still open over the old book. That
    // dialogue has to go before the book it was given is replaced.
    dialogue.reset();
    // The right side of the next assignment is evaluated before the old value is replaced, so
    // without this line the former book would still be held while the new one is created.
    book = Book();
    // The counter gives every call its own name: "Bog 1", then "Bog 2". GoogleTest builds a new
    // fixture for each test, so the first book of a test is "Bog 1", which is the name the
    // dialogue title is checked against.
    book = data.create("Bog " + std::to_string(++books), chart(), {test::daybook_line("17", "Køb")});
    // The order of the pairs matters: files under the same key get running numbers as they are
    // added, so {"17", "a.pdf"}, {"17", "b.pdf"} become 17/1 and 17/2.
    for (const auto& [k, name] : files) book.add_daybook_voucher(key(k), pdf(name));
    // Set last, since a read-only book refuses new files and the ones above must already be
    // attached.
    if (read_only) book.set_read_only(true);
  }

  // The dialogue shown over the book's list, or over `own` with `k`.
  void open(Daybook_vouchers* own = nullptr, const std::string& k = "") {
    // FLTK adds a new widget to whatever group is current. Clearing it keeps the dialogue a window
    // of its own, even if a group was left open.
    Fl_Group::current(nullptr);
    // With `own` null the dialogue works on the book's list and shows a number column; with a list
    // of its own it has none, and added files get the key `k`.
    dialogue = std::make_unique<Daybook_vouchers_dialogue>(book, own, "Bilagsfiler", key(k), "Esc: tilbage");
    gui_test::show_and_draw(*dialogue);
  }

  // Goes through the dialogue at every call, so a test may use it again after open has replaced
  // the dialogue. It must not be called before open.
  Daybook_vouchers_table& table() { return dialogue->table(); }

  // The daybook view of the book, as the main window shows it.
  void open_daybook() {
    Fl_Group::current(nullptr);
    daybook_window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_,
                                              "Kolvaro");
    // The new window is the current group here, so the panel becomes its child and is deleted with
    // it; `daybook` merely points at it. The two end() calls then close the groups from the inside
    // out.
    daybook = new Daybook_panel(requests, data.temporary, book, daybook_context);
    daybook->end();
    daybook_window->resizable(daybook);
    daybook_window->end();
    gui_test::show_and_draw(*daybook_window);
    // Function keys go to the widget with focus, and a test later checks that focus returns to
    // this table.
    daybook->table().take_focus();
  }

  // The shown texts of one column, row by row.
  std::vector<std::string> column(std::int64_t c) {
    std::vector<std::string> texts;
    for (std::int64_t r = 0; r < table().number_rows; ++r) texts.push_back(table().get_display_text(r, c, true));
    return texts;
  }

  // Edits the cell as a user does: F2, the field's text replaced, Enter.
  void edit(std::int64_t row, std::int64_t c, const std::string& text) {
    // The cursor decides which cell F2 opens, and the table needs focus to receive the key, so
    // both come before it.
    table().cursor_to(row, c);
    table().take_focus();
    gui_test::press_key(*dialogue, FL_F + 2);
    // A failed ASSERT leaves just this helper, not the calling test. It keeps the next line from
    // using a null field; the test then goes on to its own checks.
    ASSERT_NE(table().current_input_field, nullptr) << "F2 opens the cell's editor";
    table().current_input_field->set_text(text);
    // Enter applies the text, and a refusal is told in a message while this key is handled. A test
    // that expects one therefore has its Modal_driver ready before it calls edit.
    gui_test::press_key(*dialogue, FL_Enter);
  }

  // Both ends are included: (0, 1) selects two rows and (1, 1) just the second. The selection
  // covers column 0 alone, yet the commands act on the whole file of each selected row.
  void select_rows(std::int64_t first, std::int64_t last) {
    table().set_selection(first, 0, last, 0);
    table().take_focus();
  }

  // Declared before the windows on purpose of lifetime: members are destroyed in reverse order, so
  // dialogue and daybook window go before the book, the requests and the context they were given.
  Book book;
  int books = 0;
  std::unique_ptr<Daybook_vouchers_dialogue> dialogue;
  testing::Recorded_requests requests;
  Daybook_panel_context daybook_context;
  std::unique_ptr<Window> daybook_window;
  // Not an owner: the panel belongs to daybook_window, and the pointer is valid only while that
  // window lives.
  Daybook_panel* daybook = nullptr;
};

// ---- From the daybook view

TEST_F(Daybook_vouchers_test, F4InTheDaybookOpensTheDialogueOverItsFiles) {
  make_book({{"17", "a.pdf"}});
  open_daybook();
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::open_files, {pdf("b.pdf").string()});
  gui_test::Modal_driver driver;
  // The whole course is scripted before the key that starts it, because the steps are played while
  // the dialogue is up. F4 means two things here: in the daybook it opens the dialogue, inside the
  // dialogue it adds files.
  driver.dialogue("Kolvaro - Bog 1 - Bilagsfiler hørende til kassekladden")
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(dynamic_cast<Daybook_vouchers_dialogue&>(d).table().number_rows, 1);
        EXPECT_NE(seen.text().find("Esc: tilbage til kassekladden"), std::string::npos) << seen.text();
      })
      .key(FL_F + 4)
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        EXPECT_EQ(dynamic_cast<Daybook_vouchers_dialogue&>(d).table().number_rows, 2);
      })
      .key(FL_Escape);
  gui_test::press_key(*daybook_window, FL_F + 4);
  EXPECT_TRUE(driver.finished());
  // The daybook's cursor is on the line of voucher 17 or thereabouts without effect: b.pdf, added
  // inside the dialogue, has no number.
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/b.pdf", "17/1/a.pdf"}));
  EXPECT_EQ(Fl::focus(), &daybook->table()) << "the daybook has the keys again";
}

TEST_F(Daybook_vouchers_test, FilesDroppedOnTheDaybookBelowItsLinesGetNoNumber) {
  make_book({});
  open_daybook();
  Daybook_table& lines = daybook->table();
  gui_test::Modal_driver driver;
  driver.dialogue("Bilagsfiler tilføjet")
      .expect_text("\"a.pdf\" tilføjet til bilag 17\n")
      .press("OK")
      .dialogue("Bilagsfiler tilføjet")
      .expect_text("\"b.pdf\" tilføjet  uden bilagsnummer\n")
      .press("OK");
  // Dropped on the text column, yet the file goes to voucher 17: the line under the pointer
  // decides, not the column.
  voucher_test::drop_files_on(lines, 0, Daybook_table::text, {pdf("a.pdf")});
  // Below the last line: no number, never the number of the drop before.
  const Table_rectangle last = lines.cell_rectangle({lines.number_rows - 1, Daybook_table::text, 3});
  // The y coordinate is the top of the last row plus three row heights, which is two row heights
  // below that row's bottom edge and so on no line at all.
  voucher_test::drop_files(lines, last.x + 5, last.y + 3 * last.h, {pdf("b.pdf")});
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/b.pdf", "17/1/a.pdf"}));
}

// ---- Names and numbers typed in place

TEST_F(Daybook_vouchers_test, FileNamesTypedInPlace) {
  // 70 letters plus ".pdf" make 74 characters. The expected result is 66 letters plus ".pdf", 70
  // in all, so the extension counts towards the length and is kept when the name is cut.
  const std::string long_name(70, 'x');
  // An empty title means the name is accepted without a message. A title with an empty text, as
  // for the slash, checks that the message comes but not its wording. `cell` is the name as shown,
  // without the extension, which is why typing "faktura.pdf" is stored as "faktura.pdf.pdf".
  struct Case {
    const char* label;
    std::string typed;
    std::string title;  // of the message; empty: none
    std::string text;
    std::string cell;  // afterwards
    std::string stored;
  } cases[] = {
      {"emptied", "", "Fejl ved ændring af navn", "Linje 1: Navnet må ikke være tomt", "a", "17/1/a.pdf"},
      {"a star", "a*b", "Problematisk filnavn",
       "Linje 1:\n\"a*b\"\ner ikke et anvendeligt filnavn\nkun disse specialtegn samt mellemrum kan anvendes:\n"
       "!#$%&'()+,-.;=@[]_`{}",
       "a", "17/1/a.pdf"},
      {"a slash", "x/y", "Problematisk filnavn", "", "a", "17/1/a.pdf"},
      {"a zero width space, shown", "kvit\u200Btering", "Problematisk filnavn",
       "Linje 1:\n\"kvit<U+200B>tering\"\ner ikke et anvendeligt filnavn\nkun disse specialtegn samt mellemrum kan "
       "anvendes:\n!#$%&'()+,-.;=@[]_`{}",
       "a", "17/1/a.pdf"},
      {"Danish letters", "kvittering æøå", "", "", "kvittering æøå", "17/1/kvittering æøå.pdf"},
      {"typed with its extension", "faktura.pdf", "", "", "faktura.pdf", "17/1/faktura.pdf.pdf"},
      {"too long", long_name, "Filnavnet var for langt",
       "Filnavnet \"" + long_name + ".pdf\"\ner blevet forkortet til \"" + std::string(66, 'x') + ".pdf\"",
       std::string(66, 'x'), "17/1/" + std::string(66, 'x') + ".pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new book and dialogue for every case, so that a name accepted in one can't be the starting
    // point of the next.
    make_book({{"17", "a.pdf"}});
    open();
    gui_test::Modal_driver driver;
    // Without a title the driver has no steps, and finished() below holds from the start.
    if (!c.title.empty()) driver.wait_for_title(c.title).press("Luk");
    edit(0, table().name_column, c.typed);
    EXPECT_TRUE(driver.finished());
    if (!c.title.empty() && !c.text.empty()) {
      ASSERT_FALSE(driver.seen().empty());
      EXPECT_EQ(driver.seen().back().texts.back(), c.text);
    }
    // A refused name gives way to the old "a", while a name that was too long shows its shortened
    // form, the same as is stored.
    EXPECT_EQ(column(table().name_column), std::vector<std::string>{c.cell});
    EXPECT_EQ(column(table().type_column), std::vector<std::string>{".pdf"}) << "the type stays";
    EXPECT_EQ(stored_daybook_vouchers(book), std::vector<std::string>{c.stored});
  }
}

// A name typed in place without Enter is applied before the dialogue is
// left or its table refilled: by the close box, by adding files (F4) and by
// F5, as Enter would apply it.
TEST_F(Daybook_vouchers_test, ANameTypedWithoutEnterIsAppliedByEveryCommand) {
  // The lambdas capture by reference and look up `dialogue` when they are called, so each acts on
  // the dialogue opened in its own round of the loop.
  const struct {
    const char* name;
    std::function<void(gui_test::Scripted_choosers&)> act;
  } ways[] = {
      {"the close box", [&](gui_test::Scripted_choosers&) { dialogue->do_callback(); }},
      {"Tilføj fil(er) (F4)",
       [&](gui_test::Scripted_choosers& choosers) {
         // The chooser is cancelled so that no file is added, and the rename is the one change
         // that can show in the stored list.
         choosers.cancel(Chooser_kind::open_files);
         gui_test::press_key(*dialogue, FL_F + 4);
       }},
      {"F5", [&](gui_test::Scripted_choosers&) { gui_test::press_key(*dialogue, FL_F + 5); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    make_book({{"17", "a.pdf"}});
    open();
    // The same steps as edit but without its Enter, so the cell editor is still open with the new
    // text when the command comes.
    table().cursor_to(0, table().name_column);
    table().take_focus();
    gui_test::press_key(*dialogue, FL_F + 2);
    ASSERT_NE(table().current_input_field, nullptr);
    table().current_input_field->set_text("kvittering");
    gui_test::Scripted_choosers choosers;
    way.act(choosers);
    // Read from the book, not from the table, so it works for the close box too, after which there
    // is no open dialogue to look at.
    EXPECT_EQ(stored_daybook_vouchers(book), std::vector<std::string>{"17/1/kvittering.pdf"});
  }
}

// Follows three files through three moves. A moved file gets a running number under its new key,
// here 1 each time, and the rows keep their places until F5.
TEST_F(Daybook_vouchers_test, VoucherNumbersTypedInPlaceMoveTheFileAndF5PutsTheRowsInOrder) {
  make_book({{"17", "a.pdf"}, {"17", "b.pdf"}, {"", "c.pdf"}});
  open();
  ASSERT_EQ(table().number_column, 0);
  // Files without a number come first, so c.pdf is in row 0 although it was attached last.
  EXPECT_EQ(column(0), (std::vector<std::string>{"", "17", "17"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"c", "a", "b"}));

  edit(0, 0, "18");
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"17/1/a.pdf", "17/2/b.pdf", "18/1/c.pdf"}));
  edit(1, 0, "");
  // b.pdf keeps its 2 although a.pdf has left voucher 17: the files that stay behind are not
  // renumbered.
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "17/2/b.pdf", "18/1/c.pdf"}));
  edit(2, 0, "F4");
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "18/1/c.pdf", "F4/1/b.pdf"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"18", "", "F4"})) << "the rows stay where they are";

  gui_test::press_key(*dialogue, FL_F + 5);
  // Rows stood as c, a, b with "18", "" and "F4"; refilled they are a, c, b, the empty number
  // first and the invoice number last.
  EXPECT_EQ(column(0), (std::vector<std::string>{"", "18", "F4"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"a", "c", "b"}));

  // A move the book refuses is told and the table refilled.
  book.set_read_only(true);
  gui_test::Modal_driver driver;
  driver.wait_for_title("Fejl ved ændring af bilagsnummer").press("Luk");
  // Row 1 after F5 is c.pdf of voucher 18. Messages count lines from one, hence "Linje 2" for it.
  edit(1, 0, "5");
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().back().texts.back(), "Linje 2: Regnskabet er skrivebeskyttet");
  // "18" and not "5": the refused number must not remain in the cell.
  EXPECT_EQ(column(0), (std::vector<std::string>{"", "18", "F4"}));
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "18/1/c.pdf", "F4/1/b.pdf"}));

  // Renaming in a read-only book: the old name returns.
  gui_test::Modal_driver rename;
  rename.wait_for_title("Fejl ved ændring af navn").press("Luk");
  edit(0, 1, "ny");
  ASSERT_TRUE(rename.finished());
  EXPECT_EQ(rename.seen().back().texts.back(), "Linje 1: Regnskabet er skrivebeskyttet");
  EXPECT_EQ(column(1), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(Daybook_vouchers_test, ContextMenuOffersTheEntriesOfTheSelection) {
  make_book({{"17", "a.pdf"}, {"17", "b.pdf"}});
  open();
  // Records the labels of each menu that is opened. As long as no choice is set, the menu is just
  // looked at and nothing is carried out.
  Context_menu_answers menu;
  select_rows(0, 0);
  gui_test::press_key(*dialogue, FL_Menu);
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"&Vis fil", "&Ret bilagsnummer", "Om&døb fil", "Sle&t fil"}));
  select_rows(0, 1);
  gui_test::press_key(*dialogue, FL_Menu);
  // With two rows selected the entries that concern a single file are gone, and deletion is worded
  // for several.
  EXPECT_EQ(menu.labels, std::vector<std::string>{"Sle&t valgte filer"});

  // "&Ret bilagsnummer" opens the number cell's editor with its text.
  select_rows(1, 1);
  menu.choice = "&Ret bilagsnummer";
  gui_test::press_key(*dialogue, FL_Menu);
  ASSERT_NE(table().current_input_field, nullptr);
  EXPECT_EQ(table().edit_position.column, 0);
  EXPECT_EQ(table().current_input_field->get_text(), "17");
  // Esc here ends the cell editor, not the dialogue, which must still be up to receive the next
  // menu key.
  gui_test::press_key(*dialogue, FL_Escape);
  menu.choice = "Om&døb fil";
  gui_test::press_key(*dialogue, FL_Menu);
  ASSERT_NE(table().current_input_field, nullptr);
  EXPECT_EQ(table().edit_position.column, 1);
  EXPECT_EQ(table().current_input_field->get_text(), "b");
}

// ---- Adding, removing, showing, exporting

TEST_F(Daybook_vouchers_test, FilesAddedByChooserAndDropGetNoNumberAndATextFileIsRefused) {
  make_book({});
  open();
  testing::write_bytes(outside / "noter.txt", "ikke et bilag");
  gui_test::Scripted_choosers choosers;
  // The text file stands between two valid ones, which shows that a refusal doesn't stop the rest
  // of the lot: b.pdf is still added, as number 2.
  choosers.choose(Chooser_kind::open_files, {pdf("a.pdf").string(), (outside / "noter.txt").string(), pdf("b.pdf").string()});
  gui_test::Modal_driver driver;
  driver.wait_for_title("Fejl ved tilføjelse af bilag").press("Luk");
  gui_test::press_key(*dialogue, FL_F + 4);
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().back().texts.back(),
            "Filen " + (outside / "noter.txt").string() + " er ikke af typen pdf, tiff, jpg, png eller webp");
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "/2/b.pdf"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"", ""}));
  // One chooser for the whole lot, counted here so that the request after the next F4 can be told
  // from it.
  ASSERT_EQ(choosers.requests().size(), 1u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg fil(er), der skal tilføjes som bilag");
  EXPECT_EQ(choosers.requests()[0].request.filter, "");

  // The chooser starts where the first file of the last lot came from.
  EXPECT_EQ(book.get_user_files().get_folder_setting("læs_bilag"), outside.path());
  choosers.cancel(Chooser_kind::open_files);
  gui_test::press_key(*dialogue, FL_F + 4);
  ASSERT_EQ(choosers.requests().size(), 2u);
  EXPECT_EQ(choosers.requests()[1].request.start_folder, outside.path());

  // Dropped on the list: no number either.
  voucher_test::drop_files_on(table(), 0, 1, {pdf("c.pdf")});
  EXPECT_EQ(stored_daybook_vouchers(book), (std::vector<std::string>{"/1/a.pdf", "/2/b.pdf", "/3/c.pdf"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"a", "b", "c"}));
}

// Chosen with F4, what is not a regular file is refused at once in Danish
// and nothing is attached: a named pipe without a writer would otherwise
// hold the program for ever, so the test finishing at all is part of it.
TEST_F(Daybook_vouchers_test, WhatIsNoRegularFileIsRefusedAtOnce) {
  make_book({});
  open();
  // The pipe, the folder and the missing file all have names ending in .pdf, so it can't be the
  // extension that gets them refused.
  ASSERT_EQ(::mkfifo((outside / "rør.pdf").c_str(), 0600), 0);
  fs::create_directory(outside / "mappe.pdf");
  const auto q = [](const fs::path& p) { return "\"" + p.string() + "\""; };
  const struct {
    const char* name;
    fs::path path;
    std::string text;
  } cases[] = {
      {"named pipe", outside / "rør.pdf", q(outside / "rør.pdf") + " er ikke en almindelig fil"},
      {"device", "/dev/null", "\"/dev/null\" er ikke en almindelig fil"},
      {"folder", outside / "mappe.pdf", q(outside / "mappe.pdf") + " er en mappe, ikke en fil"},
      {"missing file", outside / "væk.pdf", "Filen " + q(outside / "væk.pdf") + " findes ikke"},
  };
  // One dialogue serves all cases, so it also has to stay usable after each refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::open_files, {c.path.string()});
    gui_test::Modal_driver driver;
    driver.wait_for_title("Fejl ved tilføjelse af bilag").press("Luk");
    gui_test::press_key(*dialogue, FL_F + 4);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(driver.seen().back().texts.back(), c.text);
    EXPECT_TRUE(stored_daybook_vouchers(book).empty());
    EXPECT_EQ(table().number_rows, 0);
  }
}

TEST_F(Daybook_vouchers_test, RemovingAsksFirstAndTheAnswerDecides) {
  make_book({{"17", "a.pdf"}, {"", "b.pdf"}});
  open();
  // Row 1 is a.pdf: b.pdf has no number and is listed before it, whatever the order in make_book.
  select_rows(1, 1);
  gui_test::Modal_driver driver;
  driver.wait_for_title("Kolvaro").press("Nej, fortryd (Esc)");
  gui_test::click(*gui_test::find_button(*dialogue, "Sle&t valgte"));
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().back().texts.back(), "Bekræft fjernelse af disse kladdebilag:\nbilag 17, a.pdf\n");
  EXPECT_EQ(driver.seen().back().buttons, (std::vector<std::string>{"Sle&t", "Nej, fortryd (Esc)"}));
  EXPECT_EQ(stored_daybook_vouchers(book).size(), 2u);

  // Attached files are copied to a folder of the book. Two copies are counted first, so that the
  // empty folder further down proves that removal deletes them along with their lines in the list.
  const fs::path copies = daybook_voucher_folder_path(book.get_folder());
  ASSERT_EQ(names_in(copies).size(), 2u);
  select_rows(0, 1);
  gui_test::Modal_driver both;
  both.wait_for_title("Kolvaro").press("Sle&t");
  gui_test::click(*gui_test::find_button(*dialogue, "Sle&t valgte"));
  ASSERT_TRUE(both.finished());
  // The files are named in row order, and one without a number is given by its name alone.
  EXPECT_EQ(both.seen().back().texts.back(), "Bekræft fjernelse af disse kladdebilag:\nb.pdf\nbilag 17, a.pdf\n");
  EXPECT_TRUE(stored_daybook_vouchers(book).empty());
  EXPECT_TRUE(names_in(copies).empty());
  EXPECT_EQ(table().number_rows, 0);

  // An empty list asks nothing.
  gui_test::click(*gui_test::find_button(*dialogue, "Sle&t valgte"));
  // Lets the event loop run for a moment with no driver set up to answer a question.
  gui_test::pump(0.1);

  // A read-only book refuses: told, the table refilled.
  make_book({{"17", "a.pdf"}}, true);
  // make_book closed the former dialogue, so a new one is opened over the read-only book.
  open();
  gui_test::Modal_driver refused;
  // Two messages in this order: the question comes first even here, and the refusal follows when
  // the removal is tried.
  refused.wait_for_title("Kolvaro").press("Sle&t").wait_for_title("Fejl ved fjernelse af bilagsfiler").press("Luk");
  gui_test::click(*gui_test::find_button(*dialogue, "Sle&t valgte"));
  ASSERT_TRUE(refused.finished());
  EXPECT_EQ(refused.seen().back().texts.back(), "Regnskabet er skrivebeskyttet");
  EXPECT_EQ(column(1), std::vector<std::string>{"a"});
  EXPECT_EQ(stored_daybook_vouchers(book), std::vector<std::string>{"17/1/a.pdf"});
}

TEST_F(Daybook_vouchers_test, ShowingOpensACopyOfEachSelectedFileAndExportingKeepsBothOfAClash) {
  make_book({{"17", "a.pdf"}, {"17", "b.pdf"}});
  open();
  gui_test::File_opener_recorder opener;
  select_rows(0, 1);
  gui_test::click(*gui_test::find_button(*dialogue, "&Vis fil (nyt vindue)"));
  ASSERT_EQ(opener.opened().size(), 2u);
  EXPECT_EQ(opener.opened()[0].filename(), "a.pdf");
  EXPECT_EQ(opener.opened()[1].filename(), "b.pdf");
  // Separate folders let files of the same name be shown together under their own names.
  EXPECT_NE(opener.opened()[0].parent_path(), opener.opened()[1].parent_path()) << "each in a folder of its own";
  EXPECT_EQ(opener.opened()[0].parent_path().parent_path(), temporary.folder());
  EXPECT_EQ(testing::read_bytes(opener.opened()[0]), testing::read_bytes(outside / "a.pdf"));

  testing::Temp_folder target;
  // A file of the user's is already in the target under the name a.pdf. It must keep its content,
  // and the exported file becomes a(1).pdf; b.pdf meets no clash and keeps its name.
  testing::write_bytes(target / "a.pdf", "min egen fil");
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {target.path().string()});
  gui_test::click(*gui_test::find_button(*dialogue, "&Eksportér filer"));
  EXPECT_EQ(target.names(), (std::set<std::string>{"a.pdf", "a(1).pdf", "b.pdf"}));
  EXPECT_EQ(testing::read_bytes(target / "a.pdf"), "min egen fil");
  EXPECT_EQ(testing::read_bytes(target / "a(1).pdf"), testing::read_bytes(outside / "a.pdf"));
  EXPECT_EQ(choosers.requests().at(0).request.title, "Vælg den mappe hvortil bilagsfilerne skal kopieres");
  // Exporting remembers its folder under a setting of its own, apart from "læs_bilag" used when
  // files are added.
  EXPECT_EQ(book.get_user_files().get_folder_setting("kopi_bilag"), target.path());
}

TEST_F(Daybook_vouchers_test, ReadOnlyBookRefusesAddedFiles) {
  make_book({}, true);
  open();
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::open_files, {pdf("a.pdf").string()});
  gui_test::Modal_driver driver;
  // One driver for two refusals: the first message belongs to F4, the second to the drop.
  driver.wait_for_title("Fejl ved tilføjelse af bilag").press("Luk").wait_for_title("Fejl ved tilføjelse af bilag").press("Luk");
  gui_test::press_key(*dialogue, FL_F + 4);
  // The list is empty, so there is no cell to aim at, and a point inside the table is used
  // instead.
  voucher_test::drop_files(table(), table().x() + 20, table().y() + 40, {pdf("b.pdf")});
  ASSERT_TRUE(driver.finished());
  // Index 1 is the message after the drop, as seen() keeps them in the order they came.
  EXPECT_EQ(driver.seen()[1].texts.back(), "Regnskabet er skrivebeskyttet");
  EXPECT_TRUE(stored_daybook_vouchers(book).empty());
  EXPECT_EQ(table().number_rows, 0);
}

TEST_F(Daybook_vouchers_test, AnInvoicesOwnListHasNoNumberColumnAndF5DoesNothing) {
  make_book({{"17", "a.pdf"}});
  testing::Temp_folder invoice_folder;
  // A list kept outside the book, in a folder of its own, where no files have been attached yet.
  Daybook_vouchers own =
      Daybook_vouchers::load(invoice_folder / "kladdebilag.csv", invoice_folder / "kladdebilag", 0);
  own.add(key("F7"), pdf("x.pdf"));
  own.add(key("F7"), pdf("y.pdf"));
  open(&own, "F7");
  // -1 stands for no number column, and the name moves from column 1 to column 0. The calls to
  // edit and column below count from there.
  EXPECT_EQ(table().number_column, -1);
  EXPECT_EQ(table().columns(), 2);
  EXPECT_EQ(column(0), (std::vector<std::string>{"x", "y"}));

  voucher_test::drop_files_on(table(), 0, 0, {pdf("z.pdf")});
  ASSERT_EQ(own.voucher_list().size(), 3u);
  // A file dropped here takes the key the dialogue was opened with, unlike one dropped on the
  // book's list, which gets no number.
  for (const Daybook_voucher_record& r : own.voucher_list()) EXPECT_EQ(r.transaction_number, key("F7"));
  EXPECT_EQ(stored_daybook_vouchers(book), std::vector<std::string>{"17/1/a.pdf"}) << "the book's list untouched";

  // Renamed "a" stays second; F5 leaves it there.
  edit(1, 0, "a");
  EXPECT_EQ(column(0), (std::vector<std::string>{"x", "a", "z"}));
  gui_test::press_key(*dialogue, FL_F + 5);
  // Order by name would have given a, x, z.
  EXPECT_EQ(column(0), (std::vector<std::string>{"x", "a", "z"}));

  Context_menu_answers menu;
  select_rows(0, 0);
  gui_test::press_key(*dialogue, FL_Menu);
  // "&Ret bilagsnummer" is missing because there is no number cell to edit.
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"&Vis fil", "Om&døb fil", "Sle&t fil"}));

  // Esc goes back to the invoice.
  gui_test::press_key(*dialogue, FL_Escape);
  // Esc hides the dialogue without destroying it; the fixture still owns it, so it can be asked
  // here.
  EXPECT_FALSE(dialogue->shown());
}

}  // namespace
}  // namespace sarnik
