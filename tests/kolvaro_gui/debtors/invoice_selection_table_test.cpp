// The invoice table as its owners use it: the row texts, the cursor on the
// context's invoice, the chosen row, the context menu for the actions set,
// and typed letters that move nothing.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/debtors/invoice_selection_table.hpp"
#include "kolvaro_gui/table_test_support.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

Invoice_with_balance row(int number, const std::string& customer, const Simple_date& due, const char* total,
                         const char* balance) {
  Invoice_with_balance r;
  r.customer_uuid = customer.empty() ? "u-gone" : "u-" + customer;
  r.customer_name = customer;
  r.number = Invoice_number{number};
  r.invoice_date = Simple_date(2024, 3, number);
  r.due_date = due;
  r.total = total == nullptr ? Money{} : Money(total);
  r.balance = balance == nullptr ? Money{} : Money(balance);
  return r;
}

class Invoice_selection_table_test : public gui_test::Gui_test {
 protected:
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }
  Invoice_selection_table& open(Invoice_selection_callbacks callbacks, int width = 700) {
    callbacks.rows = &rows;
    if (callbacks.context == nullptr) callbacks.context = &context;
    window = std::make_unique<Window>(width, 300, "Fakturaer");
    table = new Invoice_selection_table(10, 10, width - 20, 280, callbacks);
    window->end();
    gui_test::show_and_draw(*window);
    return *table;
  }
  std::vector<std::vector<std::string>> cells() {
    std::vector<std::vector<std::string>> all;
    for (std::int64_t r = 0; r < table->number_rows; ++r) {
      std::vector<std::string> texts;
      for (std::int64_t c = 0; c < 6; ++c) texts.push_back(table->get_display_text(r, c, true));
      all.push_back(texts);
    }
    return all;
  }

  std::vector<Invoice_with_balance> rows{
      row(1, "Bageriet ApS", Simple_date(2024, 4, 1), "1234,50", "1234,50"),
      // A credit note, still open.
      row(2, "Zulu Import", Simple_date(2024, 4, 2), "-75,00", "-75,00"),
      // Its customer is gone, it has no due date and nothing was posted on it.
      row(3, "", Simple_date{}, "40,00", nullptr),
      row(4, "Åens Bageri", Simple_date(2024, 4, 4), "200,00", "0,00")};
  Invoices_panel_context context;
  std::unique_ptr<Window> window;
  Invoice_selection_table* table = nullptr;
};

TEST_F(Invoice_selection_table_test, RowsAsTheOwnerListsThem) {
  Invoice_selection_table& t = open({});
  const std::vector<std::vector<std::string>> expected{
      {"F1", "Bageriet ApS", "2024-03-01", "2024-04-01", "1.234,50", "1.234,50"},
      {"F2", "Zulu Import", "2024-03-02", "2024-04-02", "-75,00", "-75,00"},
      {"F3", "", "2024-03-03", "", "40,00", ""},
      {"F4", "Åens Bageri", "2024-03-04", "2024-04-04", "200,00", "0,00"}};
  EXPECT_EQ(cells(), expected);
  EXPECT_EQ(t.get_column_layout(1).heading2, "kunde");
  EXPECT_EQ(t.get_column_layout(3).heading1, "forfalds-");
  // A wider table gives the customer column a share of the room and takes
  // none from the date.
  const int customer_width = t.col_width(1);
  const int date_width = t.col_width(2);
  t.resize(t.x(), t.y(), t.w() + 100, t.h());
  t.update();
  EXPECT_GT(t.col_width(1), customer_width);
  EXPECT_EQ(t.col_width(2), date_width);

  // The owner's list changes and the table follows only on update.
  rows.pop_back();
  t.update();
  EXPECT_EQ(t.number_rows, 3);
}

// Totals of 10 billion kroner and more, at both text sizes. They showed
// with their first digits cut (".2.908.943.626,85" for 12.908.943.626,85)
// and nothing told the user. Where the window has room (a 1024 pixels wide
// screen) the columns widen and show them whole; a table too narrow for
// them shows "$" signs in their cells, as the printouts do; a copy holds the
// whole figures.
TEST_F(Invoice_selection_table_test, FiguresTooWideForTheirColumnsShowWholeOrMarkedNeverCut) {
  const Scoped_look_and_feel_change keep;
  rows = {row(1, "Bageriet ApS", Simple_date(2024, 4, 1), "12908943626,85", "-9999999999999,99")};
  const std::string figures[] = {"12.908.943.626,85", "-9.999.999.999.999,99"};
  for (const double zoom : {1.0, 1.4}) {
    SCOPED_TRACE(zoom);
    look_and_feel.set_zoom(zoom);
    Invoice_selection_table& t = open({}, 1000);
    for (int k = 0; k < 2; ++k) {
      const int column = 4 + k;
      ASSERT_EQ(t.get_display_text(0, column, true), figures[k]);
      EXPECT_EQ(t.drawn_cell_text(0, column), figures[k]);
      fl_font(look_and_feel.font_, look_and_feel.label_size_);
      EXPECT_LE(fl_width(figures[k].c_str()), t.col_width(column) - 4) << figures[k] << " is cut";
    }

    t.resize(t.x(), t.y(), 400, t.h());
    gui_test::read_pixels(*window);
    for (int k = 0; k < 2; ++k) {
      const std::string drawn = t.drawn_cell_text(0, 4 + k);
      EXPECT_FALSE(drawn.empty());
      EXPECT_EQ(drawn.find_first_not_of('$'), std::string::npos) << drawn << " for " << figures[k];
    }
    t.cursor_to(0, 0);
    t.take_focus();
    gui_test::press_key(*window, 'c', FL_CTRL);
    EXPECT_EQ(gui_test::clipboard_text(*window),
              "\"F1\"\t\"Bageriet ApS\"\t\"2024-03-01\"\t\"2024-04-01\"\t\"" + figures[0] + "\"\t\"" + figures[1] +
                  "\"\n");
    window.reset();
  }
}

TEST_F(Invoice_selection_table_test, CursorOnTheContextsInvoice) {
  // Invoice 2 twice: the last row that shows it wins.
  rows.push_back(row(2, "Zulu Import", Simple_date(2024, 5, 2), "10,00", "10,00"));
  Invoice_selection_table& t = open({});
  struct Case {
    const char* name;
    Invoice_number invoice;
    std::int64_t row;
  };
  const Case cases[] = {
      {"listed once", Invoice_number{3}, 2},
      {"listed twice", Invoice_number{2}, 4},
      {"not listed", Invoice_number{99}, 0},
      {"none", Invoice_number{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.invoice = c.invoice;
    t.update();
    EXPECT_EQ(t.cursor_row(), c.row);
    const Invoice_with_balance chosen = t.get_result();
    EXPECT_EQ(chosen.number, rows[static_cast<std::size_t>(c.row)].number);
    EXPECT_EQ(chosen.due_date, rows[static_cast<std::size_t>(c.row)].due_date);
  }
  // A click chooses another row.
  gui_test::click_at(*window, t.cell_rectangle({1, 0, 3}).x + 5, t.cell_rectangle({1, 0, 3}).y + 5);
  EXPECT_EQ(t.get_result().customer_name, "Zulu Import");
  EXPECT_EQ(t.get_result().total, Money("-75,00"));
}

TEST_F(Invoice_selection_table_test, TypedLettersDoNotMoveTheCursor) {
  context.invoice = Invoice_number{2};
  Invoice_selection_table& t = open({});
  t.take_focus();
  for (const char* text : {"B", "å", "F", "3"}) gui_test::type_text(*window, text);
  EXPECT_EQ(t.cursor_row(), 1);
  EXPECT_EQ(t.get_display_text(1, 1, true), "Zulu Import");
}

TEST_F(Invoice_selection_table_test, ContextMenuOffersTheActionsSet) {
  std::vector<std::string> ran;
  const Callback voucher_files = [&ran] { ran.push_back("bilag"); };
  const Callback customer = [&ran] { ran.push_back("kunde"); };
  const Callback account = [&ran] { ran.push_back("kundekonto"); };
  struct Case {
    const char* name;
    Invoice_selection_callbacks callbacks;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"no action", {}, {"Kopiér", "Kopiér alt"}},
      {"voucher files only",
       {nullptr, nullptr, voucher_files, {}, {}, true},
       {"Vis &bilag ---", "Kopiér", "Kopiér alt"}},
      {"all three",
       {nullptr, nullptr, voucher_files, customer, account, true},
       {"Vis &bilag", "Vis &kundekonto", "Vis ku&nde ---", "Kopiér", "Kopiér alt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    Invoice_selection_table& t = open(c.callbacks);
    EXPECT_EQ(gui_test::menu_labels(t), c.labels);
  }
  gui_test::choose_menu_item(*table, "Vis &kundekonto");
  gui_test::choose_menu_item(*table, "Vis ku&nde");
  gui_test::choose_menu_item(*table, "Vis &bilag");
  EXPECT_EQ(ran, (std::vector<std::string>{"kundekonto", "kunde", "bilag"}));
}

TEST(Stream_text, CopiesTheText) {
  EXPECT_EQ(stream_text("Fejl i \"varer.csv\"\nlinje 2"), "Fejl i \"varer.csv\"\nlinje 2");
  EXPECT_EQ(stream_text(""), "");
  EXPECT_EQ(stream_text(nullptr), "");
}

}  // namespace
}  // namespace sarnik
