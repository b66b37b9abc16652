// The customer chooser: the customers by shortcut in Danish order, their
// balances, the typed-text jump, and the customer field that opens it.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// Drives the customer chooser, its table and the field that opens it over one small book that
// SetUp() builds again for each test. The chooser is modal, so the steps of a Modal_driver are
// queued first, the call or key press that opens the dialogue then runs them until it closes, and
// the result is checked last. Rows are numbered from 0 in the order abe, bag, Zulu, ærø, Åen, and
// the row numbers in the tests rest on that order.
class Customer_chooser_test : public gui_test::Gui_test {
 protected:
  // Uuids in another order than the shortcuts; "Åen" has an open invoice,
  // "Zulu" a credit note.
  void SetUp() override {
    Gui_test::SetUp();
    gui_test::fill_chooser_book(book, true);
    gui_test::add_customer(book, "u-1", "Åen", "Åens Bageri");
    gui_test::add_customer(book, "u-2", "bag", "Bageriet ApS");
    gui_test::add_customer(book, "u-3", "Zulu", "Zulu Import");
    gui_test::add_customer(book, "u-4", "ærø", "Ærø Fisk");
    gui_test::add_customer(book, "u-5", "abe", "Abeburet");
    gui_test::add_test_invoice(book, 3, "u-1", "500,00");
    gui_test::add_test_invoice(book, 4, "u-3", "-75,00");
    // Each amount is posted twice with opposite signs, here 500,00 on F3 and -500,00 on 1000, so
    // that the postings sum to zero.
    gui_test::post(book, "F3", "500,00");
    gui_test::post(book, "1000", "-500,00");
    gui_test::post(book, "F4", "-75,00");
    gui_test::post(book, "1000", "75,00");
  }
  Book book;
};

TEST_F(Customer_chooser_test, ListedByShortcutInDanishOrder) {
  Customer chosen;
  gui_test::Modal_driver driver;
  driver.expect_title("")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Fortryd (Esc)", "OK (Enter)"}));
        auto* table = gui_test::find_widget<Customer_table>(w);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns(), 5);
        // Letter case does not count, so Zulu comes after bag; Danish puts æ and then å after z.
        EXPECT_EQ(gui_test::column_texts(*table, 0), (std::vector<std::string>{"abe", "bag", "Zulu", "ærø", "Åen"}));
        EXPECT_EQ(gui_test::column_texts(*table, 1)[4], "Åens Bageri");
        EXPECT_EQ(gui_test::column_texts(*table, 4),
                  (std::vector<std::string>{"0,00", "0,00", "-75,00", "0,00", "500,00"}));
        EXPECT_EQ(table->cursor_row(), 0);
      })
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, 'z', 0, "z"); })
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        // The typed z moves the cursor from abe on row 0 to Zulu on row 2, and Enter then returns
        // u-3.
        EXPECT_EQ(gui_test::find_widget<Customer_table>(w)->cursor_row(), 2);
      })
      .key(FL_Enter);
  chosen = choose_customer(book);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(chosen.internal_uuid, "u-3");

  gui_test::Modal_driver cancel;
  // Down moves off the first row, yet Escape still gives back a customer with an empty uuid.
  cancel.key(FL_Down).key(FL_Escape);
  EXPECT_TRUE(choose_customer(book).internal_uuid.empty());
  EXPECT_TRUE(cancel.finished());
}

TEST_F(Customer_chooser_test, FieldShowsTheChosenCustomer) {
  gui_test::Change_counter changes;
  Window window(400, 100, "Kundekonto");
  Place p(10, 10, 10, 40);
  auto* field = Widget_factory::create<Customer_display_and_input>(
      &p, 250, 30, &book, &changes.handler, [](const Book& b) { return choose_customer(b); });
  window.end();
  gui_test::show_and_draw(window);
  gui_test::click(*field->display_);
  gui_test::Modal_driver driver;
  driver.key(FL_Down).key(FL_Enter);
  // F2 opens the chooser from the field; Down goes from abe to bag, whose name is Bageriet ApS.
  gui_test::press_key(window, FL_F + 2);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(field->get_text(), "Bageriet ApS");
  EXPECT_EQ(field->customer().internal_uuid, "u-2");
  EXPECT_STREQ(field->display_->label(), "Bageriet ApS");
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(field->contains(Fl::focus()));
}

TEST_F(Customer_chooser_test, AllFieldsAndTheSelectedCustomers) {
  std::vector<Customer> customers = book.get_customers().all();
  sort_customers(customers);
  Customer_table_parameters parameters;
  // The table is handed addresses, so the list and the book are declared before it and outlive it.
  parameters.customers = &customers;
  parameters.book = &book;
  parameters.all_fields = true;
  parameters.table_style = 4;
  Window window(900, 300, "Kunder");
  Customer_table table(10, 10, 880, 280, parameters);
  window.end();
  ASSERT_EQ(table.columns(), 12);
  EXPECT_EQ(table.get_column_layout(11).heading, "note2");
  // Rows 1 to 3, both ends included, give three customers: bag, Zulu and ærø.
  table.set_selection(1, 0, 3, 11);
  const std::vector<Customer> chosen = table.get_result();
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0].shortcut, "bag");
  EXPECT_EQ(chosen[2].shortcut, "ærø");
}

}  // namespace
}  // namespace sarnik
