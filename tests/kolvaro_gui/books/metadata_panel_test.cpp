// The master-data view over stored books, driven by keys and clicks: the two
// buttons following the fields, saves applied step by step in their order
// (the journal's comments show it), the write-protection question, a step
// refused after an earlier one was saved, the debtor row, the labels and the
// printout.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/sentinel.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/metadata_panel.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

// Checks the master-data panel by comparing what its fields and buttons show with what the open
// book holds and with the journal's comments, whose order reveals the order of a save's steps. The
// book is created with the fixture, and a test brings it into the wanted state before open(),
// since the panel fills its fields from the book as it is built. Saving may raise a modal question
// or failure, so the answers are scripted before the button is pressed. The printout is checked
// both as plain text, without a panel, and as a PDF.
const char* const failure_title = "Fejl ved ændring af stamdata";

// The journal's comments, oldest first.
std::vector<std::string> comments(const Book& book) {
  // The journal holds other entries than comments; they are left out, so postings do not disturb
  // the comparisons.
  std::vector<std::string> texts;
  for (const Journal_entry& entry : book.get_journal())
    if (entry.is_comment()) texts.push_back(entry.text);
  return texts;
}

// The comments added after the first `before`.
std::vector<std::string> comments_after(const Book& book, std::size_t before) {
  // before is a count taken earlier from the same book. With 2 comments then and 5 now, the last 3
  // are returned. It must not exceed the present count, or the range would start past the end.
  std::vector<std::string> all = comments(book);
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

// The book is created from folder by its initialiser, so folder must stay declared first. The
// window is declared after the book and is destroyed before it.
class Metadata_panel_test : public gui_test::Gui_test {
 protected:
  void TearDown() override {
    // Removes the panel while the book and the GUI test base still exist.
    window.reset();
    Gui_test::TearDown();
  }
  // Bring the book into the wanted state first. The panel is added before end() so that it lands
  // in this window. After window.reset() it may be called again to see the book afresh.
  Metadata_panel& open() {
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Stamdata");
    panel = add_widget<Metadata_panel>(book);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  // Whether "Fortr&yd ændringer" and "&Gem ændringer" can be pressed.
  std::pair<bool, bool> buttons() const {
    // Undo comes first and save second. Undo needs a field that differs from the book; save also
    // needs every field to hold a usable value, so (true, false) means changed but not fit to
    // save.
    return {panel->undo_button()->active() != 0, panel->save_button()->active() != 0};
  }
  // Types into a field as a user does: a click, all selected, the text; the
  // field is not left.
  void retype(any_input_field& field, const std::string& text) {
    gui_test::click(*field.input_);
    gui_test::press_shortcut(*window, FL_CTRL + 'a');
    // Clears the selected text by itself, so an empty text given to this method leaves the field
    // empty.
    gui_test::press_key(*window, FL_BackSpace);
    gui_test::type_text(*window, text);
  }
  void press(Fl_Button* button) { gui_test::click(*button); }

  books_test::Stored_book_folder folder;
  Book book = folder.data.create("Vorbik 2024", books_test::small_chart());
  std::unique_ptr<Window> window;
  // Owned by the window and good only until the window is reset.
  Metadata_panel* panel = nullptr;
};

TEST_F(Metadata_panel_test, TheButtonsFollowTheFieldsAsTheUserTypes) {
  Metadata_panel& p = open();
  EXPECT_EQ(gui_test::input_value(*p.name_field()->input_), "Vorbik 2024");
  EXPECT_EQ(gui_test::input_value(*p.start_date_field()->input_), "2024-01-01");
  EXPECT_EQ(gui_test::input_value(*p.end_date_field()->input_), "2024-12-31");
  // The row for invoice numbers is built only for a book with debtor accounting; without it the
  // accessor gives null.
  EXPECT_EQ(p.next_invoice_number_field(), nullptr) << "no debtor row";
  EXPECT_EQ(buttons(), std::make_pair(false, false)) << "at open";

  retype(*p.name_field(), "Vorbik");
  EXPECT_EQ(buttons(), std::make_pair(true, true)) << "while typing, before the field is left";
  retype(*p.name_field(), "");
  EXPECT_EQ(buttons(), std::make_pair(true, false)) << "an empty name";
  // Typing the old name again turns both buttons off, so it is the values that are compared, not
  // whether a field was touched.
  retype(*p.name_field(), "Vorbik 2024");
  EXPECT_EQ(buttons(), std::make_pair(false, false)) << "the name changed back";

  // Month 13 and day 45 make no date. The field is marked as an error, and undo stays possible so
  // that the user can get back.
  gui_test::enter_text(*p.start_date_field()->input_, "2024-13-45");
  EXPECT_EQ(buttons(), std::make_pair(true, false)) << "a date that does not read";
  EXPECT_EQ(books_test::background_of(*p.start_date_field()), books_test::error_background());
  // Leaving the field rewrites the text as 2024-01-01. That equals the book's date, so nothing
  // counts as changed.
  gui_test::enter_text(*p.start_date_field()->input_, "1.1.2024");
  EXPECT_EQ(gui_test::input_value(*p.start_date_field()->input_), "2024-01-01") << "the canonical form";
  EXPECT_EQ(books_test::background_of(*p.start_date_field()), books_test::normal_background());
  EXPECT_EQ(buttons(), std::make_pair(false, false)) << "the same date typed otherwise";

  gui_test::click(*p.read_only_button());
  EXPECT_EQ(buttons(), std::make_pair(true, true));
  // The second click restores the book's own state, and both buttons go off again.
  gui_test::click(*p.read_only_button());
  EXPECT_EQ(buttons(), std::make_pair(false, false));
}

// The name pasted from a spreadsheet, a TAB in it (shown as "^I"): renamed
// with a blank for the TAB, as a new book is named.
TEST_F(Metadata_panel_test, NameAndDatesAreSavedTogetherTheNameFirst) {
  Metadata_panel& p = open();
  // The count is taken before the save, so that comments from the book's creation are left out.
  const std::size_t before = comments(book).size();
  gui_test::paste_into(*p.name_field()->input_, "Vorbik ApS\t2024");
  gui_test::enter_text(*p.start_date_field()->input_, "2024-02-01");
  gui_test::enter_text(*p.end_date_field()->input_, "2025-01-31");
  press(p.save_button());

  // The comments come in the order the steps were applied: name, start date, end date.
  EXPECT_EQ(comments_after(book, before),
            (std::vector<std::string>{"Regnskabets navn ændret fra 'Vorbik 2024' til 'Vorbik ApS 2024'",
                                      "Startdato ændret fra 2024-01-01 til 2024-02-01",
                                      "Slutdato ændret fra 2024-12-31 til 2025-01-31"}));
  EXPECT_EQ(book.get_name(), "Vorbik ApS 2024");
  EXPECT_EQ(book.get_end_date(), Simple_date(2025, 1, 31));
  // The list of books must have the new name in place of the old, not beside it.
  EXPECT_EQ(folder.data.files.get_book_names(), std::vector<std::string>{"Vorbik ApS 2024"});
  EXPECT_EQ(buttons(), std::make_pair(false, false)) << "after a save";
  EXPECT_EQ(p.stored_values(), Metadata_values::from_book(book));

  // The book as stored says the same.
  const std::string name = book.get_name();
  window.reset();
  // An open book is locked. Assigning an empty one lets go of it, so that it can be opened again
  // from its files.
  book = Book();
  const Book reopened = folder.data.open(name);
  EXPECT_EQ(reopened.get_start_date(), Simple_date(2024, 2, 1));
  EXPECT_EQ(reopened.get_end_date(), Simple_date(2025, 1, 31));
}

// Two changes are saved here, but only clearing the protection needs the user's consent. It must
// be lifted before the rename, which would otherwise meet a protected book.
TEST_F(Metadata_panel_test, ClearingTheProtectionWithARenameAsksOnceAndUnprotectsFirst) {
  book.set_read_only(true);
  Metadata_panel& p = open();
  EXPECT_NE(p.read_only_button()->value(), 0);
  const std::size_t before = comments(book).size();
  gui_test::click(*p.read_only_button());
  gui_test::enter_text(*p.name_field()->input_, "Vorbik ApS");
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(books_test::message_text(s), unprotect_question);
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Ja, &fjern skrivebeskyttelsen", "Nej! (Esc)"}));
      })
      .press("Ja, &fjern skrivebeskyttelsen");
  press(p.save_button());
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(book.is_read_only());
  EXPECT_EQ(book.get_name(), "Vorbik ApS");
  // The order of the comments shows that the protection was lifted first.
  EXPECT_EQ(comments_after(book, before),
            (std::vector<std::string>{"Skrivebeskyttelse ophævet", "Regnskabets navn ændret fra 'Vorbik 2024' til "
                                                                   "'Vorbik ApS'"}));
  EXPECT_EQ(p.read_only_button()->value(), 0);
}

TEST_F(Metadata_panel_test, DecliningTheQuestionChangesNothingAndRestoresTheFields) {
  book.set_read_only(true);
  Metadata_panel& p = open();
  // Covers the whole data folder and not just the book's own, so a change to the list of books
  // would show as well.
  const auto files_before = test::folder_picture(folder.data.folder.path());
  gui_test::click(*p.read_only_button());
  gui_test::enter_text(*p.name_field()->input_, "Vorbik ApS");
  gui_test::enter_text(*p.end_date_field()->input_, "2024-11-30");
  gui_test::Modal_driver driver;
  // Esc answers no. That drops the entire save, including the name and the end date, which were
  // not part of the question.
  driver.dialogue("Kolvaro").key(FL_Escape);
  press(p.save_button());
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(test::folder_picture(folder.data.folder.path()), files_before) << "nothing written";
  EXPECT_TRUE(book.is_read_only());
  EXPECT_EQ(gui_test::input_value(*p.name_field()->input_), "Vorbik 2024");
  EXPECT_EQ(gui_test::input_value(*p.end_date_field()->input_), "2024-12-31");
  EXPECT_NE(p.read_only_button()->value(), 0);
  EXPECT_EQ(buttons(), std::make_pair(false, false));
}

// The opposite order to clearing it: set first, the protection would stand in the way of the
// rename in the same save.
TEST_F(Metadata_panel_test, ProtectionSetWithARenameComesLast) {
  Metadata_panel& p = open();
  const std::size_t before = comments(book).size();
  gui_test::enter_text(*p.name_field()->input_, "Vorbik låst");
  gui_test::click(*p.read_only_button());
  press(p.save_button());
  EXPECT_TRUE(book.is_read_only());
  EXPECT_EQ(book.get_name(), "Vorbik låst");
  EXPECT_EQ(comments_after(book, before),
            (std::vector<std::string>{"Regnskabets navn ændret fra 'Vorbik 2024' til 'Vorbik låst'",
                                      "Skrivebeskyttet"}));
}

// A save is not undone as a whole. The rename is applied first and stays; the start date is
// refused because of the posting.
TEST_F(Metadata_panel_test, ARefusedStepKeepsTheStepsBeforeAndUndoShowsWhatTheBookHolds) {
  folder.data.temporary.allow_old_vouchers = true;
  bool posted = false;
  std::set<Transaction_or_invoice_number> moved;
  book.commit_daybook_and_vouchers({test::daybook_line("1", "Salg")}, book.get_daybook_vouchers(), posted, moved);
  // Without a posting the start date could be changed, no failure would be shown, and the script
  // below would wait in vain.
  ASSERT_TRUE(posted);
  Metadata_panel& p = open();
  gui_test::enter_text(*p.name_field()->input_, "Vorbik ApS");
  gui_test::enter_text(*p.start_date_field()->input_, "2024-02-01");
  gui_test::Modal_driver driver;
  driver.dialogue(failure_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(books_test::message_text(s),
                  "Startdato for regnskabet kan ikke ændres, da der allerede er bogført posteringer");
      })
      .press("Luk");
  press(p.save_button());
  EXPECT_TRUE(driver.finished());

  EXPECT_EQ(book.get_name(), "Vorbik ApS") << "the rename before stays";
  EXPECT_EQ(book.get_start_date(), Simple_date(2024, 1, 1));
  EXPECT_EQ(gui_test::input_value(*p.name_field()->input_), "Vorbik ApS") << "the user's input stays";
  EXPECT_EQ(gui_test::input_value(*p.start_date_field()->input_), "2024-02-01");
  // The panel compares its fields with these values. After the re-read the new name counts as
  // stored, and only the start date still differs.
  EXPECT_EQ(p.stored_values(), Metadata_values::from_book(book)) << "read again from the book";
  EXPECT_EQ(buttons(), std::make_pair(true, true)) << "the start date still differs";

  press(p.undo_button());
  // Undo goes back to what the book holds now, "Vorbik ApS", and not to the name at the time of
  // opening.
  EXPECT_EQ(gui_test::input_value(*p.name_field()->input_), "Vorbik ApS");
  EXPECT_EQ(gui_test::input_value(*p.start_date_field()->input_), "2024-01-01");
  EXPECT_EQ(buttons(), std::make_pair(false, false));
}

// A rename changes the list of books, whose lock another running Kolvaro
// may hold (a system backup holds it for its whole run) or whose lock file
// may be unusable: told as what it is, and the book keeps its name.
TEST_F(Metadata_panel_test, ARenameWhileTheListOfBooksCannotBeLockedSaysWhy) {
  const std::filesystem::path index = folder.data.files.get_index_file();
  const std::filesystem::path lock = Sentinel::lock_file_path(index);
  // hold creates the hindrance. It returns the lock when there is one to keep, and null when a
  // folder in place of the lock file is the hindrance.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Sentinel>()> hold;
    std::vector<std::string> told;
  };
  // The functions refer to index and lock above, which must outlive the loop.
  const Case cases[] = {
      {"held by another running copy", [&] { return Sentinel::lock(index, 1); },
       {"Kolvaros datamappe\n\"" + index.parent_path().string() + "\"\ner i brug af en anden kørende Kolvaro",
        "Prøv igen, når den er færdig."}},
      {"a folder where the lock file belongs",
       [&] {
         std::filesystem::create_directory(lock);
         return std::unique_ptr<Sentinel>();
       },
       {"Regnskabsoversigtens låsefil \"" + lock.string() + "\" kan ikke bruges:",
        "Fjern det, der står i låsefilens sted"}},
  };
  Metadata_panel& p = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The lock lasts to the end of this block, so it covers the save and is released before the
      // lock file is removed.
      const std::unique_ptr<Sentinel> held = c.hold();
      gui_test::enter_text(*p.name_field()->input_, "Vorbik ApS");
      gui_test::Modal_driver driver;
      driver.dialogue(failure_title);
      // The message must contain each of the expected parts; the rest of it is not compared.
      for (const std::string& text : c.told) driver.expect_text(text);
      driver.press("Luk");
      press(p.save_button());
      EXPECT_TRUE(driver.finished());
    }
    // Clears the hindrance for the next case. remove() does not throw when there is nothing to
    // remove.
    std::filesystem::remove(lock);
    EXPECT_EQ(book.get_name(), "Vorbik 2024");
    EXPECT_EQ(folder.data.files.get_book_names(), std::vector<std::string>{"Vorbik 2024"});
    EXPECT_EQ(gui_test::input_value(*p.name_field()->input_), "Vorbik ApS") << "the user's input stays";
  }
}

TEST_F(Metadata_panel_test, WithDebtorAccountingTheNextInvoiceNumberIsEdited) {
  // Must come before open(), since the row for invoice numbers is built with the panel.
  book.activate_debtor_accounting(book.get_layout().get(Account_number{5100}), Invoice_number{100});
  Metadata_panel& p = open();
  ASSERT_NE(p.next_invoice_number_field(), nullptr);
  const auto shown = gui_test::snapshot(*window).texts;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Debitorregnskab benyttes, samlekonto er 5100, Kasse"), shown.end())
      << gui_test::snapshot(*window).text();
  EXPECT_EQ(gui_test::input_value(*p.next_invoice_number_field()->input_), "F100");

  // F0 has the right form but is no invoice number: the field has changed and cannot be saved.
  gui_test::enter_text(*p.next_invoice_number_field()->input_, "F0");
  EXPECT_EQ(buttons(), std::make_pair(true, false)) << "no invoice number";
  // The number may be typed without its "F"; on leaving the field it is shown as F250.
  gui_test::enter_text(*p.next_invoice_number_field()->input_, "250");
  EXPECT_EQ(gui_test::input_value(*p.next_invoice_number_field()->input_), "F250");
  press(p.save_button());
  EXPECT_EQ(book.get_next_invoice_number(), Invoice_number{250});
  EXPECT_EQ(buttons(), std::make_pair(false, false));
}

// The times as a user reads them: the date form with hours and minutes.
TEST_F(Metadata_panel_test, TheLabelsShowTheUpdateAndBackupTimes) {
  {
    Metadata_panel& p = open();
    const std::string stored = book.get_metadata().last_update().to_string();
    EXPECT_EQ(std::string(p.last_update_label()->label()),
              "Senest opdateret: " + stored.substr(0, 10) + " " + stored.substr(11, 5));
    EXPECT_STREQ(p.last_backup_label()->label(), "Senest sikkerhedskopieret: ");
    EXPECT_EQ(p.remote_backup_label()->label(), nullptr) << "never copied remotely";
    window.reset();
  }
  // The file name decides the wording: with one, the label names the copy. Seconds are cut and not
  // rounded, so 11:00:59 becomes 11:00, and a time that does not read, "i går", is shown as it
  // stands.
  const struct Case {
    const char* file_name;
    const char* copied;
    const char* shown;
  } cases[] = {
      {"", "2024-05-01T10:00:00", "Seneste fjernsikkerhedskopi: 2024-05-01 10:00"},
      {"abc.kolbak", "2024-05-02T11:00:59", "Sikkerhedskopien 'abc.kolbak' blev fjernkopieret 2024-05-02 11:00"},
      {"", "i går", "Seneste fjernsikkerhedskopi: i går"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The values are set directly in the metadata, as no real backup is made here, and before
    // open(), when the labels are read.
    Metadata& metadata = Book_test_access::metadata(book);
    metadata.set("filnavn", c.file_name);
    metadata.set("Fjernkopieret", c.copied);
    metadata.set("Senest sikkerhedskopieret", "2024-04-30T09:08:07");
    Metadata_panel& p = open();
    EXPECT_STREQ(p.remote_backup_label()->label(), c.shown);
    EXPECT_STREQ(p.last_backup_label()->label(), "Senest sikkerhedskopieret: 2024-04-30 09:08");
    // Removes the panel before the next turn changes the metadata it was built over.
    window.reset();
  }
}

// Needs no window, as the printout is written to a stream from the book alone. The longest label,
// "Seneste fjernsikkerhedskopi:", has 28 characters, so the values start after 29, and shorter
// labels are filled up with blanks.
TEST(Metadata_printout_test, LabelsArePaddedAndTheStatesEndThePrintout) {
  books_test::Stored_book_folder folder;
  Book book = folder.data.create("Vorbik 2024", books_test::small_chart());
  Book_test_access::metadata(book).set("Senest sikkerhedskopieret", "2024-04-30T09:08:07");
  // The time of the last update is set when the book is made and cannot be written into the test,
  // so it is taken from the book.
  const std::string updated = to_user_text(book.get_metadata().last_update());
  {
    std::ostringstream out;
    write_metadata_printout(out, book);
    EXPECT_EQ(out.str(), "\n"
                         "Regnskabsnavn:               Vorbik 2024\n"
                         "Startdato:                   2024-01-01\n"
                         "Slutdato:                    2024-12-31\n"
                         "Senest opdateret:            " + updated + "\n"
                         "Senest sikkerhedskopieret:   2024-04-30 09:08\n")
        << "no remote line for a book never copied remotely";
  }
  book.activate_debtor_accounting(book.get_layout().get(Account_number{5100}), Invoice_number{7});
  // Comes after the debtor accounting is activated, since that is a change to a book still open
  // for changes.
  Book_test_access::set_states(book, true, true);
  Book_test_access::metadata(book).set("Fjernkopieret", "2024-05-01T10:00:00");
  std::ostringstream out;
  write_metadata_printout(out, book);
  const std::string text = out.str();
  const std::string ending = "Seneste fjernsikkerhedskopi: 2024-05-01 10:00\n"
                             "Debitorregnskab benyttes\n"
                             "Næste fakturanummer er F7\n"
                             "Regnskabet er afsluttet\n"
                             "Regnskabet er skrivebeskyttet\n";
  // The difference of the sizes is unsigned. A text shorter than the ending would make it wrap
  // round, so the test stops here first.
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
}

TEST_F(Metadata_panel_test, PrintsUnderItsHeadingsAsPdf) {
  sarnik::testing::Temp_folder out;
  gui_test::Scripted_choosers choosers;
  // The chosen name has no extension, while the file read below is stamdata.pdf: the printing adds
  // it.
  choosers.choose(Chooser_kind::save_file, {(out / "stamdata").string()});
  Metadata_panel& p = open();
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - udskrift").press("Gem som PDF (Enter)");
  // The dialogue is modal, so print() comes back after the PDF has been chosen, and the file can
  // be read straight away.
  p.print();
  EXPECT_TRUE(driver.finished());
  const std::string text = printing_test::pdf_text(out / "stamdata.pdf");
  EXPECT_NE(text.find("Stamdata"), std::string::npos) << text;
  EXPECT_NE(text.find("Regnskabsnavn:               Vorbik 2024"), std::string::npos) << text;
  EXPECT_NE(text.find("Slutdato:                    2024-12-31"), std::string::npos) << text;
}

}  // namespace
}  // namespace sarnik
