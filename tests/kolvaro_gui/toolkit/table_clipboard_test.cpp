/*
 * Checks how the table turns cells into quoted, tab-separated text and back. Text from
 * selection_text or the Ctrl+C, Ctrl+K and Ctrl+X keys goes to the clipboard, and paste writes
 * such text into cells from the selection onwards. Each test builds its own Table_window, so no
 * rows carry over. Tests that press keys draw the window and give the table the focus first, and a
 * paste that must fail has its Modal_driver prepared before the call. The last test sends FLTK's
 * drop events straight to handle and reads the resulting file list.
 */
#include "kolvaro_gui/gui_test_kit.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/table_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using gui_test::Table_window;
using gui_test::clipboard_text;

class Table_clipboard_test : public gui_test::Gui_test {};

TEST_F(Table_clipboard_test, SelectionAndTableTextExactly) {
  Table_window w(2, 4, false);
  // Only the outer columns get headings here, so table_text must still give k1 and k2 for the two
  // between. The hyphen disappears when the two lines are joined, while ERST and konto are joined
  // by a blank.
  w.table->set_column_data(0, "forfalds-", "dato", FL_ALIGN_LEFT, 10, nullptr);
  w.table->set_column_data(3, "ERST", "konto", FL_ALIGN_LEFT, 9, nullptr);
  // A quote inside a cell is doubled in the copied text, and a tab becomes a blank, since a raw
  // tab would look like the start of the next field.
  w.table->add_row({"a", "", "c\"d", "x\ty"});
  w.table->add_row({"æøå", "2", "", ""});
  w.table->add_row({"line\nbreak", "", "", "z"});

  // Empty cells are written without quotes but keep their tab: the second row ends in two tabs for
  // its two empty cells, so the columns still line up.
  w.table->set_selection(0, 0, 1, 3);
  EXPECT_EQ(w.table->selection_text(), "\"a\"\t\t\"c\"\"d\"\t\"x y\"\n\"æøå\"\t\"2\"\t\t\n");
  w.table->set_selection(2, 0, 2, 0);
  EXPECT_EQ(w.table->selection_text(), "\"linebreak\"\n");
  // One empty cell still gives a record, so the text is a lone line end and not an empty string.
  w.table->cursor_to(0, 1);
  EXPECT_EQ(w.table->selection_text(), "\n");
  EXPECT_EQ(w.table->table_text(),
            "\"forfaldsdato\"\t\"k1\"\t\"k2\"\t\"ERST konto\"\n"
            "\"a\"\t\t\"c\"\"d\"\t\"x y\"\n"
            "\"æøå\"\t\"2\"\t\t\n"
            "\"linebreak\"\t\t\t\"z\"\n");
}

TEST_F(Table_clipboard_test, CopyPutsTheTextOnTheClipboard) {
  Table_window w(3, 2, false);
  w.table->add_row({"a", "b"});
  w.table->add_row({"c", "d"});
  gui_test::show_and_draw(w.window);
  // Style 3 works with whole rows: the cursor stands in column 0, yet Ctrl+C takes both cells of
  // row 1.
  w.table->cursor_to(1, 0);
  w.table->take_focus();
  gui_test::press_key(w.window, 'c', FL_CTRL);
  EXPECT_EQ(clipboard_text(w.window), "\"c\"\t\"d\"\n");
  // Ctrl+K ignores the cursor and takes the headings and both rows.
  gui_test::press_key(w.window, 'k', FL_CTRL);
  EXPECT_EQ(clipboard_text(w.window), "\"k0\"\t\"k1\"\n\"a\"\t\"b\"\n\"c\"\t\"d\"\n");
}

TEST_F(Table_clipboard_test, CopyAndPasteRoundTrip) {
  Table_window w(0, 3, true);
  w.fill(4);
  gui_test::show_and_draw(w.window);
  w.table->set_selection(0, 0, 1, 1);
  const std::string copied = w.table->selection_text();
  // The 2 x 2 block lands with its top left cell on the cursor: r0c0 goes to (2,1) and r1c1 to
  // (3,2). Cell (2,0), left of the cursor, must stay as it was.
  w.table->cursor_to(2, 1);
  w.table->paste(copied);
  EXPECT_EQ(w.text(2, 1), "r0c0");
  EXPECT_EQ(w.text(2, 2), "r0c1");
  EXPECT_EQ(w.text(3, 1), "r1c0");
  EXPECT_EQ(w.text(3, 2), "r1c1");
  EXPECT_EQ(w.text(2, 0), "r2c0");
}

TEST_F(Table_clipboard_test, PasteShapes) {
  struct Case {
    const char* name;
    int style;
    std::int64_t cr, cc, sr, sc;  // the selection before the paste
    const char* text;
    bool fails;
    int rows_after;
    std::vector<std::pair<int, int>> written;  // cells that hold "v" or a block value afterwards
  };
  // A single value fills the whole selection, rows 0 to 2 by columns 0 to 1 making six cells. A
  // larger block needs either one selected cell or a rectangle of its own size. Starting at row 3
  // of 4 it needs a fifth row, which style 0 adds and style 1 refuses; no style here adds a
  // column.
  const Case cases[] = {
      {"one value into 3 x 2 cells", 1, 0, 0, 2, 1, "\"v\"\n", false, 4, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
      {"2 x 2 block onto one cell", 1, 1, 1, 1, 1, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", false, 4, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {"2 x 2 block below the end of a fixed table", 1, 3, 0, 3, 0, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", true, 4, {}},
      {"2 x 2 block below the end of a growing table", 0, 3, 0, 3, 0, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", false, 5, {{3, 0}, {3, 1}, {4, 0}, {4, 1}}},
      {"2 x 2 block past the last column", 0, 0, 2, 0, 2, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", true, 4, {}},
      {"2 x 2 block onto a 2 x 2 rectangle", 1, 2, 1, 3, 2, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", false, 4, {{2, 1}, {2, 2}, {3, 1}, {3, 2}}},
      {"2 x 2 block onto a 3 x 3 rectangle", 1, 0, 0, 2, 2, "\"v\"\t\"v\"\n\"v\"\t\"v\"\n", true, 4, {}},
      {"a short record leaves the rest", 1, 0, 0, 0, 0, "\"v\"\t\"v\"\n\"v\"\n", false, 4, {{0, 0}, {0, 1}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table_window w(c.style, 3, true);
    w.fill(4);
    gui_test::show_and_draw(w.window);
    w.table->set_selection(c.cr, c.cc, c.sr, c.sc);
    gui_test::Modal_driver driver;
    // The answer is prepared before paste, because the check right after the call expects the
    // message to be closed already.
    if (c.fails) driver.expect_title("Sæt ind mislykkedes").press("Luk");
    w.table->paste(c.text);
    EXPECT_TRUE(driver.finished());
    if (c.fails) {
      ASSERT_EQ(driver.seen().size(), 2u);
      EXPECT_EQ(driver.seen()[0].texts.back(), "Dimensioner passer ikke sammen");
    }
    EXPECT_EQ(w.table->number_rows, c.rows_after);
    // Counting the cells that hold "v" catches stray writes, and the loop after it checks the
    // places. For a refused paste the count must be 0, so nothing may be written halfway.
    int written = 0;
    for (int r = 0; r < w.table->number_rows; ++r)
      for (int col = 0; col < 3; ++col) written += w.text(r, col) == "v";
    EXPECT_EQ(written, static_cast<int>(c.written.size()));
    for (auto [r, col] : c.written) EXPECT_EQ(w.text(r, col), "v") << r << "," << col;
  }
}

TEST_F(Table_clipboard_test, PasteFromTheClipboardByKey) {
  Table_window w(0, 3, true);
  w.fill(3);
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  w.table->cursor_to(0, 0);
  const std::string block = "\"p\"\t\"q\"\n\"s\"\t\"t\"\n";
  // Destination 1 is FLTK's clipboard; 0 would be the mouse selection, which Ctrl+V does not read.
  Fl::copy(block.c_str(), static_cast<int>(block.size()), 1, Fl::clipboard_plain_text);
  const int updates_before = w.table->updated_count;
  gui_test::press_key(w.window, 'v', FL_CTRL);
  // The pasted text arrives as a later event, so the events must run before the cells can be
  // checked.
  ASSERT_TRUE(gui_test::pump_until([&] { return w.text(1, 1) == "t"; }, 2.0));
  EXPECT_EQ(w.text(0, 0), "p");
  EXPECT_EQ(w.text(1, 0), "s");
  // Four cells changed in one paste event: the owner heard once.
  EXPECT_EQ(w.table->updated_count, updates_before + 1);

  // Cut empties what it copied.
  w.table->set_selection(0, 0, 0, 1);
  gui_test::press_key(w.window, 'x', FL_CTRL);
  EXPECT_EQ(clipboard_text(w.window), "\"p\"\t\"q\"\n");
  EXPECT_EQ(w.text(0, 0), "");
  EXPECT_EQ(w.text(0, 1), "");
  EXPECT_EQ(w.text(0, 2), "r0c2");
}

TEST_F(Table_clipboard_test, PasteFailuresAreShown) {
  Table_window w(0, 2, true);
  w.fill(2);
  w.table->cursor_to(0, 0);
  // A text without any field.
  gui_test::Modal_driver driver;
  driver.expect_title("Sæt ind mislykkedes").press("Luk");
  // A line end alone is a record with no field, which is refused and leaves the cells alone.
  w.table->paste("\n");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.text(0, 0), "r0c0");
  // A read-only table ignores a paste event.
  Table_window r(2, 2, false);
  r.fill(1);
  r.table->cursor_to(0, 0);
  // Static, because Fl::e_text still points at the text after the test has returned.
  static const char text[] = "\"x\"\n";
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = 4;
  // The event counts as handled although nothing is written.
  EXPECT_EQ(r.table->handle(FL_PASTE), 1);
  EXPECT_EQ(r.text(0, 0), "r0c0");
}

TEST_F(Table_clipboard_test, DroppedFiles) {
  sarnik::testing::Temp_folder folder;
  const auto spaced = folder.path() / "a b%c.pdf";
  const auto plain = folder.path() / "plain.txt";
  std::ofstream(spaced) << "x";
  std::ofstream(plain) << "y";
  // The blank and the percent sign in the name are written as %20 and %25, so the table must
  // decode them to find the file.
  const std::string encoded = "file://" + folder.path().string() + "/a%20b%25c.pdf";
  // One list mixes an encoded address, a plain path, a file that does not exist, a folder and an
  // empty line. Just the two existing files may come through, in list order.
  const std::string list = encoded + "\r\n" + plain.string() + "\r\n" + "file:///no/such/file\r\n" +
                           folder.path().string() + "\r\n\r\n";

  Table_window w(2, 2, false);
  gui_test::show_and_draw(w.window);
  // Refused at drag enter unless the table takes files.
  EXPECT_EQ(w.table->handle(FL_DND_ENTER), 0);
  w.table->accepts_file_drops = true;
  EXPECT_EQ(w.table->handle(FL_DND_ENTER), 1);
  EXPECT_EQ(w.table->handle(FL_DND_DRAG), 1);
  // The release only announces the drop. FLTK delivers the names in a separate FL_PASTE, and
  // file_drop_pending tells that paste apart from an ordinary one.
  EXPECT_EQ(w.table->handle(FL_DND_RELEASE), 1);
  EXPECT_TRUE(w.table->file_drop_pending);
  Fl::e_text = const_cast<char*>(list.c_str());
  Fl::e_length = static_cast<int>(list.size());
  EXPECT_EQ(w.table->handle(FL_PASTE), 1);
  EXPECT_FALSE(w.table->file_drop_pending);
  // The whole list makes one drop holding two paths, not one drop for each file.
  ASSERT_EQ(w.table->drops.size(), 1u);
  EXPECT_EQ(w.table->drops[0], (std::vector<std::string>{spaced.string(), plain.string()}));
}

}  // namespace
}  // namespace sarnik
