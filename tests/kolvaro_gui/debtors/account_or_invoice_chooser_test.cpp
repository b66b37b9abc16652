// The chooser of the daybook's account column: which window opens, switching
// between the account and invoice lists, and what the field makes of the
// answer.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/account_or_invoice_chooser.hpp"
#include "kolvaro_gui/debtors/invoice_selection_table.hpp"
#include "kolvaro_gui/toolkit/account_or_invoice_number_input_field.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Account_or_invoice_chooser_test : public gui_test::Gui_test {};

// A debtor book with customers and invoices 15 (settled), 17 and 21 (a
// credit note without postings).
void fill_debtor_book(Book& book) {
  // The second argument turns on debtor accounting, without which the chooser offers accounts
  // only.
  gui_test::fill_chooser_book(book, true);
  gui_test::add_customer(book, "u-1", "bag", "Bageriet ApS");
  gui_test::add_test_invoice(book, 15, "u-1", "100,00");
  gui_test::add_test_invoice(book, 17, "u-1", "250,00");
  // No customer is added under "u-9", so the invoice list shows this invoice with an empty name.
  gui_test::add_test_invoice(book, 21, "u-9", "-40,00");
  // F15 gets 100,00 and then -100,00 and ends at 0,00, F17 stays at 250,00, and F21 is left
  // without a line. Each posting has its counterpart on an ordinary account, so the book balances.
  gui_test::post(book, "F15", "100,00");
  gui_test::post(book, "1000", "-100,00");
  gui_test::post(book, "F15", "-100,00");
  gui_test::post(book, "5000", "100,00");
  gui_test::post(book, "F17", "250,00");
  gui_test::post(book, "1000", "-250,00");
}

// The longer title needs both debtor accounting and at least one invoice; debtor accounting alone
// still gives the plain account chooser.
TEST_F(Account_or_invoice_chooser_test, TitleByDebtorAccountingAndInvoices) {
  struct Case {
    const char* name;
    bool debtor;
    bool invoice;
    const char* title;
  };
  const Case cases[] = {
      {"no debtor accounting", false, false, "Vælg konto"},
      {"debtor accounting, no invoices", true, false, "Vælg konto"},
      {"debtor accounting and an invoice", true, true, "Vælg konto eller fakturanummer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    gui_test::fill_chooser_book(book, c.debtor);
    if (c.invoice) gui_test::add_test_invoice(book, 17, "u-1", "10,00");
    gui_test::Modal_driver driver;
    // Queued before the call, because select_account_or_invoice returns only when its window is
    // closed.
    driver.expect_title(c.title).key(FL_Escape);
    const Account_or_invoice_number answer = select_account_or_invoice(book);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(answer.is_valid());
    // A cancelled choice is an invalid number that still counts as an account, so callers must ask
    // is_valid() first.
    EXPECT_TRUE(answer.is_account());
  }
}

// The lists share one place; each switch shows one and focuses it, a second
// "Vis &Fakturaer" changes nothing; each list keeps its cursor.
TEST_F(Account_or_invoice_chooser_test, SwitchingBetweenTheLists) {
  Book book;
  fill_debtor_book(book);
  Account_selection_table* accounts = nullptr;
  Invoice_selection_table* invoices = nullptr;
  // Reads the two pointers that the first step below fills in, so it may be called only from that
  // step on and while the window is open.
  auto shown = [&] { return std::pair<bool, bool>{accounts->visible() != 0, invoices->visible() != 0}; };
  gui_test::Modal_driver driver;
  driver.expect_title("Vælg konto eller fakturanummer")
      .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"Vis &Konti", "Fortryd (Esc)", "Vis &Fakturaer", "OK (Enter)"}));
        // The lists belong to the chooser's window, so these pointers hold only until it closes.
        accounts = gui_test::find_widget<Account_selection_table>(w);
        invoices = gui_test::find_widget<Invoice_selection_table>(w);
        ASSERT_NE(accounts, nullptr);
        ASSERT_NE(invoices, nullptr);
        // The account list comes first, even when there are invoices.
        EXPECT_EQ(shown(), (std::pair<bool, bool>{true, false}));
        EXPECT_EQ(Fl::focus(), accounts);
        EXPECT_EQ(gui_test::column_texts(*invoices, 0), (std::vector<std::string>{"F15", "F17", "F21"}));
        // F21 has no postings, so no balance.
        EXPECT_EQ(gui_test::column_texts(*invoices, 5), (std::vector<std::string>{"0,00", "250,00", ""}));
        // A credit note has a negative amount in column 4, while its balance in column 5 is empty
        // and not 0,00 as for the settled F15.
        EXPECT_EQ(gui_test::column_texts(*invoices, 4)[2], "-40,00");
      })
      .key(FL_Down)
      .press("Vis &Fakturaer")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
        EXPECT_EQ(shown(), (std::pair<bool, bool>{false, true}));
        EXPECT_EQ(Fl::focus(), invoices);
        // Equal position and size: the switch hides one list and shows the other in the same
        // place.
        EXPECT_EQ(invoices->x(), accounts->x());
        EXPECT_EQ(invoices->y(), accounts->y());
        EXPECT_EQ(invoices->w(), accounts->w());
        EXPECT_EQ(invoices->h(), accounts->h());
      })
      .key(FL_Down)
      .key(FL_Down)
      .press("Vis &Fakturaer")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
        EXPECT_EQ(shown(), (std::pair<bool, bool>{false, true}));
        // Two Down keys took the cursor from row 0 to row 2. Pressing the button for the list
        // already shown must not set it back.
        EXPECT_EQ(invoices->cursor_row(), 2);
      })
      .press("Vis &Konti")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
        EXPECT_EQ(shown(), (std::pair<bool, bool>{true, false}));
        EXPECT_EQ(Fl::focus(), accounts);
        // Still at row 1, from the single Down before the first switch; the keys pressed in the
        // invoice list didn't move it.
        EXPECT_EQ(accounts->cursor_row(), 1);
      })
      .press("Vis &Fakturaer")
      .key(FL_Enter);
  const Account_or_invoice_number answer = select_account_or_invoice(book);
  EXPECT_TRUE(driver.finished());
  // Enter takes the row of the list shown, here the kept row 2, F21. The account list's row 1
  // plays no part.
  EXPECT_EQ(answer, Account_or_invoice_number{Invoice_number{21}});
}

// In the field: invoice 17 chosen with F2 gives "F17", told once; a double
// click on an account row takes the account; OK on a sum account closes the
// window and changes nothing; Esc changes nothing.
TEST_F(Account_or_invoice_chooser_test, FieldTakesTheChoice) {
  Book book;
  fill_debtor_book(book);
  // Counts the field's change messages, so that a choice told twice, or a cancelled one told at
  // all, shows up.
  gui_test::Change_counter changes;
  Window window(300, 100, "Kassekladde");
  // The chooser is handed in as a function, and the field calls it with the book for both F2 and
  // its button.
  account_or_invoice_number_input_field field(10, 10, 200, 30, &changes.handler, &book, select_account_or_invoice);
  window.end();
  gui_test::show_and_draw(window);
  field.take_focus();
  {
    gui_test::Modal_driver driver;
    // Rows are F15, F17, F21, so one Down gives 17. The block ends this driver before the next one
    // starts.
    driver.press("Vis &Fakturaer").key(FL_Down).key(FL_Enter);
    gui_test::press_key(window, FL_F + 2);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(field.get_text(), "F17");
  EXPECT_EQ(changes.count, 1);
  // Focus is back in the field after the window closes, so F2 works again below without a click.
  EXPECT_TRUE(field.contains(Fl::focus()));
  {
    gui_test::Modal_driver driver;
    driver.key(FL_Down).key(FL_Enter);  // 1099, a sum account
    // Opened with the button this time, which leads to the same chooser as F2.
    gui_test::click(*field.button_);
    EXPECT_TRUE(driver.finished());
  }
  {
    gui_test::Modal_driver driver;
    // Switching lists before Esc must not count as a choice either.
    driver.press("Vis &Fakturaer").key(FL_Escape);
    gui_test::press_key(window, FL_F + 2);
    EXPECT_TRUE(driver.finished());
  }
  // Covers both blocks above: the sum account and Esc each leave the text at "F17" and the count
  // at 1.
  EXPECT_EQ(field.get_text(), "F17");
  EXPECT_EQ(changes.count, 1);
  {
    gui_test::Modal_driver driver;
    driver.then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
      auto* accounts = gui_test::find_widget<Account_selection_table>(w);
      ASSERT_NE(accounts, nullptr);
      // Row 3 is account 5000; the double click both chooses and closes, so no further step is
      // queued.
      gui_test::double_click_row(*accounts, 3);
    });
    gui_test::press_key(window, FL_F + 2);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(field.get_text(), "5000");
  EXPECT_EQ(changes.count, 2);
  EXPECT_TRUE(field.contains(Fl::focus()));
}

TEST_F(Account_or_invoice_chooser_test, InvoiceTableResult) {
  Book book;
  fill_debtor_book(book);
  // The table is given a pointer to these rows, so they must outlive it, as must the context.
  const std::vector<Invoice_with_balance> rows = book.get_invoices_with_balance();
  Invoices_panel_context context;
  // The invoice named in the context sets the starting row: 17 is the second of 15, 17 and 21, so
  // row 1.
  context.invoice = Invoice_number{17};
  Window window(600, 300, "Fakturaer");
  Invoice_selection_table table(10, 10, 580, 280, Invoice_selection_callbacks{&rows, &context, {}, {}, {}, true});
  window.end();
  EXPECT_EQ(table.cursor_row(), 1);
  EXPECT_EQ(table.get_result().number, Invoice_number{17});
  EXPECT_EQ(table.get_result().customer_name, "Bageriet ApS");
  context.invoice = Invoice_number{99};
  // The context is read again here; invoice 99 isn't in the list, so the cursor goes to row 0.
  table.update();
  EXPECT_EQ(table.cursor_row(), 0);
  // The last name is empty because invoice 21 belongs to a customer the book doesn't have.
  EXPECT_EQ(gui_test::column_texts(table, 1), (std::vector<std::string>{"Bageriet ApS", "Bageriet ApS", ""}));

  const std::vector<Invoice_with_balance> none;
  Invoice_selection_table empty(10, 10, 580, 280, Invoice_selection_callbacks{&none, &context, {}, {}, {}, true});
  // Started just before the call, so that the log holds what get_result() writes on an empty list.
  gui_test::Log_capture log(logging::severity_level::error);
  EXPECT_FALSE(empty.get_result().number.is_valid());
  // With no rows the selection covers none, from row 0 up to but not including row 0. That is
  // logged as an error, and the result is an invalid invoice number rather than a read beyond the
  // list.
  EXPECT_EQ(log.count("Invoice_selection_table::get_result, unexpected selection rb 0, re 0, cb 0, ce 1, cr 0, cc 0, "
                      "sr 0, sc 0"),
            1u);
}

}  // namespace
}  // namespace sarnik
