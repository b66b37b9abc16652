/*
 * Drives the journal view in a real window against a small in-memory book and reads the results
 * back as cell texts, titles and recorded calls. The fixture holds the book, the view's context
 * and the request recorder, while the window and its panel can be rebuilt around them. The panel
 * writes its order, amount form and posting back to the context, so a second opening can resume
 * where the first stopped. Row actions are queued, so the event loop must be pumped before the
 * recorded calls mean anything.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The journal view: its five orders, the amount forms, the voucher-file
// counts, opening at a voucher once, the title, the posted row actions and
// the posting time as a user reads it.
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/accounts/journal_panel.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace accounts_test;
using Sort_order = Journal_panel_context::Sort_order;

// Vouchers 5, 3 and the invoice F2, posted in that order (sequence numbers):
//   5  2024-03-01 bank +150,00 [1], sales -150,00 [2]
//   3  2024-02-01 rent  +50,00 [3], bank   -50,00 [4]
//   F2 2024-02-15 F2   +100,00 [5], sales -100,00 [6]
//   17 2024-01-10 bank   0,00 [7], sales    0,00 [8]
// Voucher 5 has two posted files.
Book journal_book() {
  Book book = empty_book();
  // Amounts are whole hundredths, so 15000 shows as 150,00. The posting order deliberately differs
  // from date, voucher and amount order, so that a sort that does nothing gives a wrong sequence.
  post(book, "5", Simple_date(2024, 3, 1), "Salg", {{"1010", 15000}, {"1040", -15000}});
  post(book, "3", Simple_date(2024, 2, 1), "Husleje", {{"1030", 5000}, {"1010", -5000}});
  post(book, "F2", Simple_date(2024, 2, 15), "Faktura 2", {{"F2", 10000}, {"1040", -10000}});
  post(book, "17", Simple_date(2024, 1, 10), "Nul", {{"1010", 0}, {"1040", 0}});
  // Only the count is raised, through the test access. Two calls give the "2" expected in the
  // "filer" column, while vouchers with no count show "--".
  Book_test_access::vouchers(book).increment_file_count(Transaction_or_invoice_number("5"));
  Book_test_access::vouchers(book).increment_file_count(Transaction_or_invoice_number("5"));
  return book;
}

// Members are destroyed in reverse order, so the book, context and recorder outlive the window
// whose panel was given them. A test may change the book or the context before calling open(),
// which builds the panel from their present state.
class Journal_panel_test : public gui_test::Gui_test {
 protected:
  // The window goes before the base fixture tears down, so no panel is alive during that step.
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }

  Journal_panel& open() {
    // Drops the earlier window and its panel first, so a second open() shows what the context
    // alone has kept. References to the earlier panel are dead from here on.
    window.reset();
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro");
    // FLTK puts a new widget into the group that is open, here the window until end() is called.
    // The window then owns the panel and deletes it, so the raw pointer must not be deleted.
    panel = new Journal_panel(requests, book, context);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }

  // One column of every row.
  std::vector<std::string> column(std::int64_t c) const {
    std::vector<std::string> texts;
    for (std::int64_t r = 0; r < panel->table()->rows(); ++r) texts.push_back(panel->table()->get_display_text(r, c, true));
    return texts;
  }

  // Picks an order as a user would, by its label. A missing label fails the assertion and leaves
  // only this helper; the calling test goes on with the old order.
  void choose_order(const std::string& label) {
    auto* choice = panel->order_choice();
    const int i = choice->find_index(label.c_str());
    ASSERT_GE(i, 0) << label;
    // Setting the value in FLTK does not run the callback, so without the next call the table
    // would keep its old order.
    choice->value(i);
    choice->do_callback();
  }

  // The top row of the table's selection, counted from 0, stands for the cursor.
  std::int64_t cursor_row() const { return panel->table()->internal_get_selection().sr; }

  Book book = journal_book();
  Journal_panel_context context;
  testing::Recorded_requests requests;
  std::unique_ptr<Window> window;
  Journal_panel* panel = nullptr;
};

TEST_F(Journal_panel_test, TheFiveOrders) {
  Journal_panel& p = open();
  const struct {
    const char* label;
    Sort_order order;
    std::vector<std::string> sequence;
    const char* title;
  } cases[] = {
      {"posteringsorden", Sort_order::by_posting, {"1", "2", "3", "4", "5", "6", "7", "8"}, "posteringsorden"},
      {"datoorden", Sort_order::by_date, {"7", "8", "3", "4", "5", "6", "1", "2"}, "datoorden"},
      {"bilagsorden", Sort_order::by_voucher, {"3", "4", "1", "2", "7", "8", "5", "6"}, "bilagsorden"},
      {"efter beløb", Sort_order::by_amount, {"7", "8", "3", "4", "5", "6", "1", "2"}, "ordnet efter beløb"},
      {"efter kontonummer", Sort_order::by_account, {"7", "4", "1", "3", "8", "6", "2", "5"},
       "ordnet efter konto- og fakturanummer"},
  };
  // One panel goes through the cases in turn, so each order is also reached from the one before
  // it. By amount the sign is ignored: 0,00, 50,00, 100,00, 150,00 gives 7 8, 3 4, 5 6, 1 2. By
  // account, 1010 comes first with its lines by date (7, 4, 1), and the invoice key F2 comes last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    choose_order(c.label);
    EXPECT_EQ(context.sort_order, c.order);
    EXPECT_EQ(column(p.table()->sequence_number_column), c.sequence);
    const std::string title = std::string("Kolvaro - Bog - Posteringsjournal - ") + c.title;
    EXPECT_EQ(std::string(window->label()), title);
    EXPECT_EQ(p.table()->print_headings, std::vector<std::string>{title});
  }
  // Voucher numbers sort as numbers, with 5 before 17, and invoices follow the vouchers. Plain
  // text order would put 17 first.
  choose_order("bilagsorden");
  EXPECT_EQ(column(p.table()->voucher_column), (std::vector<std::string>{"3", "3", "5", "5", "17", "17", "F2", "F2"}));
}

TEST_F(Journal_panel_test, AmountFormsAndTheirCells) {
  context.sort_order = Sort_order::by_posting;
  Journal_panel& p = open();
  // Eleven columns hold while debit and credit are separate; the signed form below merges the two
  // and leaves ten.
  ASSERT_EQ(p.table()->columns(), 11);
  std::vector<std::string> headings;
  for (std::int64_t c = 0; c < p.table()->columns(); ++c)
    headings.push_back(p.table()->get_column_layout(c).one_line_heading);
  EXPECT_EQ(headings, (std::vector<std::string>{"bilagsnr", "dato", "tekst", "konto", "kontonavn", "til (debet)",
                                                "fra (kredit)", "filer", "post", "bogført", "bruger"}));
  // Joins a whole row with "|", so an empty cell shows as two bars together. It reads the column
  // count on each call and therefore also serves after F12 has removed a column.
  const auto row = [&](std::int64_t r) {
    std::string text;
    for (std::int64_t c = 0; c < p.table()->columns(); ++c)
      text += (c > 0 ? "|" : "") + p.table()->get_display_text(r, c, true);
    return text;
  };
  EXPECT_EQ(row(0), "5|2024-03-01|Salg|1010|Bank|150,00||2|1|S1|");
  EXPECT_EQ(row(3), "3|2024-02-01|Husleje|1010|Bank||50,00|--|4|S4|");
  EXPECT_EQ(row(4), "F2|2024-02-15|Faktura 2|F2|F2|100,00||--|5|S5|");
  EXPECT_EQ(row(6), "17|2024-01-10|Nul|1010|Bank|0,00||--|7|S7|") << "a zero on an asset: debit";
  EXPECT_EQ(row(7), "17|2024-01-10|Nul|1040|Salg||0,00|--|8|S8|") << "a zero on income: credit";

  // F12 switches to one signed column and keeps order and posting.
  gui_test::press_key(*window, FL_Down);
  // The second step down puts the cursor on row 2, away from the starting row, so that a reset by
  // F12 would be noticed.
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, FL_F + 12);
  EXPECT_TRUE(context.signed_amounts);
  ASSERT_EQ(p.table()->columns(), 10);
  EXPECT_EQ(p.table()->get_column_layout(5).one_line_heading, "beløb");
  EXPECT_EQ(row(3), "3|2024-02-01|Husleje|1010|Bank|-50,00|--|4|S4|");
  // The cursor is still on row 2, and the next check wants the focus in the table, so the arrow
  // keys go on working after the switch.
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(Fl::focus(), p.table());
}

TEST_F(Journal_panel_test, OpeningAtAVoucherIsOneShotAndThePostingStays) {
  // As the main window's show_journal sets the context for voucher 17.
  context = {Sort_order::by_voucher, Transaction_or_invoice_number("17"), Sequence_number{}, false};
  Journal_panel& p = open();
  EXPECT_EQ(p.order_choice()->selected(Sort_order::by_posting), Sort_order::by_voucher);
  // Voucher order gives 3, 3, 5, 5, 17, 17, so voucher 17 begins at row 4, which is posting 7.
  EXPECT_EQ(cursor_row(), 4) << "first row of voucher 17 in voucher order";
  EXPECT_FALSE(context.position_voucher.is_valid()) << "honoured once";
  EXPECT_EQ(context.position_sequence_number, Sequence_number{7});
  // Moving the cursor updates the posting in the context, not just the screen. Row 5 is posting 8,
  // and that is what the next change of order must follow.
  gui_test::press_key(*window, FL_Down);
  EXPECT_EQ(context.position_sequence_number, Sequence_number{8});

  // Date order starts with postings 7 and 8. Landing on row 1 proves that the posting was
  // followed, since looking up voucher 17 again would give row 0.
  choose_order("datoorden");
  EXPECT_EQ(cursor_row(), 1) << "posting 8, not the first row of voucher 17";
  gui_test::press_key(*window, FL_F + 12);
  EXPECT_EQ(cursor_row(), 1);

  // Back through the menu: the last order, form and posting.
  open();
  // The argument of selected() is presumably a fallback, so it is chosen to differ from the
  // expected by_date.
  EXPECT_EQ(panel->order_choice()->selected(Sort_order::by_posting), Sort_order::by_date);
  EXPECT_EQ(panel->signed_box()->value(), 1);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(Journal_panel_test, RowActionsPostTheirRequests) {
  Journal_panel& p = open();  // posting order
  // Row 0: voucher 5 on account 1010.
  gui_test::press_key(*window, 'b', FL_ALT);  // "&Bilagsfiler"
  // The account shown is that of the row, 1010, not one taken from the voucher.
  gui_test::press_key(*window, 'k', FL_ALT);  // "Vis &konto"
  // This key must add no call: the five expected below are two from row 0 and three from row 4.
  gui_test::press_key(*window, 'a', FL_ALT);  // "Vis f&aktura": not an invoice
  // Row 4: invoice F2 on the invoice's own key.
  p.table()->cursor_to(4, 0);
  // The row's account key is F2 itself, so asking for the account leads to the invoice. That is
  // why show_invoice_number(F2) is expected twice.
  p.show_account_handler();
  p.show_invoice_handler();
  p.show_voucher_files_handler();
  // Nothing has pumped the event loop since the handlers ran, so a call recorded by now would have
  // been made directly.
  EXPECT_TRUE(requests.calls.empty()) << "posted, not run";
  EXPECT_EQ(Fl::focus(), p.table());
  // Waits for all five calls, then the exact comparison checks that they ran in the order they
  // were posted.
  gui_test::pump_until([&] { return requests.calls.size() == 5; });
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_vouchers(5)", "show_account_number(1010)",
                                                      "show_invoice_number(F2)", "show_invoice_number(F2)",
                                                      "show_vouchers(F2)"}));

  // Moves the cursor to the row before asking for its menu, because the menu is built from the
  // selection as well as the cell.
  const auto labels = [&](std::int64_t r) {
    p.table()->cursor_to(r, 0);
    std::vector<std::string> seen;
    for (const Fl_Menu_Item& item : p.table()->context_menu_items({r, 0, 3}, p.table()->internal_get_selection()))
      seen.push_back(item.label());
    return seen;
  };
  EXPECT_EQ(labels(0), (std::vector<std::string>{"&Bilagsfiler", "Vis &konto", "Kopiér", "Kopiér alt"}));
  // Row 4 is posted on the invoice key, so the menu offers the invoice but no account.
  EXPECT_EQ(labels(4), (std::vector<std::string>{"&Bilagsfiler", "Vis f&aktura", "Kopiér", "Kopiér alt"}));
  // Row 5 is the other line of F2, on account 1040, so both the invoice and the account can be
  // shown.
  EXPECT_EQ(labels(5), (std::vector<std::string>{"&Bilagsfiler", "Vis f&aktura", "Vis &konto", "Kopiér",
                                                 "Kopiér alt"}));
}

// "bogført" shows the stored UTC stamp in Danish local time to the minute,
// the user in "bruger" (on screen); on paper the time is whole and the texts
// keep their width.
TEST_F(Journal_panel_test, PostingTimeInLocalTimeAndTheUserApartOnScreenAndPaper) {
  // Replaces the fixture's book before open(), so the panel is built on these two vouchers alone.
  book = empty_book();
  post(book, "1", Simple_date(2024, 12, 15), "Vinter", {{"1010", 100}, {"1040", -100}},
       "2024-12-15T06:16:07Z|root|kontor");
  post(book, "2", Simple_date(2024, 6, 30), "Sommer", {{"1010", 100}, {"1040", -100}},
       "2024-06-30T22:45:00Z|anna|pc");
  context.sort_order = Sort_order::by_posting;
  Journal_panel& p = open();
  Journal_table& t = *p.table();
  EXPECT_EQ(t.get_column_layout(t.posted_column).one_line_heading, "bogført");
  EXPECT_EQ(t.get_column_layout(t.user_column).one_line_heading, "bruger");
  const auto cells = [&](std::int64_t c) {
    std::vector<std::string> texts;
    for (std::int64_t r = 0; r < t.rows(); ++r) texts.push_back(t.get_display_text(r, c, true));
    return texts;
  };
  // Winter time adds one hour, 06:16 to 07:16. Summer time adds two, which carries 22:45 on 30
  // June over midnight to 00:45 on 1 July, so the date must be converted too.
  EXPECT_EQ(cells(t.posted_column), (std::vector<std::string>{"2024-12-15 07:16", "2024-12-15 07:16",
                                                              "2024-07-01 00:45", "2024-07-01 00:45"}));
  EXPECT_EQ(cells(t.user_column), (std::vector<std::string>{"root", "root", "anna", "anna"}));
  EXPECT_EQ(book.get_journal().entry(0).stamp, "2024-12-15T06:16:07Z|root|kontor") << "stored as it was";

  testing::Temp_folder folder;
  const std::filesystem::path pdf = folder / "journal.pdf";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  // The folder is a global that outlives this test, so its value is kept here and put back after
  // the print.
  const std::string saved_folder = pdf_output_folder;
  gui_test::Modal_driver driver;
  // The script must be ready before print() is called, since the dialogue is answered while that
  // call is running.
  driver.dialogue("Kolvaro - udskrift").press("Gem som PDF (Enter)");
  p.print();
  EXPECT_TRUE(driver.finished());
  pdf_output_folder = saved_folder;
  std::string winter;
  for (const std::string& line : printing_test::text_lines(printing_test::pdf_text(pdf)))
    if (line.find("Vinter") != std::string::npos) winter = printing_test::collapse_spaces(line);
  // This check must come with the two below it: if no line held "Vinter", the string would be
  // empty and the absence checks would pass on nothing.
  EXPECT_NE(winter.find(" 2024-12-15 07:16"), std::string::npos) << winter;
  EXPECT_EQ(winter.find("2024-12-15T"), std::string::npos) << winter;
  EXPECT_EQ(winter.find("root"), std::string::npos) << "the user is shown on screen only: " << winter;
}

// With no rows there is no posting under the cursor, so the handlers must cope with having nothing
// to act on.
TEST_F(Journal_panel_test, AnEmptyJournalShowsNothingAndTheActionsDoNothing) {
  book = empty_book();
  Journal_panel& p = open();
  EXPECT_EQ(p.table()->rows(), 0);
  p.show_voucher_files_handler();
  p.show_account_handler();
  p.show_invoice_handler();
  // Gives queued requests time to run. Without it the recorder would be empty even if a handler
  // had posted something.
  gui_test::pump(0.05);
  EXPECT_TRUE(requests.calls.empty());
}

}  // namespace
}  // namespace sarnik
