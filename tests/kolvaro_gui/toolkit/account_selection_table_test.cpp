// The account selection table: its columns in the three styles, how rows
// that cannot be chosen are drawn, where the cursor starts, the balances and
// the account it reports for OK.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Scrollbar.H>

#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using Style = Account_selection_parameters::Style;

class Account_selection_table_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    gui_test::fill_chooser_book(book, false);
  }
  Book book;
};

struct Account_table_window {
  Account_table_window(const Book& book, Style style, Account_number highlight, Account_number focus)
      : focus_account(focus), window(900, 300, "Konti") {
    table = new Account_selection_table(
        10, 10, 880, 280,
        Account_selection_parameters{&book.get_layout(), style, highlight, &focus_account, &book});
    window.end();
  }
  // Pixels inside a cell: its background just under its top edge, and
  // whether anything but the background is painted where text goes.
  Rgb background(const gui_test::Pixels& p, std::int64_t row, std::int64_t column) {
    const Table_rectangle r = table->cell_rectangle({row, column, 3});
    return p.at(r.x + r.w / 2, r.y + 1);
  }
  bool has_text(const gui_test::Pixels& p, std::int64_t row, std::int64_t column) {
    const Table_rectangle r = table->cell_rectangle({row, column, 3});
    const Rgb b = background(p, row, column);
    for (int y = r.y + 2; y < r.y + r.h - 2; ++y)
      for (int x = r.x + 2; x < r.x + r.w - 2; ++x)
        if (!(p.at(x, y) == b)) return true;
    return false;
  }
  Account_number focus_account;
  Window window;
  Account_selection_table* table;
};

TEST_F(Account_selection_table_test, ColumnsOfTheThreeStyles) {
  gui_test::post(book, "5000", "-1234,50");
  gui_test::post(book, "1000", "1234,50");
  struct Case {
    Style style;
    std::vector<std::string> headings;
    std::vector<std::string> row_1000;
    std::vector<std::string> row_1099;
  };
  const Case cases[] = {
      {Style::select_regular_account,
       {"konto", "navn", "type", "genvej(e)", "moms-\nkode"},
       {"1000", "Kasse", "Indtægt", "k;kas", ""},
       {"1099", "Sum indtægter", "Sum indtægter", "", ""}},
      {Style::select_any_account,
       {"konto", "navn", "type", "genvej(e)", "moms-\nkode", "sum-\nfra", "saldo-\nvisning", "ERST-\nkonto"},
       {"1000", "Kasse", "Indtægt", "k;kas", "", "", "", "1010"},
       {"1099", "Sum indtægter", "Sum indtægter", "", "", "1000", "", ""}},
      {Style::select_any_account_with_balance,
       {"konto", "navn", "type", "genvej(e)", "moms-\nkode", "sum-\nfra", "saldo-\nvisning", "ERST-\nkonto", "saldo"},
       {"1000", "Kasse", "Indtægt", "k;kas", "", "", "", "1010", "1.234,50"},
       {"1099", "Sum indtægter", "Sum indtægter", "", "", "1000", "", "", "1.234,50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Account_table_window w(book, c.style, {}, {});
    ASSERT_EQ(w.table->columns(), static_cast<std::int64_t>(c.headings.size()));
    std::vector<std::string> headings, row_1000, row_1099;
    for (std::int64_t col = 0; col < w.table->columns(); ++col) {
      headings.push_back(w.table->get_column_layout(col).heading);
      row_1000.push_back(w.table->get_display_text(0, col, true));
      row_1099.push_back(w.table->get_display_text(1, col, true));
    }
    EXPECT_EQ(headings, c.headings);
    EXPECT_EQ(row_1000, c.row_1000);
    EXPECT_EQ(row_1099, c.row_1099);
    EXPECT_EQ(gui_test::column_texts(*w.table, 0), (std::vector<std::string>{"1000", "1099", "1100", "5000", "6000"}));
    EXPECT_EQ(gui_test::column_texts(*w.table, 2)[2], "Tekst");
  }
  Account_table_window w(book, Style::select_any_account_with_balance, {}, {});
  // 5000: a credit balance with its sign; 6000 has no postings: empty.
  EXPECT_EQ(w.table->get_display_text(3, 8, true), "-1.234,50");
  EXPECT_EQ(w.table->get_display_text(3, 6, true), "Ja");
  EXPECT_EQ(w.table->get_display_text(4, 8, true), "");
}

// In select_regular_account the sum account is a grey band without text, the
// text account shows only its name, and the cursor on either is light blue;
// in select_any_account every row is ordinary.
TEST_F(Account_selection_table_test, RowsThatCannotBeChosenAreMuted) {
  const Rgb grey{243, 243, 243}, white{255, 255, 255}, muted_cursor{203, 218, 254}, cursor{250, 255, 100};
  {
    Account_table_window w(book, Style::select_regular_account, Account_number{1099}, {});
    gui_test::show_and_draw(w.window);
    gui_test::Pixels p = gui_test::read_pixels(w.window);
    EXPECT_EQ(w.background(p, 1, 0), muted_cursor);
    EXPECT_EQ(w.background(p, 2, 0), grey);
    EXPECT_EQ(w.background(p, 0, 0), white);
    for (std::int64_t col = 0; col < 5; ++col) {
      EXPECT_FALSE(w.has_text(p, 1, col)) << col;
      EXPECT_EQ(w.has_text(p, 2, col), col == 1) << col;
    }
    EXPECT_TRUE(w.has_text(p, 0, 0));
    EXPECT_TRUE(w.has_text(p, 0, 2));

    w.table->cursor_to(3, 0);
    gui_test::pump(0.05);
    p = gui_test::read_pixels(w.window);
    EXPECT_EQ(w.background(p, 3, 1), cursor);
    EXPECT_EQ(w.background(p, 1, 1), grey);
    EXPECT_EQ(w.background(p, 2, 1), grey);
  }
  {
    Account_table_window w(book, Style::select_any_account, Account_number{1099}, {});
    gui_test::show_and_draw(w.window);
    const gui_test::Pixels p = gui_test::read_pixels(w.window);
    EXPECT_EQ(w.background(p, 1, 0), cursor);
    EXPECT_EQ(w.background(p, 2, 0), white);
    EXPECT_TRUE(w.has_text(p, 1, 0));
    EXPECT_TRUE(w.has_text(p, 2, 0));
  }
}

// Where the cursor starts (over 1000, 1100, 5000 and 6000), and the account
// reported as the focus account from the start: the row the user sees, the
// top-left row included, in every style.
TEST_F(Account_selection_table_test, CursorStartAndFocusAccount) {
  Book_test_access::layout(book).erase_account(Account_number{1099});
  struct Case {
    const char* name;
    int highlight;
    int focus;
    std::int64_t row;
  };
  const Case cases[] = {
      {"highlight between accounts", 1050, 0, 1},
      {"highlight on an account", 5000, 6000, 2},
      {"highlight beyond the last account", 9999, 6000, 0},
      {"no highlight, the focus account", 0, 1000, 0},
      {"no highlight, focus between accounts", 0, 2000, 2},
      {"neither: the top-left row", 0, 0, 0},
  };
  for (Style style : {Style::select_regular_account, Style::select_any_account, Style::select_any_account_with_balance}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", style " + std::to_string(static_cast<int>(style)));
      Account_table_window w(book, style, c.highlight == 0 ? Account_number{} : Account_number{c.highlight},
                             c.focus == 0 ? Account_number{} : Account_number{c.focus});
      EXPECT_EQ(w.table->cursor_row(), c.row);
      ASSERT_EQ(w.focus_account, w.table->row_account(c.row));
      // 1100 is a text account: not a result where only ordinary accounts are.
      const bool choosable = style != Style::select_regular_account || w.focus_account != Account_number{1100};
      EXPECT_EQ(w.table->get_result(), choosable ? w.focus_account : Account_number{});
      EXPECT_EQ(w.table->has_selection(), choosable);
    }
  }
}

// What OK takes in each style: a sum or text account only where any account
// may be chosen, an account the chart lacks never.
TEST_F(Account_selection_table_test, ResultByStyle) {
  struct Case {
    int focus;
    bool regular, any;
  };
  const Case cases[] = {{1000, true, true}, {1099, false, true}, {1100, false, true},
                        {5000, true, true}, {1050, false, false}, {0, false, false}};
  for (const Case& c : cases) {
    for (Style style : {Style::select_regular_account, Style::select_any_account,
                        Style::select_any_account_with_balance}) {
      SCOPED_TRACE(std::to_string(c.focus) + ", style " + std::to_string(static_cast<int>(style)));
      Account_table_window w(book, style, {}, {});
      w.focus_account = c.focus == 0 ? Account_number{} : Account_number{c.focus};
      const bool expected = style == Style::select_regular_account ? c.regular : c.any;
      EXPECT_EQ(w.table->has_selection(), expected);
      EXPECT_EQ(w.table->get_result(), expected ? Account_number{c.focus} : Account_number{});
    }
  }
}

// The focus account follows the cursor moved by keys and the mouse.
TEST_F(Account_selection_table_test, FocusAccountFollowsTheCursor) {
  Account_table_window w(book, Style::select_regular_account, {}, {});
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  gui_test::press_key(w.window, FL_Down);
  gui_test::press_key(w.window, FL_Down);
  EXPECT_EQ(w.focus_account, Account_number{1100});
  EXPECT_FALSE(w.table->has_selection());
  const Table_rectangle r = w.table->cell_rectangle({4, 1, 3});
  gui_test::click_at(w.window, r.x + 5, r.y + 5);
  EXPECT_EQ(w.focus_account, Account_number{6000});
  EXPECT_EQ(w.table->get_result(), Account_number{6000});
}

TEST_F(Account_selection_table_test, BalanceStyleNeedsTheBook) {
  const Layout chart = gui_test::chooser_chart();
  EXPECT_DEATH(
      {
        Window window(300, 200, "x");
        Account_selection_table table(0, 0, 300, 200,
                                      Account_selection_parameters{&chart, Style::select_any_account_with_balance,
                                                                   {}, nullptr, nullptr});
      },
      "bookptr == nullptr");
}

// The account chooser shows an account's whole name, also with the balances
// on a screen 1024 pixels wide: the name column gets its content's width
// (it shared the free width equally with the type and shortcut columns,
// which then kept room they did not need), and the dialogue grows for it
// within the screen.
TEST_F(Account_selection_table_test, ChooserShowsWholeAccountNames) {
  const std::string name = "Renteindtægter af bankindestående og obligationer";
  Book_test_access::layout(book).add_account(gui_test::chart_account(1200, name, Account_type::income));
  for (const Style style : {Style::select_regular_account, Style::select_any_account_with_balance}) {
    SCOPED_TRACE(static_cast<int>(style));
    Account_number chosen;
    gui_test::Modal_driver driver;
    driver.dialogue("Vælg konto")
        .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
          EXPECT_LE(dialogue.w(), window_room().w);
          auto* table = gui_test::find_child<Account_selection_table>(dialogue);
          ASSERT_NE(table, nullptr);
          fl_font(look_and_feel.font_, look_and_feel.label_size_);
          EXPECT_GE(table->col_width(static_cast<int>(table->name_column)), static_cast<int>(fl_width(name.c_str())));
          // Every text of every column shows whole (a column wider than
          // what it holds gives up that room first), and no column lies
          // off to the right.
          for (int c = 0; c < table->cols(); ++c) {
            for (int r = 0; r < table->rows(); ++r) {
              const std::string text = table->get_display_text(r, c, false);
              EXPECT_LE(static_cast<int>(fl_width(text.c_str())) + 4, table->col_width(c)) << text << " is cut";
            }
          }
          const Fl_Group& parts = *table;  // FLTK's own children: the scroll bars
          for (int i = 0; i < parts.children(); ++i) {
            if (auto* bar = dynamic_cast<const Fl_Scrollbar*>(parts.child(i)); bar != nullptr && bar->visible()) {
              EXPECT_NE(bar->type(), FL_HORIZONTAL) << "the chooser scrolls sideways";
            }
          }
        })
        .key(FL_Escape);
    run_account_selection("Vælg konto", Account_selection_parameters{&book.get_layout(), style, {}, nullptr, &book},
                          &chosen);
    EXPECT_TRUE(driver.finished());
  }
}

}  // namespace
}  // namespace sarnik
