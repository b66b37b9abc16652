// The daybook table's model without a display: line shares, VAT split,
// stepping, proposals, the filled-lines counts, the kept cursor and the
// lines handed back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kolvaro_engine/daybook_check.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/daybook/daybook_balances.hpp"
#include "kolvaro_gui/daybook/daybook_editing.hpp"
#include "kolvaro_gui/daybook/daybook_posting.hpp"
#include "kolvaro_gui/daybook/daybook_test_support.hpp"

namespace sarnik {
namespace {

using daybook_test::fill_daybook_book;
using daybook_test::post_voucher;

// A line's cells as the table hands them over; "?" marks a cell its field
// does not accept.
struct Cells {
  // Voucher and text come last with empty defaults, so tests about amounts can leave them out;
  // line_of puts the cells in the table's order.
  std::string date, account, vat_code, debit, credit, bank, voucher = {}, text = {};
};

// The flag tells whether the cell holds a value its field accepts. "?9999" gives the text "9999"
// with false, while an empty cell gives an empty text with false, so unreadable and empty stay
// apart. The part after the mark is a view into the argument, so that string must outlive the use
// of the cell.
Daybook_cell cell(const std::string& text) {
  if (!text.empty() && text[0] == '?') return {std::string_view(text).substr(1), false};
  return {text, !text.empty()};
}

Daybook_line_cells line_of(const Cells& c) {
  return {cell(c.voucher), cell(c.date),  cell(c.text),   cell(c.account),
          cell(c.vat_code), cell(c.debit), cell(c.credit), cell(c.bank)};
}

// Looks the account up with at(), so asking for an account that is not among the shown ones fails
// the test instead of reading as zero.
std::string daybook_balance(const Daybook_balances& balances, int account) {
  return balances.account_balances().at(Account_number{account}).daybook_balance.to_string();
}

// The book of the daybook tests with an account whose VAT is only partly
// deducted, as the standard code REP deducts 25 %: 1300 "Repræsentation"
// (expense, VAT R: 25 %, factor 0.25, on 6000), and 1020 "Nysalg" (income,
// VAT L, whose rate starts in 2025).
void fill_book_with_deductions(Book& book) {
  fill_daybook_book(book, true);
  Layout& chart = Book_test_access::layout(book);
  chart.add_account(daybook_test::account(1300, "Repræsentation", Account_type::expense, "R", false));
  chart.add_account(daybook_test::account(1020, "Nysalg", Account_type::income, "L", false));
  // With these figures 125,00 contains 25,00 of VAT, and the factor 0.25 leaves 6,25 of it for
  // account 6000.
  test::add_vat_spec(Book_test_access::vat_codes(book), "R", "6000", 25.0f, 0.25f);
}

// The VAT a line's code splits off is the VAT posting posts: its rate, its
// deduction factor, rounded as posting rounds (halves away from zero).
TEST(DaybookBalances, VatIsSplitAsPostingSplitsIt) {
  Book book;
  fill_book_with_deductions(book);
  struct Case {
    const char* name;
    const char* account;
    const char* code;
    const char* amount;  // under til (debet)
    const char* vat;     // on 6000
  };
  // The amounts include VAT, so 25 % takes 25/125 of them and 100 % takes half. Half of 0,03 is
  // 0,015, giving 0,02, and -0,03 mirrors it as -0,02. With a deduction factor there are two
  // roundings: 0,50 contains 0,10, a quarter of that is 0,025, and this becomes 0,03.
  const Case cases[] = {
      {"25 % of 125,00", "1000", "S", "125,00", "25,00"},
      {"100 %: 0,01 gives 0,01", "1010", "H", "0,01", "0,01"},
      {"100 %: 0,03 gives 0,02", "1010", "H", "0,03", "0,02"},
      {"100 %: 0,05 gives 0,03", "1010", "H", "0,05", "0,03"},
      {"100 %: -0,03 gives -0,02", "1010", "H", "-0,03", "-0,02"},
      {"25 % of 0,10 is 0,02", "1000", "S", "0,10", "0,02"},
      {"a quarter deducted: 25 % of 125,00 posts 6,25", "1300", "R", "125,00", "6,25"},
      {"a quarter deducted, rounded once more: 25 % of 0,50 posts 0,03", "1300", "R", "0,50", "0,03"},
  };
  for (const Case& c : cases) {
    // Fresh balances for each case, so no earlier share adds to the figures. The line must be made
    // with resize before set_share can fill it.
    Daybook_balances balances(book);
    balances.resize(1);
    // The day counted as today is passed in and fixed, so the result does not depend on when the
    // test runs.
    balances.set_share(0, balances.share_of(line_of({"2024-03-01", c.account, c.code, c.amount, "", "5000"}),
                                            Simple_date(2024, 5, 5)));
    EXPECT_EQ(daybook_balance(balances, 6000), c.vat) << c.name;
    // Ties the literal to the function posting uses. The rate and the factor are picked from the
    // code's letter: H is 100 %, the others 25 %, and R alone has the factor 0.25.
    EXPECT_EQ(Money(std::string_view(c.vat)), posted_vat(Money(std::string_view(c.amount)), c.code[0] == 'H' ? 100.0f : 25.0f,
                                                          c.code[0] == 'R' ? 0.25f : 1.0f))
        << c.name << ": the figure posting gives";
    // The bank account takes the whole amount with the opposite sign, so the line balances however
    // its VAT is split.
    EXPECT_TRUE(balances.imbalance().is_null()) << c.name;
  }
}

// The live figures of a line are those of the postings F8 shows for it: the
// check of the same line in a daybook gives the same amounts on the shown
// accounts.
TEST(DaybookBalances, FiguresAreThoseOfTheCheckedPostings) {
  Book book;
  fill_book_with_deductions(book);
  General_settings general;
  general.old_voucher_days = 10000;  // the vouchers of 2024 are not old
  const Temporary_settings temporary;
  // Three ways to split a line: a partly deducted purchase, a sale with full VAT, and a payment on
  // an invoice, which has an invoice number in place of an account.
  const Cells lines[] = {{"2024-03-01", "1300", "R", "125,00", "", "5000"},
                         {"2024-03-01", "1000", "S", "", "500,00", "5000"},
                         {"2024-03-01", "F5", "", "", "80,00", "5000"}};
  for (const Cells& c : lines) {
    Daybook_balances balances(book);
    balances.resize(1);
    balances.set_share(0, balances.share_of(line_of(c), Simple_date(2024, 5, 5)));
    // The check needs a voucher number and a text, which the figures do not depend on, so fixed
    // ones are filled in here.
    const std::vector<Posting> postings = book.get_journal().check(
        book, {Daybook_entry{"1", c.date, "Linje", c.account, c.vat_code, c.debit, c.credit, c.bank}},
        std::vector<Attached_voucher_file>{},
        book.get_invoices(), Invoice_number{}, book.get_vat_codes(), book.get_start_date(), book.get_end_date(), general,
        temporary, nullptr);
    // Without postings the sums below would all be zero and could agree with balances that had not
    // moved.
    ASSERT_FALSE(postings.empty());
    // Account 1300 is left out because it is not among the accounts whose balances are shown; its
    // VAT still shows on 6000 and its payment on 5000.
    for (const int shown : {1000, 5000, 5100, 6000}) {
      // Starts from a real zero, since a default Money is a missing amount and prints as an empty
      // text, while an untouched account must read "0,00".
      Money posted = Money::from_hundredths(0);
      for (const Posting& p : postings) {
        // A posting on an invoice carries the invoice's number, not an account number, and its
        // amount belongs on the debtor account 5100.
        const bool on_shown = p.account.is_invoice() ? shown == 5100 : p.account.account() == Account_number{shown};
        if (on_shown) posted += p.amount;
      }
      EXPECT_EQ(daybook_balance(balances, shown), posted.to_string()) << c.account << " on " << shown;
    }
  }
}

// A line that posting refuses cannot be split: its amounts as typed stay in
// the imbalance (no bank/cash account offsets them), no account moves, and
// it counts as a line with errors; mended, it counts as posting splits it.
TEST(DaybookBalances, RefusedLinesCountWithTheirAmountsAsTyped) {
  Book book;
  fill_daybook_book(book);
  struct Case {
    const char* name;
    Cells cells;
    const char* imbalance;
    std::size_t errors;
  };
  // Debit counts as plus and credit as minus, so 100,00 in debit with 40,00 in credit leaves
  // 60,00, and a lone credit of 50,00 leaves -50,00. An amount that cannot be read adds nothing
  // but still makes the line an error. A wholly blank line is no error.
  const Case cases[] = {
      {"an unknown account", {"2024-03-01", "?9999", "", "100,00", "", ""}, "100,00", 1},
      {"an unknown account with a bank/cash account", {"", "?9999", "", "100,00", "", "5000"}, "100,00", 1},
      {"an unknown VAT code", {"", "1200", "?X", "100,00", "", "5000"}, "100,00", 1},
      {"a VAT code the account does not take", {"", "1200", "S", "", "100,00", "5000"}, "-100,00", 1},
      {"the account itself as bank/cash account", {"", "1200", "", "100,00", "", "1200"}, "100,00", 1},
      {"an unknown bank/cash account", {"", "1200", "", "100,00", "", "?9999"}, "100,00", 1},
      {"both amounts", {"", "1200", "", "100,00", "40,00", "5000"}, "60,00", 1},
      {"an unreadable amount counts as 0", {"", "1200", "", "?abc", "", "5000"}, "0,00", 1},
      {"no amount", {"", "1200", "", "", "", "5000"}, "0,00", 1},
      {"a bank/cash account alone", {"", "", "", "", "50,00", "5000"}, "-50,00", 1},
      // Posting refuses it ("Tekst mangler"); at the end of the daybook, as
      // a proposal, the table takes it off the count.
      {"nothing but a date and a bank/cash account", {"2024-03-01", "", "", "", "", "5000"}, "0,00", 1},
      {"a blank line", {"", "", "", "", "", ""}, "0,00", 0},
  };
  for (const Case& c : cases) {
    Daybook_balances balances(book);
    balances.resize(2);
    balances.set_share(0, balances.share_of(line_of(c.cells), Simple_date(2024, 5, 5)));
    EXPECT_EQ(balances.imbalance().to_string(), c.imbalance) << c.name;
    EXPECT_EQ(balances.lines_with_errors(), c.errors) << c.name;
    for (const int shown : {1000, 5000, 6000}) EXPECT_EQ(daybook_balance(balances, shown), "0,00") << c.name << " on " << shown;
    // Another line that offsets the typed amount balances the daybook.
    balances.set_share(1, balances.share_of(line_of({"2024-04-20", "1200", "", "", c.imbalance, "", "8", "Modpost"}),
                                            Simple_date(2024, 5, 5)));
    // The case's own imbalance was typed as a credit, which turns its sign: "100,00" counts as
    // -100,00 and "-100,00" as 100,00, so the sum is zero either way.
    EXPECT_TRUE(balances.imbalance().is_null()) << c.name;
    // Mended, the line is split as posting splits it.
    balances.set_share(0, balances.share_of(line_of({"2024-04-20", "1200", "", "100,00", "", "5000", "7", "Husleje"}),
                                            Simple_date(2024, 5, 5)));
    // Setting a share on a line that already has one replaces it. The old error and the amounts as
    // typed must go out of the totals before the new split counts, or the error would remain here.
    EXPECT_EQ(balances.lines_with_errors(), 0u) << c.name;
    EXPECT_EQ(daybook_balance(balances, 5000), "-100,00") << c.name;
    balances.erase(0, 1);
    EXPECT_EQ(daybook_balance(balances, 5000), "0,00") << c.name;
  }
  // Dropped lines take their errors with them.
  Daybook_balances balances(book);
  // Three refused lines of 10,00 each. Erasing two must leave one error, and shrinking to no lines
  // must leave neither errors nor imbalance.
  balances.resize(3);
  for (std::size_t i = 0; i < 3; ++i)
    balances.set_share(i, balances.share_of(line_of({"", "?9999", "", "10,00", "", ""}), Simple_date(2024, 5, 5)));
  EXPECT_EQ(balances.lines_with_errors(), 3u);
  EXPECT_EQ(balances.imbalance().to_string(), "30,00");
  balances.erase(0, 2);
  EXPECT_EQ(balances.lines_with_errors(), 1u);
  balances.resize(0);
  EXPECT_EQ(balances.lines_with_errors(), 0u);
  EXPECT_TRUE(balances.imbalance().is_null());
}

// Every line that posting refuses counts as a line with errors, whatever
// the check refuses it for, so the text under the daybook never says it
// balances without the note while such a line stands. A line whose account
// and amounts read keeps the figures posting would give it.
TEST(DaybookBalances, EveryLinePostingRefusesIsNoted) {
  Book book;
  fill_daybook_book(book);
  // Makes voucher number 3 a used one for the case that types it again.
  post_voucher(book, 3, Simple_date(2024, 2, 1), 1200, "10,00");
  const Simple_date today(2024, 5, 5);
  // A sale of 125,00 with 25 % VAT into the bank, as posting takes it.
  const Cells sale{"2024-04-20", "1000", "S", "", "125,00", "5000", "7", "Salg"};
  // Copies the good sale and changes one cell, chosen by a member pointer, so the single error
  // counted below can come from that cell alone.
  const auto with = [&](std::string Cells::*cell, const char* text) {
    Cells line = sale;
    line.*cell = text;
    return line;
  };
  // The expected figures fall in three groups. Faults in date, voucher number or text leave the
  // split alone, with 125,00 on the bank. An unknown account or code prevents the split, so the
  // bank stays at 0,00 and the credit shows as -125,00 in the imbalance. An unreadable amount
  // leaves nothing to count in either place.
  const struct {
    const char* name;
    Cells cells;
    const char* bank;       // 5000 with the line
    const char* imbalance;
  } cases[] = {
      {"a date that does not read", with(&Cells::date, "?110-12-2026"), "125,00", "0,00"},
      {"no date", with(&Cells::date, ""), "125,00", "0,00"},
      {"a date outside the year", with(&Cells::date, "2025-02-01"), "125,00", "0,00"},
      {"a date too far back", with(&Cells::date, "2024-01-10"), "125,00", "0,00"},
      {"the year's first day", with(&Cells::date, "2024-01-01"), "125,00", "0,00"},
      {"a voucher number that does not read", with(&Cells::voucher, "?x1"), "125,00", "0,00"},
      {"no voucher number", with(&Cells::voucher, ""), "125,00", "0,00"},
      {"a voucher number already posted", with(&Cells::voucher, "3"), "125,00", "0,00"},
      {"no text", with(&Cells::text, ""), "125,00", "0,00"},
      {"an unknown account", with(&Cells::account, "?9999"), "0,00", "-125,00"},
      {"an unknown VAT code", with(&Cells::vat_code, "?X"), "0,00", "-125,00"},
      {"an amount that does not read", with(&Cells::credit, "?12x"), "0,00", "0,00"},
  };
  const auto note = [](const Daybook_balances& b) {
    return daybook_balance_text(b.imbalance(), b.lines_with_errors(), b.account_balances());
  };
  {
    // The unchanged sale must pass first; otherwise an error in the cases below could come from
    // the sale itself.
    Daybook_balances balances(book);
    balances.resize(1);
    balances.set_share(0, balances.share_of(line_of(sale), today));
    ASSERT_EQ(balances.lines_with_errors(), 0u);
    // rfind with position 0 tests the start of the text. Of the 125,00, account 1000 gets 100,00,
    // the other 25,00 being VAT.
    ASSERT_EQ(note(balances).rfind("Kladden er i balance\n1000, Salg: K 100,00\n", 0), 0u) << note(balances);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Daybook_balances balances(book);
    balances.resize(1);
    balances.set_share(0, balances.share_of(line_of(c.cells), today));
    EXPECT_EQ(balances.lines_with_errors(), 1u);
    // The leading line break in the searched text requires the note to start a line of its own.
    EXPECT_NE(note(balances).find("\n1 linje med fejl er medregnet med beløbene som indtastet"), std::string::npos)
        << note(balances);
    EXPECT_EQ(daybook_balance(balances, 5000), c.bank);
    EXPECT_EQ(balances.imbalance().to_string(), c.imbalance);
  }
}

TEST(DaybookBalances, TheMarkedAccountsWithTheirJournalBalances) {
  Book book;
  fill_daybook_book(book);
  // Posted before the balances are built, since they take the journal's figures from the book:
  // 5000 starts at 300,00 in both columns though the daybook has no lines.
  post_voucher(book, 1, Simple_date(2024, 2, 1), 5000, "300,00");
  const Daybook_balances balances(book);
  std::vector<std::string> seen;
  for (const auto& [number, record] : balances.account_balances())
    seen.push_back(number.to_string() + " " + record.description.name + " " + record.journal_balance.to_string() +
                   " " + record.daybook_balance.to_string());
  // 1000, 5100 and 6000 have no postings: an invalid journal balance, a
  // daybook balance of 0,00.
  EXPECT_EQ(seen, (std::vector<std::string>{"1000 Salg  0,00", "5000 Bankkonto 300,00 300,00", "5100 Debitorer  0,00",
                                            "6000 Salgsmoms  0,00"}));
  // What is already in the journal does not count as imbalance in the daybook.
  EXPECT_TRUE(balances.imbalance().is_null());
}

TEST(DaybookBalances, TheVatCodeCellFollowsTheAccount) {
  Book book;
  fill_daybook_book(book, true);
  // No lines are made: the answer comes from the cells passed in and the book, not from any stored
  // share.
  const Daybook_balances balances(book);
  using K = Vat_code_fill::Kind;
  struct Case {
    const char* name;
    Cells cells;
    Vat_code_fill fill;
  };
  // A code without a usable account is cleared, but an already empty cell is kept, so there is
  // nothing to change. An account's code goes into an empty cell and does not overwrite a typed
  // one: H stays although 1000 has S.
  const Case cases[] = {
      {"no account clears the code", {"", "", "S", "", "", ""}, {K::clear, ""}},
      {"an unknown account clears it", {"", "?9999", "S", "", "", ""}, {K::clear, ""}},
      {"no account and no code", {"", "", "", "", "", ""}, {K::keep, ""}},
      {"an empty cell gets the account's code", {"", "1000", "", "", "", ""}, {K::set, "S"}},
      {"a typed code stays", {"", "1000", "H", "", "", ""}, {K::keep, ""}},
      {"an account without a code", {"", "1200", "", "", "", ""}, {K::keep, ""}},
      {"an invoice takes the debtor account's code", {"", "F5", "", "", "", ""}, {K::keep, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(balances.vat_code_fill(line_of(c.cells)), c.fill) << c.name;
}

TEST(DaybookBalances, SharesFollowLinesRemovedAndDropped) {
  Book book;
  fill_daybook_book(book);
  Daybook_balances balances(book);
  balances.resize(4);
  // The third line has a bank account and balances itself, so the imbalance is 10,00 + 20,00 +
  // 80,00 = 110,00 while 5000 moves by -40,00.
  const Cells cells[] = {{"", "1200", "", "10,00", "", ""},
                         {"", "1200", "", "20,00", "", ""},
                         {"", "1000", "", "40,00", "", "5000"},
                         {"", "1200", "", "80,00", "", ""}};
  for (std::size_t i = 0; i < 4; ++i) balances.set_share(i, balances.share_of(line_of(cells[i]), Simple_date(2024, 1, 2)));
  EXPECT_EQ(balances.imbalance().to_string(), "110,00");
  EXPECT_EQ(daybook_balance(balances, 5000), "-40,00");
  // Removes the lines of 20,00 and 40,00, leaving 10,00 and 80,00. The 80,00 line is now at index
  // 1, so the next set_share must replace that one and bring the sum to 20,00.
  balances.erase(1, 3);
  EXPECT_EQ(balances.imbalance().to_string(), "90,00");
  EXPECT_EQ(daybook_balance(balances, 5000), "0,00");
  balances.set_share(1, balances.share_of(line_of(cells[0]), Simple_date(2024, 1, 2)));
  EXPECT_EQ(balances.imbalance().to_string(), "20,00");
  balances.resize(1);
  EXPECT_EQ(balances.imbalance().to_string(), "10,00");
  // Lines added by growing are blank; the share of 80,00 once held at such an index must not come
  // back.
  balances.resize(3);
  EXPECT_EQ(balances.imbalance().to_string(), "10,00");
}

// Summed as Money, 10,000 lines of the largest amount a cell accepts would
// overflow and end the program; the totals here take them.
TEST(DaybookBalances, HugeDaybooksDoNotOverflow) {
  Book book;
  fill_daybook_book(book);
  Daybook_balances balances(book);
  // Each amount is close to 10^15 hundredths, so 10,000 of them make about 10^19, above the 64-bit
  // limit of about 9.2 * 10^18.
  const std::size_t lines = 10000;
  balances.resize(lines + 1);
  const Cells huge{"", "1000", "", "9999999999999", "", ""};
  for (std::size_t i = 0; i < lines; ++i) balances.set_share(i, balances.share_of(line_of(huge), Simple_date(2024, 1, 2)));
  // A total beyond the range of Money is shown as the largest value instead of wrapping round to a
  // negative one.
  EXPECT_EQ(balances.imbalance().hundredths(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(balances.account_balances().at(Account_number{1000}).daybook_balance.hundredths(),
            std::numeric_limits<std::int64_t>::max());
  balances.set_share(lines, balances.share_of(line_of({"", "1200", "", "", "1,00", ""}), Simple_date(2024, 1, 2)));
  // Taking the huge lines out again must leave exactly -1,00. This works only if the running
  // totals keep their full value and are capped just when read; totals capped while summing would
  // have lost the difference.
  balances.erase(0, lines);
  EXPECT_EQ(balances.imbalance().to_string(), "-1,00");
  EXPECT_EQ(daybook_balance(balances, 1000), "0,00");
}

TEST(DaybookEditing, StepsDatesAndVoucherNumbers) {
  struct Case {
    const char* text;
    bool forward;
    const char* result;  // "" for nothing
  };
  // 2024 is a leap year, so February 29 is met from both sides. The calendar used here runs from
  // 1900-01-01 to 2099-12-31, and a step past either end gives no date, as does an empty text.
  const Case dates[] = {
      {"2024-02-28", true, "2024-02-29"},  {"2024-03-01", false, "2024-02-29"}, {"2023-12-31", true, "2024-01-01"},
      {"2024-01-31", true, "2024-02-01"},  {"2024-01-01", false, "2023-12-31"}, {"2099-12-31", true, ""},
      {"1900-01-01", false, ""},           {"1900-01-01", true, "1900-01-02"},  {"", true, ""},
  };
  for (const Case& c : dates) {
    const std::optional<Simple_date> stepped = step_date(c.text, c.forward);
    EXPECT_EQ(stepped ? stepped->to_string() : "", c.result) << c.text << (c.forward ? " +1" : " -1");
  }
  // Voucher numbers run from 1 to 99999999. A step out of that range, or from a text that is no
  // number, gives an invalid number, which prints as an empty text; there is no optional here as
  // there is for dates.
  const Case numbers[] = {
      {"41", true, "42"}, {"41", false, "40"}, {"99999999", true, ""}, {"99999998", true, "99999999"},
      {"1", false, ""},   {"2", false, "1"},   {"", true, ""},         {"x", false, ""},
  };
  for (const Case& c : numbers)
    EXPECT_EQ(step_transaction_number(c.text, c.forward).to_string(), c.result) << c.text << (c.forward ? " +1" : " -1");
}

TEST(DaybookEditing, ProposalsForANewLine) {
  Book empty_journal;
  fill_daybook_book(empty_journal);
  Book journal_17;
  fill_daybook_book(journal_17);
  post_voucher(journal_17, 16, Simple_date(2024, 3, 30), 1200, "10,00");
  post_voucher(journal_17, 17, Simple_date(2024, 3, 31), 1200, "10,00");
  // Number 18 is posted before 17 and with an earlier date, so the order of posting differs from
  // the order of the numbers. Numbers 6 and 7 block the way for a voucher that follows 5.
  Book used_18;
  fill_daybook_book(used_18);
  post_voucher(used_18, 6, Simple_date(2024, 3, 31), 1200, "10,00");
  post_voucher(used_18, 7, Simple_date(2024, 3, 31), 1200, "10,00");
  post_voucher(used_18, 18, Simple_date(2024, 3, 1), 1200, "10,00");
  post_voucher(used_18, 17, Simple_date(2024, 3, 31), 1200, "10,00");

  struct Case {
    const char* name;
    const Book& book;
    const char* above_number;
    const char* above_date;
    bool in_balance;
    const char* number;
    const char* date;
  };
  // The number starts from the line above or, without one, from the journal's last voucher. In
  // balance it moves on to the next free number, out of balance it is kept: from 5 the result is 8
  // in a journal where 6 and 7 are used, but 5 when unbalanced. The date is that of the line
  // above, else the journal's latest, else the start date.
  const Case cases[] = {
      {"after the journal's last voucher", journal_17, "", "", true, "18", "2024-03-31"},
      {"a used number is passed over", used_18, "", "", true, "19", "2024-03-31"},
      {"an empty journal starts at 1 on the start date", empty_journal, "", "", true, "1", "2024-01-01"},
      {"an unbalanced voucher keeps its number", empty_journal, "5", "2024-04-02", false, "5", "2024-04-02"},
      {"after a balanced voucher, the first free number", used_18, "5", "2024-04-02", true, "8", "2024-04-02"},
      {"the line above's number wins over the journal's", journal_17, "40", "", true, "41", "2024-03-31"},
      {"the line above's date alone", journal_17, "", "2024-06-01", true, "18", "2024-06-01"},
      {"unbalanced without a line above", journal_17, "", "", false, "17", "2024-03-31"},
      {"no number after 99999999", empty_journal, "99999999", "", true, "", "2024-01-01"},
  };
  for (const Case& c : cases) {
    const Journal& journal = c.book.get_journal();
    // Number and date of the line above are passed separately and may each be missing: an empty
    // text gives an invalid number or no date, and the journal then fills in for that one alone.
    const New_line_proposal p =
        propose_new_line(journal, journal.last_transaction_number(), journal.latest_entry_date(),
                         c.book.get_start_date(), Transaction_number(std::string(c.above_number)),
                         try_parse_date(c.above_date), c.in_balance);
    EXPECT_EQ(p.number.to_string(), c.number) << c.name;
    EXPECT_EQ(p.date.to_string(), c.date) << c.name;
  }
  // The search begins after the number given: 6 leads to 7, which is used, and so to 8. An invalid
  // number has no next one.
  EXPECT_EQ(next_free_transaction_number(used_18.get_journal(), Transaction_number(6)).to_string(), "8");
  EXPECT_FALSE(next_free_transaction_number(used_18.get_journal(), Transaction_number{}).is_valid());
}

TEST(DaybookEditing, FilledLinesCountLikeAWalkOverTheLines) {
  // A fixed seed gives the same sequence of steps on every run, so a failure can be repeated.
  std::mt19937 random(27);
  Filled_lines lines;
  // The plain model: it gets the same changes as the counted lines, and check works out every
  // answer from it by walking all the lines.
  std::vector<bool> plain;
  auto check = [&](const char* step) {
    ASSERT_EQ(lines.size(), plain.size()) << step;
    std::size_t before = 0;
    // Goes one past the last line, where filled_before must give the total and no line can be the
    // first empty one.
    for (std::size_t i = 0; i <= plain.size(); ++i) {
      ASSERT_EQ(lines.filled_before(i), before) << step << " at " << i;
      bool first_empty = i < plain.size();
      // A line qualifies when all lines before it are filled and it and all lines after it are
      // empty. A filled line further down is enough to rule it out.
      for (std::size_t j = 0; j < plain.size() && first_empty; ++j) first_empty = j < i ? plain[j] : !plain[j];
      ASSERT_EQ(lines.is_first_empty_after_filled(i), first_empty) << step << " at " << i;
      if (i < plain.size()) before += plain[i];
    }
    ASSERT_EQ(lines.filled_count(), before) << step;
  };
  for (int round = 0; round < 400; ++round) {
    // Of ten values, five set a line, three grow and two erase. While there are no lines, the
    // values for setting fall through to growing, so the walk gets started.
    const int action = static_cast<int>(random() % 10);
    if (action < 5 && !plain.empty()) {
      const std::size_t i = random() % plain.size();
      const bool filled = random() % 3 != 0;
      lines.set(i, filled);
      plain[i] = filled;
      check("set");
    } else if (action < 8) {
      const std::size_t n = plain.size() + random() % 4;
      lines.resize(n);
      plain.resize(n, false);
      check("grow");
    } else if (!plain.empty()) {
      const std::size_t first = random() % plain.size();
      // The range may be empty or reach past the last line. Filled_lines has to cut it off itself,
      // while the plain vector needs the end limited, since erasing past its end is undefined.
      const std::size_t end = first + random() % 3;
      lines.erase(first, end);
      plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(first),
                  plain.begin() + static_cast<std::ptrdiff_t>(std::min(end, plain.size())));
      check("erase");
    }
  }
  // A daybook typed from the top: the line after the filled ones.
  lines.assign({1, 1, 1, 0});
  EXPECT_TRUE(lines.is_first_empty_after_filled(3));
  EXPECT_FALSE(lines.is_first_empty_after_filled(2));
  lines.assign({1, 0, 1, 0});
  EXPECT_FALSE(lines.is_first_empty_after_filled(1));
  EXPECT_FALSE(lines.is_first_empty_after_filled(3));
}

TEST(DaybookEditing, KeptCursorIsMadeToFit) {
  struct Case {
    const char* name;
    std::int64_t row, column, rows;
    std::int64_t fitted_row, fitted_column;
  };
  // A cursor whose row had to be moved also loses its column: row 10 of 4 becomes row 3 with
  // column 0, although column 5 exists. On a valid row just a bad column is reset. Without rows
  // the cursor is put at 0, 0, so a caller still has to check that there is a line there.
  const Case cases[] = {
      {"inside stays", 2, 5, 4, 2, 5},          {"beyond the rows: last row, column 0", 10, 5, 4, 3, 0},
      {"at the row count", 4, 3, 4, 3, 0},      {"no rows", 3, 3, 0, 0, 0},
      {"negative row", -1, 5, 4, 0, 0},         {"column 9 on a valid row", 1, 9, 4, 1, 0},
      {"negative column", 1, -2, 4, 1, 0},
  };
  for (const Case& c : cases) {
    Daybook_panel_context context{c.row, c.column, true};
    // Eight columns means 0 to 7, which makes column 9 invalid. The third member of the context is
    // no part of the cursor and must come through unchanged.
    clamp_cursor(context, c.rows, 8);
    EXPECT_EQ(context.cursor_row, c.fitted_row) << c.name;
    EXPECT_EQ(context.cursor_column, c.fitted_column) << c.name;
    EXPECT_TRUE(context.propose_same_account) << c.name;
  }
}

TEST(DaybookEditing, OnlyLinesAtTheEndAreDropped) {
  const Daybook_entry full = daybook_test::line("1", "2024-03-01", "Salg", "1000", "S", "125,00", "", "5000");
  const Daybook_entry number_and_date = daybook_test::line("2", "2024-03-01", "", "", "", "", "", "");
  // Proposed with the bank/cash account of the line above, twice in a row.
  const Daybook_entry with_bank = daybook_test::line("2", "2024-03-01", "", "", "", "", "", "5000");
  const Daybook_entry next_with_bank = daybook_test::line("3", "2024-03-01", "", "", "", "", "", "5000");
  // The user typed a text into the proposal.
  Daybook_entry typed_into = with_bank;
  // With the text the entry no longer equals the proposal it was made from, and that is what keeps
  // it.
  typed_into.text = "Kontorstol";
  const Daybook_entry empty{};
  struct Case {
    const char* name;
    std::vector<Daybook_entry> lines;
    bool drop_number_and_date;
    std::vector<Daybook_entry> proposals;
    // How many lines remain, counted from the top. Lines go from the end alone, so the expected
    // result is the first part of the input.
    std::size_t kept;
  };
  // Dropping works upwards from the end and stops at the first line to keep. A line goes if it is
  // empty, if it has nothing but number and date and the flag is set, or if it equals one of the
  // table's proposals. So a typed line between two proposals protects all that stands above it,
  // leaving 2 lines of 3, and the same empty or proposed line in the middle stays.
  const Case cases[] = {
      {"empty lines at the end", {full, empty, empty}, false, {}, 1},
      {"a proposed line stays without the flag", {full, number_and_date, empty}, false, {}, 2},
      {"and goes with it", {full, number_and_date, empty}, true, {}, 1},
      {"a middle line stays", {full, empty, full, empty}, true, {}, 3},
      {"a middle proposed line stays", {number_and_date, full}, true, {}, 2},
      {"nothing but proposals", {number_and_date, number_and_date}, true, {}, 0},
      {"the table's proposal goes without the flag", {full, number_and_date, empty}, false, {number_and_date}, 1},
      {"a proposal with a bank/cash account stays unless it is the table's", {full, with_bank}, true, {}, 2},
      {"the table's proposal with a bank/cash account goes", {full, with_bank, empty}, true, {with_bank}, 1},
      {"and when saved", {full, with_bank, empty}, false, {with_bank}, 1},
      {"a run of proposals goes", {full, with_bank, next_with_bank}, true, {with_bank, next_with_bank}, 1},
      {"a proposal typed into stays", {full, typed_into}, true, {with_bank}, 2},
      {"a proposal under one typed into goes alone", {full, typed_into, next_with_bank}, true,
       {with_bank, next_with_bank}, 2},
      {"a proposal in the middle stays", {full, with_bank, full}, true, {with_bank}, 3},
  };
  for (const Case& c : cases) {
    // Copied because the lines are dropped in place, and the original is needed to build the
    // expected part.
    std::vector<Daybook_entry> lines = c.lines;
    drop_trailing_lines(lines, c.drop_number_and_date, c.proposals);
    EXPECT_EQ(lines, std::vector<Daybook_entry>(c.lines.begin(), c.lines.begin() + static_cast<std::ptrdiff_t>(c.kept)))
        << c.name;
  }
}

}  // namespace
}  // namespace sarnik
