// The account sheet and the journal view in the main window: opened from
// their menu entries and shortcuts, each keeping its state between visits,
// and each answering the other's requests (a sheet row's journal, a journal
// row's account).
#include "kolvaro_gui/gui_test_kit.hpp"

#include <string>

#include "kolvaro_gui/accounts/account_sheet_panel.hpp"
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/accounts/journal_panel.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"

namespace sarnik::test {
namespace {

class Account_views_test : public Main_window_fixture {
 protected:
  // A window with the sheet book open in a stand-in daybook, so the menu
  // follows the book.
  Kolvaro_main_window& window_with_book() {
    Kolvaro_main_window& w = make_window();
    w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
    w.book() = accounts_test::sheet_book();
    w.show_daybook();
    return w;
  }
  Account_sheet_panel* shown_sheet() const { return dynamic_cast<Account_sheet_panel*>(window->shown_panel()); }
  Journal_panel* shown_journal() const { return dynamic_cast<Journal_panel*>(window->shown_panel()); }
  // The bilagsnr and post of the journal's cursor row.
  std::string journal_cursor() const {
    Journal_table& t = *shown_journal()->table();
    const std::int64_t r = t.internal_get_selection().sr;
    if (r < 0 || r >= t.rows()) return "(none)";
    return t.get_display_text(r, t.voucher_column, true) + "/" + t.get_display_text(r, t.sequence_number_column, true);
  }
};

TEST_F(Account_views_test, MenuEntriesAndShortcutsOpenTheViews) {
  Kolvaro_main_window& w = window_with_book();
  const Fl_Menu_Item& sheet_item = gui_test::pick_menu_by_shortcut(w, *w.menu_bar(), FL_ALT + '4');
  EXPECT_STREQ(sheet_item.label(), "K&ontokort");
  ASSERT_NE(shown_sheet(), nullptr);
  EXPECT_EQ(w.now_showing_type(), Showing_type::account);
  EXPECT_STREQ(w.label(), "Kolvaro - Bog - Konto 1010: Bank");
  EXPECT_EQ(shown_sheet()->table()->rows(), 3);
  EXPECT_EQ(Fl::focus(), shown_sheet()->table());

  const Fl_Menu_Item& journal_item = gui_test::pick_menu_by_shortcut(w, *w.menu_bar(), FL_ALT + '5');
  EXPECT_STREQ(journal_item.label(), "Posterings&journal");
  ASSERT_NE(shown_journal(), nullptr);
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
  EXPECT_STREQ(w.label(), "Kolvaro - Bog - Posteringsjournal - posteringsorden");
  EXPECT_EQ(shown_journal()->table()->rows(), 10);
  EXPECT_EQ(Fl::focus(), shown_journal()->table());

  pick_menu_item(w, "&Vis/K&ontokort");
  EXPECT_NE(shown_sheet(), nullptr);
  pick_menu_item(w, "&Vis/Posterings&journal");
  EXPECT_NE(shown_journal(), nullptr);
}

// A sheet row's "Samhørende posteringer" (or a double click) opens the
// journal in voucher order at the row's voucher; "Vis konto" on a journal
// row opens that account's sheet.
TEST_F(Account_views_test, SheetAndJournalLeadToEachOther) {
  Kolvaro_main_window& w = window_with_book();
  w.show_account();
  ASSERT_NE(shown_sheet(), nullptr);
  // Bank 1010 from the year's first day: vouchers 1, 2 and 3, no opening row.
  gui_test::double_click_row(*shown_sheet()->table(), 1);
  gui_test::pump_until([&] { return shown_journal() != nullptr; }, 5.0, "the journal view");
  EXPECT_EQ(std::string(shown_journal()->order_choice()->text()), "bilagsorden");
  EXPECT_EQ(journal_cursor(), "2/3");

  gui_test::press_key(w, FL_Down);  // voucher 2's sales line
  EXPECT_EQ(journal_cursor(), "2/4");
  gui_test::press_key(w, 'k', FL_ALT);  // "Vis &konto"
  gui_test::pump_until([&] { return shown_sheet() != nullptr; }, 5.0, "the account sheet");
  EXPECT_STREQ(w.label(), "Kolvaro - Bog - Konto 1040: Salg");
  EXPECT_EQ(shown_sheet()->account_field()->get_text(), "1040");

  EXPECT_EQ(shown_sheet()->table()->rows(), 1) << "voucher 2's line alone";
  gui_test::press_key(w, 'p', FL_ALT);  // "Samhørende &posteringer"
  gui_test::pump_until([&] { return shown_journal() != nullptr; }, 5.0, "the journal view");
  EXPECT_EQ(journal_cursor(), "2/3") << "the voucher's first row";
}

TEST_F(Account_views_test, StatesKeptBetweenVisits) {
  Kolvaro_main_window& w = window_with_book();
  w.show_account_number(Account_number{1020});
  ASSERT_NE(shown_sheet(), nullptr);
  EXPECT_STREQ(w.label(), "Kolvaro - Bog - Konto 1020: Kasse");
  gui_test::click(*shown_sheet()->signed_box());
  gui_test::press_key(w, FL_Escape);  // back to the daybook
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  gui_test::press_shortcut(w, FL_ALT + '4');
  ASSERT_NE(shown_sheet(), nullptr);
  EXPECT_EQ(shown_sheet()->account_field()->get_text(), "1020");
  EXPECT_EQ(shown_sheet()->signed_box()->value(), 1);

  w.show_journal(Transaction_or_invoice_number{});
  gui_test::pick_menu(*shown_journal()->order_choice(), "efter beløb");
  // The order keeps posting 1 (an amount of 1.000,00, so near the end);
  // the next row holds posting 2.
  gui_test::press_key(w, FL_Down);
  const std::string cursor = journal_cursor();
  EXPECT_EQ(cursor, "1/2");
  gui_test::press_key(w, FL_Escape);
  gui_test::press_shortcut(w, FL_ALT + '5');
  ASSERT_NE(shown_journal(), nullptr);
  EXPECT_EQ(std::string(shown_journal()->order_choice()->text()), "efter beløb");
  EXPECT_EQ(journal_cursor(), cursor);
}

}  // namespace
}  // namespace sarnik::test
