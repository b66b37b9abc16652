// What the daybook view computes around checking and posting, without its
// widgets: the check's advice texts, the lines a posting in a closed book
// leaves for the next period, the simulated postings with running balances,
// the balance text and the closing text of the print of posted lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/daybook/daybook_posting.hpp"
#include "kolvaro_gui/daybook/daybook_test_support.hpp"

namespace sarnik {
namespace {

using daybook_test::account;

// Builds a posting whose voucher number, 4, and date, 3 June 2024, are fixed, so the tests vary
// just account, amount and text. The amount is signed: positive is debit, negative is credit. The
// account text may also be an invoice number such as "F12".
Posting posting(const char* account_text, const char* amount, const std::string& text = "Tekst") {
  return Posting{Transaction_or_invoice_number("4"), Simple_date(2024, 6, 3), text, Account_or_invoice_number(account_text),
                 Money(amount)};
}

// The daybook test book (debtor accounting on) with a carried-result account.
void fill_book(Book& book) {
  daybook_test::fill_daybook_book(book, true);
  // post_close_lines needs this account to take over income and expenses. It must be a liability;
  // the refusal test below removes it or changes its type to show both errors.
  Book_test_access::layout(book).add_account(account(7900, "Årets resultat", Account_type::liability, "", false, "&or"));
}

// Checks how each posting becomes one line for the next period, in the same order. Income and
// expense accounts are replaced by 7900; other accounts, invoices and unknown numbers pass
// through. The lines carry voucher 1 and 2025-01-01 instead of the posting's own 4 and 2024-06-03.
// The sign picks the column: "-80,00" on 1000 becomes "80,00" in the credit column of 7900, and
// zero goes to the debit column.
TEST(Daybook_posting, PostCloseLines) {
  Book book;
  fill_book(book);
  const std::vector<Posting> postings = {
      posting("1200", "100,00", "Husleje"),    // expense: to the carried result
      posting("5000", "-100,00", "Husleje"),   // asset: its own number
      posting("1000", "-80,00", "Salg"),       // income: to the carried result too
      posting("6000", "-20,00", "Salg"),       // its VAT (a liability) stays
      posting("1200", "0,00", "Nul"),          // zero under til
      posting("1200", "-20,00", "Kreditnota"), // a credited expense too
      posting("F12", "50,00", "Faktura"),      // an invoice keeps its number
      posting("4444", "-7,50", "Ukendt"),      // an account the chart lacks keeps its number
  };
  // Every line says "no VAT": its VAT, if any, is a line of its own.
  const std::vector<Daybook_entry> expected = {
      {"1", "2025-01-01", "Husleje", "7900", "-", "100,00", "", ""},
      {"1", "2025-01-01", "Husleje", "5000", "-", "", "100,00", ""},
      {"1", "2025-01-01", "Salg", "7900", "-", "", "80,00", ""},
      {"1", "2025-01-01", "Salg", "6000", "-", "", "20,00", ""},
      {"1", "2025-01-01", "Nul", "7900", "-", "0,00", "", ""},
      {"1", "2025-01-01", "Kreditnota", "7900", "-", "", "20,00", ""},
      {"1", "2025-01-01", "Faktura", "F12", "-", "50,00", "", ""},
      {"1", "2025-01-01", "Ukendt", "4444", "-", "", "7,50", ""},
  };
  EXPECT_EQ(post_close_lines(book, postings), expected);
  EXPECT_TRUE(post_close_lines(book, {}).empty());
}

// Each case breaks one precondition of post_close_lines and expects the error text instead of
// lines. In the last case the year ends on 2099-12-31, and the day after, 2100-01-01, is refused
// as a date.
TEST(Daybook_posting, PostCloseLinesRefusedBeforeAnyLine) {
  const struct {
    const char* name;
    std::function<void(Book&)> change;
    std::string error;
  } cases[] = {
      {"no carried-result account", [](Book& b) { Book_test_access::layout(b).erase_account(Account_number{7900}); },
       "Fejl i kontoplan: Konto med navn \"&or\" eller \"årets resultat\" findes ikke"},
      {"carried result not a liability",
       [](Book& b) {
         Layout& chart = Book_test_access::layout(b);
         // The account is put back with the same number, name and "&or", so the lookup still
         // succeeds and the type is the one thing left to refuse.
         chart.erase_account(Account_number{7900});
         chart.add_account(account(7900, "Årets resultat", Account_type::asset, "", false, "&or"));
       },
       "Fejl i kontoplan: Konto 7900 er ikke en passivkonto"},
      {"no day after the end date",
       [](Book& b) { Book_test_access::set_dates(b, Simple_date(2099, 1, 1), Simple_date(2099, 12, 31)); },
       "Datoen er ikke gyldig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new book for each case, since the changes would otherwise add up: the first one erases
    // 7900.
    Book book;
    fill_book(book);
    c.change(book);
    // The posting is on an expense account, so its line can't be made without the carried-result
    // account.
    EXPECT_EQ(test::error_of([&] { post_close_lines(book, {posting("1200", "100,00")}); }), c.error);
  }
}

TEST(Daybook_posting, AccountingEntryRows) {
  Book book;
  fill_book(book);
  // Gives 5000 a balance before the simulation, so the rows must start from the book and not from
  // zero: D 500,00 plus 100,00 is D 600,00, and less 30,00 is D 570,00.
  daybook_test::post_voucher(book, 1, Simple_date(2024, 2, 1), 5000, "500,00");
  const std::vector<Posting> postings = {
      posting("5000", "100,00", "Indbetaling"), posting("1000", "-100,00", "Indbetaling"),
      posting("5000", "-30,00", "Gebyr"),       posting("1000", "0,00", "Nul på indtægt"),
      posting("5200", "0,00", "Nul på aktiv"),  posting("1200", "0,00", "Nul på omkostning"),
      posting("6000", "0,00", "Nul på passiv"), posting("F12", "0,00", "Nul på faktura"),
      posting("F12", "-12,50", "Faktura"),      posting("4444", "0,00", "Ukendt konto"),
  };
  // The last column is the account's balance after that row, with D or K in front unless it is
  // zero. A zero amount has no sign to choose its column, so the account does: debit for asset,
  // expense and invoice, credit for income, liability and an unknown account. The list posts
  // nothing but zero to 5200, so its K 500,00 comes from the book.
  const std::vector<Accounting_entry_row> expected = {
      {"4", "2024-06-03", "Indbetaling", "5000", "Bankkonto", "100,00", "", "D 600,00"},
      {"4", "2024-06-03", "Indbetaling", "1000", "Salg", "", "100,00", "K 100,00"},
      {"4", "2024-06-03", "Gebyr", "5000", "Bankkonto", "", "30,00", "D 570,00"},
      {"4", "2024-06-03", "Nul på indtægt", "1000", "Salg", "", "0,00", "K 100,00"},
      {"4", "2024-06-03", "Nul på aktiv", "5200", "Kasse", "0,00", "", "K 500,00"},
      {"4", "2024-06-03", "Nul på omkostning", "1200", "Husleje", "0,00", "", "0,00"},
      {"4", "2024-06-03", "Nul på passiv", "6000", "Salgsmoms", "", "0,00", "0,00"},
      {"4", "2024-06-03", "Nul på faktura", "F12", "Faktura F12", "0,00", "", "0,00"},
      {"4", "2024-06-03", "Faktura", "F12", "Faktura F12", "", "12,50", "K 12,50"},
      {"4", "2024-06-03", "Ukendt konto", "4444", "", "", "0,00", "0,00"},
  };
  const std::vector<Accounting_entry_row> rows = accounting_entry_rows(book, postings);
  // Must be an ASSERT: the loop indexes both vectors by the size of one, and would read past the
  // end of a shorter expected list.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
}

TEST(Daybook_posting, BalanceText) {
  Daybook_account_balances balances;
  // The two amounts differ here to show which one is printed: the second, -125,00, appears as K
  // 125,00.
  balances[Account_number{5600}] = {account(5600, "Bank", Account_type::asset, "", true), Money("0"), Money("-125,00")};
  balances[Account_number{5700}] = {account(5700, "Kasse", Account_type::asset, "", true), Money("500,00"),
                                    Money("500,00")};
  balances[Account_number{6000}] = {account(6000, "Moms", Account_type::liability, "", true), Money{}, Money("0")};
  const std::string accounts = "5600, Bank: K 125,00\n5700, Kasse: D 500,00\n6000, Moms: 0,00\n";
  EXPECT_EQ(daybook_balance_text(Money("100"), 0, balances),
            "Kladden er ikke i balance; ubalancen er D 100,00\n" + accounts);
  // The smallest amount still counts as an imbalance, and its sign turns D into K.
  EXPECT_EQ(daybook_balance_text(Money("-0,01"), 0, balances),
            "Kladden er ikke i balance; ubalancen er K 0,01\n" + accounts);
  EXPECT_EQ(daybook_balance_text(Money("0"), 0, balances), "Kladden er i balance\n" + accounts);
  EXPECT_EQ(daybook_balance_text(Money("0"), 0, {}), "Kladden er i balance\n");
  // Lines with errors are named after the imbalance, however it stands.
  EXPECT_EQ(daybook_balance_text(Money("100"), 1, {}),
            "Kladden er ikke i balance; ubalancen er D 100,00\n"
            "1 linje med fejl er medregnet med beløbene som indtastet - ret den før bogføring\n");
  // The count changes the wording: 1 gives "linje" and "den", 3 gives "linjer" and "dem". The
  // notice stands between the balance line and the accounts, and appears even when the imbalance
  // is zero.
  EXPECT_EQ(daybook_balance_text(Money("0"), 3, balances),
            "Kladden er i balance\n3 linjer med fejl er medregnet med beløbene som indtastet - ret dem før bogføring\n" +
                accounts);
}

TEST(Daybook_posting, PostedVoucherFilesText) {
  // Without files not even the heading is printed, so the result can be appended as it is.
  EXPECT_EQ(posted_voucher_files_text({}), "");
  Daybook_vouchers::Record_set moved;
  // Inserted out of order on purpose. The text lists voucher 3 before 17, which is numeric order,
  // as "17" would sort first as text. Within voucher 17, file 1 comes before file 2. The third
  // field is the name shown, not the fourth.
  moved.insert({Transaction_or_invoice_number("17"), 2, "kvittering.pdf", "b.pdf"});
  moved.insert({Transaction_or_invoice_number("17"), 1, "faktura æble.pdf", "a.pdf"});
  moved.insert({Transaction_or_invoice_number("3"), 1, "z.pdf", "c.pdf"});
  EXPECT_EQ(posted_voucher_files_text(moved),
            "\nBilagsfiler:\nbilag 3, fil \"z.pdf\"\nbilag 17, fil \"faktura æble.pdf\"\nbilag 17, fil \"kvittering.pdf\"\n");
}

// The refusals the temporary settings can lift come with advice; the others
// keep their kind and line.
TEST(Daybook_posting, CheckAdvice) {
  test::Stored_books data;
  // About 54 years, wide enough to keep the age refusal out of the cases that test something else.
  data.general.old_voucher_days = 20000;
  Layout chart;
  chart.add_account(account(1000, "Salg", Account_type::income, "", false));
  chart.add_account(account(5000, "Bank", Account_type::asset, "", true));
  Book book = data.create("Råd", chart, {test::daybook_line("1", "Første")});
  bool posted = false;
  std::set<Transaction_or_invoice_number> moved;
  book.commit_daybook_and_vouchers(book.get_daybook(), book.get_daybook_vouchers(), posted, moved);
  // The reused-number case depends on voucher 1 really being posted, so the test stops here if it
  // isn't.
  ASSERT_TRUE(posted);
  const std::string settings = "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\"";
  const struct {
    const char* name;
    Daybook_entry line;
    std::function<void()> prepare;
    std::string error;
  } cases[] = {
      {"reused voucher number", test::daybook_line("1", "Igen"), [] {},
       "Kassekladde linje 1: Bilagsnummer 1 er allerede benyttet.\n"
       "Det er oftest en fejl at lave nye posteringer for et eksisterende bilag.\n"
       "Hvis du ved, hvad du gør, kan du åbne for denne type posteringer\n" +
           settings + "."},
      {"first day of the year", Daybook_entry{"2", "2024-01-01", "Primo", "5000", "", "1,00", "", "1000"}, [] {},
       "Kassekladde linje 1: Postering på første eller sidste dag i regnskabsåret bør forbeholdes revisor\n"
       "Posteringer på regnskabsårets første og sidste dag bør forbeholdes\n"
       "revisor til brug for primo- og ultimoposteringer.\n"
       "Hvis du vil postere på en af disse dage, kan du åbne for dette\n" +
           settings},
      {"old voucher", test::daybook_line("3", "Gammel"), [&] { data.general.old_voucher_days = 30; },
       "Kassekladde linje 1: Bilagets dato ligger mere end 30 dage tilbage\n\n"
       "Bogføring af et bilag skal ske snarest muligt!\n"
       "Du kan åbne for bogføring af \"ældre\" bilag under\n"
       "\"Indstillinger\" -> \"Midlertidige indstillinger\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old-voucher case lowers the limit to 30 days on settings the existing book still reads.
    // It is last in the table, so the earlier cases run under the wide limit.
    c.prepare();
    try {
      check_daybook(book, {c.line}, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const Journal::daybook_error& e) {
      // This handler comes before the one for runtime_error, so a daybook_error can't be taken for
      // an advice text even if it derives from that type.
      ADD_FAILURE() << "passed on as a daybook error: " << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // Puts the wide limit back, or the age refusal could hide the results expected below.
  data.general.old_voucher_days = 20000;

  try {
    check_daybook(book, {test::daybook_line("4", "God"), Daybook_entry{"5", "2024-03-01", "x", "9999", "", "1,00", "", ""}},
                  nullptr);
    ADD_FAILURE() << "accepted";
  } catch (const Journal::daybook_error& e) {
    EXPECT_EQ(e.line_number, 2u);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("Kassekladde linje 2: ", 0), 0u) << e.what();
  }
  std::ostringstream warnings;
  const Daybook_entry sale{"4", "2024-03-01", "God", "1000", "", "", "100,00", "5000"};
  // A missing voucher file is a warning, not a refusal: the check still returns two postings, one
  // for 1000 and one for its counter account 5000, and writes the warning to the stream.
  EXPECT_EQ(check_daybook(book, {sale}, &warnings).size(), 2u);
  EXPECT_EQ(warnings.str(), "Der er ingen bilagsfil for bilag 4\n\n");
}

}  // namespace
}  // namespace sarnik
