/*
 * Turns a panel context (account, period, layout flags) into an account sheet over a small test
 * book and compares the rows with expected ones. The fixture's show() puts a table for a context
 * in a fresh window, and the table tests read that table back as text or drive it with keys. Each
 * show() destroys the table before it, so a reference from an earlier call is dead after the next
 * one. The model test needs no window: it runs make_account_sheet() on random journals and holds
 * the result against direct_reading(), a plain second computation of the same rows.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The account sheet: its rows as the model computes them (periods, opening
// balances, compare lines, against a direct reading of the walk on random
// journals) and as the table shows them in its three layouts.
#include <random>

#include "kolvaro_gui/accounts/account_sheet.hpp"
#include "kolvaro_gui/accounts/account_sheet_table.hpp"
#include "kolvaro_gui/accounts/accounts_test_support.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

using namespace accounts_test;

// The table's rows, cells joined by "|".
std::vector<std::string> table_rows(Account_sheet_table& table) {
  // An empty cell still gets its separator, so the count of "|" tells the layout: nine with debit
  // and credit, seven with signed amounts, eight with a compare column. A stamp such as "S1" has
  // no user part, so these rows end in "|" before an empty last cell.
  std::vector<std::string> rows;
  for (std::int64_t r = 0; r < table.rows(); ++r) {
    std::string row;
    for (std::int64_t c = 0; c < table.columns(); ++c) row += (c > 0 ? "|" : "") + table.get_display_text(r, c, true);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> headings(Account_sheet_table& table) {
  std::vector<std::string> h;
  for (std::int64_t c = 0; c < table.columns(); ++c) h.push_back(table.get_column_layout(c).one_line_heading);
  return h;
}

class Account_sheet_table_test : public gui_test::Gui_test {
 protected:
  void TearDown() override {
    // Left to the unique_ptr alone, the window would be deleted with the fixture object, after the
    // base class has torn down.
    window.reset();
    Gui_test::TearDown();
  }

  // A table for a copy of the context (kept in `kept`, which the table
  // writes its cursor to and which outlives the window), filled.
  Account_sheet_table& show(const Account_sheet_panel_context& shown) {
    // The old table goes first, because it holds on to `kept`, which is overwritten next for the
    // new one.
    window.reset();
    kept = shown;
    // The new window becomes the current FLTK group, so the table made before end() is added to it
    // as a child. The window then deletes the table, and nothing else may.
    window = std::make_unique<Window>(1200, 400, "Kontokort");
    table = new Account_sheet_table(0, 0, 1200, 400, book, [this] { ++related; }, {}, kept);
    window->end();
    table->display();
    return *table;
  }

  Book book = sheet_book();
  Account_sheet_panel_context kept;
  std::unique_ptr<Window> window;
  // Owned by the window, so it dangles from the moment the window is reset until show() sets it
  // again.
  Account_sheet_table* table = nullptr;
  int related = 0;
};

// Stands for the combinations of two context flags. The compare layout turns signed amounts on as
// well, since the table refuses it without them.
enum class Layout_kind { debit_credit, signed_amounts, compare };

TEST_F(Account_sheet_table_test, LayoutsAndPeriods) {
  // Both bounds count as inside. From 10 February to 15 March, voucher 1 lies before the period
  // and gives the opening 1.000,00; +500,00 makes 1.500,00 and -300,00 makes 1.200,00. Earlier
  // lines that cancel out still give an opening row: cash has +200,00 and -200,00 in January and
  // shows 0,00 from 1 February.
  const struct {
    const char* name;
    Layout_kind layout;
    Simple_date from;
    Simple_date to;
    int account;
    std::vector<std::string> rows;
  } cases[] = {
      {"whole journal, debit and credit", Layout_kind::debit_credit, {}, {}, 1010,
       {"1|2024-01-05|Indskud|1.000,00||1.000,00||1|S1|", "2|2024-02-10|Salg|500,00||1.500,00||3|S3|",
        "3|2024-03-15|Husleje||300,00|1.200,00||5|S5|"}},
      {"bounds inside, opening balance", Layout_kind::debit_credit, Simple_date(2024, 2, 10),
       Simple_date(2024, 3, 15), 1010,
       {"|2024-02-10||||1.000,00||||", "2|2024-02-10|Salg|500,00||1.500,00||3|S3|",
        "3|2024-03-15|Husleje||300,00|1.200,00||5|S5|"}},
      {"to ends the walk", Layout_kind::signed_amounts, Simple_date(2024, 1, 1), Simple_date(2024, 3, 14), 1010,
       {"1|2024-01-05|Indskud|1.000,00|1.000,00|1|S1|", "2|2024-02-10|Salg|500,00|1.500,00|3|S3|"}},
      {"to before from: the opening row alone", Layout_kind::signed_amounts, Simple_date(2024, 2, 11),
       Simple_date(2024, 2, 9), 1010, {"|2024-02-11|||1.500,00|||"}},
      {"zero opening balance of an asset: debit", Layout_kind::debit_credit, Simple_date(2024, 2, 1), {}, 1020,
       {"|2024-02-01||||0,00||||"}},
      {"zero opening balance of equity: credit", Layout_kind::debit_credit, Simple_date(2024, 1, 21), {}, 2000,
       {"|2024-01-21|||||1.000,00|||"}},
      {"zero opening balance, signed", Layout_kind::signed_amounts, Simple_date(2024, 2, 1), {}, 1020,
       {"|2024-02-01|||0,00|||"}},
      {"compare without matches", Layout_kind::compare, Simple_date(2024, 3, 1), {}, 1010,
       {"|2024-03-01|||1.500,00||||", "3|2024-03-15|Husleje|-300,00|1.200,00||5|S5|"}},
      {"an account without lines", Layout_kind::debit_credit, Simple_date(2024, 1, 1), {}, 2100, {}},
      {"no account", Layout_kind::signed_amounts, {}, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Account_sheet_panel_context context;
    context.account = Account_number{c.account};
    context.from_date = c.from;
    context.to_date = c.to;
    context.signed_amounts = c.layout != Layout_kind::debit_credit;
    context.use_compare_account = c.layout == Layout_kind::compare;
    // Matters only in the compare layout. 2100 has no lines, so the compare column stays empty
    // there.
    context.compare_account = Account_number{2100};
    Account_sheet_table& t = show(context);
    EXPECT_EQ(table_rows(t), c.rows);
    // With no rows there is no cursor row, and the voucher asked for is then a default number.
    // With rows, a fresh context starts at the first one.
    if (c.rows.empty()) {
      EXPECT_EQ(t.cursor_voucher(), Transaction_or_invoice_number{});
    } else {
      EXPECT_EQ(t.internal_get_selection().sr, 0);
    }
  }
  // The zero opening balance of equity is shown on the credit side: check
  // that case's sum really is zero before its from date.
  Account_sheet_panel_context equity;
  equity.account = Account_number{2000};
  equity.from_date = Simple_date(2024, 1, 11);
  EXPECT_EQ(make_account_sheet(book, equity).rows.front().balance, Money::from_hundredths(-120000));
}

TEST_F(Account_sheet_table_test, ColumnsOfTheThreeLayouts) {
  Account_sheet_panel_context context;
  context.account = Account_number{1010};
  EXPECT_EQ(headings(show(context)), (std::vector<std::string>{"bilagsnr", "dato", "tekst", "til (debet)",
                                                               "fra (kredit)", "saldo debet", "saldo kredit",
                                                               "postnummer", "postdato", "bruger"}));
  context.signed_amounts = true;
  EXPECT_EQ(headings(show(context)), (std::vector<std::string>{"bilagsnr", "dato", "tekst", "bevægelse", "saldo",
                                                               "postnummer", "postdato", "bruger"}));
  // signed_amounts is still on from the step above, as the compare layout requires.
  context.use_compare_account = true;
  context.compare_account = Account_number{1030};
  Account_sheet_table& t = show(context);
  EXPECT_EQ(headings(t), (std::vector<std::string>{"bilagsnr", "dato", "tekst", "bevægelse", "saldo", "konto 1030",
                                                   "postnummer", "postdato", "bruger"}));
  EXPECT_EQ(t.get_column_layout(t.text_column).alignment, FL_ALIGN_LEFT);
  EXPECT_EQ(t.get_column_layout(t.signed_balance_column).alignment, FL_ALIGN_RIGHT);
  EXPECT_EQ(t.auto_fit_columns, std::set<std::int64_t>{t.text_column}) << "the posting time has one width";
  EXPECT_FALSE(t.get_column_layout(t.posting_user_column).printed);
  // The compare account's number is part of a heading, "konto 1030", so changing it to 1020 makes
  // the table unfit although the layout flags are the same.
  EXPECT_TRUE(t.fits(context));
  context.compare_account = Account_number{1020};
  EXPECT_FALSE(t.fits(context)) << "another compare account needs a new heading";
}

// "post-dato" shows the stored UTC stamp in Danish local time to the minute,
// "bruger" the user who posted.
TEST_F(Account_sheet_table_test, PostingTimeInLocalTimeAndTheUserApart) {
  // Danish winter time is one hour ahead of UTC, so 06:16:07Z becomes 07:16 with the seconds
  // dropped. The user is the part after the first "|"; the computer after the second appears in
  // neither cell.
  post(book, "9", Simple_date(2024, 12, 15), "Vinter", {{"1010", 100}, {"2000", -100}},
       "2024-12-15T06:16:07Z|root|kontor");
  Account_sheet_panel_context context;
  context.account = Account_number{1010};
  // The bank lines of the shared book lie before this date and become the opening row, so the new
  // posting is row 1.
  context.from_date = Simple_date(2024, 12, 1);
  Account_sheet_table& t = show(context);
  ASSERT_EQ(t.rows(), 2);
  EXPECT_EQ(t.get_display_text(1, t.posting_stamp_column, true), "2024-12-15 07:16");
  EXPECT_EQ(t.get_display_text(1, t.posting_user_column, true), "root");
  EXPECT_EQ(t.get_display_text(0, t.posting_user_column, true), "") << "the opening row has no posting";
}

// The first compare line of a voucher and date shares the account line's row, and the others
// follow without movement or balance. For voucher 10 the bank row (posting 11) carries 100,00,
// while 120,00 and 80,00 get rows for postings 13 and 14. The balance ignores them: 1.200,00 -
// 300,00 = 900,00. Voucher 12 agrees in number but not in date, so its compare cell is empty.
TEST_F(Account_sheet_table_test, CompareLinesOfOneVoucherAndDate) {
  // Voucher 10 moves 300,00 out of the bank onto three rent lines; voucher 12
  // has a rent line on another date than its bank line.
  post(book, "10", Simple_date(2024, 4, 1), "Tre linjer", {{"1010", -30000}, {"1030", 10000}, {"1030", 12000},
                                                             {"1030", 8000}});
  post(book, "12", Simple_date(2024, 4, 3), "Bank", {{"1010", -5000}, {"2000", 5000}});
  post(book, "12", Simple_date(2024, 4, 4), "Husleje", {{"1030", 5000}, {"2000", -5000}});
  Account_sheet_panel_context context;
  context.account = Account_number{1010};
  context.from_date = Simple_date(2024, 3, 15);
  context.signed_amounts = true;
  context.use_compare_account = true;
  context.compare_account = Account_number{1030};
  EXPECT_EQ(table_rows(show(context)),
            (std::vector<std::string>{"|2024-03-15|||1.500,00||||",
                                      "3|2024-03-15|Husleje|-300,00|1.200,00|300,00|5|S5|",
                                      "10|2024-04-01|Tre linjer|-300,00|900,00|100,00|11|S11|",
                                      "10|2024-04-01|Tre linjer|||120,00|13|S13|",
                                      "10|2024-04-01|Tre linjer|||80,00|14|S14|",
                                      "12|2024-04-03|Bank|-50,00|850,00||15|S15|"}));
}

TEST_F(Account_sheet_table_test, CursorSurvivesARefillAndTheMenuNamesItsActions) {
  Account_sheet_panel_context shown;
  shown.account = Account_number{1010};
  // From this date the sheet is an opening row, then vouchers 2 and 3, so one step down lands on
  // voucher 2.
  shown.from_date = Simple_date(2024, 2, 1);
  Account_sheet_table& t = show(shown);
  window->show();
  gui_test::show_and_draw(*window);
  t.take_focus();
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, FL_Right);
  EXPECT_EQ(kept.row, 1);
  EXPECT_EQ(kept.column, 1);
  EXPECT_EQ(t.cursor_voucher().to_string(), "2");
  // The refill reads the cursor back from `kept`, where the key presses left it.
  t.display();
  EXPECT_EQ(t.internal_get_selection().sr, 1);
  EXPECT_EQ(t.internal_get_selection().sc, 1);
  gui_test::press_key(*window, FL_Up);
  EXPECT_EQ(t.cursor_voucher(), Transaction_or_invoice_number{}) << "the opening row";

  std::vector<std::string> labels;
  for (const Fl_Menu_Item& item : t.context_menu_items({0, 0, 3}, t.internal_get_selection()))
    labels.push_back(item.label() != nullptr ? item.label() : "");
  EXPECT_EQ(labels, (std::vector<std::string>{"&Vis samhørende posteringer", "Kopiér", "Kopiér alt"}));

  // A saved cell outside the new sheet: the first cell.
  kept.row = 40;
  // Row 40 is past the three rows of this sheet. The saved position is given up as a whole, so the
  // column goes to 0 as well.
  t.display();
  EXPECT_EQ(t.internal_get_selection().sr, 0);
  EXPECT_EQ(t.internal_get_selection().sc, 0);
}

TEST_F(Account_sheet_table_test, CompareNeedsSignedAmounts) {
  Account_sheet_panel_context shown;
  shown.use_compare_account = true;
  // The statement runs in a child process that must die with this message, so the fixture's own
  // window and context are left as they were.
  EXPECT_DEATH(show(shown), "Fejl detekteret i Account_sheet_table");
}

// The walk exactly as the sheet is described, for comparison.
std::vector<Account_sheet_row> direct_reading(const Book& book, const Account_sheet_panel_context& context) {
  std::vector<Account_sheet_row> rows;
  const Journal_entries lines = book.get_journal().account_entries(book, context.account);
  // An account without lines gives no rows at all, not even an opening row when a from date is
  // set.
  if (lines.empty()) return rows;
  const Journal_entries compare = context.use_compare_account
                                      ? book.get_journal().account_entries(book, context.compare_account)
                                      : Journal_entries{};
  Money balance;
  if (context.from_date.is_set()) {
    Money sum;
    for (const auto& l : lines)
      if (l.date < context.from_date) sum += l.amount;
    // Validity is tested, not zero: earlier lines that add up to 0,00 still give an opening row,
    // while an account whose first line is on or after the from date gives none.
    if (sum.is_valid()) {
      Account_sheet_row r;
      r.kind = Account_sheet_row::Kind::opening_balance;
      r.entry.date = context.from_date;
      r.balance = sum;
      rows.push_back(r);
    }
    balance = sum;
  }
  for (const auto& l : lines) {
    // Stopping here, and in the compare loop below, relies on account_entries() giving lines in
    // date order. When the to date is before the from date, no line passes both tests and an
    // opening row stands alone.
    if (context.to_date.is_set() && l.date > context.to_date) break;
    if (context.from_date.is_set() && l.date < context.from_date) continue;
    balance += l.amount;
    // Matches are collected anew for each line, so two lines of the account with the same voucher
    // and date both show the same compare lines. If the compare account is the account itself, a
    // line also matches itself.
    std::vector<Journal_entry> matches;
    if (context.use_compare_account)
      for (const auto& c : compare) {
        if (c.date > l.date) break;
        if (c.date == l.date && c.transaction_number == l.transaction_number) matches.push_back(c);
      }
    Account_sheet_row r;
    r.entry = l;
    r.balance = balance;
    // The flag keeps "no compare line" apart from a compare line of zero.
    if (!matches.empty()) {
      r.has_compare_amount = true;
      r.compare_amount = matches.front().amount;
      matches.erase(matches.begin());
    }
    rows.push_back(r);
    for (const auto& m : matches) {
      // The entry is the compare account's own line, and the balance is left unset because that
      // line does not count in this account's sum.
      Account_sheet_row extra;
      extra.kind = Account_sheet_row::Kind::compare_line;
      extra.entry = m;
      extra.has_compare_amount = true;
      extra.compare_amount = m.amount;
      rows.push_back(extra);
    }
  }
  return rows;
}

std::string describe(const Account_sheet_row& r) {
  // Voucher number, text and the line's own amount are left out; a wrong amount would still show
  // in the running balance.
  return std::to_string(static_cast<int>(r.kind)) + " " + r.entry.sequence_number.to_string() + " " +
         r.entry.date.to_string() + " " + r.balance.to_string() + " " +
         (r.has_compare_amount ? r.compare_amount.to_string() : "-");
}

TEST(Account_sheet_model, RandomJournalsGiveTheRowsOfTheWalk) {
  // The fixed seed repeats the same draws in each run with the same standard library, so the round
  // named in a failure can be found again.
  std::mt19937 random(30);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Book book = accounts_test::empty_book();
    const char* accounts[] = {"1010", "1020", "1030"};
    // The ranges are narrow so that lines collide. Six days and four voucher numbers make 24 pairs
    // for 25 groups of lines, so at least two groups in each round share both date and number.
    std::uniform_int_distribution<int> day(1, 6), voucher(1, 4), account(0, 2), amount(-500, 500), count(1, 3);
    for (int v = 0; v < 25; ++v) {
      // A voucher of a few lines on random accounts, balanced by equity.
      const Simple_date date(2024, 5, day(random));
      const std::string number = std::to_string(voucher(random));
      std::int64_t total = 0;
      const int n = count(random);
      for (int i = 0; i < n; ++i) {
        const std::int64_t a = amount(random) * 100;
        total += a;
        // The amount and its opposite on equity go in as two calls, so it is the pair that
        // balances. Equity is not among the accounts drawn for the sheet.
        post(book, number, date, "t", {{accounts[account(random)], a}});
        post(book, number, date, "t", {{"2000", -a}});
      }
    }
    std::uniform_int_distribution<int> coin(0, 1);
    Account_sheet_panel_context context;
    context.account = Account_number{std::stoi(accounts[account(random)])};
    // The two bounds are drawn independently, so either may be unset and the to date may fall
    // before the from date.
    if (coin(random) != 0) context.from_date = Simple_date(2024, 5, day(random));
    if (coin(random) != 0) context.to_date = Simple_date(2024, 5, day(random));
    context.use_compare_account = coin(random) != 0;
    context.signed_amounts = true;
    context.compare_account = Account_number{std::stoi(accounts[account(random)])};
    const std::vector<Account_sheet_row> expected = direct_reading(book, context);
    const std::vector<Account_sheet_row> rows = make_account_sheet(book, context).rows;
    std::vector<std::string> a, b;
    for (const auto& r : expected) a.push_back(describe(r));
    for (const auto& r : rows) b.push_back(describe(r));
    EXPECT_EQ(b, a);
  }
}

}  // namespace
}  // namespace sarnik
