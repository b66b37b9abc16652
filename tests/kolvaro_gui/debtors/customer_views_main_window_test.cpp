// The customers view and the customer account sheet in the main window: both
// open from "&Debitormodul", the jump from one to the other, and the customer
// each remembers across view switches; the invoice dialogues whose working
// folder cannot be made.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <filesystem>
#include <fstream>

#include "kolvaro_engine/temporary_directory.hpp"

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet_panel.hpp"
#include "kolvaro_gui/debtors/customers_panel.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/debtors/invoices_panel.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::test {
namespace {

class Customer_views_test : public Main_window_fixture {
 protected:
  void SetUp() override {
    Main_window_fixture::SetUp();
    gui_test::store_debtor_book(data, {gui_test::customer("u1", "a", "Anders"), gui_test::customer("u2", "b", "Bent")},
                                {gui_test::invoice(5, "u2", "80,00")});
    mark_backed_up(data, "Kundebog");
  }
};

TEST_F(Customer_views_test, OpenedFromTheDebtorMenuAndJoinedByTheJump) {
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  pick_menu_item(w, "&Debitormodul/K&undekonto");
  auto* sheet = dynamic_cast<Customer_account_sheet_panel*>(w.shown_panel());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->customer_field()->get_text(), "Anders") << "the first customer";
  pick_menu_item(w, "&Debitormodul/&Kunder");
  auto* customers = dynamic_cast<Customers_panel*>(w.shown_panel());
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Kundebog - Kunder");
  EXPECT_EQ(gui_test::column_texts(*customers->table(), 1), (std::vector<std::string>{"Anders", "Bent"}));
  EXPECT_EQ(Fl::focus(), customers->table());

  gui_test::press_key(w, FL_Down);
  gui_test::press_key(w, 'o', FL_ALT);  // "Vis kundek&onto"
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::customer_account_sheet; }, 5.0,
                       "the customer account sheet");
  sheet = dynamic_cast<Customer_account_sheet_panel*>(w.shown_panel());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Kundebog - Kundekonto");
  EXPECT_EQ(sheet->customer_field()->get_text(), "Bent");
  EXPECT_EQ(w.view_states().customer_account_sheet_customer, "u2");
  EXPECT_EQ(w.view_states().customers_position, "u2") << "the list remembers its cursor";

  // Esc shows the list again, on Bent.
  gui_test::press_key(w, FL_Escape);
  customers = dynamic_cast<Customers_panel*>(w.shown_panel());
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(customers->table()->internal_get_selection().sr, 1);

  // The sheet from the menu opens on the remembered customer.
  pick_menu_item(w, "&Debitormodul/K&undekonto");
  sheet = dynamic_cast<Customer_account_sheet_panel*>(w.shown_panel());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->customer_field()->get_text(), "Bent");
}

// The customers view and the invoices view lead to each other: a customer's
// invoices, and from an invoice its customer in the list and its account.
TEST_F(Customer_views_test, InvoicesOfACustomerAndBack) {
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  pick_menu_item(w, "&Debitormodul/&Kunder");
  gui_test::press_key(w, FL_Down);
  gui_test::press_key(w, 't', FL_ALT);  // "Vis fak&turaer"
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::invoices; }, 5.0, "the invoices");
  auto* invoices = dynamic_cast<Invoices_panel*>(w.shown_panel());
  ASSERT_NE(invoices, nullptr);
  EXPECT_EQ(invoices->table()->get_result().customer_uuid, "u2") << "on Bent's invoice";

  gui_test::press_key(w, 'n', FL_ALT);  // "Vis ku&nde"
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::customers; }, 5.0, "the customers");
  auto* customers = dynamic_cast<Customers_panel*>(w.shown_panel());
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(customers->table()->internal_get_selection().sr, 1) << "on Bent";

  gui_test::press_key(w, 't', FL_ALT);
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::invoices; }, 5.0, "the invoices again");
  gui_test::press_key(w, 'k', FL_ALT);  // "Vis &kundekonto"
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::customer_account_sheet; }, 5.0,
                       "the customer account sheet");
  auto* sheet = dynamic_cast<Customer_account_sheet_panel*>(w.shown_panel());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->customer_field()->get_text(), "Bent");
}

// The working folder of an invoice dialogue cannot be made (here a file
// stands where the program's temporary folder was): told in Danish as the
// start tells it, naming the program's temporary folder (not the working
// folder's internal name), why and what to do, and the view comes back.
TEST_F(Customer_views_test, AnInvoiceDialogueWhoseWorkingFolderCannotBeMadeSaysWhy) {
  testing::Temp_folder scratch;
  const Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", scratch.path());
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  pick_menu_item(w, "&Debitormodul/&Kunder");
  std::filesystem::remove(temporary.folder());
  std::ofstream(temporary.folder()) << "ikke en mappe";
  for (const char* command : {"&Debitormodul/&Ny faktura/kreditnota",
                              "&Debitormodul/&Bogfør eksisterende faktura/kreditnota"}) {
    SCOPED_TRACE(command);
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro")
        .expect_text("Den midlertidige mappe\n\"" + temporary.folder().string() +
                     "\"\nkan ikke bruges: En del af stien er ikke en mappe.\n\nSæt miljøvariablen TMPDIR til en "
                     "mappe, du kan skrive i.")
        .press("Luk");
    pick_menu_item(w, command);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(w.now_showing_type(), Showing_type::customers);
  }
  std::filesystem::remove(temporary.folder());
}

}  // namespace
}  // namespace sarnik::test
