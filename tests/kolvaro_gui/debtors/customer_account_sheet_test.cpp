// The customer account sheet: one customer's lines on the debtor account with
// the running balance, the customer field that switches it, the jumps to the
// journal and the voucher files, and the customer chooser.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet_panel.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using gui_test::customer;
using gui_test::invoice;
using Rows = std::vector<std::vector<std::string>>;

class Customer_account_sheet_test : public gui_test::Debtor_book_test {
 protected:
  // Anders (u1) has invoice F10 and credit note F11, Bent (u2) invoice F12.
  void store_customers_book() {
    store_book({customer("u1", "a", "Anders"), customer("u2", "b", "Bent")},
               {invoice(10, "u1", "1000,00"), invoice(11, "u1", "-200,00"), invoice(12, "u2", "500,00")});
    // The posting order differs from the date order on purpose: the credit note of 20 March is
    // posted before the part payment of 10 March. By date Anders runs 1.000,00, then 600,00 and
    // 400,00, and Bent 500,00, then 0,00.
    post("F12", Simple_date(2024, 3, 1), "Faktura Bent", "F12", "500,00");
    post("F10", Simple_date(2024, 3, 5), "Faktura", "F10", "1000,00");
    post("F11", Simple_date(2024, 3, 20), "Kreditnota", "F11", "-200,00");
    post("7", Simple_date(2024, 3, 10), "Delbetaling", "F10", "-400,00");
    post("8", Simple_date(2024, 3, 10), "Bent betaler", "F12", "-500,00");
  }
  // The panel was built with the requests, the book and the remembered customer, so its window
  // goes before the base class clears up.
  void TearDown() override {
    window.reset();
    Debtor_book_test::TearDown();
  }
  // Builds the sheet for the customer in remembered, which a test may set beforehand; the panel
  // writes the customer it really shows back to the same string.
  Customer_account_sheet_panel& open() {
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_,
                                      "Kundekonto");
    panel = add_widget<Customer_account_sheet_panel>(requests, book, remembered);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  // Reads the texts as displayed, amounts and dates formatted, and afresh at each call, since
  // changing the customer changes the lines.
  Rows rows() {
    Rows all;
    Expanding_input_table& table = *panel->table();
    for (std::int64_t r = 0; r < table.rows(); ++r) {
      std::vector<std::string> row;
      for (std::int64_t c = 0; c < table.columns(); ++c) row.push_back(table.get_display_text(r, c, true));
      all.push_back(row);
    }
    return all;
  }
  // Types a text into the customer field and presses Enter.
  void type_customer(const std::string& text) {
    gui_test::click(*panel->customer_field());
    // Marks the old text so that the typed one replaces it; otherwise it would be added to the
    // name already there.
    gui_test::press_key(*window, 'a', FL_CTRL);
    // The line break at the end is the Enter that makes the field take the text.
    gui_test::type_text(*window, text + "\n");
  }

  // Writes down the jumps asked for, such as "show_journal(F12)", in place of a main window that
  // would carry them out.
  sarnik::testing::Recorded_requests requests;
  // A customer's uuid, read and written by the panel; empty means no customer.
  std::string remembered;
  std::unique_ptr<Window> window;
  Customer_account_sheet_panel* panel = nullptr;
};

TEST_F(Customer_account_sheet_test, OneCustomersLinesInDateOrderWithTheRunningBalance) {
  store_customers_book();
  Customer_account_sheet_panel& p = open();
  // Nothing was remembered, so the sheet picks u1 itself and remembers it.
  EXPECT_EQ(remembered, "u1") << "the first customer in uuid order";
  EXPECT_EQ(p.customer_field()->display_->label(), std::string("Anders"));
  EXPECT_EQ(rows(), (Rows{{"2024-03-05", "F10", "Faktura", "1.000,00", "1.000,00"},
                          {"2024-03-10", "7", "Delbetaling", "-400,00", "600,00"},
                          {"2024-03-20", "F11", "Kreditnota", "-200,00", "400,00"}}));
  EXPECT_EQ(p.table()->print_headings, (std::vector<std::string>{"Kundekonto: Anders", "Kundebog"}));
  // Focus starts in the table, not in the customer field, so the arrow keys move between lines at
  // once.
  EXPECT_EQ(Fl::focus(), p.table());

  // Another customer's shortcut and Enter: that customer, remembered.
  type_customer("B");
  EXPECT_EQ(rows(), (Rows{{"2024-03-01", "F12", "Faktura Bent", "500,00", "500,00"},
                          {"2024-03-10", "8", "Bent betaler", "-500,00", "0,00"}}));
  EXPECT_EQ(remembered, "u2");
  EXPECT_EQ(p.table()->print_headings, (std::vector<std::string>{"Kundekonto: Bent", "Kundebog"}));

  // A text that names nobody: an empty sheet and no remembered customer.
  type_customer("Carl");
  // The sheet is emptied instead of keeping Bent's lines under a name that isn't his, and the
  // headings go with them.
  EXPECT_EQ(rows(), Rows{});
  EXPECT_EQ(remembered, "");
  EXPECT_TRUE(p.table()->print_headings.empty());

  // The chooser (F2 in the field) picks Bent.
  gui_test::Modal_driver driver;
  // The list starts at Anders, so one Down gives Bent.
  driver.key(FL_Down).key(FL_Enter);
  gui_test::click(*p.customer_field());
  gui_test::press_key(*window, FL_F + 2);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(remembered, "u2");
  EXPECT_EQ(rows().size(), 2u);

  // The name as it shows where it was copied from, with a no-break space
  // after it: that customer, shown by its name.
  type_customer("ANDERS\u00A0");
  EXPECT_EQ(remembered, "u1");
  // The field shows the stored name, not the capitals and the no-break space that were typed.
  EXPECT_EQ(p.customer_field()->get_text(), "Anders");
  EXPECT_EQ(rows().size(), 3u);
}

// Two lines of one customer on one day keep their posting order, also when
// they are on different invoices; the printout is headed by the customer's
// name and the book's name.
TEST_F(Customer_account_sheet_test, SameDayInPostingOrderAndPrinted) {
  store_customers_book();
  // Both are posted last but dated 5 March, so they belong after the invoice of that day and
  // before the payment of 10 March. The balance runs 1.000,00, 1.050,00, 1.075,00, then 675,00 and
  // 475,00.
  post("9", Simple_date(2024, 3, 5), "Rest af F11", "F11", "50,00");
  post("10", Simple_date(2024, 3, 5), "Rykker", "F10", "25,00");
  Customer_account_sheet_panel& p = open();
  EXPECT_EQ(rows(), (Rows{{"2024-03-05", "F10", "Faktura", "1.000,00", "1.000,00"},
                          {"2024-03-05", "9", "Rest af F11", "50,00", "1.050,00"},
                          {"2024-03-05", "10", "Rykker", "25,00", "1.075,00"},
                          {"2024-03-10", "7", "Delbetaling", "-400,00", "675,00"},
                          {"2024-03-20", "F11", "Kreditnota", "-200,00", "475,00"}}));

  const std::string text = gui_test::printed_text(p);
  EXPECT_NE(text.find("Kundekonto: Anders"), std::string::npos) << text;
  EXPECT_NE(text.find("Kundebog"), std::string::npos) << text;
  // The printed lines are looked up with the same dates, texts and running balances as on the
  // screen, and in the same order.
  const std::size_t first = text.find("2024-03-05 F10 Faktura 1.000,00 1.000,00");
  const std::size_t last = text.find("2024-03-20 F11 Kreditnota -200,00 475,00");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, last) << text;
}

TEST_F(Customer_account_sheet_test, RelatedEntriesAndVoucherFilesOfTheCursorRow) {
  store_customers_book();
  // Starts at Bent, whose two rows carry the vouchers F12 and 8, so each request shows which row
  // it came from.
  remembered = "u2";
  Customer_account_sheet_panel& p = open();
  EXPECT_EQ(gui_test::menu_labels(*p.table()),
            (std::vector<std::string>{"Vis samhørende &posteringer", "Vis &bilagsfiler ---", "Kopiér", "Kopiér alt"}));
  // The cursor is still at row 0, so the button asks for voucher F12.
  gui_test::click(*gui_test::find_button(*window, "Vis samhørende &posteringer"));
  const Table_rectangle second = p.table()->cell_rectangle({1, 2, 3});
  gui_test::click_at(*window, second.x + second.w / 2, second.y + second.h / 2);
  // The shortcut acts on row 1, where the click has just put the cursor, and so does the menu
  // entry after it: both ask for voucher 8.
  gui_test::press_key(*window, 'b', FL_ALT);
  gui_test::choose_menu_item(*p.table(), "Vis samhørende &posteringer");
  // The jumps wait in the event loop and are carried out only when events are run.
  EXPECT_TRUE(requests.calls.empty()) << "posted, not run";
  // Runs events until all three requests have come, for at most five seconds; they arrive in the
  // order they were made.
  gui_test::pump_until([&] { return requests.calls.size() == 3; }, 5.0, "three requests");
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_journal(F12)", "show_vouchers(8)", "show_journal(8)"}));
}

TEST_F(Customer_account_sheet_test, NoCustomerGivesAnEmptySheetAndNoJumps) {
  store_customers_book();
  // A uuid that no customer has. Unlike an empty string, which gives the first customer, it leaves
  // the sheet empty, and the stale uuid is cleared.
  remembered = "deleted meanwhile";
  Customer_account_sheet_panel& p = open();
  EXPECT_EQ(p.customer_field()->get_text(), "");
  EXPECT_EQ(rows(), Rows{});
  EXPECT_EQ(remembered, "");
  p.show_related_entries();
  p.show_voucher_files();
  // Jumps arrive through the event loop, so without this pause the check would pass even if one
  // were on its way.
  gui_test::pump(0.05);
  EXPECT_TRUE(requests.calls.empty());
}

TEST_F(Customer_account_sheet_test, BookWithoutCustomers) {
  // With no customers there is no first one to fall back on, so the remembered customer stays
  // empty.
  store_book({}, {});
  Customer_account_sheet_panel& p = open();
  EXPECT_EQ(p.customer_field()->get_text(), "");
  EXPECT_EQ(rows(), Rows{});
  EXPECT_EQ(remembered, "");
}

TEST_F(Customer_account_sheet_test, ChooserLeavesTheResultAsGivenWhenCancelled) {
  store_customers_book();
  // The parameters hold a pointer to this list, so it must live as long as the chooser uses it.
  std::vector<Customer> customers = book.get_customers().all();
  Customer_table_parameters parameters;
  parameters.customers = &customers;
  parameters.book = &book;
  // Filled beforehand with a customer the list doesn't have, so that any write by the cancelled
  // chooser would show.
  std::vector<Customer> result{customer("x", "x", "Som givet")};
  gui_test::Modal_driver driver;
  // Down moves the cursor first, so Esc must give up a choice already under way.
  driver.dialogue("Vælg kunde").key(FL_Down).key(FL_Escape);
  select_customer("Vælg kunde", parameters, &result);
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].name, "Som givet");

  // OK on an empty list gives an empty result.
  std::vector<Customer> none;
  parameters.customers = &none;
  gui_test::Modal_driver ok;
  ok.dialogue("Vælg kunde").key(FL_Enter);
  // The result still holds "Som givet" from above, so finding it empty shows that OK cleared it
  // and didn't just leave it alone.
  select_customer("Vælg kunde", parameters, &result);
  EXPECT_TRUE(ok.finished());
  EXPECT_TRUE(result.empty());
}

TEST(Customer_account_sheet_rows, LinesOfOtherCustomersAndNotOnInvoicesAreLeftOut) {
  // Makes a journal line in which only sequence number, account and amount differ; the date is the
  // same for all, so sorting by date can't change the order.
  auto line = [](int sequence, const char* account, const char* amount) {
    return Journal_entry{Sequence_number{sequence}, "s", Transaction_or_invoice_number("1"), Simple_date(2024, 5, 1),
                         "t", Account_or_invoice_number(account), Money(amount)};
  };
  gui_test::Log_capture log(logging::severity_level::error);
  const std::vector<Customer_account_sheet_row> rows = customer_account_sheet_rows(
      {line(1, "F1", "100,00"), line(2, "5100", "7,00"), line(3, "F2", "50,00"), line(4, "F1", "-30,00")},
      {Invoice_number{1}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].balance, Money("100,00"));
  EXPECT_EQ(rows[1].line.sequence_number, Sequence_number{4});
  // 100,00 less 30,00: neither the 7,00 nor the 50,00 of the lines left out may enter the running
  // balance.
  EXPECT_EQ(rows[1].balance, Money("70,00"));
  // A line on no invoice at all doesn't belong on the debtor account, so it is logged with its
  // number and account before it is skipped.
  EXPECT_EQ(log.count("Customer account sheet: line 2 of the debtor account is not on an invoice (account '5100'), "
                      "skipped"),
            1u);
}

}  // namespace
}  // namespace sarnik
