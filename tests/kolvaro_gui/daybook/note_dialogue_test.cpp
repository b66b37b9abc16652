// The note dialogue: how a note's text is cut into the PDF's lines, the note
// written as notat.pdf and read back with pdftotext, the empty note, a write
// failure, and notes attached from the voucher files dialogue (F8).
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl.H>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"
#include "kolvaro_gui/daybook/note_dialogue.hpp"
#include "kolvaro_gui/daybook/voucher_files_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// Checks notes from the pure text cutting up to files attached to a book. The cutting is tested by
// a table of cases without a window; the dialogue tests then type a text, save it by key or button
// and read the PDF back, with `result` as the only channel from dialogue to caller. Saving may
// open a further modal window, so a Modal_driver with its answers must be in place before the key
// is pressed. The last fixture reaches the same dialogue through F8 in the voucher files dialogue
// and looks at what the book has stored.
std::string repeat(const std::string& text, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += text;
  return s;
}

TEST(Split_note_text, LinesAreCutAtTheLastBlankWithinEightyUnits) {
  const std::string a80(80, 'a');
  const std::string b85(85, 'b');
  // Up to 81 units are searched for the last blank, and the blank at the cut is dropped. With 50
  // a, a blank and 40 b the cut falls at index 50; with 79 a and two blanks it falls at index 80,
  // so the first blank stays as the line's 80th unit. Without any blank the line is cut after 80
  // units, leaving 5 of 85. The control byte literals are split because a hex escape would
  // otherwise swallow the following b or c as another digit.
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", "", {}},
      {"exactly 80", a80, {a80}},
      {"a blank as the 81st character", a80 + " c", {a80, "c"}},
      {"the last blank within 81 units", std::string(50, 'a') + " " + std::string(40, 'b'),
       {std::string(50, 'a'), std::string(40, 'b')}},
      {"a word longer than 80 cut hard", b85, {std::string(80, 'b'), "bbbbb"}},
      {"a second blank at the cut stays", std::string(79, 'a') + "  " + "cd", {std::string(79, 'a') + " ", "cd"}},
      {"leading and trailing blanks go", "   hej  \n\tdag", {"hej", "dag"}},
      {"empty lines stay, a final line end adds none", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"CR LF and CR end lines", "a\r\nb\rc", {"a", "b", "c"}},
      {"control bytes dropped", std::string("a\x01" "b\x7f" "c"), {"abc"}},
      {"units, not bytes: 80 Danish letters fit", repeat("æ", 80), {repeat("æ", 80)}},
      {"the 81st Danish letter starts a line", repeat("æ", 81), {repeat("æ", 80), "æ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(split_note_text(c.text), c.lines);
  }
}

class Note_dialogue_test : public gui_test::Gui_test, public voucher_test::Stored_voucher_book {
 protected:
  // The dialogue shown with `text` in its editor; `result` receives the path.
  std::unique_ptr<Create_note_dialogue> open(const std::string& text) {
    // Without a current group the dialogue becomes a window of its own and not a child of whatever
    // group was last open.
    Fl_Group::current(nullptr);
    auto dialogue = std::make_unique<Create_note_dialogue>(result);
    gui_test::show_and_draw(*dialogue);
    // Filled through the buffer, so no key events are involved and the text may hold line ends and
    // Danish letters.
    dialogue->editor().buffer()->text(text.c_str());
    return dialogue;
  }
  // Outlives each dialogue, and keeps its value between them unless a test clears it.
  fs::path result;
};

TEST_F(Note_dialogue_test, AnEmptyNoteMakesNoFile) {
  auto dialogue = open("");
  gui_test::Modal_driver driver;
  // The key press below does not return until this message is answered, so the answer is scripted
  // beforehand.
  driver.wait_for_title("Kolvaro").press("OK");
  gui_test::press_key(*dialogue, FL_F + 10);
  // An assertion, since the next line reads the last window seen.
  ASSERT_TRUE(driver.finished());
  EXPECT_EQ(driver.seen().back().texts.back(), "Ingen tekst? - Ingen note oprettet");
  EXPECT_FALSE(dialogue->shown());
  EXPECT_TRUE(result.empty());
  // Nothing may be left behind either, not even an empty folder for the note.
  EXPECT_TRUE(fs::is_empty(temporary.folder()));

  // Blanks and line ends are text.
  auto blanks = open(" \n");
  gui_test::click(*gui_test::find_button(*blanks, "&Gem notat"));
  EXPECT_FALSE(result.empty());
}

TEST_F(Note_dialogue_test, TheNoteIsAPdfOfItsLinesInTheTemporaryFolder) {
  // The cut happens twice: "Kvittering for " is 15 units and the x's end at 85, so the last blank
  // in reach is the one after "for". The remaining 85 units have blanks at 70 and 77, and the cut
  // at 77 leaves "kontant" for a third line.
  const std::string long_line = "Kvittering for " + std::string(70, 'x') + " betalt kontant";
  auto dialogue = open("  Møde med revisor\n\nAftalt: æøå ÆØÅ\n" + long_line);
  gui_test::press_key(*dialogue, FL_F + 10);
  EXPECT_FALSE(dialogue->shown());
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(result.filename(), "notat.pdf");
  // The file lies one folder below the temporary folder, so its fixed name need not clash with
  // that of another note.
  EXPECT_EQ(result.parent_path().parent_path(), temporary.folder());
  printing_test::expect_qpdf_clean(result);
  const std::vector<std::string> lines = printing_test::text_lines(printing_test::pdf_text(result));
  std::vector<std::string> text;
  // Indentation and empty lines in the extracted text depend on the page layout, so only the words
  // of each line are compared.
  for (const std::string& l : lines)
    if (!l.empty()) text.push_back(l.substr(l.find_first_not_of(' ')));
  EXPECT_EQ(text, (std::vector<std::string>{"Møde med revisor", "Aftalt: æøå ÆØÅ", "Kvittering for",
                                             std::string(70, 'x') + " betalt", "kontant"}));

  // Cancel leaves the result as it was.
  fs::path kept = result;
  auto cancelled = open("noget");
  gui_test::press_key(*cancelled, FL_Escape);
  EXPECT_FALSE(cancelled->shown());
  EXPECT_EQ(result, kept);
}

// "&Gem notat" names Alt+G and its label says F10: both keys save, from the
// editor where the user writes.
TEST_F(Note_dialogue_test, SavedByF10AndByAltG) {
  const int keys[] = {FL_F + 10, FL_ALT + 'g'};
  for (const int key : keys) {
    SCOPED_TRACE(key == FL_F + 10 ? "F10" : "Alt+G");
    // Otherwise the path from the F10 pass would satisfy the check for Alt+G.
    result.clear();
    auto dialogue = open("Kvittering");
    // The editor must have the focus for the test to show that it does not take the key as typing.
    ASSERT_EQ(Fl::focus(), &dialogue->editor());
    gui_test::press_shortcut(*dialogue, key);
    EXPECT_FALSE(dialogue->shown());
    ASSERT_EQ(result.filename(), "notat.pdf");
    std::vector<std::string> words;
    // A line of blanks alone is skipped, as find_first_not_of then gives npos, from which substr
    // would throw.
    for (const std::string& l : printing_test::text_lines(printing_test::pdf_text(result)))
      if (l.find_first_not_of(' ') != std::string::npos) words.push_back(l.substr(l.find_first_not_of(' ')));
    EXPECT_EQ(words, std::vector<std::string>{"Kvittering"}) << "the key went into the note";
  }
}

TEST_F(Note_dialogue_test, AFailedWriteHandsBackNoPath) {
  // Each stage of storing the file fails in a pass of its own, so none of them may leave a path
  // behind.
  const File_operation kinds[] = {File_operation::write, File_operation::sync, File_operation::rename};
  for (const File_operation kind : kinds) {
    SCOPED_TRACE(operation_name(kind));
    result.clear();
    auto dialogue = open("Et notat");
    Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
    // Put in force after the dialogue is open, so that the first counted call belongs to the save;
    // it ends with the pass, before the wrapper it refers to.
    Scoped_file_system scope(faults);
    faults.fail_call(kind, 1);
    gui_test::Modal_driver driver;
    driver.wait_for_title("Fejl under oprettelse af notat").press("Luk");
    gui_test::press_key(*dialogue, FL_F + 10);
    // Shows that the save really met the fault; without this a save that never made such a call
    // would be hard to tell apart.
    EXPECT_TRUE(faults.failed());
    ASSERT_TRUE(driver.finished());
    EXPECT_FALSE(dialogue->shown());
    EXPECT_TRUE(result.empty());
  }
}

// ---- From the voucher files dialogue

class Notes_attached_test : public Note_dialogue_test {
 protected:
  // The steps that write `text` in the note dialogue that F8 opens and save it.
  static void write_note(gui_test::Modal_driver& driver, const std::string& text) {
    // The steps run after this function has returned, hence the copy of text in the lambda. The
    // cast relies on the title: only the note dialogue may bear it when the step runs.
    driver.wait_for_title("Opret notat")
        .then([text](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          static_cast<Create_note_dialogue&>(w).editor().buffer()->text(text.c_str());
        })
        .then(printing_test::key_later(FL_F + 10));
  }
};

TEST_F(Notes_attached_test, NotesAreAttachedAsNotatPdfAndAFailedOneIsNot) {
  Book book = data.create("Bog", chart(), {test::daybook_line("17", "Køb")});
  Fl_Group::current(nullptr);
  Daybook_vouchers_dialogue dialogue(book, nullptr, "Bilagsfiler", Transaction_or_invoice_number{}, "");
  gui_test::show_and_draw(dialogue);

  for (int n = 0; n < 2; ++n) {
    // F8 opens the note dialogue modally, so the script is ready first and has finished when
    // press_key returns.
    gui_test::Modal_driver driver;
    write_note(driver, "Notat " + std::to_string(n));
    gui_test::press_key(dialogue, FL_F + 8);
    EXPECT_TRUE(driver.finished());
  }
  // Both files have the same name and are told apart by their folder number in the book.
  EXPECT_EQ(test::stored_daybook_vouchers(book), (std::vector<std::string>{"/1/notat.pdf", "/2/notat.pdf"}));
  EXPECT_EQ(dialogue.table().number_rows, 2);

  // An empty note, and a note whose PDF cannot be written, attach nothing.
  gui_test::Modal_driver empty;
  empty.wait_for_title("Opret notat").then(printing_test::key_later(FL_F + 10)).wait_for_title("Kolvaro").press("OK");
  gui_test::press_key(dialogue, FL_F + 8);
  EXPECT_TRUE(empty.finished());

  // Installed only now, so the two notes above were stored normally; it stays in force to the end
  // of the test.
  Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
  Scoped_file_system scope(faults);
  faults.fail_call(File_operation::write, 1);
  gui_test::Modal_driver failing;
  write_note(failing, "Går galt");
  failing.wait_for_title("Fejl under oprettelse af notat").press("Luk");
  gui_test::press_key(dialogue, FL_F + 8);
  EXPECT_TRUE(failing.finished());
  // Compared once for both attempts: the list is still that of the first two notes.
  EXPECT_EQ(test::stored_daybook_vouchers(book), (std::vector<std::string>{"/1/notat.pdf", "/2/notat.pdf"}));
}

}  // namespace
}  // namespace sarnik
