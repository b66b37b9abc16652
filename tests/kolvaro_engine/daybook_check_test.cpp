// The daybook check: every refusal with its text and line number (blank lines
// counted), the warnings, the VAT split and how lines group into vouchers.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "kolvaro_engine/daybook_check.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "support/temp_folder.hpp"
#include "voucher_fixture.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/settings.hpp"

namespace sarnik {
namespace {

using test::fill_test_book;
using test::test_invoice;
using test::test_posting;

const Daybook_entry blank{};

// The overrides a test can switch on. With the defaults all three are false, which is the strict
// check, and run copies them one by one into the Temporary_settings it hands over.
struct Flags {
  // Lets a voucher number that is already taken pass. The refusal then becomes a warning in the
  // sink, and adjacent lines with the same voucher text may also differ in date.
  bool reuse = false;
  // Lets a posting on the first or last day of the accounting year pass.
  bool first_last = false;
  // Lets a voucher pass whose date lies more than old_voucher_days back.
  bool old = false;
};

// One flat result for both ways a check can end, so that tests compare plain values and need no
// catch blocks of their own. After a refusal postings is empty; after a passed check error and
// kind are empty and line is 0.
struct Outcome {
  std::vector<Posting> postings;
  std::string error;  // empty when the check passed
  // Counted from 1 with blank lines included. It is also 0 for refusals that are not tied to a
  // line, such as an unknown invoice on the account side.
  std::uint32_t line = 0;
  std::string kind;  // "reused", "first_last", "late", "daybook" or "runtime"
  // Everything written to the sink, including what was written before a refusal. It stays empty
  // when the run had no sink.
  std::string warnings;
};

// Holds two books filled by the same helper, one of them with debtor accounting, so that a row can
// show a rule with and without invoice accounts. GoogleTest builds a new fixture for each test, so
// changes to a book or to the settings do not reach the next test.
class DaybookCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_test_book(book);
    fill_test_book(debtor_book, true);
    // The tests use fixed dates in 2024 while the age of a voucher counts from today. A limit of
    // 20000 days, over fifty years, keeps those dates from being refused as late when the real
    // clock moves on.
    general.old_voucher_days = 20000;
    // Both books get the same invoices. When the plain book refuses F5 as an account, the cause is
    // therefore the absent debtor accounting and not an absent invoice.
    for (Book* b : {&book, &debtor_book}) {
      Invoices& invoices = Book_test_access::invoices(*b);
      // F5 is issued before 2024-03-01, the date most daybook lines here carry, so it can be paid
      // on that date.
      add_invoice(invoices, test_invoice(5, Simple_date(2024, 2, 1), "1000"));
      // F6 is issued a month after the usual line date of 2024-03-01. That makes it the case for
      // an invoice not yet issued: refused as counter account, only warned about as account.
      add_invoice(invoices, test_invoice(6, Simple_date(2024, 4, 1), "-200"));
      // A negative total makes this a credit note, which the messages call "kreditnota" and whose
      // balance is settled by a debit instead of a credit.
      add_invoice(invoices, test_invoice(7, Simple_date(2024, 2, 1), "-300"));
    }
  }

  // Runs the check on a book it can't change and turns the result or the exception into an
  // Outcome. Since the book is const, a test can run many daybooks on it in a row without one run
  // influencing the next. Without with_sink the check gets a null pointer for its warnings.
  Outcome run(const Book& b, const std::vector<Daybook_entry>& daybook, Flags flags = {},
              const std::vector<Attached_voucher_file>& files = {}, bool with_sink = true,
              Invoice_number new_invoice = {}) {
    Temporary_settings temporary;
    temporary.allow_reused_voucher_number = flags.reuse;
    temporary.allow_first_and_last_day = flags.first_last;
    temporary.allow_old_vouchers = flags.old;
    std::ostringstream sink;
    Outcome outcome;
    // Handlers are tried from top to bottom, so the specific refusals stand first and
    // std::runtime_error last. A handler for a base class placed higher would catch the derived
    // refusals too, and kind could no longer tell them apart.
    try {
      outcome.postings = b.get_journal().check(b, daybook, files, b.get_invoices(), new_invoice, b.get_vat_codes(),
                                               b.get_start_date(), b.get_end_date(), general, temporary,
                                               with_sink ? &sink : nullptr);
    } catch (const Journal::transaction_number_reused& e) {
      outcome = {{}, e.what(), e.line_number, "reused", ""};
    } catch (const Journal::first_day_last_day_error& e) {
      outcome = {{}, e.what(), e.line_number, "first_last", ""};
    } catch (const Journal::late_entry& e) {
      outcome = {{}, e.what(), e.line_number, "late", ""};
    } catch (const Journal::daybook_error& e) {
      outcome = {{}, e.what(), e.line_number, "daybook", ""};
    } catch (const std::runtime_error& e) {
      // A plain runtime error carries no line number, so the line is set to 0. Refused voucher
      // files end up here.
      outcome = {{}, e.what(), 0, "runtime", ""};
    }
    // Must come after the handlers, because each of them replaces the whole Outcome and sets
    // warnings to empty. Read here, the sink also gives what was written before the exception.
    outcome.warnings = sink.str();
    return outcome;
  }

  // Posts F5 (1.000,00, issued 2024-02-01) and credit note F7 (-300,00) to
  // the debtor book's journal, and voucher 3 on 2024-02-10.
  void post_invoices_and_voucher_3() {
    // Each voucher is posted as a balanced pair, which leaves F5 with a balance of 1.000,00 and F7
    // with -300,00 in the journal. This is kept out of SetUp because it changes results: voucher 3
    // becomes a used number, and files for F5 count as posted earlier.
    Journal& journal = Book_test_access::journal(debtor_book);
    const std::string stamp = "2024-02-01T10:00:00Z|u|h";
    journal.add_posting(Posting{Transaction_or_invoice_number("F5"), Simple_date(2024, 2, 1), "Faktura 5",
                                Account_or_invoice_number("F5"), Money("1000")},
                        stamp);
    journal.add_posting(Posting{Transaction_or_invoice_number("F5"), Simple_date(2024, 2, 1), "Faktura 5",
                                Account_or_invoice_number("1100"), Money("-1000")},
                        stamp);
    journal.add_posting(Posting{Transaction_or_invoice_number("F7"), Simple_date(2024, 2, 1), "Kreditnota 7",
                                Account_or_invoice_number("F7"), Money("-300")},
                        stamp);
    journal.add_posting(Posting{Transaction_or_invoice_number("F7"), Simple_date(2024, 2, 1), "Kreditnota 7",
                                Account_or_invoice_number("1100"), Money("300")},
                        stamp);
    // Being in the journal, number 3 counts as taken although no daybook mentions it. The tests
    // use it for reuse across daybooks and for files of vouchers posted earlier.
    journal.add_posting(test_posting(3, Simple_date(2024, 2, 10), "Bank", "5000", "50"), stamp);
    journal.add_posting(test_posting(3, Simple_date(2024, 2, 10), "Bank", "5200", "-50"), stamp);
  }

  Book book;
  // The book where an invoice number such as F5 is accepted as account or counter account, and
  // where the debtor collective account is closed to direct posting.
  Book debtor_book;
  // Passed to every check that run makes. The test of old vouchers lowers its day limit to 60.
  General_settings general;
};

// A balanced one-line voucher: debit on the account, the bank as counter account.
Daybook_entry line(const char* voucher, const char* date, const char* account, const char* debit,
                   const char* counter = "bank", const char* vat = "", const char* text = "Tekst") {
  // The fields are voucher, date, text, account, VAT code, debit, credit and counter account. The
  // parameters come in another order, with the text last, so that the rarely changed ones can have
  // defaults. Credit is left empty, as filling both sides is refused.
  return Daybook_entry{voucher, date, text, account, vat, debit, "", counter};
}

// Each row is a daybook that must be refused, with the exact text, line and exception type.
// Voucher lines are grouped by the text as typed but checked for reuse by number: after 7, the
// text 07 starts a new voucher, whose number 7 is then already taken. A different date under the
// same text is instead told as a mismatch within voucher 7.
TEST_F(DaybookCheck, RefusalsWithTextAndLineNumber) {
  struct Row {
    const char* name;
    // Chooses debtor_book instead of book, for rows that need invoices or the debtor collective
    // account.
    bool debtor;
    std::vector<Daybook_entry> daybook;
    const char* error;
    // 0 marks the refusals whose text names no daybook line, such as the empty daybook or a VAT
    // code on an invoice.
    std::uint32_t line;
    const char* kind;
  };
  // Both sides hold "0", which shows that the refusal depends on both fields being filled and not
  // on the amounts in them.
  const Daybook_entry two_sided{"1", "2024-03-01", "x", "1300", "", "0", "0", "bank"};
  // Empty fields mean that the amount is missing. A typed "0" is an amount and posts, as the tests
  // of the VAT split and the warnings show.
  const Daybook_entry no_amount{"1", "2024-03-01", "x", "1300", "", "", "", "bank"};
  const std::vector<Row> rows = {
      {"empty daybook", false, {}, "Ingen kladdeposter eller bilagsfiler fundet", 0, "daybook"},
      {"voucher text", false, {line("x", "2024-03-01", "1300", "1")},
       "Kassekladde linje 1: Ugyldigt bilagsnummer \"x\"", 1, "daybook"},
      {"date differs after a blank line", false,
       {line("7", "2024-03-01", "1300", "1"), line("7", "2024-03-01", "1300", "1"), blank,
        line("7", "2024-03-02", "1300", "1")},
       "Kassekladde linje 4: Datoen 2024-03-02 stemmer ikke med øvrige poster for bilag 7", 4, "daybook"},
      {"voucher used twice", false,
       {line("7", "2024-03-01", "1300", "1"), line("8", "2024-03-01", "1300", "1"), blank,
        line("7", "2024-03-01", "1300", "1")},
       "Kassekladde linje 4: Bilagsnummer 7 er allerede benyttet.", 4, "reused"},
      {"7 and 07 are two vouchers", false,
       {line("7", "2024-03-01", "1300", "1"), line("07", "2024-03-01", "1300", "1")},
       "Kassekladde linje 2: Bilagsnummer 7 er allerede benyttet.", 2, "reused"},
      {"last day", false, {line("1", "2024-12-31", "1300", "1")},
       "Kassekladde linje 1: Postering på første eller sidste dag i regnskabsåret bør forbeholdes revisor", 1,
       "first_last"},
      {"first day", false, {line("1", "1.1.2024", "1300", "1")},
       "Kassekladde linje 1: Postering på første eller sidste dag i regnskabsåret bør forbeholdes revisor", 1,
       "first_last"},
      {"outside the year, as typed", false, {line("1", "5/1 25", "1300", "1")},
       "Kassekladde linje 1: Datoen \"5/1 25\" er udenfor regnskabsåret", 1, "daybook"},
      {"empty date", false, {line("1", "", "1300", "1")}, "Kassekladde linje 1: Datoen \"\" er udenfor regnskabsåret",
       1, "daybook"},
      {"no date on line 3", false,
       {line("1", "2024-03-01", "1300", "1"), blank, line("2", "32/13", "1300", "1")},
       "Kassekladde linje 3: Datoen er ikke gyldig", 3, "daybook"},
      {"text missing", false, {line("1", "2024-03-01", "1300", "1", "bank", "", "")},
       "Kassekladde linje 1: Tekst mangler", 1, "daybook"},
      // The journal file gives a text back trimmed: blanks alone are none.
      {"text of blanks only", false, {line("1", "2024-03-01", "1300", "1", "bank", "", " \t ")},
       "Kassekladde linje 1: Tekst mangler", 1, "daybook"},
      {"account missing", false, {line("1", "2024-03-01", "", "1")}, "Kassekladde linje 1: Kontonummer mangler", 1,
       "daybook"},
      {"debtor collective account", true, {line("1", "2024-03-01", "&deb", "1")},
       "Kassekladde linje 1: Der kan ikke konteres på konto \"&deb\", da denne er debitorsamlekonto - kontér på "
       "fakturanummer i stedet",
       1, "daybook"},
      {"unknown account", false, {line("1", "2024-03-01", "4711", "1")},
       "Kassekladde linje 1: Konto \"4711\" er ikke gyldig", 1, "daybook"},
      {"invoice text without debtor accounting", false, {line("1", "2024-03-01", "F5", "1")},
       "Kassekladde linje 1: Konto \"F5\" er ikke gyldig", 1, "daybook"},
      {"text account", false, {line("1", "2024-03-01", "2000", "1")},
       "Kassekladde linje 1: Der kan ikke posteres på konto \"2000\" - det er en tekstkonto", 1, "daybook"},
      {"sum account", false, {line("1", "2024-03-01", "Resultat", "1")},
       "Kassekladde linje 1: Der kan ikke posteres på konto \"Resultat\" - det er en sumkonto", 1, "daybook"},
      {"unknown invoice has no line number", true, {line("1", "2024-03-01", "F99", "1")},
       "Faktura eller kreditnota \"F99\" findes ikke", 0, "daybook"},
      {"invoice number out of range", true, {line("1", "2024-03-01", "F0", "1")},
       "Kassekladde linje 1: Ugyldigt fakturanummer \"F0\"", 1, "daybook"},
      {"debit and credit", false, {two_sided}, "Kassekladde linje 1: Der er angivet beløb i både Debet- og Kreditfelt",
       1, "daybook"},
      {"no amount", false, {no_amount}, "Kassekladde linje 1: Beløb mangler", 1, "daybook"},
      {"no amount text", false, {line("1", "2024-03-01", "1300", "abc")},
       "Kassekladde linje 1: \"abc\" er ikke et gyldigt beløb", 1, "daybook"},
      // Every posting must be an amount the journal file reads back: up to
      // 1e13 kroner on either side.
      {"amount above 1e13 kroner", false, {line("1", "2024-03-01", "1300", "10000000000001")},
       "Kassekladde linje 1: Beløbet er for stort (højst 10.000.000.000.000,00)", 1, "daybook"},
      {"decimal amount above 1e13 kroner", false, {line("1", "2024-03-01", "1300", "10.000.000.000.000,01")},
       "Kassekladde linje 1: Beløbet er for stort (højst 10.000.000.000.000,00)", 1, "daybook"},
      {"negative amount below -1e13 kroner", false, {line("1", "2024-03-01", "1300", "-10000000000001")},
       "Kassekladde linje 1: Beløbet er for lille (mindst -10.000.000.000.000,00)", 1, "daybook"},
      {"negative credit below -1e13 kroner on line 2", false,
       {Daybook_entry{"1", "2024-03-01", "Køb", "1300", "", "-10000000000000", "", ""},
        Daybook_entry{"1", "2024-03-01", "Køb", "5000", "", "", "-10000000000001", ""}},
       "Kassekladde linje 2: Beløbet er for lille (mindst -10.000.000.000.000,00)", 2, "daybook"},
      {"VAT on an invoice", true, {line("1", "2024-03-01", "F5", "1", "bank", "S")},
       "Momskode kan ikke anvendes for fakturakonti", 0, "daybook"},
      {"VAT on an asset", false, {line("1", "2024-03-01", "5200", "1", "bank", "S")},
       "Kassekladde linje 1: Momskode kan kun angives for driftkonti", 1, "daybook"},
      {"VAT on an account without VAT", false, {line("1", "2024-03-01", "1100", "1", "bank", "S")},
       "Kassekladde linje 1: Der kan ikke anvendes momskode for konto 1100", 1, "daybook"},
      {"VAT code of another account", false, {line("1", "2024-03-01", "Salg", "1", "bank", "K")},
       "Kassekladde linje 1: Momskode K kan ikke anvendes for konto 1000", 1, "daybook"},
      {"VAT code compared exactly", false, {line("1", "2024-03-01", "1000", "1", "bank", "s")},
       "Kassekladde linje 1: Momskode s kan ikke anvendes for konto 1000", 1, "daybook"},
      {"VAT code undefined", false, {line("1", "2024-03-01", "1060", "1", "bank", "Q")},
       "Kassekladde linje 1: Momskode \"Q\" er ikke defineret", 1, "daybook"},
      {"VAT account missing", false, {line("1", "2024-03-01", "1040", "1", "bank", "X")},
       "Kassekladde linje 1: Momskonto \"9999\" for momskode \"X\" findes ikke", 1, "daybook"},
      {"VAT account is a text account", false, {line("1", "2024-03-01", "1020", "1", "bank", "T")},
       "Kassekladde linje 1: Der kan ikke posteres på momskonto \"2000\" for momskode \"T\" - det er en tekstkonto", 1,
       "daybook"},
      {"VAT account is a sum account", false, {line("1", "2024-03-01", "1050", "1", "bank", "E")},
       "Kassekladde linje 1: Der kan ikke posteres på momskonto \"Resultat\" for momskode \"E\" - det er en "
       "sumkonto",
       1, "daybook"},
      {"VAT account is the debtor collective account", true, {line("1", "2024-03-01", "1030", "1", "bank", "D")},
       "Kassekladde linje 1: Der kan ikke posteres på momskonto \"5100\" for momskode \"D\" - det er "
       "debitorsamlekontoen",
       1, "daybook"},
      {"counter account is the debtor collective account", true, {line("1", "2024-03-01", "1300", "1", "5100")},
       "Kassekladde linje 1: Der kan ikke konteres direkte på konto \"5100\", da denne er debitorsamlekonto - kontér "
       "på fakturanummer i stedet",
       1, "daybook"},
      {"counter account is a text account", false, {line("1", "2024-03-01", "1300", "1", "2000")},
       "Kassekladde linje 1: Konto \"2000\"\ner ikke en gyldig bank/kasse konto", 1, "daybook"},
      {"counter account unknown", false, {line("1", "2024-03-01", "1300", "1", "4711")},
       "Kassekladde linje 1: Konto \"4711\"\ner ikke en gyldig bank/kasse konto", 1, "daybook"},
      {"counter account is the account", false, {line("1", "2024-03-01", "5000", "1", "bank")},
       "Kassekladde linje 1: Posteringskonto og modregningskonto er den samme", 1, "daybook"},
      {"counter invoice is the invoice", true, {line("1", "2024-03-01", "F5", "1", "f5")},
       "Kassekladde linje 1: Posteringskonto og modregningskonto er den samme", 1, "daybook"},
      {"counter invoice unknown", true, {line("1", "2024-03-01", "5000", "1", "F99")},
       "Kassekladde linje 1: Faktura/Kreditnota \"F99\" findes ikke", 1, "daybook"},
      {"counter invoice not yet issued", true, {line("1", "2024-03-01", "5000", "1", "F6")},
       "Kreditnota F6 var ikke udstedt på transaktionsdatoen 2024-03-01", 0, "daybook"},
      {"unbalanced voucher", false,
       {Daybook_entry{"1", "2024-03-01", "Køb", "1300", "", "100", "", ""},
        Daybook_entry{"1", "2024-03-01", "Køb", "5000", "", "", "99", ""}},
       "Kassekladde linje 2: Bilagsnummer 1 balancerer ikke for datoen 2024-03-01 - ubalancen er 1,00 kr", 2,
       "daybook"},
      {"unbalanced voucher, two blank lines after it", false,
       {Daybook_entry{"1", "2024-03-01", "Køb", "1300", "", "100", "", ""},
        Daybook_entry{"1", "2024-03-01", "Køb", "5000", "", "", "99", ""}, blank, blank,
        line("2", "2024-03-01", "1300", "1")},
       "Kassekladde linje 4: Bilagsnummer 1 balancerer ikke for datoen 2024-03-01 - ubalancen er 1,00 kr", 4,
       "daybook"},
      {"unbalanced credit side", false, {Daybook_entry{"1", "2024-03-01", "Køb", "1300", "", "", "2,5", ""}},
       "Kassekladde linje 1: Bilagsnummer 1 balancerer ikke for datoen 2024-03-01 - ubalancen er -2,50 kr", 1,
       "daybook"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A refusal must not depend on whether there is somewhere to write warnings, so each row runs
    // with a sink and with a null pointer.
    for (bool with_sink : {true, false}) {
      const Outcome outcome = run(row.debtor ? debtor_book : book, row.daybook, {}, {}, with_sink);
      EXPECT_EQ(outcome.error, row.error);
      EXPECT_EQ(outcome.line, row.line);
      // The type matters besides the text, since it separates refusals that a flag can lift, such
      // as "reused" and "first_last", from plain daybook errors.
      EXPECT_EQ(outcome.kind, row.kind);
    }
  }
}

// 1e13 kroner itself posts on either side; the journal file holds it.
TEST_F(DaybookCheck, AmountsUpToTheBoundPost) {
  // The constant counts hundredths: 10.000.000.000.000,00 kroner are 1e15 of them.
  const Money bound = Money::from_hundredths(Money::max_read_back_hundredths);
  // Three ways to reach the bound: a plain debit, a credit typed with thousands separators and a
  // negative debit. Each has the bank as counter account, so the same amount is also posted with
  // the opposite sign.
  for (const Daybook_entry& entry : {line("1", "2024-03-01", "1300", "10000000000000"),
                                     Daybook_entry{"1", "2024-03-01", "x", "1300", "", "", "10.000.000.000.000,00", "bank"},
                                     line("1", "2024-03-01", "1300", "-10000000000000")}) {
    // Only one of the two fields is filled, so joining them gives the amount as typed.
    SCOPED_TRACE(entry.debit + entry.credit);
    const Outcome outcome = run(book, {entry});
    ASSERT_EQ(outcome.error, "");
    // Stops the test here if the count is wrong, because the lines below index both postings.
    ASSERT_EQ(outcome.postings.size(), 2u);
    // Amounts are signed, debit positive and credit negative. The account gets the negative bound
    // for a negative debit or for a credit, and the counter posting always mirrors it.
    const bool negative = entry.debit.starts_with('-') || !entry.credit.empty();
    EXPECT_EQ(outcome.postings[0].amount, negative ? -bound : bound);
    EXPECT_EQ(outcome.postings[1].amount, negative ? bound : -bound);
  }
}

// An amount beyond the bound is refused where the line is read, in Danish and
// on its own side, however many digits it has: a debit of -5e13 kroner
// without a counter account, balanced by other lines, posted before.
TEST_F(DaybookCheck, AmountsBeyondTheBoundAreToldOnTheirSide) {
  const std::string too_large = "Kassekladde linje 1: Beløbet er for stort (højst 10.000.000.000.000,00)";
  const std::string too_small = "Kassekladde linje 1: Beløbet er for lille (mindst -10.000.000.000.000,00)";
  // Builds a debit line with no counter account, so other lines of voucher 1 have to balance it.
  const auto debit = [](const char* account, const char* amount) {
    return Daybook_entry{"1", "2024-03-01", "Køb", account, "", amount, "", ""};
  };
  // The largest amount a single line may hold. Five of them make 5e13 kroner and balance the debit
  // of -5e13, so in that row only the size of the first amount can be the reason for refusal.
  const Daybook_entry bound = debit("5000", "10000000000000");
  // The amounts reach past what a signed 64-bit integer holds: 9223372036854775808 is 2 to the
  // power of 63, one above its maximum. Such amounts must get the same message as those just
  // beyond the bound, and the sign decides between too large and too small.
  const struct Row {
    const char* name;
    std::vector<Daybook_entry> daybook;
    std::string error;  // empty: posts
  } rows[] = {
      {"debit of twenty digits", {line("1", "2024-03-01", "1300", "99999999999999999999")}, too_large},
      {"credit of twenty digits", {Daybook_entry{"1", "2024-03-01", "Køb", "1300", "", "", "99999999999999999999", "bank"}},
       too_large},
      {"debit beyond 64 bits", {line("1", "2024-03-01", "1300", "9223372036854775808")}, too_large},
      {"negative debit of twenty digits", {line("1", "2024-03-01", "1300", "-99999999999999999999")}, too_small},
      {"negative debit of -5e13 kroner", {line("1", "2024-03-01", "1300", "-50000000000000")}, too_small},
      {"negative debit of -5e13 kroner balanced without counter account",
       {debit("1300", "-50000000000000"), bound, bound, bound, bound, bound}, too_small},
      {"one øre below the bound", {line("1", "2024-03-01", "1300", "-10.000.000.000.000,01")}, too_small},
      {"the lower bound", {debit("1300", "-10.000.000.000.000,00"), bound}, ""},
      {"the upper bound", {line("1", "2024-03-01", "1300", "10.000.000.000.000,00")}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(book, row.daybook);
    EXPECT_EQ(outcome.error, row.error);
    // A refused daybook yields no postings at all, and an accepted one must yield some.
    EXPECT_EQ(outcome.postings.empty(), !row.error.empty());
    if (!row.error.empty()) {
      EXPECT_EQ(outcome.line, 1u);
    }
  }
}

// Covers refusals that come from what the book already holds and not from the other lines of the
// daybook.
TEST_F(DaybookCheck, RefusalsBeforeTheLines) {
  const Outcome existing = run(debtor_book, {line("F5", "2024-03-01", "5000", "1", "1100")}, {}, {}, true,
                               Invoice_number{5});
  EXPECT_EQ(existing.error, "Faktura eller kreditnota \"F5\" findes allerede");
  EXPECT_EQ(existing.line, 0u);

  // From here on voucher 3 is in the journal, so its single use in the daybook below is already a
  // reuse.
  post_invoices_and_voucher_3();
  const Outcome reused = run(debtor_book, {line("3", "2024-03-01", "1300", "1")});
  EXPECT_EQ(reused.error, "Kassekladde linje 1: Bilagsnummer 3 er allerede benyttet.");
  EXPECT_EQ(reused.kind, "reused");
}

// The age limit is measured against the real date, so the test builds its dates and its accounting
// year around today and not around 2024.
TEST_F(DaybookCheck, OldVouchersCountFromToday) {
  const Simple_date today = Simple_date::today();
  Simple_date first = today;
  // Together with the 200 days added below, this keeps the dates used, from 61 days ago to today,
  // well inside the year. Otherwise they could be refused as outside it or as its first or last
  // day before their age matters.
  first.add_days(-200);
  Simple_date last = today;
  last.add_days(200);
  Book_test_access::set_dates(book, first, last);
  // Replaces the wide limit from SetUp. It is inclusive: a voucher 60 days old passes and one of
  // 61 days is late.
  general.old_voucher_days = 60;
  // Gives a balanced one-line voucher dated the given number of days before today.
  auto dated = [&](int days_back) {
    Simple_date d = today;
    d.add_days(-days_back);
    return line("1", d.to_string().c_str(), "1300", "1");
  };
  EXPECT_EQ(run(book, {dated(60)}).error, "");
  const Outcome late = run(book, {dated(61)});
  EXPECT_EQ(late.error, "Kassekladde linje 1: Bilagets dato ligger mere end 60 dage tilbage");
  EXPECT_EQ(late.kind, "late");
  // The same voucher of 61 days passes once old vouchers are allowed.
  EXPECT_EQ(run(book, {dated(61)}, Flags{false, false, true}).error, "");
  // The leading blank line has an empty date, which must not be judged as a date. Only the voucher
  // after it counts.
  EXPECT_EQ(run(book, {Daybook_entry{}, dated(0)}).error, "");
}

// Shows that each flag lifts its own refusal, and that allowing reuse leaves a warning behind.
TEST_F(DaybookCheck, AuditorFlagsLetRefusalsPass) {
  EXPECT_EQ(run(book, {line("1", "2024-12-31", "1300", "1")}, Flags{false, true, false}).error, "");
  // Voucher 8 stands between the two uses of 7, so the third line can't belong to the first
  // voucher 7 and counts as reuse.
  const Outcome reused = run(book,
                             {line("7", "2024-03-01", "1300", "1"), line("8", "2024-03-01", "1300", "1"),
                              line("7", "2024-03-01", "1300", "2")},
                             Flags{true, false, false});
  EXPECT_EQ(reused.error, "");
  // Three lines with a counter account give two postings each.
  EXPECT_EQ(reused.postings.size(), 6u);
  // Number 7 is used by two vouchers but is named only once among those without a file.
  EXPECT_EQ(reused.warnings,
            "kassekladde linje 3: bilag 7 findes allerede\n\n"
            "Der er ingen bilagsfil for bilag 7\n\nDer er ingen bilagsfil for bilag 8\n\n");
}

// Two neighbouring lines share the voucher text 7 but not the date. Whether they are one faulty
// voucher or two vouchers depends on the reuse flag.
TEST_F(DaybookCheck, AdjacentLinesOfOneVoucherTextSplitByDateOnlyWhenReuseIsAllowed) {
  const std::vector<Daybook_entry> daybook{
      Daybook_entry{"7", "2024-03-01", "a", "1300", "", "5", "", "bank"},
      Daybook_entry{"7", "2024-03-02", "b", "1300", "", "5", "", "bank"},
  };
  // Without reuse the second line belongs to the first voucher, so its date is a mismatch and not
  // a reused number.
  const Outcome strict = run(book, daybook);
  EXPECT_EQ(strict.error, "Kassekladde linje 2: Datoen 2024-03-02 stemmer ikke med øvrige poster for bilag 7");
  const Outcome relaxed = run(book, daybook, Flags{true, false, false});
  EXPECT_EQ(relaxed.error, "");
  EXPECT_EQ(relaxed.warnings,
            "kassekladde linje 2: bilag 7 findes allerede\n\nDer er ingen bilagsfil for bilag 7\n\n");
  ASSERT_EQ(relaxed.postings.size(), 4u);
  // Each line gives two postings, so index 3 is the counter posting of the second line. It must
  // have the date of its own line.
  EXPECT_EQ(relaxed.postings[3].date, Simple_date(2024, 3, 2));
}

// A typed amount includes VAT. The check takes the VAT out, posts it to the account of the VAT
// code and posts the rest to the line's account, so the two together equal the typed amount.
TEST_F(DaybookCheck, VatSplit) {
  struct Row {
    const char* name;
    Daybook_entry entry;
    std::vector<Posting> postings;
  };
  const Simple_date d(2024, 3, 1);
  // Voucher, date and text match the defaults of line, so the rows spell out only account and
  // amount.
  auto p = [&](const char* account, const char* amount) {
    return Posting{Transaction_or_invoice_number("1"), d, "Tekst", Account_or_invoice_number(account), Money(amount)};
  };
  // The VAT is amount × rate / (100 + rate) × factor. For 125 at rate 25 that is 25, leaving 100;
  // with factor 0.5 it is 12,50, leaving 112,50. A credit of 1.000,00 gives -200 and -800. Rate 0
  // gives no VAT posting, whereas a zero amount under code K still gives one of 0. That last row
  // needs no counter account because 0 balances by itself.
  const std::vector<Row> rows = {
      {"rate 25, factor 1", line("1", "2024-03-01", "1000", "125", "bank", "S"),
       {p("1000", "100"), p("6000", "25"), p("5000", "-125")}},
      {"rate 25, factor 0.5", line("1", "2024-03-01", "1200", "125", "bank", "K"),
       {p("1200", "112,50"), p("6100", "12,50"), p("5000", "-125")}},
      {"credit side", Daybook_entry{"1", "2024-03-01", "Tekst", "Salg", "S", "", "1.000,00", "bank"},
       {p("1000", "-800"), p("6000", "-200"), p("5000", "1000")}},
      {"rounding halves away from zero", line("1", "2024-03-01", "1200", "0,10", "bank", "K"),
       {p("1200", "0,09"), p("6100", "0,01"), p("5000", "-0,10")}},
      {"rate 0 gives no VAT posting", line("1", "2024-03-01", "1010", "125", "bank", "N"),
       {p("1010", "125"), p("5000", "-125")}},
      {"no code", line("1", "2024-03-01", "1000", "125"), {p("1000", "125"), p("5000", "-125")}},
      {"the code '-' on an asset", line("1", "2024-03-01", "5200", "125", "bank", "-"),
       {p("5200", "125"), p("5000", "-125")}},
      {"no counter account", Daybook_entry{"1", "2024-03-01", "Tekst", "1200", "K", "0", "", ""},
       {p("1200", "0"), p("6100", "0")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(book, {row.entry}, {}, {}, false);
    EXPECT_EQ(outcome.error, "");
    // Compares whole postings and their order: account, then VAT, then counter account.
    EXPECT_EQ(outcome.postings, row.postings);
  }
  // Calls the calculation directly. The sign follows the amount: -125 holds -25 of VAT, and factor
  // 0.5 makes it -12,5.
  EXPECT_EQ(posted_vat(Money("125"), 25.0f, 1.0f), Money("25"));
  EXPECT_EQ(posted_vat(Money("-125"), 25.0f, 0.5f), Money("-12,5"));
  EXPECT_EQ(posted_vat(Money("0,05"), 25.0f, 1.0f), Money("0,01"));
}

TEST_F(DaybookCheck, LinesGroupIntoVouchersAcrossBlankLines) {
  const std::vector<Daybook_entry> daybook{
      blank,
      Daybook_entry{"7", "2024-03-01", "a", "1300", "", "100", "", ""},
      Daybook_entry{"7", "2024-03-01", "b", "1200", "", "25", "", ""},
      blank,
      Daybook_entry{"7", "2024-03-01", "c", "bank", "", "", "125", ""},
      blank,
      Daybook_entry{"8", "2024-03-01", "d", "1300", "", "1", "", "5200"},
  };
  const Outcome outcome = run(book, daybook);
  ASSERT_EQ(outcome.error, "");
  // Each posting becomes one string of number, text, account and amount, so that a failure shows
  // readable differences. The account is the one found by lookup: "bank" appears as 5000.
  std::vector<std::string> texts;
  for (const Posting& posting : outcome.postings)
    texts.push_back(posting.transaction_number.to_string() + ":" + posting.text + ":" + posting.account.to_string() +
                    "=" + posting.amount.to_string());
  EXPECT_EQ(texts, (std::vector<std::string>{"7:a:1300=100,00", "7:b:1200=25,00", "7:c:5000=-125,00",
                                             "8:d:1300=1,00", "8:d:5200=-1,00"}));
  // Blank lines alone pass and post nothing, unlike a daybook with no entries and no files, which
  // is refused.
  EXPECT_EQ(run(book, {blank, blank}).postings.size(), 0u);
  EXPECT_EQ(run(book, {blank, blank}).error, "");
}

// These daybooks post but give warnings, and the full text is compared. Warnings about a line come
// first, and those about vouchers without a file follow at the end.
TEST_F(DaybookCheck, Warnings) {
  struct Row {
    const char* name;
    std::vector<Daybook_entry> daybook;
    const char* warnings;
  };
  // Income is a negative amount and an expense a positive one, judged on the account that gets it.
  // The counter posting has the opposite sign, so a debit of 10 on 5200 puts -10 on counter
  // account 1300 and warns of income there. An amount of 0 is neither.
  const std::vector<Row> rows = {
      {"income on an expense account", {Daybook_entry{"4", "2024-03-01", "x", "1300", "", "", "10", "bank"}},
       "kassekladde linje 1, bilag 4: Der er posteret en indtægt på konto 1300, der normalt anvendes til "
       "omkostninger\n\nDer er ingen bilagsfil for bilag 4\n\n"},
      {"expense on an income account", {line("4", "2024-03-01", "Salg", "10")},
       "kassekladde linje 1, bilag 4: Der er posteret en omkostning på konto 1000, der normalt anvendes til "
       "indtægter\n\nDer er ingen bilagsfil for bilag 4\n\n"},
      {"zero amount warns of nothing", {line("4", "2024-03-01", "1000", "0")}, "Der er ingen bilagsfil for bilag 4\n\n"},
      {"operating counter account", {line("4", "2024-03-01", "5200", "10", "1100")},
       "kassekladde linje 1, bilag 4: Konto 1100,der er angivet som bank/kasse,\ner en driftkonto og ikke en "
       "statuskonto.\nVær opmærksom på at momskode for bank/kasse IKKE tages i betragtning\n\n"
       "Der er ingen bilagsfil for bilag 4\n\n"},
      {"income on an expense counter account", {line("4", "2024-03-01", "5200", "10", "1300")},
       "kassekladde linje 1, bilag 4: Konto 1300,der er angivet som bank/kasse,\ner en driftkonto og ikke en "
       "statuskonto.\nVær opmærksom på at momskode for bank/kasse IKKE tages i betragtning\n\n"
       "kassekladde linje 1, bilag 4: Der er posteret en indtægt på konto 1300, der normalt anvendes til "
       "omkostninger\n\nDer er ingen bilagsfil for bilag 4\n\n"},
      {"expense on an income counter account",
       {Daybook_entry{"4", "2024-03-01", "x", "5200", "", "", "10", "1100"}},
       "kassekladde linje 1, bilag 4: Konto 1100,der er angivet som bank/kasse,\ner en driftkonto og ikke en "
       "statuskonto.\nVær opmærksom på at momskode for bank/kasse IKKE tages i betragtning\n\n"
       "kassekladde linje 1, bilag 4: Der er posteret en omkostning på konto 1100, der normalt anvendes til "
       "indtægter\n\nDer er ingen bilagsfil for bilag 4\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(book, row.daybook);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.warnings, row.warnings);
    // The same daybook without a sink, so the paths that would warn also run with a null pointer.
    EXPECT_EQ(run(book, row.daybook, {}, {}, false).warnings, "");
  }
}

// The line is dated 2024-03-01 and F6 is issued 2024-04-01. As account this gives a warning and
// posts, while the table of refusals has the same invoice refused as counter account.
TEST_F(DaybookCheck, InvoiceIssuedAfterTheLineIsOnlyAWarningOnTheAccountSide) {
  const Outcome outcome =
      run(debtor_book, {Daybook_entry{"4", "2024-03-01", "Retur", "F6", "", "50", "", "bank"}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.warnings,
            "bilag 4: F6 var ikke udstedt på transaktionsdatoen 2024-03-01\n\nDer er ingen bilagsfil for bilag 4\n\n");
  ASSERT_EQ(outcome.postings.size(), 2u);
  // The warning does not divert the amount: it is still posted to F6.
  EXPECT_EQ(outcome.postings[0].account, Account_or_invoice_number("F6"));
}

// Compares payments with the balance of the invoice in the journal, and keeps that balance running
// through the vouchers of the daybook.
TEST_F(DaybookCheck, InvoiceSettlementWarnings) {
  // Gives the balances the rows start from: 1.000,00 on F5 and -300,00 on F7.
  post_invoices_and_voucher_3();
  // A payment credits the invoice and debits the bank, which lowers the balance of an invoice
  // towards 0.
  auto pay = [](const char* voucher, const char* invoice, const char* credit) {
    return Daybook_entry{voucher, "2024-03-01", "Betaling", invoice, "", "", credit, "bank"};
  };
  struct Row {
    const char* name;
    std::vector<Daybook_entry> daybook;
    const char* warnings;
  };
  // F5 starts at 1.000,00. Paying 400 leaves 600 and warns, paying 600 leaves 0 and is silent, and
  // the third payment finds the invoice settled. For credit note F7 the signs turn: a debit of 100
  // leaves -200, and 400 exceeds the 300 open. The counter side counts as well, so a debit of 1000
  // on the bank against F5 settles it without a warning.
  const std::vector<Row> rows = {
      {"part, rest, then again",
       {pay("10", "F5", "400"), pay("11", "F5", "600"), pay("12", "F5", "600")},
       "kassekladde linje 1, bilag 10: Posteringen udligner ikke faktura F5\n\n"
       "kassekladde linje 3, bilag 12: Faktura F5 er allerede udlignet\n\n"},
      {"more than the balance", {pay("10", "F5", "1.200")},
       "kassekladde linje 1, bilag 10: Beløbet er højere end saldoen for faktura F5\n\n"},
      {"counter side settles", {Daybook_entry{"10", "2024-03-01", "Betaling", "bank", "", "1000", "", "F5"}}, ""},
      {"credit note part", {Daybook_entry{"10", "2024-03-01", "Udbetaling", "F7", "", "100", "", "bank"}},
       "kassekladde linje 1, bilag 10: Posteringen udligner ikke kreditnota F7\n\n"},
      {"credit note too much", {Daybook_entry{"10", "2024-03-01", "Udbetaling", "F7", "", "400", "", "bank"}},
       "kassekladde linje 1, bilag 10: Beløbet er højere end saldo for kreditnota F7\n\n"},
      {"invoice voucher key leaves the number out",
       {Daybook_entry{"F9", "2024-03-01", "Betaling", "F5", "", "", "400", "bank"}},
       "kassekladde linje 1, bilag : Posteringen udligner ikke faktura F5\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(debtor_book, row.daybook);
    EXPECT_EQ(outcome.error, "");
    std::string warnings = outcome.warnings;
    // Only the settlement paragraphs matter here.
    std::string kept;
    // Warnings are paragraphs that end with a blank line, so the text is split there and the
    // paragraphs about absent voucher files are left out.
    std::istringstream paragraphs(warnings);
    // Declared in the loop header, paragraph keeps its content from one line to the next. It is
    // cleared only when a blank line ends it.
    for (std::string paragraph, line_text; std::getline(paragraphs, line_text);) {
      if (line_text.empty()) {
        // Each collected line already ends with a newline, so adding one more restores the blank
        // line that the expected texts contain.
        if (paragraph.find("Der er ingen bilagsfil") == std::string::npos && !paragraph.empty()) kept += paragraph + "\n";
        paragraph.clear();
      } else {
        paragraph += line_text + "\n";
      }
    }
    EXPECT_EQ(kept, row.warnings);
  }
}

// Matches attached files with vouchers. A file may belong to a voucher of the daybook or to
// something already posted; otherwise the whole check is refused.
TEST_F(DaybookCheck, VoucherFiles) {
  post_invoices_and_voucher_3();
  const std::vector<Daybook_entry> daybook{line("10", "2024-03-01", "1300", "1"), line("11", "2024-03-01", "1300", "1")};
  // One file for each accepted case: voucher 11 is in the daybook and needs no message, a file
  // without a number is skipped with a warning, and voucher 3 and invoice F5 were posted earlier.
  // Voucher 10 has no file and is named last.
  const Outcome ok = run(debtor_book, daybook, {},
                         {{Transaction_or_invoice_number("11"), "b.pdf"},
                          {Transaction_or_invoice_number(""), "løs.pdf"},
                          {Transaction_or_invoice_number("3"), "gammel.pdf"},
                          {Transaction_or_invoice_number("F5"), "faktura.pdf"}});
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.warnings,
            "Der er ikke angivet bilags- eller fakturanummer for filen \"løs.pdf\"; den vil derfor blive "
            "oversprunget\n\n"
            "Bilagsfilen \"gammel.pdf\" hører til bilag 3, som ikke findes i kassekladden men er bogført tidligere\n\n"
            "Bilagsfilen \"faktura.pdf\" hører til faktura F5, som er bogført tidligere\n\n"
            "Der er ingen bilagsfil for bilag 10\n\n");

  // This refusal is an error and not a warning, so it must also come when there is no sink to
  // write to.
  for (bool with_sink : {true, false}) {
    const Outcome missing =
        run(debtor_book, daybook, {}, {{Transaction_or_invoice_number("9"), "kvittering.pdf"}}, with_sink);
    EXPECT_EQ(missing.kind, "runtime");
    EXPECT_EQ(missing.error,
              "Bilagsfilen \"kvittering.pdf\" hører til bilag 9, som ikke findes i kassekladden og ikke tidligere er "
              "bogført\n");
  }
  // F6 is in the book's invoice list but was not posted by the helper above. Being listed is not
  // enough for its file to be accepted.
  const Outcome invoice = run(debtor_book, daybook, {}, {{Transaction_or_invoice_number("F6"), "f.pdf"}});
  EXPECT_EQ(invoice.error, "Bilagsfilen \"f.pdf\" hører til faktura F6, som ikke er bogført\n");

  // Files alone are checked too.
  const Outcome only_files = run(debtor_book, {}, {}, {{Transaction_or_invoice_number("3"), "gammel.pdf"}});
  EXPECT_EQ(only_files.error, "");
  EXPECT_TRUE(only_files.postings.empty());

  // A reused journal number posts but is not among this daybook's vouchers.
  const Outcome reused = run(debtor_book, {line("3", "2024-03-01", "1300", "1")}, Flags{true, false, false},
                             {{Transaction_or_invoice_number("3"), "igen.pdf"}});
  EXPECT_EQ(reused.error, "");
  // Voucher 3 is not named as lacking a file either, since it is not among this daybook's
  // vouchers.
  EXPECT_EQ(reused.warnings,
            "kassekladde linje 1: bilag 3 findes allerede\n\n"
            "Bilagsfilen \"igen.pdf\" hører til bilag 3, som ikke findes i kassekladden men er bogført tidligere\n\n");
}

// A voucher file whose name an earlier version left with a direction mark
// is named as it is stored, not as the file of another voucher it shows as.
TEST_F(DaybookCheck, AVoucherFileIsNamedWithItsInvisibleMarks) {
  // U+202E makes the text after it display from right to left, so the stored name and the shown
  // name differ. The message writes the character out as <U+202E>, which keeps this file apart
  // from the "a.pdf" of voucher 1.
  const Outcome outcome =
      run(debtor_book, {line("1", "2024-03-01", "1300", "1")}, {},
          {{Transaction_or_invoice_number("2"), "a\u202E.pdf"}, {Transaction_or_invoice_number("1"), "a.pdf"}});
  EXPECT_EQ(outcome.error,
            "Bilagsfilen \"a<U+202E>.pdf\" hører til bilag 2, som ikke findes i kassekladden og ikke tidligere er "
            "bogført\n");
}

// A voucher file whose name arrived decomposed, or holds a superscript, is
// named as it is written: its letters and marks show as they are.
TEST_F(DaybookCheck, AVoucherFileIsNamedAsItIsWritten) {
  // The first name has an A followed by a combining ring, the second a superscript two and a
  // one-half sign. None of these may be composed, replaced or written out as a code, unlike the
  // direction mark in the test above.
  for (const std::string name : {"Kvittering A\u030Arhus.pdf", "Kvittering m\u00B2 \u00BD.pdf"}) {
    const Outcome outcome = run(debtor_book, {line("1", "2024-03-01", "1300", "1")}, {},
                                {{Transaction_or_invoice_number("2"), name}});
    // The expected text is built from the name itself, so a change to any character of it fails
    // the test.
    EXPECT_EQ(outcome.error, "Bilagsfilen \"" + name +
                                 "\" hører til bilag 2, som ikke findes i kassekladden og ikke tidligere er "
                                 "bogført\n");
  }
}

// Goes from the stored voucher list of a daybook to the check: files are added, turned into
// attached files and then passed to the check as the list itself.
TEST_F(DaybookCheck, TheDaybooksOwnVoucherList) {
  testing::Temp_folder folder;
  std::filesystem::create_directory(folder / "hentet");
  // Nothing has created this list or its folder yet, so loading starts with an empty list. The two
  // files added below are all it holds.
  Daybook_vouchers vouchers = Daybook_vouchers::load(folder / "kladdebilag.csv", folder / "kladdebilag", 0);
  // Number 12 is added before 11 on purpose, since the expected order further down is by number
  // and not by time of adding.
  vouchers.add(Transaction_or_invoice_number("12"), testing::make_file(folder / "hentet", "Kvittering æ.pdf", testing::pdf_bytes()));
  vouchers.add(Transaction_or_invoice_number("11"), testing::make_file(folder / "hentet", "b.pdf", testing::pdf_bytes()));
  const std::vector<Attached_voucher_file> files = attached_voucher_files(vouchers);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].transaction_number, Transaction_or_invoice_number("11"));
  // The name the file had when it was added is kept, including the letter æ.
  EXPECT_EQ(files[1].original_filename, "Kvittering æ.pdf");

  Temporary_settings temporary;
  std::ostringstream sink;
  const std::vector<Daybook_entry> daybook{line("11", "2024-03-01", "1300", "1")};
  // Calls the check directly with a Daybook_vouchers, where run passes a vector of attached files.
  // The daybook holds only voucher 11, so the file of voucher 12 belongs nowhere and stops the
  // check.
  EXPECT_THROW(book.get_journal().check(book, daybook, vouchers, book.get_invoices(), Invoice_number{},
                                        book.get_vat_codes(), book.get_start_date(), book.get_end_date(), general,
                                        temporary, &sink),
               std::runtime_error)
      << "voucher 12 is neither in the daybook nor posted";
}

// The lines of an invoice being created go through the same check. F20 is not in the invoice list,
// and naming it as the new invoice is what allows it as account.
TEST_F(DaybookCheck, InvoiceLinesOfANewInvoice) {
  // The customer's side holds the full 1250 and the income line credits the same amount with code
  // S. The VAT in it is 1250 × 25 / 125 = 250, so the postings are 1250, -1000 and -250, which sum
  // to 0.
  const std::vector<Daybook_entry> lines{
      Daybook_entry{"F20", "2024-03-01", "Faktura 20", "F20", "", "1250", "", ""},
      Daybook_entry{"F20", "2024-03-01", "Faktura 20", "1000", "S", "", "1250", ""},
  };
  const Outcome outcome = run(debtor_book, lines, {}, {}, true, Invoice_number{20});
  EXPECT_EQ(outcome.error, "");
  ASSERT_EQ(outcome.postings.size(), 3u);
  EXPECT_EQ(outcome.postings[0].amount, Money("1250"));
  EXPECT_EQ(outcome.postings[1].amount, Money("-1000"));
  EXPECT_EQ(outcome.postings[2].amount, Money("-250"));
  EXPECT_EQ(outcome.warnings, "Der er ingen bilagsfil for bilag F20\n\n");
}

// Breaking these preconditions ends the process instead of throwing, so run could not report it
// and a death test is needed. It uses no fixture and therefore sets up its own book and day limit.
TEST(DaybookCheckDeathTest, InvoiceLinesMustNameTheNewInvoice) {
  Book book;
  fill_test_book(book, true);
  // F5 really exists, so what is wrong in the entries below is that they use it while F20 is the
  // new invoice, not that it is unknown.
  add_invoice(Book_test_access::invoices(book), test_invoice(5, Simple_date(2024, 2, 1), "100"));
  General_settings general;
  general.old_voucher_days = 20000;
  const Temporary_settings temporary;
  // Passes invoice 20 as the new invoice, with no voucher files and no sink, so that only the
  // entry varies.
  auto check = [&](const Daybook_entry& entry) {
    book.get_journal().check(book, {entry}, Daybook_vouchers{}, book.get_invoices(), Invoice_number{20}, book.get_vat_codes(),
                             book.get_start_date(), book.get_end_date(), general, temporary, nullptr);
  };
  // While invoice 20 is being created, the account side may hold no other invoice than that one.
  // The second argument is a pattern matched against the error output, so rewording the asserted
  // condition in the check also means changing it here.
  EXPECT_DEATH(check(Daybook_entry{"F20", "2024-03-01", "x", "F5", "", "1", "", "1000"}), "ain == new_invoice");
  // The account is right this time, but no invoice at all may stand as counter account while a new
  // invoice is being created. The parentheses are escaped because the text is a regular
  // expression.
  EXPECT_DEATH(check(Daybook_entry{"F20", "2024-03-01", "x", "F20", "", "1", "", "F5"}), "!new_invoice.is_valid\\(\\)");
}

}  // namespace
}  // namespace sarnik
