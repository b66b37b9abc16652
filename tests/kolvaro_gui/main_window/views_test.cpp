// The main window's views as a whole: every view item of the menus shows its
// view under its title, the previous view comes back for every kind, the
// list of books drops the open book with every view's state, a view that
// fails while it is built leaves nothing behind, and the print commands.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Table.H>
#include <FL/Fl_Text_Display.H>

#include <functional>
#include <set>

#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/accounts/print_account_sheets_dialogue.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/gui_test_x11.hpp"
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

  // The window with a stored book open in its daybook of `lines` lines.
  Kolvaro_main_window& window_with_daybook(int lines) {
    std::vector<Daybook_entry> daybook;
    for (int i = 1; i <= lines; ++i) daybook.push_back(daybook_line(std::to_string(i), "Køb nr. " + std::to_string(i)));
    create_backed_up_book(data, "Bog", Layout{}, daybook);
    Kolvaro_main_window& w = make_window();
    w.open_book("Bog");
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

// ---- Every view whole at the largest text size

// Where a label's text ends (a check box's after its box; a button's text
// is centred): the text is drawn 3 pixels in from the widget's edges.
int text_right_edge(Fl_Widget& widget) {
  fl_font(widget.labelfont(), widget.labelsize());
  const int text = static_cast<int>(fl_width(widget.label()));
  if (dynamic_cast<Fl_Light_Button*>(&widget) != nullptr)
    return widget.x() + Fl::box_dx(widget.box()) + widget.labelsize() + 4 + 3 + text;
  if (dynamic_cast<Fl_Button*>(&widget) != nullptr) return widget.x() + (widget.w() + text) / 2;
  return widget.x() + Fl::box_dx(widget.box()) + 3 + text;
}

// Every control of the group the user can see: shown, inside the window
// and its group, as tall as a control is made (none stretched), and with
// its whole one-line label text (labels cut on purpose, as a long account
// name, clip their text). Tables are checked as one control.
void expect_every_control_shown(Fl_Window& window, Fl_Group& group, int& controls) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget& child = *group.child(i);
    if (!child.visible() || child.w() == 0 || child.h() == 0) continue;
    const std::string name = child.label() != nullptr ? child.label() : "(no label)";
    SCOPED_TRACE(name);
    EXPECT_TRUE(child.visible_r());
    EXPECT_TRUE(gui_test::inside_window(window, child));
    if (&group != &window) {
      EXPECT_GE(child.x(), group.x());
      EXPECT_GE(child.y(), group.y());
      EXPECT_LE(child.x() + child.w(), group.x() + group.w());
      EXPECT_LE(child.y() + child.h(), group.y() + group.h());
    }
    Fl_Group* inner = child.as_group();
    if (inner != nullptr && dynamic_cast<Fl_Table*>(inner) == nullptr) {
      expect_every_control_shown(window, *inner, controls);
      continue;
    }
    ++controls;
    if (dynamic_cast<Fl_Table*>(&child) != nullptr || dynamic_cast<Fl_Text_Display*>(&child) != nullptr) continue;
    if (dynamic_cast<Fl_Button*>(&child) != nullptr || dynamic_cast<Fl_Input_*>(&child) != nullptr) {
      EXPECT_EQ(child.h(), look_and_feel.widget_height_) << "stretched";
    }
    const bool clipped = (child.align() & FL_ALIGN_CLIP) != 0;
    if (child.label() != nullptr && std::string_view(child.label()).find('\n') == std::string_view::npos && !clipped) {
      EXPECT_LE(text_right_edge(child), child.x() + child.w()) << "the label is cut";
    }
  }
}

// The first widget under the group whose label is `label`.
Fl_Widget* find_labelled(Fl_Group& group, std::string_view label) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child->label() != nullptr && child->label() == label) return child;
    if (Fl_Group* inner = child->as_group(); inner != nullptr && dynamic_cast<Fl_Table*>(inner) == nullptr)
      if (Fl_Widget* found = find_labelled(*inner, label)) return found;
  }
  return nullptr;
}

// At the largest text size the rows of controls under the account sheet,
// the balance and the customer list wrap where the window ends, and every
// control shows whole inside the window: at the window's own size and at
// the least width it may be given.
TEST_F(Views_test, ViewsShowEveryControlAtTheLargestTextSize) {
  // The size stored from an earlier run, as the program starts with it.
  const Scoped_look_and_feel_change keep;
  look_and_feel.set_zoom(1.4);
  Kolvaro_main_window& w = window_with_debtor_book();
  int least_w = 0;
  int least_h = 0;
  ASSERT_TRUE(gui_test::x11::minimum_size(w, least_w, least_h));
  const struct {
    const char* path;
    std::vector<std::string> labels;  // controls the view must show
  } views[] = {
      {"&Vis/K&ontokort", {"S&ammenhold med anden konto:", "beløb med fortegn (F12)", "Samhørende &posteringer"}},
      {"&Vis/&Resultat og balance",
       {"F12: 'revisorindstilling' + kopiér alt", "F11: vis tilsvarende ERST-konti", "Vis ikke tekst- og sumkonti"}},
      {"&Debitormodul/&Kunder",
       {"Yderligere funktioner: højreklik i tabellen eller brug menutasten.", "Vis &alle felter"}},
  };
  for (const int width : {w.w(), least_w}) {
    w.size(width, w.h());
    for (const auto& view : views) {
      SCOPED_TRACE(std::string(view.path) + " at width " + std::to_string(width));
      pick_menu_item(w, view.path);
      gui_test::pump(0.05);
      ASSERT_NE(w.shown_panel(), nullptr);
      int controls = 0;
      expect_every_control_shown(w, *w.shown_panel(), controls);
      EXPECT_GT(controls, static_cast<int>(view.labels.size()));
      for (const std::string& label : view.labels) EXPECT_NE(find_labelled(*w.shown_panel(), label), nullptr) << label;
    }
  }
}

// The table's horizontal scroll bar when it shows (FLTK's own children of
// the table are its scroll bars), else null.
const Fl_Scrollbar* sideways_bar(Fl_Table& table) {
  const Fl_Group& parts = table;
  for (int i = 0; i < parts.children(); ++i)
    if (auto* bar = dynamic_cast<const Fl_Scrollbar*>(parts.child(i));
        bar != nullptr && bar->visible() && bar->type() == FL_HORIZONTAL)
      return bar;
  return nullptr;
}

bool scrolls_sideways(Fl_Table& table) { return sideways_bar(table) != nullptr; }

// The rows of the table the user sees whole: under its heading, above its
// horizontal scroll bar when that shows.
int whole_rows_shown(Fl_Table& table) {
  const Fl_Scrollbar* bar = sideways_bar(table);
  return (table.h() - Fl::box_dh(table.box()) - table.col_header_height() - (bar != nullptr ? bar->h() : 0)) /
         table.row_height(0);
}

// At the largest text size the list of books has no scroll bar while its
// names fit, at the window's size and at the least width it may be given.
TEST_F(Views_test, BookListScrollsOnlyWhenItsNamesDoNotFitAtTheLargestTextSize) {
  const Scoped_look_and_feel_change keep;
  create_backed_up_book(data, "Alfa 2024");
  Kolvaro_main_window& w = make_window();
  choose_text_size(w, "&endnu større");
  int least_w = 0;
  int least_h = 0;
  ASSERT_TRUE(gui_test::x11::minimum_size(w, least_w, least_h));
  for (const int width : {w.w(), least_w}) {
    SCOPED_TRACE(width);
    w.size(width, w.h());
    w.show_book_select();
    auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
    ASSERT_NE(list, nullptr);
    gui_test::pump(0.05);
    EXPECT_FALSE(scrolls_sideways(*list->table()));
    EXPECT_TRUE(gui_test::inside_window(w, *list->table()));
    fl_font(look_and_feel.font_, look_and_feel.label_size_);
    EXPECT_GE(list->table()->col_width(0), static_cast<int>(fl_width("Alfa 2024")));
  }
}

// The key help under the daybook: its three columns.
std::vector<Fl_Widget*> key_help_labels(Daybook_panel& daybook) {
  std::vector<Fl_Widget*> labels;
  for (const char* start : {"F2: ", "F6: ", "shift+F6: "}) {
    std::function<Fl_Widget*(Fl_Group&)> find = [&](Fl_Group& group) -> Fl_Widget* {
      for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        if (child->label() != nullptr && std::string_view(child->label()).starts_with(start)) return child;
        if (Fl_Group* inner = child->as_group(); inner != nullptr && dynamic_cast<Fl_Table*>(inner) == nullptr)
          if (Fl_Widget* found = find(*inner)) return found;
      }
      return nullptr;
    };
    labels.push_back(find(daybook));
  }
  return labels;
}

// At the largest text size the main window takes the screen's height where
// its usual height leaves the daybook fewer than ten lines, and the key help
// wraps rather than run past the window: the daybook shows ten lines, every
// column of its table, and every hint whole.
TEST_F(Views_test, DaybookAtTheLargestTextSizeShowsTenLinesAndWholeKeyHelp) {
  const Scoped_look_and_feel_change keep;
  Kolvaro_main_window& w = window_with_daybook(15);
  choose_text_size(w, "&endnu større");
  auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
  ASSERT_NE(daybook, nullptr);
  const Work_area screen = screen_work_area();
  EXPECT_LE(w.h(), screen.h);
  EXPECT_GE(whole_rows_shown(daybook->table()), 10);
  EXPECT_FALSE(scrolls_sideways(daybook->table())) << "a column of the daybook is off to the right";
  int controls = 0;
  expect_every_control_shown(w, *daybook, controls);
  const std::vector<Fl_Widget*> hints = key_help_labels(*daybook);
  for (Fl_Widget* hint : hints) {
    ASSERT_NE(hint, nullptr);
    SCOPED_TRACE(hint->label());
    EXPECT_TRUE(hint->visible_r());
    EXPECT_TRUE(gui_test::inside_window(w, *hint));
    // The text wrapped at the label's width (less FLTK's inset) fits in it.
    fl_font(hint->labelfont(), hint->labelsize());
    int width = hint->w() - 6;
    int height = 0;
    fl_measure(hint->label(), width, height, 0);
    EXPECT_LE(width, hint->w() - 6) << "a word of the hint is cut";
    EXPECT_LE(height, hint->h()) << "a line of the hint is cut";
    EXPECT_NE(hint->align() & FL_ALIGN_WRAP, 0);
  }
}

// The table's right edge inside its frame and left of its vertical scroll
// bar when that shows.
int visible_right_edge(Fl_Table& table) {
  int right = table.x() + table.w() - Fl::box_dx(table.box());
  const Fl_Group& parts = table;
  for (int i = 0; i < parts.children(); ++i)
    if (auto* bar = dynamic_cast<const Fl_Scrollbar*>(parts.child(i));
        bar != nullptr && bar->visible() && bar->type() == FL_VERTICAL)
      right = std::min(right, bar->x());
  return right;
}

// Started at the largest text size chosen in the run before, the daybook
// shows ten whole lines and every column with its whole heading, also on a
// small screen and with long account names in its lines: the text columns
// give way, none is pushed off to the right.
TEST_F(Views_test, DaybookStartedAtTheLargestTextSizeShowsTenLinesAndEveryColumn) {
  const Scoped_look_and_feel_change keep;
  const Layout chart = read_layout_file(KOLVARO_SOURCE_DIR "/installation/kontoplaner/Selskab med debitorer.csv");
  std::vector<Daybook_entry> lines;
  for (int i = 1; i <= 12; ++i)
    lines.push_back({std::to_string(i), "2024-03-01", "Salg af varer nr. " + std::to_string(i), "1100", "S25", "",
                     "1.250,00", "5170"});
  create_backed_up_book(data, "Bog", chart, lines);
  // "endnu større" chosen and stored; the next start reads the settings file.
  data.files.set_zoom(1.4);
  look_and_feel.set_zoom(Kolvaro_user_files(data.files.get_user_file_dir(), "Kolvaro\n", "v1.0.22").get_zoom());
  Kolvaro_main_window& w = make_window();
  w.open_book("Bog");
  auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
  ASSERT_NE(daybook, nullptr);
  gui_test::pump(0.05);
  Daybook_table& table = daybook->table();
  ASSERT_NE(table.get_display_data(0, Daybook_table::account, true).display_text.find("Salg af varer og ydelser"),
            std::string::npos);
  EXPECT_GE(whole_rows_shown(table), 10);
  EXPECT_FALSE(scrolls_sideways(table)) << "a column of the daybook is off to the right";
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  for (int column = 0; column < 8; ++column) {
    const std::string heading = table.get_column_layout(column).heading;
    SCOPED_TRACE(heading);
    const Table_rectangle header = table.cell_rectangle({0, column, 2});
    EXPECT_GE(header.x, table.x());
    EXPECT_LE(header.x + header.w, visible_right_edge(table)) << "the column is off to the right";
    for (std::size_t start = 0; start <= heading.size();) {
      const std::size_t end = std::min(heading.find('\n', start), heading.size());
      EXPECT_LE(static_cast<int>(fl_width(heading.c_str() + start, static_cast<int>(end - start))) + 4, header.w)
          << "the heading is cut";
      start = end + 1;
    }
  }
}

// ---- Tables of postings on a small screen

// The first `n` characters of a text (whole UTF-8 sequences).
std::string first_characters(const std::string& text, int n) {
  std::size_t end = 0;
  for (int k = 0; k < n && end < text.size(); ++k)
    do ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
  return text.substr(0, end);
}

// What a user must see of a table of postings on a screen 1024 pixels wide
// without scrolling: every column but the texts, the posting's stamp and
// user lies on screen with its whole heading and every figure it holds; a
// text column lies on screen and shows at least the first 15 characters of
// each text. The posting's stamp and user may be cut, or off to the right.
void expect_figures_whole_and_texts_readable(Expanding_input_table& table, const std::set<std::string>& texts,
                                             const std::set<std::string>& stamps) {
  ASSERT_GT(table.rows(), 0);
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  auto drawn = [](const std::string& text) {
    return static_cast<int>(fl_width(text.c_str(), static_cast<int>(text.size())));
  };
  for (int column = 0; column < table.cols(); ++column) {
    const Column_layout& layout = table.get_column_layout(column);
    SCOPED_TRACE(layout.one_line_heading);
    if (stamps.contains(layout.one_line_heading)) continue;
    const bool text = texts.contains(layout.one_line_heading);
    int needed = 0;
    if (!text)
      for (const std::string& heading : {layout.heading1, layout.heading2}) needed = std::max(needed, drawn(heading));
    for (int row = 0; row < table.rows(); ++row) {
      const std::string shown = table.get_display_data(row, column, true).display_text;
      needed = std::max(needed, drawn(text ? first_characters(shown, 15) : shown));
    }
    const Table_rectangle header = table.cell_rectangle({0, column, 2});
    EXPECT_GE(header.x, table.x()) << "the column is off to the left";
    EXPECT_LE(header.x + header.w, visible_right_edge(table)) << "the column is off to the right";
    EXPECT_GE(header.w - 4, needed) << (text ? "the text is cut short" : "a figure or the heading is cut");
  }
}

// The widths of the table's row header and columns.
std::vector<int> column_widths(Expanding_input_table& table) {
  std::vector<int> widths{table.row_header() ? table.row_header_width() : 0};
  for (int column = 0; column < table.cols(); ++column) widths.push_back(table.col_width(column));
  return widths;
}

// Narrowed below the least width at which every column but the posting's
// stamp and user still lies on screen, the window keeps the table's columns
// as they were at that width and the table scrolls sideways: a user who
// narrows the window a little more finds the amounts where they were. The
// window gets its width back.
void expect_narrowest_layout_kept(Fl_Window& window, Expanding_input_table& table,
                                  const std::set<std::string>& stamps, int least_width) {
  const int width = window.w();
  auto columns_on_screen = [&](int w) {
    window.size(w, window.h());
    for (int column = 0; column < table.cols(); ++column) {
      const Table_rectangle header = table.cell_rectangle({0, column, 2});
      if (!stamps.contains(table.get_column_layout(column).one_line_heading) &&
          header.x + header.w > visible_right_edge(table))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(columns_on_screen(width));
  int narrowest = width;  // the columns lie on screen at `narrowest`, not at `below`
  int below = least_width;
  ASSERT_FALSE(columns_on_screen(below)) << "the window cannot be narrowed enough to hide a column";
  while (narrowest - below > 1) {
    const int middle = (narrowest + below) / 2;
    (columns_on_screen(middle) ? narrowest : below) = middle;
  }
  ASSERT_TRUE(columns_on_screen(narrowest));
  const std::vector<int> kept = column_widths(table);
  for (const int narrower : {narrowest - 1, (narrowest + least_width) / 2, least_width}) {
    SCOPED_TRACE("narrowed to " + std::to_string(narrower) + " from " + std::to_string(narrowest));
    window.size(narrower, window.h());
    EXPECT_EQ(column_widths(table), kept) << "the columns moved";
    EXPECT_TRUE(scrolls_sideways(table));
  }
  window.size(width, window.h());
}

// A daybook as a new company's first weeks give it: 33 lines of 13
// vouchers, from `first_voucher` on.
std::vector<Daybook_entry> first_weeks_daybook(int first_voucher) {
  const struct {
    const char* text;
    const char* account;
    const char* debit;
    const char* credit;
  } kinds[] = {
      {"Indskud af aktiekapital", "6020", "", "400.000,00"},
      {"Optagelse af lån i banken", "6210", "", "250.000,00"},
      {"Køb af kontorinventar", "5020", "38.750,00", ""},
      {"Husleje for januar kvartal", "1410", "27.000,00", ""},
      {"Hævet til kassebeholdningen", "5160", "5.000,00", ""},
      {"Renter af lån i banken", "2020", "3.125,00", ""},
      {"Afdrag på lån i banken", "6210", "12.500,00", ""},
      {"Gebyr for betalingskort", "1700", "450,00", ""},
      {"Depositum for lejemålet", "5060", "54.000,00", ""},
      {"Revisor, stiftelse af selskabet", "1650", "8.500,00", ""},
      {"Forsikring af inventar og drift", "1670", "6.420,00", ""},
  };
  std::vector<Daybook_entry> lines;
  for (int i = 0; i < 33; ++i) {
    const auto& kind = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
    const int voucher = i * 13 / 33;
    lines.push_back({std::to_string(first_voucher + voucher), "2024-04-" + std::to_string(10 + voucher), kind.text,
                     kind.account, "", kind.debit, kind.credit, "5170"});
  }
  return lines;
}

// On a screen 1024 pixels wide, at the usual and the largest text size, the
// tables of postings show every amount, balance and account whole without
// scrolling, and their texts stay readable: the posting's stamp and user
// give way first, and the columns of amounts, numbers and dates narrow to
// what they show. In a window narrowed further, the columns keep the
// narrowest layout that showed them and the table scrolls sideways.
TEST_F(Views_test, TablesOfPostingsShowEveryFigureAndReadableTextsOnASmallScreen) {
  const Scoped_look_and_feel_change keep;
  data.general.old_voucher_days = 20000;  // 2024 is not old
  const std::filesystem::path installation_folder = KOLVARO_SOURCE_DIR "/installation";
  auto sales = [](int i) {
    return Daybook_entry{std::to_string(i), "2024-03-0" + std::to_string(1 + i % 9),
                         "Salg af varer og ydelser til kunde nr. " + std::to_string(i), "1100", "S25", "",
                         "12.345,67", "5170"};
  };
  {
    Layout chart = read_layout_file(installation_folder / "kontoplaner" / "Selskab med debitorer.csv");
    Account_description bank = chart.get(Account_number{5170});
    bank.name = "Danske Bank, driftskonto";
    chart.update_account(bank);
    Book book = Book::create_new_book(
        data.files, data.general, data.temporary, "Bog", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart,
        read_vat_codes_file(installation_folder / "momskoder.csv"), {}, Customers{}, {}, Invoices{},
        Debtor_accounting_data{}, {});
    std::vector<Daybook_entry> posted_lines;
    for (int i = 1; i <= 12; ++i) posted_lines.push_back(sales(i));
    bool posted = false;
    std::set<Transaction_or_invoice_number> moved;
    book.commit_daybook_and_vouchers(posted_lines, book.get_daybook_vouchers(), posted, moved);
    ASSERT_TRUE(posted);
    book.update_daybook(first_weeks_daybook(13));
  }
  mark_backed_up(data, "Bog");
  Kolvaro_main_window& w = make_window();
  w.open_book("Bog");
  const int small_screen = 1024 - (screen_work_area().w - window_room().w);
  const struct {
    const char* view;  // its menu item; null: F8 in the daybook
    std::set<std::string> texts;
    std::set<std::string> stamps;
  } views[] = {
      {nullptr, {"tekst", "kontonavn"}, {}},
      {"&Vis/Posterings&journal", {"tekst", "kontonavn"}, {"bogført", "bruger"}},
      {"&Vis/K&ontokort", {"tekst"}, {"postdato", "bruger"}},
      {"&Vis/Bogført&e kladdeposteringer", {"tekst"}, {"bogført", "bruger"}},
  };
  // The program starts at the usual size ("almindelig").
  for (const char* size : {"&almindelig", "&endnu større"}) {
    if (std::string_view(size) != "&almindelig") choose_text_size(w, size);
    w.size(std::min(w.w(), small_screen), w.h());
    // Narrower than a window manager lets the main window be: not every one
    // keeps to it.
    const int narrow_window = look_and_feel.text_width(30);
    for (const auto& view : views) {
      SCOPED_TRACE(std::string(size) + ": " + (view.view != nullptr ? view.view : "F8"));
      if (view.view != nullptr) {
        pick_menu_item(w, view.view);
        ASSERT_NE(w.shown_panel(), nullptr);
        gui_test::pump(0.05);
        // The account sheet opens at the first account: sales, with a credit balance.
        if (w.now_showing_type() == Showing_type::account)
          EXPECT_NE(std::string(w.label()).find("Konto 1100"), std::string::npos) << w.label();
        auto* table = gui_test::find_child<Expanding_input_table>(*w.shown_panel());
        ASSERT_NE(table, nullptr);
        expect_figures_whole_and_texts_readable(*table, view.texts, view.stamps);
        expect_narrowest_layout_kept(w, *table, view.stamps, narrow_window);
        continue;
      }
      if (w.now_showing_type() != Showing_type::daybook) pick_menu_item(w, "&Vis/K&assekladde");
      gui_test::Modal_driver driver;
      driver.dialogue("Kolvaro fandt mulige fejltagelser i kassekladden")
          .expect_text("Der er ingen bilagsfil for bilag 13")
          .press("&Ja, det er meningen!")
          .dialogue("Kolvaro - Bog - Kassekladde posteret")
          .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
            dialogue.size(std::min(dialogue.w(), small_screen), dialogue.h());
            auto* table = gui_test::find_child<Expanding_input_table>(dialogue);
            ASSERT_NE(table, nullptr);
            expect_figures_whole_and_texts_readable(*table, view.texts, view.stamps);
            expect_narrowest_layout_kept(dialogue, *table, view.stamps, narrow_window);
          })
          .press("Luk (Esc)");
      gui_test::press_key(w, FL_F + 8);
      EXPECT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 10, "the accounting entries"));
    }
  }
}

// At the usual text size every column of the daybook shows whole, also when
// the cursor is in the last one (the first column's heading is not pushed
// out on the left), and the three columns of key help start at one height.
TEST_F(Views_test, DaybookAtTheUsualTextSizeShowsItsColumnsAndKeyHelpInLine) {
  Kolvaro_main_window& w = window_with_daybook(3);
  auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
  ASSERT_NE(daybook, nullptr);
  Daybook_table& table = daybook->table();
  table.take_focus();
  for (int column = 0; column < 7; ++column) gui_test::press_key(w, FL_Tab);
  gui_test::pump(0.05);
  EXPECT_FALSE(scrolls_sideways(table));
  int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
  table.visible_cells(r1, r2, c1, c2);
  EXPECT_EQ(c1, 0) << "the first column is pushed out on the left";
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  EXPECT_GE(table.col_width(0), static_cast<int>(fl_width("nummer")) + 4) << "bilags-/nummer";

  // The first line of text of each column of key help lies at one height.
  const std::vector<Fl_Widget*> hints = key_help_labels(*daybook);
  const gui_test::Pixels pixels = gui_test::read_pixels(w);
  std::vector<int> first_text_rows;
  for (Fl_Widget* hint : hints) {
    ASSERT_NE(hint, nullptr);
    int x = 0;
    int y = 0;
    gui_test::window_position(*hint, x, y);
    int first = -1;
    for (int row = y; row < y + hint->h() && first < 0; ++row)
      if (pixels.count(look_and_feel.foreground_, x, row, hint->w(), 1) > 0) first = row;
    first_text_rows.push_back(first);
  }
  EXPECT_GE(first_text_rows[0], 0);
  EXPECT_EQ(first_text_rows[1], first_text_rows[0]);
  EXPECT_EQ(first_text_rows[2], first_text_rows[0]);
}

}  // namespace
}  // namespace sarnik::test
