/*
 * Tests the daybook in two stages on one scratch book: first dry runs that must be refused or
 * accepted, then a real posting whose result is read from the journal. The dry runs share one set
 * of temporary flags, which is set anew before each group. The same two vouchers run through the
 * later part: refused, then accepted and compared posting by posting, then committed and looked up
 * again in the reopened book. The order matters, because a wrong posting count or a failed commit
 * ends the run early.
 */
#include "startup_check/daybook_checks.hpp"

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/scratch_book.hpp"

namespace sarnik {

namespace {

const std::string book_name = "verdensfirmaet 2024";

// Voucher 1 of 1 April 2024: 10000 credited on "salg1" against the bank.
Daybook_entry base_line() { return {"1", "1.4.24", "t1", "o", "", "", "10000", "b"}; }

// Voucher 1 with VAT on two days, and voucher 2 with the quarter-deduction code.
const std::vector<Daybook_entry> two_vouchers = {
    {"1", "1.4.24", "t1a", "o", "S", "", "10000", "b"},
    {"1", "5.4.24", "t1b", "o", "S", "-1000", "", "b"},
    {"2", "3.4.24", "t2", "r", "KK", "1000", "", "b"},
};

// The pattern is matched against the error text, so a line refused for some other reason fails its
// case.
struct Refused_line {
  std::string_view name;
  Daybook_entry line;
  std::string_view pattern;
};

// Each case starts from a fresh copy of base_line and changes one field, or the two amount fields,
// so the changed value alone accounts for the refusal.
std::vector<Refused_line> refused_lines() {
  // The field is chosen by a pointer to member, so one helper serves the date, account and credit
  // cases.
  const auto with = [](std::string Daybook_entry::*field, std::string value) {
    Daybook_entry line = base_line();
    line.*field = std::move(value);
    return line;
  };
  // The two cases with "snavs" expect the error about both sides being filled, not the one about
  // an invalid amount.
  const auto with_amounts = [](std::string debit, std::string credit) {
    Daybook_entry line = base_line();
    line.debit = std::move(debit);
    line.credit = std::move(credit);
    return line;
  };
  // The dates expect two wordings: 1.4.23 and 2.4.25 are reported as outside the accounting year,
  // while 13.12.23 and 1.4.25 get the message about a first or last day.
  return {
      {"daybook date1", with(&Daybook_entry::date, "1.4.23"), "udenfor regnskabsåret"},
      {"daybook date2", with(&Daybook_entry::date, "13.12.23"), "første eller sidste dag"},
      {"daybook date3", with(&Daybook_entry::date, "1.4.25"), "første eller sidste dag"},
      {"daybook date4", with(&Daybook_entry::date, "2.4.25"), "udenfor regnskabsåret"},
      {"daybook date5", with(&Daybook_entry::date, "31.4.24"), "Datoen er ikke gyldig"},
      {"daybook account1", with(&Daybook_entry::account, "æ"), "Konto.*er ikke gyldig"},
      {"daybook account2", with(&Daybook_entry::account, "0"), "Konto.*er ikke gyldig"},
      {"daybook account1", with(&Daybook_entry::credit, "100,0000"), "ikke et gyldigt beløb"},
      {"daybook both D&K1", with_amounts("1000", "1000"), "både Debet- og Kreditfelt"},
      {"daybook both D&K2", with_amounts("1000", "snavs"), "både Debet- og Kreditfelt"},
      {"daybook both D&K3", with_amounts("snavs", "1000"), "både Debet- og Kreditfelt"},
  };
}

// The flags the cases use; the others stay off.
void set_flags(Temporary_settings& flags, bool old_vouchers, bool reused_numbers) {
  // Starting from a default value clears whatever the previous group switched on.
  flags = Temporary_settings{};
  flags.allow_old_vouchers = old_vouchers;
  flags.allow_reused_voucher_number = reused_numbers;
}

struct Expected_posting {
  const char* voucher;
  const char* date;
  const char* text;
  const char* account;  // nullptr: the chart's "købsmoms"
  // Whole kroner, credits negative. The credit of 10000 with code S gives -8000 net, -2000 VAT and
  // +10000 on the bank, and the debit of -1000 is treated like a credit of 1000.
  std::int64_t kroner;
};

// The nine postings of the two vouchers: net, VAT and counter account per line.
constexpr Expected_posting expected_postings[] = {
    {"1", "1.4.24", "t1a", "1000", -8000}, {"1", "1.4.24", "t1a", "86000", -2000},
    {"1", "1.4.24", "t1a", "58000", 10000}, {"1", "5.4.24", "t1b", "1000", -800},
    {"1", "5.4.24", "t1b", "86000", -200}, {"1", "5.4.24", "t1b", "58000", 1000},
    {"2", "3.4.24", "t2", "9200", 950},     {"2", "3.4.24", "t2", nullptr, 50},
    {"2", "3.4.24", "t2", "58000", -1000},
};

void write_unexpected_postings(const std::vector<Posting>& postings) {
  std::cout << "unexpected accounting entries:\n";
  for (const Posting& posting : postings) {
    std::cout << "transaction number: " << posting.transaction_number.to_string() << '\n'
              << "date:               " << posting.date.to_string() << '\n'
              << "text:               " << posting.text << '\n'
              << "account:            " << posting.account.to_string() << '\n'
              << "amount:             " << posting.amount.to_string() << '\n'
              << "---\n";
  }
  std::cout.flush();
}

// Compares by position, so the order of the postings counts too. The caller must check the number
// of postings first: at() throws when one is missing, and surplus ones would go unnoticed here.
void check_postings(const Book& book, const std::vector<Posting>& postings) {
  // The odd capitals make this depend on a lookup that ignores case; the account found fills the
  // nullptr row.
  const Account_or_invoice_number purchase_vat = book.get_layout().lookup("kØbsMoms", false);
  for (std::size_t i = 0; i < std::size(expected_postings); ++i) {
    const Expected_posting& expected = expected_postings[i];
    const Posting& posting = postings.at(i);
    // Gives names such as ae7.4 for the account of the eighth posting.
    const std::string prefix = "ae" + std::to_string(i) + ".";
    check_equal(prefix + "1", posting.transaction_number, Transaction_or_invoice_number(expected.voucher));
    check_equal(prefix + "2", posting.date, Simple_date(expected.date));
    check_equal(prefix + "3", posting.text, std::string(expected.text));
    check_equal(prefix + "4", posting.account,
                expected.account != nullptr ? Account_or_invoice_number(expected.account) : purchase_vat);
    check_equal(prefix + "5", posting.amount, Money(expected.kroner));
  }
}

Account_or_invoice_number account(int number) { return Account_or_invoice_number(Account_number(number)); }

// The journal of the reopened book.
void check_posted_journal(const Book& book) {
  const Journal& journal = book.get_journal();
  check_equal("commitday3", journal.account_has_entries(book, Account_number(1000)), true);
  check_equal("commitday3", journal.account_has_entries(book, Account_number(86900)), false);
  // Voucher 1 has two lines but counts once, so the set must hold just 1 and 2.
  const std::set<Transaction_or_invoice_number> used = journal.used_numbers();
  if (check_equal("commitday4", used.size(), std::size_t{2})) {
    check_equal("commitday4a", used.contains(Transaction_or_invoice_number(Transaction_number(1))), true);
    check_equal("commitday4a", used.contains(Transaction_or_invoice_number(Transaction_number(2))), true);
  }
  check_equal("commitday5", journal.account_has_entries(book, Account_number(1000)), true);
  // The earliest posting is dated 1.4.24, so nothing may be found up to 1.3.24.
  check_equal("commitday5", journal.has_entries_until(book, account(1000), Simple_date("1.3.24")), false);
  check_equal("commitday6", journal.last_transaction_number(), Transaction_number(2));
  // This is the date of voucher 2, the last number, and not the latest date in the daybook, which
  // is 5.4.24 on voucher 1.
  check_equal("commitday7", journal.last_entry_date(), Simple_date("3.4.24"));
  // The postings of each line cancel out, for example 950 + 50 - 1000, so the whole book sums to
  // zero.
  check_equal("commitday8", journal.book_balance(), Money(0));
  // The balances follow from the expected postings: 1000 gets -8000 - 800 = -8800, 86000 gets
  // -2000 - 200 = -2200, and 58000 gets 10000 + 1000 - 1000 = 10000.
  check_equal("commitday9", journal.balance(book, account(1000)), Money(-8800));
  check_equal("commitday10", journal.balance(book, account(9200)), Money(950));
  check_equal("commitday10", journal.balance(book, account(86000)), Money(-2200));
  check_equal("commitday10", journal.balance(book, account(86200)), Money(50));
  check_equal("commitday11", journal.balance(book, account(58000)), Money(10000));
}

}  // namespace

void post_test_daybook(const std::string& program_path) {
  Post_scratch_setting setting(program_path, post_daybook_chart_text);
  Book book = setting.create_book(book_name);
  // A reference, so set_flags changes the setting's own flags and not a copy.
  Temporary_settings& flags = setting.temporary_settings;
  const auto dry_run = [&book](const std::vector<Daybook_entry>& lines) { return book.check(lines, nullptr); };
  const auto refused = [&](std::string_view name, const std::vector<Daybook_entry>& lines, std::string_view pattern) {
    expect_exception_matching<Journal::daybook_error>(name, [&] { (void)dry_run(lines); }, pattern);
  };

  set_flags(flags, true, false);
  for (const Refused_line& c : refused_lines()) refused(c.name, {c.line}, c.pattern);

  // With old vouchers disallowed, the unchanged base line must fail on its age; the next case lets
  // it through, which also shows that the refused lines start from an acceptable one.
  set_flags(flags, false, false);
  expect_exception_matching<Journal::late_entry>(
      "old_transaction1", [&] { (void)dry_run({base_line()}); }, "mere end 60 dage tilbage");
  set_flags(flags, true, false);
  expect_no_exception("old_transaction2", [&] { (void)dry_run({base_line()}); });

  set_flags(flags, true, false);
  // Over both vouchers the debit and credit are equal, but voucher 1 has no counter account and
  // does not balance by itself. In balance2 a single voucher has 10000 against 1000.
  refused("balance1",
          {{"1", "1.4.24", "t1", "o", "", "", "10000", ""}, {"2", "2.4.24", "t2", "o", "", "10000", "", "b"}},
          "balancerer ikke");
  refused("balance2", {{"1", "1.4.24", "t1", "o", "", "", "10000", ""}, {"1", "1.4.24", "t1", "b", "", "1000", "", ""}},
          "balancerer ikke");

  set_flags(flags, true, false);
  // Voucher 1 has lines on 1.4.24 and 5.4.24, which is refused while reused numbers are off; the
  // same lines must pass once the flag is on.
  refused("same1", two_vouchers, "Datoen.*stemmer ikke");

  set_flags(flags, true, true);
  std::vector<Posting> postings;
  expect_no_exception("same2 (FL072)", [&] { postings = dry_run(two_vouchers); });
  if (!check_equal("same_transaction_number_2", postings.size(), std::size(expected_postings))) {
    if (post_verbosity > 0) write_unexpected_postings(postings);
    return;
  }
  check_postings(book, postings);

  // Starts as false, so commitday2 shows that the commit itself set it.
  bool posted = false;
  std::set<Transaction_or_invoice_number> moved_keys;
  if (!expect_no_exception("commitday1", [&] {
        book.commit_daybook_and_vouchers(two_vouchers, book.get_daybook_vouchers(), posted, moved_keys);
      }))
    return;
  check_equal("commitday2", posted, true);

  // Two statements are needed: in a single assignment open_book would run while the old book still
  // held the folder.
  book = Book();  // releases the book's folder
  book = setting.open_book(book_name);
  check_posted_journal(book);
}

}  // namespace sarnik
