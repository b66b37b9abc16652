// The main window's views as a whole: every view item of the menus shows its
// view under its title, the previous view comes back for every kind, the
// list of books drops the open book with every view's state, a view that
// fails while it is built leaves nothing behind, and the print commands.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/accounts/print_account_sheets_dialogue.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/invoice_list_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::test {
namespace {

class Views_test : public Main_window_fixture {
 protected:
  void SetUp() override {
    Main_window_fixture::SetUp();
    saved_pdf_folder_ = pdf_output_folder;
  }
  void TearDown() override {
    pdf_output_folder = saved_pdf_folder_;
    Main_window_fixture::TearDown();
  }

  // The window with a debtor book open in its daybook; the views not built
  // yet stand in.
  Kolvaro_main_window& window_with_debtor_book() {
    Kolvaro_main_window& w = make_window();
    for (int k = static_cast<int>(Showing_type::metadata); k < showing_type_count; ++k)
      if (!w.view_connected(static_cast<Showing_type>(k)))
        w.connect_view(static_cast<Showing_type>(k), stand_in_view(static_cast<Showing_type>(k)));
    Book book;
    gui_test::fill_invoice_list_book(book);
    w.book() = std::move(book);
    w.show_daybook();
    return w;
  }

 private:
  std::string saved_pdf_folder_;
};

// The menu items that show a view of a book, with their kinds.
std::vector<std::pair<std::string, Showing_type>> view_items(const Kolvaro_main_window& w) {
  std::vector<std::pair<std::string, Showing_type>> items;
  for (const Menu_item_seen& item : menu_items(w))
    for (const Main_menu_entry& entry : main_menu_entries())
      if (&w.command_callable(entry.command) == item.user_data && entry.shows != Showing_type::none &&
          entry.shows != Showing_type::book_select)
        items.emplace_back(item.path, entry.shows);
  return items;
}

// The views whose titles the views set themselves name the book and more.
bool titled_by_the_view(Showing_type kind) {
  return kind == Showing_type::journal || kind == Showing_type::account || kind == Showing_type::balance;
}

TEST_F(Views_test, EveryViewItemShowsItsViewUnderItsTitle) {
  Kolvaro_main_window& w = window_with_debtor_book();
  const std::string book = w.book().get_name();
  int views = 0;
  for (const auto& [path, kind] : view_items(w)) {
    SCOPED_TRACE(path);
    ++views;
    pick_menu_item(w, path);
    EXPECT_EQ(w.now_showing_type(), kind);
    ASSERT_NE(w.shown_panel(), nullptr);
    if (dynamic_cast<Stand_in_view*>(w.shown_panel()) != nullptr && titled_by_the_view(kind))
      EXPECT_STREQ(w.label(), "Kolvaro") << "a stand-in sets no title";
    else if (titled_by_the_view(kind))
      EXPECT_EQ(std::string(w.label()).rfind("Kolvaro - " + book + " - ", 0), 0u) << w.label();
    else
      EXPECT_EQ(std::string(w.label()), view_title(kind, book));
    EXPECT_FALSE(active_items(w).contains(path)) << "the shown view's own item is inactive";
  }
  EXPECT_EQ(views, 14) << "every view of a book has its item";
}

// show_previous brings back every kind of view, the records' positions kept;
// for the list of books it drops the book.
TEST_F(Views_test, PreviousViewOfEveryKind) {
  Kolvaro_main_window& w = window_with_debtor_book();
  for (const auto& [path, kind] : view_items(w)) {
    SCOPED_TRACE(path);
    const std::string other = kind == Showing_type::metadata ? "&Vis/K&assekladde" : "&Vis/S&tamdata for regnskab";
    pick_menu_item(w, path);
    ASSERT_EQ(w.now_showing_type(), kind);
    w.view_states().journal.sort_order = Journal_panel_context::Sort_order::by_amount;
    w.view_states().account_sheet.account = Account_number{1000};
    pick_menu_item(w, other);
    EXPECT_EQ(w.previous_showing_type(), kind);
    w.show_previous();
    EXPECT_EQ(w.now_showing_type(), kind);
    EXPECT_EQ(w.view_states().journal.sort_order, Journal_panel_context::Sort_order::by_amount);
    EXPECT_EQ(w.view_states().account_sheet.account, Account_number{1000});
  }

  Book book = std::move(w.book());
  w.show_book_select();
  w.book() = std::move(book);
  w.show_daybook();
  EXPECT_EQ(w.previous_showing_type(), Showing_type::book_select);
  w.show_previous();
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_FALSE(w.book().is_valid());
}

// The journal asked for at a voucher opens in voucher order there, with no
// posting and signed amounts off; from the menu it opens as it was left.
TEST_F(Views_test, JournalAtAVoucherOrAsLeft) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  w.book() = book_in_state({});
  w.show_daybook();
  Journal_panel_context& journal = w.view_states().journal;
  const Journal_panel_context left{Journal_panel_context::Sort_order::by_amount, Transaction_or_invoice_number{},
                                   Sequence_number{12}, true};
  journal = left;
  pick_menu_item(w, "&Vis/Posterings&journal");
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
  EXPECT_EQ(journal, left);

  w.show_daybook();
  const Transaction_or_invoice_number voucher{Transaction_number{7}};
  w.show_journal(voucher);
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
  EXPECT_EQ(journal, (Journal_panel_context{Journal_panel_context::Sort_order::by_voucher, voucher,
                                            Sequence_number{}, false}));
}

TEST_F(Views_test, MasterDataWithoutABookIsOnlyLogged) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  Panel* const list = w.shown_panel();
  gui_test::Log_capture log;
  w.show_metadata();
  EXPECT_EQ(log.count("show_metadata: book not valid!"), 1u);
  EXPECT_EQ(w.shown_panel(), list);
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(w.previous_showing_type(), Showing_type::none);
  EXPECT_STREQ(w.label(), "Kolvaro - Vælg regnskab");
}

TEST_F(Views_test, TheListOfBooksDropsTheBookAndEveryViewState) {
  Kolvaro_main_window& w = window_with_debtor_book();
  View_states& states = w.view_states();
  states.layout_position = Account_number{1000};
  states.customers_position = "u-a";
  states.customer_account_sheet_customer = "u-b";
  states.products_position = "vare";
  states.journaled_daybook_entries_row = 3;
  states.invoices = {Invoices_panel_context::Sort_order::balance, Invoice_number{2}, true};
  states.account_sheet.account = Account_number{1000};
  states.journal.sort_order = Journal_panel_context::Sort_order::by_date;
  pick_menu_item(w, "&Filer/Åbn &eksisterende regnskab");

  EXPECT_FALSE(w.book().is_valid());
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_STREQ(w.label(), "Kolvaro - Vælg regnskab");
  EXPECT_EQ(w.previous_showing_type(), Showing_type::none);
  const View_states initial;
  EXPECT_FALSE(states.layout_position.is_valid());
  EXPECT_EQ(states.customers_position, initial.customers_position);
  EXPECT_EQ(states.customer_account_sheet_customer, initial.customer_account_sheet_customer);
  EXPECT_EQ(states.products_position, initial.products_position);
  EXPECT_EQ(states.journaled_daybook_entries_row, initial.journaled_daybook_entries_row);
  EXPECT_EQ(states.invoices.sort_order, initial.invoices.sort_order);
  EXPECT_FALSE(states.invoices.invoice.is_valid());
  EXPECT_EQ(states.invoices.show_settled, initial.invoices.show_settled);
  EXPECT_EQ(states.account_sheet, initial.account_sheet);
  EXPECT_EQ(states.journal, initial.journal);
}

// A view that throws while it is built: the old view is gone, the client
// area is empty, nothing is printed, and the next view shows as usual.
TEST_F(Views_test, AViewThatFailsWhileBuiltLeavesAnEmptyClientArea) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  w.connect_view(Showing_type::layout, {[]() -> Kolvaro_main_window::Built_view {
                                          add_widget<Stand_in_view>(Showing_type::layout);
                                          throw std::runtime_error("Kontoplanen kunne ikke vises");
                                        },
                                        true});
  w.book() = book_in_state({});
  w.show_daybook();
  EXPECT_THROW(w.show_layout(), std::runtime_error);
  EXPECT_EQ(w.shown_panel(), nullptr);
  EXPECT_EQ(w.now_showing_type(), Showing_type::none);
  EXPECT_EQ(w.previous_showing_type(), Showing_type::daybook);
  EXPECT_STREQ(w.label(), "Kolvaro");
  EXPECT_EQ(Fl_Group::current(), nullptr);
  ASSERT_EQ(w.children(), 2) << "the menu bar and the client area";
  auto* client_area = dynamic_cast<Fl_Group*>(w.child(1));
  ASSERT_NE(client_area, nullptr);
  EXPECT_EQ(client_area->children(), 0);
  w.print_handler();  // no print action: no print dialogue opens

  w.show_previous();
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  ASSERT_NE(shown_stand_in(), nullptr);
  EXPECT_EQ(client_area->children(), 1);
}

// Ctrl+P prints the view shown: on the list of books the names, on the
// master data a text page headed "Stamdata".
TEST_F(Views_test, CtrlPPrintsTheViewShown) {
  create_backed_up_book(data, "Alfa 2024");
  create_backed_up_book(data, "Bøgeskov ApS 2025");
  Kolvaro_main_window& w = make_window();
  testing::Temp_folder folder;
  gui_test::Scripted_choosers choosers;
  auto print_to = [&](const std::string& file) {
    choosers.choose(Chooser_kind::save_file, {(folder / file).string()});
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro - udskrift").key(FL_Enter);
    gui_test::press_key(w, 'p', FL_CTRL);
    EXPECT_TRUE(driver.finished());
    return printing_test::pdf_text(folder / file);
  };

  const std::string list = print_to("liste.pdf");
  EXPECT_NE(list.find("Kolvaro: regnskabsoversigt"), std::string::npos) << list;
  EXPECT_NE(list.find("Alfa 2024"), std::string::npos) << list;
  EXPECT_NE(list.find("Bøgeskov ApS 2025"), std::string::npos) << list;

  w.open_book("Bøgeskov ApS 2025");
  if (w.now_showing_type() != Showing_type::metadata) pick_menu_item(w, "&Vis/S&tamdata for regnskab");
  ASSERT_EQ(w.now_showing_type(), Showing_type::metadata);
  const std::string master_data = print_to("stamdata.pdf");
  EXPECT_NE(master_data.find("Stamdata"), std::string::npos) << master_data;
  EXPECT_NE(master_data.find("Bøgeskov ApS 2025"), std::string::npos) << master_data;
  EXPECT_EQ(master_data.find("Alfa 2024"), std::string::npos) << master_data;
}

// "Udskriv kontokort fra-til": titled with the book, a bad date shown
// without ending anything, each run from the presets.
TEST_F(Views_test, AccountSheetsFromTheMenu) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  w.book() = accounts_test::sheet_book();
  w.show_daybook();
  const char* const title = "Kolvaro - Bog - Udskriv kontokort fra-til";
  auto dialogue_of = [](Fl_Window& window) { return dynamic_cast<Print_account_sheets_dialogue*>(&window); };
  std::string first_from_account;
  std::string first_from_date;

  // A bad date: the message, the dialogue stays with the user's input.
  for (const char* field : {"Fra dato", "Til dato"}) {
    SCOPED_TRACE(field);
    gui_test::Modal_driver driver;
    driver.dialogue(title)
        .then([&](Fl_Window& window, const gui_test::Dialogue_snapshot&) {
          Print_account_sheets_dialogue* d = dialogue_of(window);
          ASSERT_NE(d, nullptr);
          if (first_from_account.empty()) {
            first_from_account = d->from_account_field()->get_text();
            first_from_date = d->from_date_field()->get_text();
          }
          // Every run starts from the presets, not from the run before.
          EXPECT_EQ(d->from_account_field()->get_text(), first_from_account);
          EXPECT_EQ(d->from_date_field()->get_text(), first_from_date);
          d->from_account_field()->set_text("1020");
          (std::string(field) == "Fra dato" ? d->from_date_field() : d->to_date_field())->set_text("2024-13-45");
          d->refresh_fields();
        })
        .then(printing_test::press_later("Udskriv (Enter)"))
        .dialogue("Kontokort kunne ikke udskrives")
        .expect_text(std::string("Fejl ved udskrift af kontokort:\n\"") + field + "\" er ikke gyldig")
        .press("Luk")
        .dialogue(title)
        .then([&](Fl_Window& window, const gui_test::Dialogue_snapshot&) {
          EXPECT_EQ(dialogue_of(window)->from_account_field()->get_text(), "1020");
        })
        .key(FL_Escape);
    pick_menu_item(w, "Ud&skriv/Udskriv &kontokort fra-til");
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(Fl::modal(), nullptr);
    EXPECT_TRUE(w.shown());
    EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  }
  EXPECT_EQ(first_from_date, "2024-01-01");

  // From the presets, printed to a PDF file.
  testing::Temp_folder folder;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {(folder / "kontokort.pdf").string()});
  gui_test::Modal_driver driver;
  driver.dialogue(title)
      .then(printing_test::press_later("Udskriv (Enter)"))
      .dialogue("Kolvaro - udskrift")
      .key(FL_Enter);
  pick_menu_item(w, "Ud&skriv/Udskriv &kontokort fra-til");
  EXPECT_TRUE(driver.finished());
  const std::string text = printing_test::pdf_text(folder / "kontokort.pdf");
  EXPECT_NE(text.find("Konto 1010: Bank"), std::string::npos) << text;
  EXPECT_NE(text.find("2024-01-01 til 2024-12-31 Bog"), std::string::npos) << text;
}

}  // namespace
}  // namespace sarnik::test
