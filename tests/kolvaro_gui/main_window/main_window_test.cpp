// The main window: its menu bar read back, the menu state over the states of
// the open book, titles, Escape, dropping a book, the list of books as the
// start view and a view whose save fails.
#include "kolvaro_gui/main_window/main_window_support.hpp"

#include <cctype>
#include <fstream>
#include <iterator>

#include "foundation/sentinel.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/gui_test_x11.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/books/new_book_dialogue.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"

namespace sarnik::test {
namespace {

using Main_window_test = Main_window_fixture;

// Pins the whole menu: each item that runs something, in menu order, with its path, shortcut and
// command. An item added, moved or renamed in the program needs the same change in the table
// below.
TEST_F(Main_window_test, MenuBarReadBack) {
  Kolvaro_main_window& w = make_window();
  struct Row {
    // The titles leading to the item and its own label, joined by "/" with their "&" marks kept,
    // as menu_items() builds them. Paths are compared whole and never split, so a slash inside a
    // label does no harm.
    const char* path;
    // In FLTK's encoding: the modifier added to the key, as in FL_CTRL + 'o'; 0 means the item has
    // no shortcut.
    int shortcut;
    Menu_command command;
  };
  using C = Menu_command;
  // The rows stand in menu order, since row i is compared with the i-th item read back. Submenu
  // titles have no rows of their own; menu_items() gives them as the front part of the paths below
  // them.
  const Row expected[] = {
      {"&Filer/Åbn &eksisterende regnskab", FL_CTRL + 'o', C::file_open_handler},
      {"&Filer/Opret &nyt regnskab", FL_CTRL + 'n', C::file_new_handler},
      {"&Filer/Opret s&ikkerhedskopi/Enkelt &regnskab", 0, C::backup_book},
      {"&Filer/Opret s&ikkerhedskopi/S&ystem", 0, C::system_backup_handler},
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab", 0, C::book_restore_handler},
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi", 0,
       C::book_restore_from_system_backup_handler},
      {"&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi", 0, C::system_restore_handler},
      {"&Filer/&Luk", 0, C::file_close_handler},
      {"&Vis/S&tamdata for regnskab", FL_ALT + '1', C::show_metadata},
      {"&Vis/K&assekladde", FL_ALT + '2', C::show_daybook},
      {"&Vis/Kontop&lan", FL_ALT + '3', C::show_layout},
      {"&Vis/K&ontokort", FL_ALT + '4', C::show_account},
      {"&Vis/Posterings&journal", FL_ALT + '5', C::show_journal},
      {"&Vis/&Resultat og balance", FL_ALT + '6', C::show_balance},
      {"&Vis/Fa&kturaer/Kreditnotaer", FL_ALT + '7', C::show_invoices},
      {"&Vis/&Bilagsfiler", FL_ALT + '9', C::show_all_vouchers},
      {"&Vis/Bogført&e kladdeposteringer", FL_ALT + '0', C::show_journaled_daybook_entries},
      {"&Vis/&Momskoder", 0, C::show_vat_codes},
      {"&Vis/O&versigt over anvendte bilagsnumre", 0, C::show_transaction_numbers},
      {"F&unktioner/&Afslut regnskab", 0, C::book_close_handler},
      {"F&unktioner/&Eksportér fil med efterposteringer", 0, C::post_close_entries_export_handler},
      {"F&unktioner/&Importér fil med efterposteringer fra foregående regnskabsperiode", 0,
       C::daybook_entries_import_handler},
      {"&Debitormodul/&Aktivér debitormodul", 0, C::activate_debtor_accounting},
      {"&Debitormodul/&Varer", 0, C::show_products},
      {"&Debitormodul/&Kunder", 0, C::show_customers},
      {"&Debitormodul/K&undekonto", 0, C::show_customer_account_sheet},
      {"&Debitormodul/&Ny faktura/kreditnota", 0, C::issue_invoice},
      {"&Debitormodul/&Bogfør eksisterende faktura/kreditnota", 0, C::record_invoice},
      {"&Debitormodul/&Redigér faste fakturadata", 0, C::edit_company_information},
      {"&Indstillinger/&Midlertidige indstillinger", 0, C::temporary_settings_handler},
      {"&Indstillinger/&Opsætning af automatisk sikkerhedskopiering", 0, C::setup_autobackup_handler},
      {"&Indstillinger/Større/mindre &tekst", 0, C::zoom_level_handler},
      {"Ud&skriv/Udskriv", FL_CTRL + 'p', C::print_handler},
      {"Ud&skriv/Udskriv &kontokort fra-til", 0, C::print_accounts_handler},
      {"&Hjælp/Hjælp til &Kolvaro (åbner i browservindue)", FL_F + 1, C::help_help_handler},
      {"&Hjælp/&Om Kolvaro", 0, C::help_about_handler},
  };
  const std::vector<Menu_item_seen> seen = menu_items(w);
  // An assertion, not an expectation: the loop below indexes expected[] by the number of items
  // seen and would read past its end if the menu had grown.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].path, expected[i].path);
    EXPECT_EQ(seen[i].shortcut, expected[i].shortcut) << expected[i].path;
    // Compares addresses: the item must carry the window's own callable for this command. That
    // shows what a pick would run without running it.
    EXPECT_EQ(seen[i].user_data, &w.command_callable(expected[i].command)) << expected[i].path;
    // An index into the menu bar's flat array, where submenu titles and end marks count too, so it
    // runs ahead of i. The third row has i = 2 but index 4, behind "&Filer" and "Opret
    // s&ikkerhedskopi".
    EXPECT_EQ(w.find_menu_index(expected[i].command), seen[i].index) << expected[i].path;
  }
  EXPECT_EQ(w.menu_bar()->y(), 0);
  EXPECT_TRUE(program_erst_chart.contains(program_erst_chart.rounding_account())) << "the ERST chart is loaded";
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Vælg regnskab");
}

// The menu items in groups, as the menu rules name them.
const std::set<std::string> always = {"&Filer/Åbn &eksisterende regnskab",
                                      "&Filer/Opret &nyt regnskab",
                                      "&Filer/Opret s&ikkerhedskopi/Enkelt &regnskab",
                                      "&Filer/Opret s&ikkerhedskopi/S&ystem",
                                      "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab",
                                      "&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi",
                                      "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi",
                                      "Ud&skriv/Udskriv"};
// No row of the state test takes one of these away, with or without a book. The group before
// differs in this: its "&Filer/Åbn &eksisterende regnskab" goes inactive while the list of books
// is shown.
const std::set<std::string> never_inactive = {
    "&Filer/&Luk", "&Indstillinger/&Midlertidige indstillinger",
    "&Indstillinger/&Opsætning af automatisk sikkerhedskopiering", "&Indstillinger/Større/mindre &tekst",
    "&Hjælp/Hjælp til &Kolvaro (åbner i browservindue)", "&Hjælp/&Om Kolvaro"};
// Active for an open book, closed and read-only ones included, less the entry of the view now
// shown. The invoices are not here but in debtor_items, because they need debtor accounting as
// well.
const std::set<std::string> book_views = {"&Vis/S&tamdata for regnskab",
                                          "&Vis/K&assekladde",
                                          "&Vis/Kontop&lan",
                                          "&Vis/K&ontokort",
                                          "&Vis/Posterings&journal",
                                          "&Vis/&Resultat og balance",
                                          "&Vis/&Bilagsfiler",
                                          "&Vis/Bogført&e kladdeposteringer",
                                          "&Vis/&Momskoder",
                                          "&Vis/O&versigt over anvendte bilagsnumre",
                                          "Ud&skriv/Udskriv &kontokort fra-til"};
// Expected for a book without debtor accounting, also when it is closed or read-only; gone once
// debtor accounting is on.
const std::string activate = "&Debitormodul/&Aktivér debitormodul";
// Expected for an open book that is neither closed nor read-only.
const std::string close_year = "F&unktioner/&Afslut regnskab";
// Follows the post-close entries alone: a closed, read-only book that has some still offers it.
const std::string export_entries = "F&unktioner/&Eksportér fil med efterposteringer";
// Expected for a closed book too, but not for a read-only one.
const std::string import_entries = "F&unktioner/&Importér fil med efterposteringer fra foregående regnskabsperiode";

// Builds an expected set: the union of the groups and singles, less the names in without. The
// removal comes last, so it wins over both. With no book, the 8 items of always and the 6 of
// never_inactive less the open command give 13. A name in without that is in no group is passed
// over silently.
std::set<std::string> joined(std::initializer_list<std::set<std::string>> groups, std::set<std::string> singles = {},
                             std::set<std::string> without = {}) {
  std::set<std::string> all = std::move(singles);
  for (const auto& g : groups) all.insert(g.begin(), g.end());
  for (const auto& w : without) all.erase(w);
  return all;
}

// "" when the sets are equal; else what is only in one of them.
std::string set_difference(const std::set<std::string>& seen, const std::set<std::string>& expected) {
  // The text is compared with "" so that a failure names the few items that differ instead of
  // printing two long sets. Both sets are sorted, so the lines come in a fixed order.
  std::string text;
  for (const auto& s : seen)
    if (!expected.contains(s)) text += "active but not expected: " + s + "\n";
  for (const auto& e : expected)
    if (!seen.contains(e)) text += "expected but inactive: " + e + "\n";
  return text;
}

// The help's steps for invoicing name the debtor menu's entries in an order
// the menus allow: nothing that needs debtor accounting before the step that
// switches it on.
TEST(Help_text, InvoicingStepsFollowTheMenus) {
  // Read from the source tree, not from a built copy. If the file cannot be opened, help is empty
  // and the assertion on the heading below stops the test.
  std::ifstream in(KOLVARO_SOURCE_DIR "/installation/help/Kolvaro.html");
  const std::string help{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t begin = help.find("<h2 id=\"debitorer\">");
  ASSERT_NE(begin, std::string::npos);
  // The section ends at the next heading; the search starts at begin + 1 so that it does not find
  // its own. When no heading follows, npos - begin is larger than what is left, and substr stops
  // at the end of the text.
  std::string section = help.substr(begin, help.find("<h2", begin + 1) - begin);
  // One blank for every run of white space, as a browser shows it.
  std::string text;
  // A white-space character is dropped when it would lead the text or follow another blank, so a
  // label broken over two lines still reads as one: "Ny\n   faktura" becomes "Ny faktura". The
  // cast is needed because isspace is undefined for negative values, which the bytes of Danish
  // letters have where char is signed.
  for (const char c : section)
    if (!std::isspace(static_cast<unsigned char>(c)) || (!text.empty() && text.back() != ' '))
      text += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
  // The search runs over the HTML source, so the sign between menu and entry is the entity "&gt;"
  // and the bold tag is part of the pattern. Steps written with other markup are not found.
  const std::string prefix = "<b>Debitormodul &gt; ";
  bool debtors_used = false;
  std::vector<std::string> named;
  // Goes through the mentions in reading order, which is what lets debtors_used stand for the
  // state a reader has reached by then.
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const std::size_t label_begin = at + prefix.size();
    const std::string label = text.substr(label_begin, text.find("</b>", label_begin) - label_begin);
    named.push_back(label);
    const Main_menu_entry* entry = nullptr;
    for (const Main_menu_entry& e : main_menu_entries()) {
      // The help writes labels without their "&" marks, so these are taken out before comparing:
      // "&Ny faktura/kreditnota" becomes "Ny faktura/kreditnota". The menu's own title is compared
      // with its mark still in place.
      std::string plain;
      for (const char c : e.label)
        if (c != '&') plain += c;
      if (e.menu == "&Debitormodul" && plain == label) entry = &e;
    }
    ASSERT_NE(entry, nullptr) << "no such entry: " << label;
    // Tested before the flag is set below, so a step can never count as its own precondition.
    if (entry->rule == Menu_rule::debtors_used)
      EXPECT_TRUE(debtors_used) << "\"" << label << "\" is named before debtor accounting is switched on";
    if (entry->command == Menu_command::activate_debtor_accounting) debtors_used = true;
  }
  EXPECT_TRUE(debtors_used) << "the steps switch debtor accounting on";
  // Without a lower bound a changed markup, which leaves nothing to find, could let the loop pass
  // without having checked anything.
  EXPECT_GE(named.size(), 4u);
}

TEST_F(Main_window_test, MenuStateFollowsTheBookAndTheShownView) {
  struct Row {
    const char* name;
    std::optional<Book_state> book;  // none: no book open
    Showing_type shown;
    std::set<std::string> active;
  };
  // Each row takes away the entry of the view it shows, since that entry is inactive while its
  // view is up. The read-only row shows two more rules: it keeps activate but has neither
  // close_year nor import_entries, while the closed row loses close_year and keeps import_entries.
  const Row rows[] = {
      {"no book, the book list", std::nullopt, Showing_type::book_select,
       joined({always, never_inactive}, {}, {"&Filer/Åbn &eksisterende regnskab"})},
      {"a plain book in the daybook", Book_state{}, Showing_type::daybook,
       joined({always, never_inactive, book_views}, {activate, close_year, import_entries}, {"&Vis/K&assekladde"})},
      {"debtor accounting, the invoices", Book_state{.debtors = true}, Showing_type::invoices,
       joined({always, never_inactive, book_views, debtor_items}, {close_year, import_entries},
              {"&Vis/Fa&kturaer/Kreditnotaer"})},
      {"a closed book, the chart", Book_state{.closed = true}, Showing_type::layout,
       joined({always, never_inactive, book_views}, {activate, import_entries}, {"&Vis/Kontop&lan"})},
      {"a read-only book, the master data", Book_state{.read_only = true}, Showing_type::metadata,
       joined({always, never_inactive, book_views}, {activate}, {"&Vis/S&tamdata for regnskab"})},
      {"post-close entries, the journal", Book_state{.post_close_entries = true}, Showing_type::journal,
       joined({always, never_inactive, book_views}, {activate, close_year, import_entries, export_entries},
              {"&Vis/Posterings&journal"})},
      {"a closed read-only debtor book with post-close entries, the vouchers",
       Book_state{.debtors = true, .closed = true, .read_only = true, .post_close_entries = true},
       Showing_type::vouchers,
       joined({always, never_inactive, book_views, debtor_items}, {export_entries}, {"&Vis/&Bilagsfiler"})},
  };
  Kolvaro_main_window& w = make_window();
  std::vector<std::string> ran;
  connect_stand_in_views(w);
  connect_stand_in_commands(w, ran);
  for (const Row& row : rows) {
    if (row.book) {
      // The book is put in from memory and has no folder on disk. Replacing it does not bring the
      // menu up to date; showing a view afterwards does, so the order of these two steps matters.
      w.book() = book_in_state(*row.book);
      switch (row.shown) {
        case Showing_type::daybook: w.show_daybook(); break;
        case Showing_type::invoices: w.show_invoices(); break;
        case Showing_type::layout: w.show_layout(); break;
        case Showing_type::metadata: w.show_metadata(); break;
        case Showing_type::journal: w.show_journal(Transaction_or_invoice_number{}); break;
        case Showing_type::vouchers: w.show_all_vouchers(); break;
        // A new row with a view missing from this switch ends the test here, instead of comparing
        // the menu with the view left over from the row before.
        default: FAIL() << row.name;
      }
    } else {
      w.show_book_select();
    }
    EXPECT_EQ(w.now_showing_type(), row.shown) << row.name;
    // The name of the row goes with the message because the loop carries on after a failure, and
    // several rows may report.
    EXPECT_EQ(set_difference(active_items(w), row.active), "") << row.name;
  }

  // A command runs when its item is picked.
  w.book() = book_in_state({});
  // Puts the plain state back after the last row's closed, read-only book, for which close_year is
  // inactive and could not be picked.
  w.show_daybook();
  pick_menu_item(w, close_year);
  pick_menu_item(w, "&Hjælp/&Om Kolvaro");
  EXPECT_EQ(ran, (std::vector<std::string>{"&Afslut regnskab", "&Om Kolvaro"}));
}

TEST_F(Main_window_test, OnlyConnectedViewsAndCommandsAreActive) {
  Kolvaro_main_window& w = make_window();
  // As the program starts: the list of books, a new book, the backups and
  // restores, "&Luk", printing the list, and the settings, help and about
  // commands, which need no book.
  const std::set<std::string> without_book = {
      "&Filer/Opret &nyt regnskab", "&Filer/&Luk", "&Indstillinger/&Midlertidige indstillinger",
      "&Filer/Opret s&ikkerhedskopi/Enkelt &regnskab", "&Filer/Opret s&ikkerhedskopi/S&ystem",
      "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab",
      "&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi",
      "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi",
      "&Indstillinger/&Opsætning af automatisk sikkerhedskopiering", "&Indstillinger/Større/mindre &tekst",
      "&Hjælp/Hjælp til &Kolvaro (åbner i browservindue)", "&Hjælp/&Om Kolvaro", "Ud&skriv/Udskriv"};
  EXPECT_EQ(set_difference(active_items(w), without_book), "");
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  w.connect_view(Showing_type::journal, stand_in_view(Showing_type::journal));
  w.book() = book_in_state({.debtors = true});
  w.show_daybook();
  // The screens connect their views.
  std::set<std::string> with_book = without_book;
  // Three entries stay out on purpose: the daybook's, because it is the view shown; the one that
  // switches debtor accounting on, because this book already has it; and the export of post-close
  // entries, because there are none.
  with_book.insert({"&Filer/Åbn &eksisterende regnskab", "&Vis/K&ontokort", "&Vis/Posterings&journal",
                    "&Vis/Fa&kturaer/Kreditnotaer", "&Debitormodul/&Redigér faste fakturadata",
                    "&Vis/S&tamdata for regnskab", "&Vis/Kontop&lan", "&Vis/&Resultat og balance", "&Vis/&Momskoder",
                    "&Vis/O&versigt over anvendte bilagsnumre", "&Debitormodul/&Kunder",
                    "&Debitormodul/K&undekonto", "&Debitormodul/&Varer",
                    "&Debitormodul/&Bogfør eksisterende faktura/kreditnota",
                    "Ud&skriv/Udskriv &kontokort fra-til", "&Debitormodul/&Ny faktura/kreditnota",
                    "F&unktioner/&Afslut regnskab",
                    "F&unktioner/&Importér fil med efterposteringer fra foregående regnskabsperiode"});
  with_book.insert({"&Vis/&Bilagsfiler", "&Vis/Bogført&e kladdeposteringer"});
  EXPECT_EQ(set_difference(active_items(w), with_book), "");
  // A request for a view that is not connected changes nothing.
  w.connect_view(Showing_type::products, {});
  // The products view was there until the empty connection replaced it, as the active
  // "&Debitormodul/&Varer" above shows. The request must leave the daybook up rather than show an
  // empty window.
  w.show_products();
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  // A shortcut of a connected view.
  gui_test::press_key(w, '5', FL_ALT);
  // The key went to the window itself and not through pick_menu_item(), so this covers the way
  // from the shortcut to the view.
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
}

// The book has debtor accounting because the customer, product and invoice entries are picked from
// the menu below, and picking an inactive entry fails the test.
TEST_F(Main_window_test, Titles) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  w.book() = book_in_state({.debtors = true});
  // The balance is shown first because the entry of the shown view is inactive: had it been the
  // master data, the first row could not be picked. For the same reason no two neighbouring rows
  // may ask for the same view.
  w.show_balance();  // the menu follows the book from here
  struct Row {
    Showing_type kind;
    const char* title;
  };
  const Row rows[] = {
      {Showing_type::metadata, "Kolvaro - Testbog - Stamdata"},
      {Showing_type::daybook, "Kolvaro - Testbog - Kassekladde"},
      {Showing_type::layout, "Kolvaro - Testbog - Kontoplan"},
      {Showing_type::journal, "Kolvaro"},
      {Showing_type::account, "Kolvaro"},
      {Showing_type::vat_codes, "Kolvaro - Testbog - Momskoder"},
      {Showing_type::balance, "Kolvaro"},
      {Showing_type::transaction_numbers, "Kolvaro - Testbog - Oversigt over anvendte bilags- og fakturanumre"},
      {Showing_type::vouchers, "Kolvaro - Testbog - Bilagsfiler"},
      {Showing_type::customers, "Kolvaro - Testbog - Kunder"},
      {Showing_type::customer_account_sheet, "Kolvaro - Testbog - Kundekonto"},
      {Showing_type::products, "Kolvaro - Testbog - Varer"},
      {Showing_type::invoices, "Kolvaro - Testbog - Fakturaer/Kreditnotaer"},
      {Showing_type::journaled_daybook_entries, "Kolvaro - Testbog - Bogførte kladdeposter"},
  };
  for (const Row& row : rows) {
    // Each kind through the menu, as the user asks for it.
    for (const Main_menu_entry& entry : main_menu_entries())
      if (entry.shows == row.kind) pick_menu_item(w, std::string(entry.menu) + "/" + std::string(entry.label));
    // Needed even though the pick checks its item: a failed assertion in pick_menu_item() returns
    // from that helper alone, and the test goes on with the view of the row before.
    EXPECT_EQ(w.now_showing_type(), row.kind) << row.title;
    ASSERT_NE(shown_stand_in(), nullptr) << row.title;
    EXPECT_EQ(shown_stand_in()->kind, row.kind) << row.title;
    EXPECT_EQ(std::string(w.label()), row.title);
  }
  w.show_book_select();
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Vælg regnskab");
  EXPECT_FALSE(w.book().is_valid()) << "the book list drops the book";
}

// At every text size the main window fits the screen, and it asks the window
// manager for a least size at which every menu title and every button of
// the daybook shows whole, with a few rows of its table.
TEST_F(Main_window_test, FitsTheScreenAndKeepsMenusAndDaybookButtonsAtItsLeastSize) {
  const Work_area screen = screen_work_area();
  // The text size lives in look_and_feel, which belongs to the whole program. The sizes chosen
  // below would otherwise carry over into the tests that run after this one.
  const Scoped_look_and_feel_change keep;
  create_backed_up_book(data, "Alfa 2024");
  Kolvaro_main_window& w = make_window();
  w.open_book("Alfa 2024");
  // Picked only when another view came up, because the daybook's own entry is inactive while the
  // daybook is shown and the pick would fail.
  if (w.now_showing_type() != Showing_type::daybook) pick_menu_item(w, "&Vis/K&assekladde");
  const struct {
    const char* choice;  // in "Større/mindre tekst"; none: the size at the start
    // The zoom that the choice must give. The row without a choice has to stay first, as it checks
    // the size the program starts with; each later row changes the size left by the one before.
    double zoom;
  } sizes[] = {{nullptr, 1.0}, {"&forsikringspoliceskrift", 0.8}, {"&lille", 0.9}, {"&stor", 1.2},
               {"&endnu større", 1.4}};
  for (const auto& size : sizes) {
    SCOPED_TRACE("zoom " + std::to_string(size.zoom));
    if (size.choice != nullptr) {
      // Kept just to see that the panel has been replaced. The old panel is gone after the
      // rebuild, so the pointer may be compared but not followed.
      const Panel* before = w.shown_panel();
      gui_test::Modal_driver driver;
      driver.dialogue("Kolvaro - Større/mindre tekst").press(size.choice).press("&Gem");
      pick_menu_item(w, "&Indstillinger/Større/mindre &tekst");
      EXPECT_TRUE(driver.finished());
      // The window is built anew at the new size, with the daybook again.
      gui_test::pump_until([&] { return w.shown_panel() != before && w.shown_panel() != nullptr; }, 5.0,
                           "the daybook built at the new size");
    }
    // The measurements below mean nothing at another size, so the test ends here if the choice did
    // not take effect.
    ASSERT_DOUBLE_EQ(look_and_feel.zoom_, size.zoom);
    // Fetched anew in each round, since the rebuild replaces the panel and a pointer from the
    // round before would dangle.
    auto* daybook = dynamic_cast<Daybook_panel*>(w.shown_panel());
    ASSERT_NE(daybook, nullptr);
    EXPECT_LE(w.w(), screen.w);
    EXPECT_LE(w.h(), screen.h);
    int least_w = 0;
    int least_h = 0;
    // Both sizes start at 0, which would pass the two comparisons below. The assertion stops the
    // test when no least size could be read.
    ASSERT_TRUE(gui_test::x11::minimum_size(w, least_w, least_h));
    EXPECT_LE(least_w, screen.w);
    EXPECT_LE(least_h, screen.h);

    // Remembered so that the end of the round can undo the shrinking; the next text size then
    // starts from a window of ordinary size.
    const int width = w.w();
    const int height = w.h();
    // Shrinks the window to exactly the least size it asks for. The short pump after it lets the
    // resize be handled before widgets are measured.
    w.size(least_w, least_h);
    gui_test::pump(0.05);
    // FLTK's menu bar gives each title its label's width and 16 pixels.
    int titles = 0;
    // next() steps over the contents of a submenu, so the loop visits the titles in the bar alone
    // and stops at the end mark, whose text is null. A title 40 pixels wide adds 56 to the sum.
    for (const Fl_Menu_Item* m = w.menu_bar()->menu(); m != nullptr && m->text != nullptr; m = m->next())
      titles += m->measure(nullptr, w.menu_bar()) + 16;
    EXPECT_LE(titles, w.menu_bar()->w()) << "a menu title is cut at the least size";
    // fl_width() measures in the font set last, so the label font must be set before the widths of
    // the buttons are checked below.
    fl_font(look_and_feel.font_, look_and_feel.label_size_);
    for (const char* label :
         {"Vis/tilføj/fjern bilagsfiler (F4)", "Check kladden og simulér bogføring (F8)", "Bogfør kladden (F10)"}) {
      Fl_Button* button = gui_test::find_button(w, label);
      ASSERT_NE(button, nullptr) << label;
      int x = 0;
      int y = 0;
      // The place is compared with the window's width and height, so it has to be in the window's
      // coordinates.
      gui_test::window_position(*button, x, y);
      EXPECT_LE(x + button->w(), w.w()) << label;
      EXPECT_LE(y + button->h(), w.h()) << label;
      // fl_width() gives a fraction, which the cast rounds down: a label of 150.7 pixels asks for
      // a button at least 150 wide.
      EXPECT_GE(button->w(), static_cast<int>(fl_width(label))) << label << " is cut";
    }
    EXPECT_GE(daybook->table().h(), 5 * look_and_feel.row_height_) << "the table shows its heading and three rows";
    // Undoes the shrinking before the next text size is chosen.
    w.size(width, height);
  }
}

TEST_F(Main_window_test, EscapeShowsThePreviousView) {
  // Marked as backed up, so that no advice to back up comes up as a modal dialogue when Enter
  // opens the book.
  create_backed_up_book(data, "Regnskab 2024");
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));
  w.connect_view(Showing_type::journal, stand_in_view(Showing_type::journal));
  w.show_book_select();

  // Right after the start only the list was shown: Escape does nothing and
  // does not close the window.
  EXPECT_EQ(gui_test::press_key(w, FL_Escape), 1);
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_TRUE(w.shown());

  // Enter opens the chosen book in its daybook; Escape does not go back to
  // the list, which would drop the book.
  auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
  ASSERT_NE(list, nullptr);
  // Nothing has been moved in the list yet: its first row is chosen from the start, and so Enter
  // alone opens a book below.
  EXPECT_EQ(list->table()->get_result(), "Regnskab 2024");
  gui_test::press_key(w, FL_Enter);
  // The opening need not be done when press_key() returns, so the test runs the event loop until
  // the daybook is up.
  gui_test::pump_until([&] { return w.now_showing_type() == Showing_type::daybook; });
  EXPECT_EQ(w.book().get_name(), "Regnskab 2024");
  gui_test::press_key(w, FL_Escape);
  // The list was the view before this one, yet it must not be returned to: showing it drops the
  // open book.
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);

  // Daybook, journal, Escape: the daybook; Escape again: the journal.
  gui_test::press_key(w, '5', FL_ALT);
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
  gui_test::press_key(w, FL_Escape);
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  gui_test::press_key(w, FL_Escape);
  // The window remembers one previous view, not a history. Escape swaps it with the shown one, so
  // pressing it again and again goes back and forth between the two.
  EXPECT_EQ(w.now_showing_type(), Showing_type::journal);
  EXPECT_TRUE(w.shown());
  EXPECT_TRUE(w.book().is_valid());
}

TEST_F(Main_window_test, BookListOpensWithDoubleClickAndShowsFailures) {
  create_backed_up_book(data, "Aktiv");
  create_backed_up_book(data, "Bog i brug");
  Kolvaro_main_window& w = make_window();
  auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
  ASSERT_NE(list, nullptr);
  // The table belongs to the list's panel and goes with it, so this reference is good until
  // another view is shown.
  Book_select_table& table = *list->table();
  // The rows are addressed by number below: "Aktiv" is row 0 and "Bog i brug" row 1.
  ASSERT_EQ(table.rows(), 2);
  EXPECT_EQ(table.get_display_text(1, 0, false), "Bog i brug");

  // The list and its buttons lie inside the client area, under the menu bar.
  EXPECT_GE(table.y(), w.menu_bar()->h());
  // The casts give both pointers one type, which the braced list needs. The button is null if its
  // label is not found, hence the check inside the loop.
  for (const Fl_Widget* widget : {static_cast<const Fl_Widget*>(&table),
                                  static_cast<const Fl_Widget*>(gui_test::find_button(w, "Åbn valgte regnskab (Enter)"))}) {
    ASSERT_NE(widget, nullptr);
    EXPECT_LE(widget->y() + widget->h(), w.h()) << widget->y() << "+" << widget->h() << ", window " << w.h();
    EXPECT_LE(widget->x() + widget->w(), w.w());
  }

  // The book's first connected view that the menu offers for it follows;
  // the title names the open book.
  table.cursor_to(1, 0);
  // The cursor stands on row 1 while row 0 is double-clicked. That "Aktiv" opens shows that the
  // clicked row counts, not the one chosen before.
  gui_test::double_click_row(table, 0);
  gui_test::pump_until([&] { return w.book().is_valid(); });
  EXPECT_EQ(w.book().get_name(), "Aktiv");
  // rfind() from position 0 finds the text at the very beginning or not at all, so this asks
  // whether the title starts with it. The rest depends on which view follows.
  EXPECT_EQ(std::string(w.label()).rfind("Kolvaro - Aktiv", 0), 0u) << w.label();

  // A book whose lock is held elsewhere.
  const auto held = Sentinel::lock(data.files.get_book_folder("Bog i brug"), 1);
  gui_test::Modal_driver driver;
  driver.expect_title("Fejl ved indlæsning af regnskab").press("Luk");
  // The lock taken above is held by a named variable to the end of the test. As a temporary it
  // would be released at once and the book would open.
  w.open_book("Bog i brug");
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(driver.seen().size(), 2u);
  EXPECT_NE(driver.seen()[0].text().find("Regnskabet \"Bog i brug\" kunne ikke indlæses\nRegnskabet er i brug"),
            std::string::npos)
      << driver.seen()[0].text();
  // "Aktiv" was open until now. It is let go before the new book is tried, so a failed opening
  // leaves no book at all and the list comes back.
  EXPECT_FALSE(w.book().is_valid()) << "the book open before was dropped";
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Vælg regnskab");

  // An empty name (no line chosen) does nothing.
  w.open_book("");
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
}

TEST_F(Main_window_test, NewBookFromTheListAndCtrlN) {
  create_backed_up_book(data, "Gammel 2023");
  Kolvaro_main_window& w = make_window();
  w.connect_view(Showing_type::daybook, stand_in_view(Showing_type::daybook));

  // Cancelled, from the list's button: the list again.
  {
    gui_test::Modal_driver driver;
    driver.expect_title("Opret nyt regnskab").key(FL_Escape);
    gui_test::click(*gui_test::find_button(w, "Opret &nyt regnskab"));
    // Waits for the deferred calls as well as for the script: the dialogue can be answered while
    // the call that opened it has not yet returned.
    EXPECT_TRUE(gui_test::pump_until([&] { return driver.finished() && deferred_call_count() == 0; }));
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
    EXPECT_FALSE(w.book().is_valid());
  }
  // Ctrl+N with a book open: the book is dropped, the new one made and shown.
  w.open_book("Gammel 2023");
  // Makes sure that a book really is open, or the check inside the dialogue that it was dropped
  // would hold for no reason.
  ASSERT_EQ(w.now_showing_type(), Showing_type::daybook);
  gui_test::Modal_driver driver;
  driver
      .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.title, "Opret nyt regnskab");
        EXPECT_FALSE(w.book().is_valid()) << "the open book was dropped first";
        EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
        // A cast to a reference throws when the window is of another class, so a wrong dialogue
        // cannot be filled in unnoticed.
        auto& d = dynamic_cast<New_book_dialogue&>(dialogue);
        // The step fills in the fields and leaves the dialogue open. Enter comes in a step of its
        // own, after the texts are in place.
        d.name_field()->set_text("Ny 2024");
        d.start_date_field()->set_text("2024-01-01");
        d.end_date_field()->set_text("2024-12-31");
      })
      .then(printing_test::later(
          [](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) { gui_test::press_key(dialogue, FL_Enter); }));
  gui_test::press_key(w, 'n', FL_CTRL);
  // No pumping is needed here: the dialogue runs modally inside the key press, so the book has
  // been made and opened when press_key() returns.
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(w.book().get_name(), "Ny 2024");
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Gammel 2023", "Ny 2024"}));
}

// First a book that was merely looked at, then one that was changed. Dropping either must free its
// lock and forget its view positions, but only the changed one is remembered for the backup at
// exit.
TEST_F(Main_window_test, DroppingTheBook) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  create_backed_up_book(data, "Set");
  create_backed_up_book(data, "Ændret");

  w.open_book("Set");
  w.show_journal(Transaction_or_invoice_number{});
  // Each position is given a value other than its default; a field left at its default could not
  // show whether the drop resets it. A new field in the view states needs a line here and a check
  // below.
  w.view_states().layout_position = Account_number{1000};
  w.view_states().customers_position = "kunde";
  w.view_states().journaled_daybook_entries_row = 7;
  w.view_states().account_sheet.account = Account_number{1000};
  w.view_states().journal.sort_order = Journal_panel_context::Sort_order::by_amount;
  w.view_states().balance.signed_amounts = true;
  w.view_states().balance.from = Simple_date(2024, 3, 1);
  w.view_states().balance.cursor_account = Account_number{1000};
  w.drop_current_book();
  EXPECT_FALSE(w.book().is_valid());
  EXPECT_TRUE(w.changed_books().empty()) << "a book only viewed";
  EXPECT_FALSE(w.view_states().layout_position.is_valid());
  EXPECT_EQ(w.view_states().customers_position, "");
  EXPECT_EQ(w.view_states().journaled_daybook_entries_row, 0);
  // The whole context is compared with a fresh one, so the fields not set above are covered too.
  EXPECT_EQ(w.view_states().account_sheet, Account_sheet_panel_context{});
  EXPECT_EQ(w.view_states().journal, Journal_panel_context{});
  EXPECT_EQ(w.view_states().balance, Balance_panel_context{});
  // With no previous view left, Escape cannot lead back into a view of the dropped book.
  EXPECT_EQ(w.previous_showing_type(), Showing_type::none);
  // Taking the lock again fails while the window holds it, and error_of() then gives the failure's
  // text. The lock taken here is not kept, so it ends with the statement.
  EXPECT_EQ(error_of([&] { Sentinel::lock(data.files.get_book_folder("Set"), 1); }), "(no error)")
      << "the book's lock is released";

  // A changed book dropped twice in one run is remembered once.
  for (int round = 0; round < 2; ++round) {
    mark_backed_up(data, "Ændret");  // no advice to back up after the change of the round before
    w.open_book("Ændret");
    EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
    // The entry's number differs from round to round, "1" and then "2", so the second round is a
    // real change and not the same daybook stored again.
    w.book().update_daybook({daybook_line(std::to_string(round + 1), "Salg")});
    gui_test::press_key(w, 'o', FL_CTRL);  // "Åbn eksisterende regnskab" drops the book
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
    EXPECT_EQ(w.changed_books(), (std::set<std::string>{"Ændret"}));
  }
}

// Goes through a failing save in four situations: changing the view, closing but staying, closing
// once the save works, and closing without saving. The running count in saves shows that each
// attempt to leave tries to save exactly once.
TEST_F(Main_window_test, FailedSaveKeepsTheView) {
  Kolvaro_main_window& w = make_window();
  connect_stand_in_views(w);
  bool save_fails = true;
  int saves = 0;
  // Makes a new connection on each call, because the second window further down needs one too.
  // Both share save_fails and saves by reference, so the test can switch the failure on and off
  // while a view is up.
  const auto failing_daybook = [&] {
    return stand_in_view(Showing_type::daybook, [&] {
      // Counted before the throw, so failed attempts count as well.
      ++saves;
      if (save_fails) throw std::runtime_error("Fejl ved skrivning af kassekladde til filen \"x\"");
    });
  };
  w.connect_view(Showing_type::daybook, failing_daybook());
  w.book() = book_in_state({});
  // Shown first so that there is a previous view, which the failed change below must leave alone.
  w.show_metadata();
  w.show_daybook();
  // The address is kept to tell a panel that stayed from one that was built anew: a rebuilt
  // daybook would have lost what was typed.
  Panel* const daybook = w.shown_panel();

  // Another view asked for: the failure is shown and the daybook stays.
  gui_test::Modal_driver driver;
  // The answer is scripted before the view is asked for, because the failure is shown modally
  // inside show_journal().
  driver.expect_title("Kolvaro").press("Luk");
  w.show_journal(Transaction_or_invoice_number{});
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(w.shown_panel(), daybook);
  EXPECT_EQ(w.previous_showing_type(), Showing_type::metadata) << "Escape still goes back to the master data";
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Testbog - Kassekladde");

  // Closing the window: the failure is told with what a close without
  // saving loses. Enter, Tab Enter, Esc and the close box stay, by the close
  // box as by Filer > Luk, and the window stays open with the daybook and
  // the book.
  const std::string question =
      "Fejl ved skrivning af kassekladde til filen \"x\"\n\nLukker du uden at gemme, mister du det, der er ændret i "
      "visningen, siden det sidst blev gemt.\n\nBliver du, forbliver vinduet åbent, og intet går tabt. Kolvaro prøver "
      "at gemme igen, når du lukker igen.";
  const std::string title = "Kolvaro kan ikke gemme";
  // The four dialogues scripted here are answered in this order by the four closes below: Enter
  // and Tab Enter by the close box, Esc and the dialogue's own close box by "&Filer/&Luk".
  driver.dialogue(title)
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_EQ(s.texts.back(), question);
        EXPECT_EQ(s.buttons, (std::vector<std::string>{"&Luk uden at gemme", "Bliv i Kolvaro (Esc)"}));
      })
      .key(FL_Enter);
  driver.dialogue(title).key(FL_Tab).key(FL_Enter);
  driver.dialogue(title).key(FL_Escape);
  driver.dialogue(title).close();
  w.do_callback();
  w.do_callback();
  pick_menu_item(w, "&Filer/&Luk");
  pick_menu_item(w, "&Filer/&Luk");
  EXPECT_TRUE(driver.finished());
  EXPECT_TRUE(w.shown());
  EXPECT_EQ(w.shown_panel(), daybook);
  EXPECT_TRUE(w.book().is_valid());
  // One attempt from asking for the journal and one from each of the four closes. Staying does not
  // lead to a second try by itself.
  EXPECT_EQ(saves, 5);

  // Once the save works, the window closes without asking.
  save_fails = false;
  // No answer is scripted for this close, as none may be asked for.
  w.do_callback();
  EXPECT_EQ(saves, 6);
  EXPECT_FALSE(w.shown());
  EXPECT_FALSE(w.book().is_valid());

  // Closing without saving (Alt+L): the exit path goes on, the window hides.
  save_fails = true;
  // make_window() replaces the fixture's window and destroys the old one, so w must not be used
  // from here on.
  Kolvaro_main_window& again = make_window();
  connect_stand_in_views(again);
  again.connect_view(Showing_type::daybook, failing_daybook());
  again.book() = book_in_state({});
  again.show_daybook();
  gui_test::Modal_driver closing;
  // Alt+L is the key of "&Luk uden at gemme", the one button that gives up the changes.
  closing.dialogue(title).key('l', FL_ALT);
  again.do_callback();
  EXPECT_TRUE(closing.finished());
  // One attempt more. After the choice to close without saving, the save is not tried again on the
  // way out.
  EXPECT_EQ(saves, 7);
  EXPECT_FALSE(again.shown());
  EXPECT_FALSE(again.book().is_valid());
}

TEST_F(Main_window_test, SkippedIndexLinesShownOnce) {
  data.create("A", Layout{});
  {
    // One appended line has an empty name, the other has "x" where a folder number belongs. Opened
    // as binary so that the line ends are written as they stand.
    std::ofstream index(data.files.get_index_file(), std::ios::app | std::ios::binary);
    index << "\"7\";\"\"\n\"x\";\"Y\"\n";
  }
  // The checksum was made for the index before the two lines were added and no longer fits it.
  std::filesystem::remove(data.files.get_index_checksum_file());
  // A second object over the same folder reads the index as a new start would. The fixture's own
  // was made before the lines were added.
  Kolvaro_user_files files(data.folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22");

  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").press("Luk");
  // Built here and not by make_window(), which would use the fixture's files. The messages are
  // shown while the constructor runs, so the driver has to be ready before it.
  Kolvaro_main_window w(installation, files, data.general, data.temporary, uploader, 0, nullptr, "");
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(driver.seen().size(), 1u);
  // The lead is repeated for each skipped line, but both come in one dialogue. The empty name of
  // the first shows as nothing after the semicolon.
  const std::string lead = "Regnskabsoversigten indeholder en ugyldig linje, som er sprunget over: ";
  EXPECT_NE(driver.seen()[0].text().find(lead + "\"7\";\n" + lead + "\"x\";\"Y\""), std::string::npos)
      << driver.seen()[0].text();
  // Taking the messages empties them, which is what keeps them from being told a second time.
  EXPECT_TRUE(files.take_index_messages().empty()) << "taken by the window";
  auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->table()->rows(), 1) << "the good book is listed";
}

// A start on a data folder whose index.csv is gone: the books are listed
// again from their folders, and the user is told so once, the books named.
TEST_F(Main_window_test, MissingIndexIsRebuiltAndTold) {
  // The order of creation matters: it gives "Bager" folder 1 and "Ørnen" folder 2, the numbers the
  // message names below.
  data.create("Bager", Layout{});
  data.create("Ørnen", Layout{});
  std::filesystem::remove(data.files.get_index_file());
  std::filesystem::remove(data.files.get_index_checksum_file());
  Kolvaro_user_files files(data.folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22");

  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro").press("Luk");
  Kolvaro_main_window w(installation, files, data.general, data.temporary, uploader, 0, nullptr, "");
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(driver.seen().size(), 1u);
  // The names have to be found in the book folders, since the index that held them is gone. The
  // message gives the folder beside each name.
  EXPECT_NE(driver.seen()[0].text().find("Regnskabsoversigten (index.csv) manglede og er genskabt ud fra "
                                         "regnskabsmapperne.\nFundne regnskaber:\n\"Bager\" (mappe 1)\n"
                                         "\"Ørnen\" (mappe 2)"),
            std::string::npos)
      << driver.seen()[0].text();
  EXPECT_TRUE(files.take_index_messages().empty()) << "taken by the window";
  auto* list = dynamic_cast<Book_select_panel*>(w.shown_panel());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->table()->rows(), 2) << "both books are listed again";
  EXPECT_EQ(files.get_book_names(), (std::vector<std::string>{"Bager", "Ørnen"}));
  // The rebuilt list is stored: the next start finds it and tells nothing.
  Kolvaro_user_files restarted(data.folder.path(), "Kolvaro version 1.0.22\n", "v1.0.22");
  // A third object stands for the next start. It would have messages again if the rebuilt index
  // had been kept in memory alone.
  EXPECT_TRUE(restarted.take_index_messages().empty());
  EXPECT_EQ(restarted.get_book_names(), (std::vector<std::string>{"Bager", "Ørnen"}));
}

}  // namespace
}  // namespace sarnik::test
