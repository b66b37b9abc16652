// The view of the posted daybook lines under Xvfb: the lines as stored with
// their posting time and user, the kept row, the context menu and its request for the
// journal, and the printout's heading.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl.H>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_gui/daybook/journaled_daybook_entries_panel.hpp"
#include "kolvaro_gui/daybook/voucher_files_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using voucher_test::Context_menu_answers;

// Drives the panel in a shown window by keys and clicks, then reads back what the table displays
// and which calls the recorder received. Each test fills the book first, presets kept_row where it
// matters, and only then calls open(), which hands the recorder, the book and kept_row to a new
// panel. The panel writes its cursor row back into kept_row, so that variable carries the row from
// one window to the next. A request reaches the recorder only once the event loop is pumped, so
// tests pump before comparing calls.
Journaled_daybook_entry posted(const std::string& voucher, int n) {
  return {Daybook_entry{voucher, "2024-02-0" + std::to_string(n % 9 + 1), "Linje " + std::to_string(n), "1000", "S",
                        n % 2 == 0 ? "125,00" : "", n % 2 == 0 ? "" : "125,00", "5000"},
          "2024-03-01T09:15:00Z|bruger|maskine"};
}

class Journaled_daybook_entries_test : public gui_test::Gui_test {
 protected:
  // The window owns the panel, so it is destroyed while the base fixture is still set up; the raw
  // panel pointer must not be used after this.
  void TearDown() override {
    window.reset();
    gui_test::Gui_test::TearDown();
  }

  // The book "Testbog" with `count` posted lines, the line of index i with
  // voucher voucher_of(i).
  void posted_lines(int count, const std::function<std::string(int)>& voucher_of) {
    test::fill_test_book(book);
    // Lines go straight into the book's own list instead of through a posting, so a test can
    // choose any voucher text, even "" or "abc", with a fixed stamp.
    auto& lines = Book_test_access::journaled_daybook_entries(book);
    for (int i = 0; i < count; ++i) lines.push_back(posted(voucher_of(i), i));
  }

  Journaled_daybook_entries_panel& open() {
    // The old window goes before the new one is built, and with no current group the new window
    // cannot become a child of a group left open. After a second open() the cursor row can
    // therefore only come from kept_row.
    window.reset();
    Fl_Group::current(nullptr);
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Poster");
    panel = add_widget<Journaled_daybook_entries_panel>(requests, book, kept_row);
    panel->end();
    window->end();
    gui_test::show_and_draw(*window);
    panel->table().take_focus();
    return *panel;
  }
  Journaled_daybook_entries_table& table() { return panel->table(); }
  std::int64_t cursor_row() { return table().internal_get_selection().sr; }

  Book book;
  testing::Recorded_requests requests;
  std::int64_t kept_row = 0;
  std::unique_ptr<Window> window;
  Journaled_daybook_entries_panel* panel = nullptr;
};

TEST_F(Journaled_daybook_entries_test, ShowsTheLinesWithTheirPostingTimeAndOpensAtTheKeptRow) {
  posted_lines(25, [](int i) { return std::to_string(i + 1); });
  kept_row = 40;
  open();
  EXPECT_EQ(table().number_rows, 25);
  // The variable itself is corrected from 40 to 24, the last of rows 0 to 24, not just the cursor
  // on screen.
  EXPECT_EQ(kept_row, 24);
  EXPECT_EQ(cursor_row(), 24) << "a kept row beyond the lines: the last";

  std::vector<std::string> headings, row;
  ASSERT_EQ(table().columns(), 10);
  for (std::int64_t c = 0; c < 10; ++c) {
    headings.push_back(table().get_column_layout(c).one_line_heading);
    // Row 1 is posted("2", 1): day 1 % 9 + 1 = 2, and since 1 is odd the amount stands in the
    // credit column and debit stays empty.
    row.push_back(table().get_display_text(1, c, true));
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"bilagsnr", "dato", "tekst", "konto", "momskode", "til (debet)",
                                                "fra kredit", "bank/ kasse", "bogført", "bruger"}));
  // The stored UTC stamp in Danish local time, the user apart.
  EXPECT_EQ(row, (std::vector<std::string>{"2", "2024-02-02", "Linje 1", "1000", "S", "", "125,00", "5000",
                                           "2024-03-01 10:15", "bruger"}));
  EXPECT_EQ(book.get_journaled_daybook_entries()[1].stamp, "2024-03-01T09:15:00Z|bruger|maskine");

  // The kept row follows the cursor.
  gui_test::press_key(*window, FL_Up);
  // Two steps up from row 24 end at row 22.
  gui_test::press_key(*window, FL_Up);
  EXPECT_EQ(kept_row, 22);
  open();
  EXPECT_EQ(cursor_row(), 22);

  // The printout: the heading line, then the lines in stored order.
  std::ostringstream printout;
  table().print(printout, "");
  const std::string text = printout.str();
  EXPECT_EQ(text.rfind("Kolvaro - Testbog - Bogførte kladdeposter", 0), 0u) << text.substr(0, 200);
  // The blank after the number keeps "Linje 1 " from matching "Linje 10".
  EXPECT_LT(text.find("Linje 0 "), text.find("Linje 1 "));
  EXPECT_LT(text.find("Linje 9 "), text.find("Linje 10 "));
}

TEST_F(Journaled_daybook_entries_test, ContextMenuAsksForTheJournalAtTheLinesVoucher) {
  // One voucher number, one invoice number, one empty voucher and one that is neither: the last
  // two must give no request, though the menu still offers the entry.
  const std::vector<std::string> vouchers = {"12", "F5", "", "abc"};
  posted_lines(4, [&](int i) { return vouchers[static_cast<std::size_t>(i)]; });
  open();
  Context_menu_answers menu;
  struct Case {
    std::int64_t row;
    std::vector<std::string> calls;
  } cases[] = {{0, {"show_journal(12)"}}, {1, {"show_journal(F5)"}}, {2, {}}, {3, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vouchers[static_cast<std::size_t>(c.row)]);
    requests.calls.clear();
    const Table_rectangle r = table().cell_rectangle({c.row, 2, 3});
    gui_test::click_at(*window, r.x + r.w / 2, r.y + r.h / 2);
    // The menu acts on the cursor's line, so the case makes sense only if the click has moved the
    // cursor there.
    ASSERT_EQ(kept_row, c.row);
    menu.choice = "&Vis samhørende posteringer";
    gui_test::press_key(*window, FL_Menu);
    EXPECT_EQ(menu.labels, (std::vector<std::string>{"&Vis samhørende posteringer |", "Kopiér", "Kopiér alt"}));
    // Choosing the entry only queues the request; it is carried out when the loop is pumped below.
    EXPECT_TRUE(requests.calls.empty()) << "asked after the event";
    gui_test::pump(0.05);
    EXPECT_EQ(requests.calls, c.calls);
  }
}

// The menu opened by a right click on another line than the cursor's acts on
// the line clicked.
TEST_F(Journaled_daybook_entries_test, RightClickOnAnotherLineShowsThatLinesVoucher) {
  posted_lines(4, [](int i) { return std::to_string(i + 1); });
  kept_row = 0;
  open();
  // With the cursor on voucher 1, a request for voucher 2 can only come from the line clicked.
  ASSERT_EQ(cursor_row(), 0);
  Context_menu_answers menu;
  menu.choice = "&Vis samhørende posteringer";
  const Table_rectangle r = table().cell_rectangle({1, 2, 3});
  gui_test::click_at(*window, r.x + r.w / 2, r.y + r.h / 2, FL_RIGHT_MOUSE);
  ASSERT_EQ(menu.opened, 1);
  gui_test::pump(0.05);
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_journal(2)"}));
  EXPECT_EQ(kept_row, 1);
}

TEST_F(Journaled_daybook_entries_test, NoPostedLinesShowAnEmptyTableAndAskForNothing) {
  test::fill_test_book(book);
  kept_row = 7;
  open();
  EXPECT_EQ(table().number_rows, 0);
  EXPECT_EQ(kept_row, -1);
  // Called directly with kept_row at -1; the pump gives a queued request time to arrive, so an
  // empty list shows that none was made.
  panel->show_related_entries();
  gui_test::pump(0.05);
  EXPECT_TRUE(requests.calls.empty());
}

}  // namespace
}  // namespace sarnik
