// The warnings and accounting-entries dialogues of posting the daybook, run
// modally and answered as a user answers them.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Text_Display.H>

#include <string>
#include <vector>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_gui/daybook/daybook_test_support.hpp"
#include "kolvaro_gui/daybook/posting_dialogues.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

// Runs the two modal dialogues of posting through their run_ functions, which return only when the
// window has closed. Each test therefore scripts a Modal_driver first, with checks as steps inside
// the script, then makes the call, and afterwards looks at driver.finished() and at the bool the
// dialogue answered through. The steps capture local variables by reference, which works because
// they run during the call. The tests cover how each dialogue may be left, what the entries table
// shows and prints, and how its columns share the width at several text sizes.
const std::string warnings_title = "Kolvaro fandt mulige fejltagelser i kassekladden";

using gui_test::find_child;

class Posting_dialogues_test : public gui_test::Gui_test {};

TEST_F(Posting_dialogues_test, WarningsAreConfirmedOnlyByTheirButton) {
  std::string warnings;
  // Forty warnings with two line ends each make 80 line ends, more than the window shows at once;
  // the count of lines below relies on this.
  for (int n = 1; n <= 40; ++n) warnings += "Der er ingen bilagsfil for bilag " + std::to_string(n) + "\n\n";
  const struct {
    const char* name;
    std::function<void(gui_test::Modal_driver&)> answer;
    bool accepted;
  } cases[] = {
      {"Esc", [](gui_test::Modal_driver& d) { d.key(FL_Escape); }, false},
      {"the mistake button", [](gui_test::Modal_driver& d) { d.press("Hov - det er en fejl! (Esc)"); }, false},
      {"the close box", [](gui_test::Modal_driver& d) { d.close(); }, false},
      {"confirmed", [](gui_test::Modal_driver& d) { d.press("&Ja, det er meningen!"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the dialogue has to write the variable in
    // every case and a value left alone is caught.
    bool accepted = !c.accepted;
    gui_test::Modal_driver driver;
    driver.dialogue(warnings_title).expect_text(warnings).then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& seen) {
      EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&Ja, det er meningen!", "Hov - det er en fejl! (Esc)"}));
      // In the three refusing cases the variable was true before the call, so this shows it is set
      // to false before the window is answered.
      EXPECT_FALSE(accepted) << "false until confirmed";
      // The display takes what the window grows by; the text scrolls in it.
      auto* display = find_child<Fl_Text_Display>(dialogue);
      ASSERT_NE(display, nullptr);
      const int height = display->h();
      dialogue.size(dialogue.w() + 100, dialogue.h() + 120);
      // All 120 pixels of added height go to the display, none to the buttons or the space around
      // them.
      EXPECT_EQ(display->h(), height + 120);
      EXPECT_GT(display->buffer()->count_lines(0, display->buffer()->length()), 79);
    });
    // Appended after the checks, so they see the dialogue before the answer closes it.
    c.answer(driver);
    run_warnings_dialogue(warnings, accepted);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(accepted, c.accepted);
  }
}

TEST_F(Posting_dialogues_test, AccountingEntriesShownPrintedAndPosted) {
  Book book;
  daybook_test::fill_daybook_book(book, true);
  // Gives account 5000 a balance of 500,00 before the postings, which the balance column has to
  // start from.
  daybook_test::post_voucher(book, 1, Simple_date(2024, 2, 1), 5000, "500,00");
  const auto posting = [](const char* account, const char* amount) {
    return Posting{Transaction_or_invoice_number("2"), Simple_date(2024, 3, 4), "Indbetaling",
                   Account_or_invoice_number(account), Money(amount)};
  };
  // The amounts add up to zero, and 5000 occurs twice so that its balance must run on: 500 + 100 =
  // 600 in row 0, then 600 - 30 = 570 in row 2, past the invoice's row in between.
  const std::vector<Posting> postings = {posting("5000", "100,00"), posting("F12", "-100,00"),
                                         posting("5000", "-30,00"), posting("1200", "30,00")};
  const std::string title = "Kolvaro - Kladdebog - Kassekladde posteret";

  testing::Temp_folder folder;
  gui_test::Scripted_choosers choosers;
  // Answers the file chooser that saving as PDF brings up.
  choosers.choose(Chooser_kind::save_file, {(folder / "poster.pdf").string()});
  bool commit = false;
  {
    gui_test::Modal_driver driver;
    // The title is awaited twice: printing opens a dialogue of its own, and the entries dialogue
    // must be there again afterwards to be closed.
    driver.dialogue(title)
        .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& seen) {
          EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Luk (Esc)", "Udskriv (ctrl+P)", "Bogfør kladden (F10)"}));
          auto* table = find_child<Accounting_entries_table>(dialogue);
          ASSERT_NE(table, nullptr);
          ASSERT_EQ(table->rows(), 4);
          std::vector<std::string> cells;
          for (std::int64_t c = 0; c < 8; ++c) cells.push_back(table->get_display_text(1, c, true));
          // The posting of -100,00 appears without its sign in the credit column, debit stays
          // empty, and the balance says K for the same side.
          EXPECT_EQ(cells, (std::vector<std::string>{"2", "2024-03-04", "Indbetaling", "F12", "Faktura F12", "",
                                                      "100,00", "K 100,00"}));
          EXPECT_EQ(table->get_display_text(0, 7, true), "D 600,00");
          EXPECT_EQ(table->get_display_text(2, 7, true), "D 570,00");
          EXPECT_EQ(table->get_column_layout(5).heading1 + " " + table->get_column_layout(5).heading2, "til (debet)");
          const Table_selection s = table->internal_get_selection();
          // The dialogue opens with the selection on the first row.
          EXPECT_EQ(s.sr, 0);
        })
        .press("Udskriv (ctrl+P)")
        .dialogue("Kolvaro - udskrift")
        .press("Gem som PDF (Enter)")
        .dialogue(title)
        .press("Luk (Esc)");
    run_accounting_entries_dialogue(title, book, postings, &commit);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_FALSE(commit) << "closed without posting";
  const std::vector<std::string> lines = printing_test::text_lines(printing_test::pdf_text(folder / "poster.pdf"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind(title, 0), 0u) << "the print is headed by the title: " << lines[0];
  bool row_printed = false;
  // Searched in all lines, since the row's place on the page is not what is tested.
  for (const std::string& line : lines) row_printed = row_printed || line.find("Faktura F12") != std::string::npos;
  EXPECT_TRUE(row_printed);

  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "F10" : "button");
    gui_test::Modal_driver driver;
    driver.dialogue(title);
    if (by_key)
      driver.key(FL_F + 10);
    else
      driver.press("Bogfør kladden (F10)");
    // Reset in each pass, or the true left by the button would hide a key that does nothing.
    commit = false;
    run_accounting_entries_dialogue(title, book, postings, &commit);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(commit);
  }
  // With a null pointer there is no answer to write; the dialogue must still open and close.
  gui_test::Modal_driver driver;
  driver.dialogue(title).key(FL_Escape);
  run_accounting_entries_dialogue(title, book, postings, nullptr);
  EXPECT_TRUE(driver.finished());
}

// The accounting entries show what they hold at every text size: no column
// is narrower than its own width unless it holds less (the text and the
// account name took what the fixed columns left, about 50 pixels), the text
// and the account name get their content's width, and the dialogue grows
// within the screen before they give way.
TEST_F(Posting_dialogues_test, AccountingEntriesColumnsShowWhatTheyHold) {
  Book book;
  daybook_test::fill_daybook_book(book, true);
  // Two rows with a long text, so that the text column wants more than a share of leftover space.
  const std::vector<Posting> postings = {
      Posting{Transaction_or_invoice_number("7"), Simple_date(2024, 3, 4), "Kontant salg af brød og kager på torvet",
              Account_or_invoice_number("5000"), Money("250,00")},
      Posting{Transaction_or_invoice_number("7"), Simple_date(2024, 3, 4), "Kontant salg af brød og kager på torvet",
              Account_or_invoice_number("1200"), Money("-250,00")}};
  const std::string title = "Kolvaro - Kladdebog - Kassekladde posteret";
  const Work_area room = window_room();
  for (const double zoom : {0.8, 0.9, 1.0, 1.2, 1.4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    // Puts the look and feel back at the end of each pass, also when a check ends it early; made
    // before the zoom is changed.
    const Scoped_look_and_feel_change keep;
    look_and_feel.set_zoom(zoom);
    gui_test::Modal_driver driver;
    driver.dialogue(title)
        .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
          EXPECT_LE(dialogue.w(), room.w);
          auto* table = find_child<Accounting_entries_table>(dialogue);
          ASSERT_NE(table, nullptr);
          // fl_width measures in the font set last, so the table's font and size are chosen before
          // any width is taken.
          fl_font(look_and_feel.font_, look_and_feel.label_size_);
          int columns_width = 0;
          for (int c = 0; c < table->cols(); ++c) columns_width += table->col_width(c);
          // On a screen too narrow for every column whole, the text and the
          // account name give way, down to their headings, so that no column
          // is pushed off to the right.
          const bool every_column_shows = columns_width <= table->w();
          for (std::int64_t c = 0; c < 8; ++c) {
            const Column_layout& layout = table->get_column_layout(c);
            // A column narrower than its own width still shows every text
            // it holds: it gives up room it does not need, never a text.
            int widest = 0;
            for (const std::string& heading : {layout.heading1, layout.heading2})
              widest = std::max(widest, static_cast<int>(fl_width(heading.c_str())));
            // Cell texts get 4 pixels on top for the cell's margin; headings are measured bare.
            for (int r = 0; r < table->rows(); ++r)
              widest = std::max(
                  widest, static_cast<int>(fl_width(table->get_display_text(r, static_cast<int>(c), false).c_str())) + 4);
            // The text and account name columns are excused only when the table wants more than it
            // has and giving way did bring all columns into view. If columns still run past the
            // edge, they are held to the same bound as the others.
            const bool gave_way = (c == 2 || c == 4) && every_column_shows && table->wanted_width() > table->w();
            // The bound is the smaller of the two widths: a column laid out at 90 pixels whose
            // widest content takes 60 may shrink to 60 but no further.
            if (!gave_way)
              EXPECT_GE(table->col_width(static_cast<int>(c)), std::min(layout.pixel_width, widest))
                  << layout.one_line_heading;
            // Holds for columns that gave way too: neither line of a heading may be cut.
            EXPECT_GE(table->col_width(static_cast<int>(c)), static_cast<int>(fl_width(layout.heading1.c_str())))
                << layout.one_line_heading;
            EXPECT_GE(table->col_width(static_cast<int>(c)), static_cast<int>(fl_width(layout.heading2.c_str())))
                << layout.one_line_heading;
          }
          // A dialogue narrower than the room stopped growing by itself and not at the screen's
          // edge, so the table must have all the width it wants.
          if (dialogue.w() < room.w) {
            // Room enough: nothing is cut.
            EXPECT_LE(table->wanted_width(), table->w());
            for (const std::int64_t c : {2, 4}) {
              const std::string text = table->get_display_text(0, c, true);
              EXPECT_GE(table->col_width(static_cast<int>(c)), static_cast<int>(fl_width(text.c_str()))) << text;
            }
          }
        })
        .key(FL_Escape);
    run_accounting_entries_dialogue(title, book, postings, nullptr);
    EXPECT_TRUE(driver.finished());
  }
}

}  // namespace
}  // namespace sarnik
