/*
 * Shows the start view in a window and checks what keys, clicks and menu choices ask for.
 * Recorded_requests only notes each request as text, such as "open_book(Alfa 2024)", so no book is
 * opened or deleted. Requests run after the event that caused them: a test acts first and then
 * reads calls(), which waits until the deferred calls have run. The list keeps its current row
 * between actions, so the name in a request depends on the actions before it.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The list of books, the start view: every way of opening, deleting, backing
// up and creating a book posts one request with the name of the current row,
// the empty list, and its printout.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using Calls = std::vector<std::string>;

// The panel in a window of the main window's size, shown.
struct Shown_panel {
  explicit Shown_panel(std::vector<std::string> names)
      : window(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro") {
    // The window is still FLTK's current group at this point, so the new panel becomes its child
    // and is deleted along with it. window.end() closes the group afterwards.
    panel = new Book_select_panel(requests, std::move(names));
    window.end();
    gui_test::show_and_draw(window);
    panel->take_focus();  // as the main window does with its views
  }
  // The calls posted so far, once they have run.
  const Calls& calls() {
    // Runs the event loop until no deferred call is left. The list returned goes on growing, so a
    // test clears it before it counts the calls of a new action.
    gui_test::pump_until([] { return deferred_call_count() == 0; });
    return requests.calls;
  }

  // Declared before the window, so it outlives the panel that posts to it.
  testing::Recorded_requests requests;
  Window window;
  Book_select_panel* panel = nullptr;
};

// Picks a context-menu entry as the table does with the popup's choice.
void choose_context_entry(Book_select_table& table, const std::string& label) {
  const Table_selection selection = table.internal_get_selection();
  for (const Fl_Menu_Item& item : table.context_menu_items({selection.sr, 0, 3}, selection))
    if (label == item.text) {
      item.do_callback(&table, item.user_data());
      return;
    }
  // Reached when no label matched, so a renamed entry fails the test and does not pass for an
  // action without effect.
  ADD_FAILURE() << "no context-menu entry " << label;
}

class Book_select_panel_test : public gui_test::Gui_test {};

TEST_F(Book_select_panel_test, EachTriggerPostsOneCallWithTheRowsName) {
  Shown_panel shown({"Alfa 2024", "Beta 2024", "Gamma 2024"});
  Book_select_table& table = *shown.panel->table();
  EXPECT_EQ(gui_test::column_texts(table, 0), (Calls{"Alfa 2024", "Beta 2024", "Gamma 2024"}));
  EXPECT_EQ(table.cursor_row(), 0);
  EXPECT_EQ(gui_test::snapshot(shown.window).buttons,
            (Calls{"Opret &nyt regnskab", "Slet valgte regnskab (DEL)", "Åbn valgte regnskab (Enter)"}));

  // Nothing runs inside the event that asked for it.
  gui_test::press_key(shown.window, FL_Enter);
  // Still empty straight after the key; the request appears only once calls() has let the deferred
  // calls run.
  EXPECT_TRUE(shown.requests.calls.empty());
  EXPECT_EQ(shown.calls(), (Calls{"open_book(Alfa 2024)"}));

  struct Trigger {
    const char* name;
    std::function<void()> act;
    const char* call;
  };
  // The order of the rows matters, because the cursor moves along: Down goes to Beta, the double
  // click to Gamma and the typed "b" back to Beta, where the context menu then works. Put in
  // another order, the expected names would no longer fit.
  const Trigger triggers[] = {
      {"Delete on the second row",
       [&] {
         gui_test::press_key(shown.window, FL_Down);
         gui_test::press_key(shown.window, FL_Delete);
       },
       "delete_book(Beta 2024)"},
      {"the delete button", [&] { gui_test::click(*gui_test::find_button(shown.window, "Slet valgte regnskab (DEL)")); },
       "delete_book(Beta 2024)"},
      {"a double click on the third row", [&] { gui_test::double_click_row(table, 2); }, "open_book(Gamma 2024)"},
      {"the open button", [&] { gui_test::click(*gui_test::find_button(shown.window, "Åbn valgte regnskab (Enter)")); },
       "open_book(Gamma 2024)"},
      {"a typed letter, then Enter",
       [&] {
         gui_test::press_key(shown.window, 'b', 0, "b");
         gui_test::press_key(shown.window, FL_KP_Enter);
       },
       "open_book(Beta 2024)"},
      {"the context menu's open", [&] { choose_context_entry(table, "Åbn regnskabet (Enter)"); }, "open_book(Beta 2024)"},
      {"the context menu's backup", [&] { choose_context_entry(table, "Opret &sikkerhedskopi af regnskabet"); },
       "backup_book(Beta 2024)"},
      {"the context menu's delete", [&] { choose_context_entry(table, "Slet regnskabet (DEL)"); },
       "delete_book(Beta 2024)"},
      {"the new-book button", [&] { gui_test::click(*gui_test::find_button(shown.window, "Opret &nyt regnskab")); },
       "file_new_handler"},
      {"Alt+N", [&] { gui_test::press_key(shown.window, 'n', FL_ALT); }, "file_new_handler"},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    // A pressed button takes the focus; the window shows the view anew after
    // each request, and the list has the focus again.
    table.take_focus();
    shown.requests.calls.clear();
    t.act();
    EXPECT_EQ(shown.calls(), (Calls{t.call}));
  }

  // Two actions before the window ran the first: two calls, in order.
  shown.requests.calls.clear();
  // Goes back to Alfa, as the triggers left the cursor on Beta. The recorder deletes nothing, so
  // the Enter after Delete still finds the same row.
  table.cursor_to(0, 0);
  table.take_focus();
  gui_test::press_key(shown.window, FL_Delete);
  gui_test::press_key(shown.window, FL_Enter);
  EXPECT_EQ(shown.calls(), (Calls{"delete_book(Alfa 2024)", "open_book(Alfa 2024)"}));
}

TEST_F(Book_select_panel_test, ContextMenuHasOnlyTheBookEntries) {
  Shown_panel shown({"Alfa 2024"});
  Book_select_table& table = *shown.panel->table();
  const Table_selection selection = table.internal_get_selection();
  Calls labels;
  std::vector<int> shortcuts;
  for (const Fl_Menu_Item& item : table.context_menu_items({0, 0, 3}, selection)) {
    labels.push_back(item.text);
    shortcuts.push_back(item.shortcut());
  }
  EXPECT_EQ(labels, (Calls{"Åbn regnskabet (Enter)", "Opret &sikkerhedskopi af regnskabet", "Slet regnskabet (DEL)"}));
  // The 0 means that the backup entry has no key of its own.
  EXPECT_EQ(shortcuts, (std::vector<int>{FL_Enter, 0, FL_Delete}));
}

// Every label of the button row fits its button, and no button covers the
// next: the labels are longer than the standard button width.
TEST_F(Book_select_panel_test, ButtonsHoldTheirLabelsSideBySide) {
  Shown_panel shown({"Alfa 2024"});
  std::vector<const Fl_Button*> buttons;
  // A std::function, because the function calls itself for inner groups and a lambda held in auto
  // could not name itself.
  std::function<void(Fl_Group&)> collect = [&](Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
      Fl_Widget* child = group.child(i);
      // Leaves out hidden, unlabelled and zero-width buttons, which would upset both the count of
      // three and the comparison with the button on the left.
      if (const auto* button = dynamic_cast<const Fl_Button*>(child); button != nullptr && button->visible() &&
                                                                      button->label() != nullptr && button->w() > 0)
        buttons.push_back(button);
      if (Fl_Group* inner = child->as_group(); inner != nullptr) collect(*inner);
    }
  };
  collect(shown.window);
  ASSERT_EQ(buttons.size(), 3u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Fl_Button& button = *buttons[i];
    // fl_measure uses the current font, so the button's own font has to be set first.
    fl_font(button.labelfont(), button.labelsize());
    // The width is also an input to fl_measure: 0 turns off line wrapping, so the result is the
    // full width of the label.
    int w = 0, h = 0;
    fl_measure(button.label(), w, h, 0);
    EXPECT_LE(w, button.w()) << button.label();
    // The right edge of one button is the earliest start of the next: after a button at x 10 with
    // width 100, the next may begin at 110. This relies on the buttons being collected from left
    // to right.
    if (i > 0) EXPECT_GE(button.x(), buttons[i - 1]->x() + buttons[i - 1]->w()) << button.label();
  }
}

// With an empty list Enter takes over the part of the new-book button, the only button then shown.
TEST_F(Book_select_panel_test, WithoutBooksEnterCreatesOne) {
  Shown_panel shown({});
  EXPECT_EQ(shown.panel->table()->rows(), 0);
  EXPECT_EQ(gui_test::snapshot(shown.window).buttons, (Calls{"Opret &nyt regnskab"}));
  gui_test::press_key(shown.window, FL_Enter);
  EXPECT_EQ(shown.calls(), (Calls{"file_new_handler"}));
  shown.requests.calls.clear();
  gui_test::press_key(shown.window, FL_Delete);
  // The click comes after Delete without a clear in between, so exactly one call proves that
  // Delete posted nothing.
  gui_test::click(*gui_test::find_button(shown.window, "Opret &nyt regnskab"));
  EXPECT_EQ(shown.calls(), (Calls{"file_new_handler"})) << "Delete does nothing";
}

TEST_F(Book_select_panel_test, PrintsOneLinePerBookUnderItsHeading) {
  // The output folder is a global that outlives this test. It is put back after printing, so that
  // later tests find the value they would have had.
  const std::string saved_folder = pdf_output_folder;
  testing::Temp_folder folder;
  gui_test::Scripted_choosers choosers;
  // Answers the file chooser in advance with the path from which the PDF is read back below.
  choosers.choose(Chooser_kind::save_file, {(folder / "regnskaber.pdf").string()});
  Shown_panel shown({"Alfa 2024", "Bøgeskov ApS 2025"});
  gui_test::Modal_driver driver;
  // Scripted before print() is called, since the print dialogue must be answered while that call
  // is still running.
  driver.expect_title("Kolvaro - udskrift").key(FL_Enter);
  shown.panel->print();
  EXPECT_TRUE(driver.finished());
  pdf_output_folder = saved_folder;

  std::vector<std::string> lines;
  const std::string text = printing_test::pdf_text(folder / "regnskaber.pdf");
  // Cuts the text into lines, trims blanks and form feeds at both ends and drops the lines left
  // empty, so the page layout does not affect the count.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    while (!line.empty() && (line.front() == ' ' || line.front() == '\f')) line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
    // The last line may lack a newline. Without this break, end + 1 would wrap round to 0 and the
    // loop would start over from the first line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The heading, the time of printing, one line per book.
  ASSERT_EQ(lines.size(), 4u) << text;
  // Only the start of the heading is compared. The second line, the time of printing, differs from
  // run to run and is merely counted.
  EXPECT_TRUE(lines[0].starts_with("Kolvaro: regnskabsoversigt")) << lines[0];
  EXPECT_EQ(lines[2], "Alfa 2024");
  EXPECT_EQ(lines[3], "Bøgeskov ApS 2025");
}

}  // namespace
}  // namespace sarnik
