// The invoices view in the main window: opened from its menu entry, preset to
// one invoice or to one customer's invoices, its state kept between visits
// and dropped with the book, and its row actions answered by the window.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>

#include "kolvaro_gui/debtors/invoice_list_test_support.hpp"
#include "kolvaro_gui/debtors/invoices_panel.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"

namespace sarnik::test {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

class Invoices_view_test : public Main_window_fixture {
 protected:
  // A window with the debtor book open in a stand-in daybook, so the menu
  // follows the book.
  Kolvaro_main_window& window_with_book() {
    Kolvaro_main_window& w = make_window();
    w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
    w.connect_view(Showing_type::customers, stand_in_view(Showing_type::customers));
    Book book;
    gui_test::fill_invoice_list_book(book);
    w.book() = std::move(book);
    w.show_daybook();
    return w;
  }
  Invoices_panel* shown_invoices() const { return dynamic_cast<Invoices_panel*>(window->shown_panel()); }
  std::string cursor_invoice() const {
    Invoice_selection_table& table = *shown_invoices()->table();
    const std::int64_t row = table.cursor_row();
    return row < 0 ? std::string("(none)") : table.get_display_text(row, 0, true);
  }
};

TEST_F(Invoices_view_test, MenuEntryOpensTheView) {
  Kolvaro_main_window& w = window_with_book();
  const Fl_Menu_Item& item = gui_test::pick_menu_by_shortcut(w, *w.menu_bar(), FL_ALT + '7');
  EXPECT_STREQ(item.label(), "Fa&kturaer/Kreditnotaer");
  ASSERT_NE(shown_invoices(), nullptr);
  EXPECT_EQ(w.now_showing_type(), Showing_type::invoices);
  EXPECT_STREQ(w.label(), "Kolvaro - Prøvebog - Fakturaer/Kreditnotaer");
  EXPECT_TRUE(shown_invoices()->table()->contains(Fl::focus()));
  EXPECT_EQ(std::string(shown_invoices()->order_choice()->text()), "Prioriteret orden");
  EXPECT_EQ(gui_test::column_texts(*shown_invoices()->table(), 0).size(), 3u);  // the open ones

  w.show_daybook();
  pick_menu_item(w, "&Vis/Fa&kturaer/Kreditnotaer");
  EXPECT_NE(shown_invoices(), nullptr);
}

// show_invoice_number: number order, settled shown, the cursor on the
// invoice. show_invoices_customer: customer order, settled shown, the cursor
// on the customer's first open invoice (its first invoice when all are
// settled; the first row for a customer without invoices).
TEST_F(Invoices_view_test, PresetToAnInvoiceOrACustomer) {
  Kolvaro_main_window& w = window_with_book();
  w.show_invoice_number(Invoice_number{3});
  ASSERT_NE(shown_invoices(), nullptr);
  EXPECT_EQ(std::string(shown_invoices()->order_choice()->text()), "Nummerorden");
  EXPECT_EQ(shown_invoices()->settled_box()->value(), 1);
  EXPECT_EQ(gui_test::column_texts(*shown_invoices()->table(), 0),
            (std::vector<std::string>{"F1", "F2", "F3", "F4"}));
  EXPECT_EQ(cursor_invoice(), "F3");

  struct Case {
    const char* uuid;
    const char* cursor;
  };
  for (const Case& c : {Case{"u-b", "F1"}, Case{"u-z", "F2"}, Case{"u-a", "F3"}, Case{"u-none", "F1"}}) {
    SCOPED_TRACE(c.uuid);
    w.show_invoices_customer(c.uuid);
    ASSERT_NE(shown_invoices(), nullptr);
    EXPECT_EQ(std::string(shown_invoices()->order_choice()->text()), "Ordnet efter kunde");
    EXPECT_EQ(shown_invoices()->settled_box()->value(), 1);
    EXPECT_EQ(cursor_invoice(), c.cursor);
  }
}

TEST_F(Invoices_view_test, StateKeptBetweenVisitsAndDroppedWithTheBook) {
  Kolvaro_main_window& w = window_with_book();
  w.show_invoices();
  gui_test::pick_menu(*shown_invoices()->order_choice(), "Ordnet efter saldo");
  gui_test::click(*shown_invoices()->settled_box());
  shown_invoices()->table()->take_focus();
  gui_test::press_key(w, FL_Down);
  EXPECT_EQ(cursor_invoice(), "F1");
  gui_test::press_key(w, FL_Escape);  // back to the daybook
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(w.view_states().invoices.invoice.to_string(), "F1");

  gui_test::press_shortcut(w, FL_ALT + '7');
  ASSERT_NE(shown_invoices(), nullptr);
  EXPECT_EQ(std::string(shown_invoices()->order_choice()->text()), "Ordnet efter saldo");
  EXPECT_EQ(shown_invoices()->settled_box()->value(), 1);
  EXPECT_EQ(cursor_invoice(), "F1");

  w.drop_current_book();
  EXPECT_EQ(w.view_states().invoices.sort_order, Sort_order::priority);
  EXPECT_FALSE(w.view_states().invoices.invoice.is_valid());
  EXPECT_FALSE(w.view_states().invoices.show_settled);
}

// "Vis ku&nde" reaches the customers view with the row's customer.
TEST_F(Invoices_view_test, ShowCustomerOpensTheCustomersView) {
  Kolvaro_main_window& w = window_with_book();
  w.show_invoice_number(Invoice_number{2});
  gui_test::click(*gui_test::find_button(*shown_invoices(), "Vis ku&nde"));
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::customers; }, 5.0,
                       "the customers view");
  EXPECT_EQ(w.view_states().customers_position, "u-z");
}

// Each of the view's keys does its own thing: Alt+O ticks "Vis &også
// udlignede", Alt+N shows the customer ("Vis ku&nde"), and neither is the
// menu "F&unktioner"'s Alt+U.
TEST_F(Invoices_view_test, SettledAndCustomerHaveTheirOwnLetters) {
  Kolvaro_main_window& w = window_with_book();
  w.show_invoice_number(Invoice_number{2});
  ASSERT_NE(shown_invoices(), nullptr);
  gui_test::press_key(w, 'o', FL_ALT);
  EXPECT_EQ(shown_invoices()->settled_box()->value(), 0) << "the settled ones left out";
  EXPECT_EQ(gui_test::column_texts(*shown_invoices()->table(), 0), (std::vector<std::string>{"F1", "F2", "F4"}));
  EXPECT_EQ(w.now_showing_type(), Showing_type::invoices);
  gui_test::press_key(w, 'o', FL_ALT);
  EXPECT_EQ(shown_invoices()->settled_box()->value(), 1);
  gui_test::press_key(w, 'n', FL_ALT);
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::customers; }, 5.0,
                       "the customers view");
  EXPECT_EQ(w.view_states().customers_position, "u-z");
}

// A book opened without debtor accounting never starts in the invoices view,
// which its menu does not offer.
TEST_F(Invoices_view_test, NotTheFirstViewOfABookWithoutDebtors) {
  create_backed_up_book(data, "Uden debitorer");
  Kolvaro_main_window& w = make_window();
  w.open_book("Uden debitorer");
  ASSERT_TRUE(w.book().is_valid());
  EXPECT_NE(w.now_showing_type(), Showing_type::invoices);
  EXPECT_EQ(shown_invoices(), nullptr);
}

}  // namespace
}  // namespace sarnik::test
