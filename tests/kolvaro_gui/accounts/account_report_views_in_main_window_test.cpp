#include "kolvaro_gui/gui_test_kit.hpp"
// The balance, voucher-number and VAT code views opened from their menu items
// in the main window: their titles, the balance's state kept across views
// and forgotten with the book, and "Vis konto" reaching the account sheet.
#include <string>

#include "kolvaro_gui/accounts/balance_panel.hpp"
#include "kolvaro_gui/accounts/balance_test_support.hpp"
#include "kolvaro_gui/accounts/transaction_numbers_panel.hpp"
#include "kolvaro_gui/accounts/vat_codes_panel.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"

namespace sarnik::test {
namespace {

class Account_report_views_test : public Main_window_fixture {
 protected:
  // The example book stored as "Min bog" and opened in the window, its
  // journal posted in memory.
  Kolvaro_main_window& open_example() {
    Book stored;
    balance_test::fill_example_chart(stored);
    create_backed_up_book(data, "Min bog", stored.get_layout());
    Kolvaro_main_window& w = make_window();
    w.open_book("Min bog");
    balance_test::post_example_vouchers(w.book());
    return w;
  }
};

TEST_F(Account_report_views_test, MenuItemsOpenTheViews) {
  Kolvaro_main_window& w = open_example();
  gui_test::pick_menu(*w.menu_bar(), "&Vis/O&versigt over anvendte bilagsnumre");
  auto* numbers = dynamic_cast<Transaction_numbers_panel*>(w.shown_panel());
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Min bog - Oversigt over anvendte bilags- og fakturanumre");
  EXPECT_EQ(balance_test::table_texts(*numbers->table()),
            (std::vector<std::vector<std::string>>{{"1", "2", ""}}));

  gui_test::pick_menu(*w.menu_bar(), "&Vis/&Momskoder");
  auto* vat = dynamic_cast<Vat_codes_panel*>(w.shown_panel());
  ASSERT_NE(vat, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Min bog - Momskoder");
  EXPECT_EQ(vat->text().rfind("Momskoder for regnskabet Min bog\n\nS: 25%", 0), 0u) << vat->text();

  gui_test::pick_menu_by_shortcut(w, *w.menu_bar(), FL_ALT + '6');
  auto* balance = dynamic_cast<Balance_panel*>(w.shown_panel());
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(w.now_showing_type(), Showing_type::balance);
  EXPECT_EQ(std::string(w.label()),
            "Kolvaro - Min bog - Resultat og balance for perioden 2024-01-01 til 2024-12-31");
  EXPECT_EQ(balance->table()->rows(), 7);
  EXPECT_EQ(Fl::focus(), balance->table());
}

// Ctrl+K ("Kopiér alt") in the voucher-number overview works as soon as the
// view is shown, before the table is clicked.
TEST_F(Account_report_views_test, CtrlKCopiesTheVoucherNumbersBeforeAClick) {
  Kolvaro_main_window& w = open_example();
  gui_test::pick_menu(*w.menu_bar(), "&Vis/O&versigt over anvendte bilagsnumre");
  auto* numbers = dynamic_cast<Transaction_numbers_panel*>(w.shown_panel());
  ASSERT_NE(numbers, nullptr);
  Fl::copy("intet", 5, 1);
  gui_test::press_key(w, 'k', FL_CTRL);
  EXPECT_EQ(balance_test::clipboard_text(w), numbers->table()->table_text());
  EXPECT_NE(balance_test::clipboard_text(w).find("\"1\"\t\"2\""), std::string::npos);
}

TEST_F(Account_report_views_test, BalanceKeepsItsStateAcrossViewsUntilTheBookIsDropped) {
  Kolvaro_main_window& w = open_example();
  w.show_balance();
  auto* balance = dynamic_cast<Balance_panel*>(w.shown_panel());
  ASSERT_NE(balance, nullptr);
  gui_test::click(*balance->signed_box());
  balance->table()->cursor_to(5, 1);
  gui_test::press_key(w, FL_Down);  // the cursor moves as the user moves it
  EXPECT_EQ(w.view_states().balance.cursor_account, Account_number{6910});

  w.show_vat_codes();
  w.show_balance();
  balance = dynamic_cast<Balance_panel*>(w.shown_panel());
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->signed_box()->value(), 1);
  EXPECT_EQ(balance->table()->columns(), 4);
  EXPECT_EQ(balance->table()->internal_get_selection().sr, 6);

  // "Vis konto" on a regular account's row opens its sheet.
  balance->table()->cursor_to(0, 1);
  gui_test::press_key(w, FL_Down);
  ASSERT_EQ(w.view_states().balance.cursor_account, Account_number{1100});
  gui_test::click(*gui_test::find_button(*balance, "Vis &konto"));
  ASSERT_TRUE(gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::account; }));
  EXPECT_EQ(w.view_states().account_sheet.account, Account_number{1100});
  w.show_balance();
  balance = dynamic_cast<Balance_panel*>(w.shown_panel());
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->table()->internal_get_selection().sr, 1) << "back on the account's row";

  w.file_open_handler();  // drops the book
  EXPECT_EQ(w.view_states().balance, Balance_panel_context{});
}

}  // namespace
}  // namespace sarnik::test
