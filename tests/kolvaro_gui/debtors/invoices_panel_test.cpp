// The invoices view: the book's invoices and credit notes in five orders,
// settled ones on request, the cursor on the context's invoice, the state
// kept across visits, and the row actions posted to the main window.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Choice.H>

#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/debtors/invoice_list_test_support.hpp"
#include "kolvaro_gui/debtors/invoices_panel.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

class Invoices_panel_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    gui_test::fill_invoice_list_book(book);
  }

  Invoices_panel& open_view() {
    const Look_and_feel& laf = look_and_feel;
    window = std::make_unique<Window>(laf.main_window_width_, laf.main_window_height_, "Fakturaer");
    panel = add_widget<Invoices_panel>(requests, book, context, [] { return gui_test::invoice_list_today; });
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  void leave_view() {
    delete panel;
    panel = nullptr;
    window.reset();
  }
  std::vector<std::string> listed(std::int64_t column = 0) { return gui_test::column_texts(*panel->table(), column); }
  std::string cursor_invoice() {
    const std::int64_t row = panel->table()->cursor_row();
    return row < 0 ? std::string("(none)") : panel->table()->get_display_text(row, 0, true);
  }
  std::string chosen_order() { return panel->order_choice()->text(); }
  // Waits for the posted requests to run.
  std::vector<std::string> requests_after_events(std::size_t count) {
    gui_test::pump_until([&] { return requests.calls.size() >= count; }, 5.0, "the posted requests");
    return requests.calls;
  }

  Book book;
  Invoices_panel_context context;
  testing::Recorded_requests requests;
  std::unique_ptr<Window> window;
  Invoices_panel* panel = nullptr;
};

TEST_F(Invoices_panel_test, OpenInvoicesInPriorityOrderSettledOnRequest) {
  Invoices_panel& view = open_view();
  EXPECT_EQ(chosen_order(), "Prioriteret orden");
  EXPECT_EQ(view.settled_box()->value(), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"F1", "F2", "F4"}));
  EXPECT_EQ(listed(1), (std::vector<std::string>{"Bageriet ApS", "Zulu Import", "Bageriet ApS"}));
  EXPECT_EQ(listed(5), (std::vector<std::string>{"500,00", "900,00", "-75,00"}));
  EXPECT_EQ(cursor_invoice(), "F1");
  EXPECT_EQ(view.table()->print_headings, (std::vector<std::string>{"Fakturaer - prioritet orden", "Prøvebog"}));

  // Ticking the box lists the settled invoice too, last in priority order.
  gui_test::click(*view.settled_box());
  EXPECT_TRUE(context.show_settled);
  EXPECT_EQ(listed(), (std::vector<std::string>{"F1", "F2", "F4", "F3"}));
  EXPECT_EQ(listed(5).back(), "0,00");
  gui_test::click(*view.settled_box());
  EXPECT_FALSE(context.show_settled);
  EXPECT_EQ(listed(), (std::vector<std::string>{"F1", "F2", "F4"}));
}

// Picking an order re-sorts at once and retitles the list.
TEST_F(Invoices_panel_test, EachOrderOfTheChoice) {
  context.show_settled = true;
  Invoices_panel& view = open_view();
  struct Case {
    const char* item;
    Sort_order order;
    std::vector<std::string> listed;
    const char* title;
  };
  const Case cases[] = {
      {"Nummerorden", Sort_order::number, {"F1", "F2", "F3", "F4"}, "Fakturaer - nummerorden"},
      // Danish order: Åens Bageri after Zulu Import; Bageriet by falling balance.
      {"Ordnet efter kunde", Sort_order::customer, {"F1", "F4", "F2", "F3"}, "Fakturaer - ordnet efter kunde"},
      {"Ordnet efter saldo", Sort_order::balance, {"F2", "F1", "F3", "F4"}, "Fakturaer - ordnet efter saldo"},
      {"Ordnet efter forfaldsdato", Sort_order::due_date, {"F3", "F1", "F2", "F4"},
       "Fakturaer - ordnet efter forfaldsdato"},
      {"Prioriteret orden", Sort_order::priority, {"F1", "F2", "F4", "F3"}, "Fakturaer - prioritet orden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    gui_test::pick_menu(*view.order_choice(), c.item);
    EXPECT_EQ(context.sort_order, c.order);
    EXPECT_EQ(listed(), c.listed);
    EXPECT_EQ(view.table()->print_headings.at(0), c.title);
  }
}

// After a change of order or filter the cursor goes to the context's
// invoice, not to the row the user had moved it to; to the first row when
// that invoice is not listed.
TEST_F(Invoices_panel_test, ResortingPutsTheCursorOnTheContextsInvoice) {
  context.invoice = Invoice_number{2};
  Invoices_panel& view = open_view();
  EXPECT_EQ(cursor_invoice(), "F2");
  view.table()->take_focus();
  gui_test::press_key(*window, FL_Up);
  EXPECT_EQ(cursor_invoice(), "F1");
  gui_test::pick_menu(*view.order_choice(), "Ordnet efter kunde");
  EXPECT_EQ(listed(), (std::vector<std::string>{"F1", "F4", "F2"}));
  EXPECT_EQ(cursor_invoice(), "F2");

  context.invoice = Invoice_number{3};  // settled: hidden
  view.refresh();
  EXPECT_EQ(cursor_invoice(), "F1");
  gui_test::click(*view.settled_box());
  EXPECT_EQ(cursor_invoice(), "F3");
}

TEST_F(Invoices_panel_test, LeavingAndReturningRestoresOrderFilterAndInvoice) {
  Invoices_panel& first = open_view();
  gui_test::pick_menu(*first.order_choice(), "Ordnet efter saldo");
  gui_test::click(*first.settled_box());
  EXPECT_EQ(listed(), (std::vector<std::string>{"F2", "F1", "F3", "F4"}));
  first.table()->take_focus();
  for (int i = 0; i < 3; ++i) gui_test::press_key(*window, FL_Down);
  EXPECT_EQ(cursor_invoice(), "F4");
  leave_view();
  EXPECT_EQ(context.sort_order, Sort_order::balance);
  EXPECT_TRUE(context.show_settled);
  EXPECT_EQ(context.invoice.to_string(), "F4");

  Invoices_panel& again = open_view();
  EXPECT_EQ(chosen_order(), "Ordnet efter saldo");
  EXPECT_EQ(again.settled_box()->value(), 1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"F2", "F1", "F3", "F4"}));
  EXPECT_EQ(cursor_invoice(), "F4");
  EXPECT_EQ(again.table()->print_headings.at(0), "Fakturaer - ordnet efter saldo");
}

// The printout (Ctrl+P in the main window) carries the order's title and the
// book's name above the rows as listed.
TEST_F(Invoices_panel_test, PrintsTheListUnderItsTitle) {
  Invoices_panel& view = open_view();
  gui_test::pick_menu(*view.order_choice(), "Nummerorden");
  testing::Temp_folder folder;
  const auto file = folder.path() / "fakturaer.pdf";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {file.string()});
  gui_test::Modal_driver driver;
  driver.key(FL_Enter);
  view.print();
  EXPECT_TRUE(driver.finished());
  const std::string text = printing_test::collapse_spaces(printing_test::pdf_text(file));
  EXPECT_NE(text.find("Fakturaer - nummerorden"), std::string::npos) << text;
  EXPECT_NE(text.find("Prøvebog"), std::string::npos) << text;
  const std::size_t f1 = text.find("F1 Bageriet ApS");
  const std::size_t f2 = text.find("F2 Zulu Import");
  const std::size_t f4 = text.find("F4 Bageriet ApS");
  ASSERT_NE(f1, std::string::npos) << text;
  EXPECT_LT(f1, f2);
  EXPECT_LT(f2, f4);
  EXPECT_EQ(text.find("F3 "), std::string::npos) << "settled, not listed";
}

// The buttons and the table's context menu post the main window's requests
// for the chosen row; they run after the event.
TEST_F(Invoices_panel_test, ActionsPostTheirRequests) {
  context.invoice = Invoice_number{2};
  Invoices_panel& view = open_view();
  gui_test::click(*gui_test::find_button(view, "Vis &bilag"));
  gui_test::click(*gui_test::find_button(view, "Vis &kundekonto"));
  gui_test::click(*gui_test::find_button(view, "Vis ku&nde"));
  EXPECT_EQ(requests_after_events(3),
            (std::vector<std::string>{"show_vouchers(F2)", "show_specific_customer_account_sheet(u-z)",
                                      "show_customer(u-z)"}));

  requests.calls.clear();
  Invoice_selection_table& table = *view.table();
  const std::vector<Fl_Menu_Item> items = table.context_menu_items({1, 0, 3}, table.internal_get_selection());
  std::vector<std::string> labels;
  for (const Fl_Menu_Item& item : items) labels.emplace_back(item.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"Vis &bilag", "Vis &kundekonto", "Vis ku&nde", "Kopiér", "Kopiér alt"}));
  EXPECT_NE(items[2].flags & FL_MENU_DIVIDER, 0);
  EXPECT_EQ(items[1].flags & FL_MENU_DIVIDER, 0);
  for (int i = 0; i < 3; ++i) items[static_cast<std::size_t>(i)].do_callback(&table, items[static_cast<std::size_t>(i)].user_data());
  EXPECT_EQ(requests_after_events(3),
            (std::vector<std::string>{"show_vouchers(F2)", "show_specific_customer_account_sheet(u-z)",
                                      "show_customer(u-z)"}));
}

// Without invoices the list is empty and the actions post the empty key.
TEST_F(Invoices_panel_test, EmptyListPostsTheEmptyKey) {
  book = Book{};
  gui_test::fill_chooser_book(book, true);
  Invoices_panel& view = open_view();
  EXPECT_EQ(view.table()->rows(), 0);
  view.show_voucher_files();
  view.show_customer_account();
  view.show_customer();
  EXPECT_EQ(requests_after_events(3), (std::vector<std::string>{"show_vouchers()", "show_specific_customer_account_sheet()",
                                                                "show_customer()"}));
  leave_view();
  EXPECT_FALSE(context.invoice.is_valid());
}

}  // namespace
}  // namespace sarnik
