// Posting to the journal: stamps, sequence numbers, posted daybook lines,
// comments, the balance per date run and the voucher index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/settings.hpp"

namespace sarnik {
namespace {

using test::fill_test_book;

// Sets or clears environment variables for one test and puts them back.
class Scoped_environment {
 public:
  // A null value means the variable is unset, not set to empty. The first call for a name stores
  // what was there before, as a copy, since the text behind getenv may change when the environment
  // does.
  void set(const char* name, const char* value) {
    // Later calls for the same name must not save again. They would store the test's own value,
    // and the destructor would then leave that behind. StampFieldsFallBackOnTheSystemNames sets
    // USERNAME four times in all, counting SetUp.
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A name saved as nullopt did not exist before, so it is removed again. An empty value would not
  // be the same to code that asks getenv for null.
  ~Scoped_environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The stamp is fixed, so entries made here do not depend on clock, user or machine. The amount is
// signed text: a pair such as "10" and "-10" on one date balances.
Journal_entry posting_entry(int sequence, const char* voucher, const Simple_date& date, const char* account,
                            const char* amount, const char* text = "x") {
  return Journal_entry{Sequence_number{sequence}, "2024-01-01T00:00:00Z|u|h", Transaction_or_invoice_number(voucher),
                       date, text, Account_or_invoice_number(account), Money(amount)};
}

// Appending and setting the last sequence number are two calls on the journal. Tests that go on
// with add or add_comment need both, because numbering continues from the last number set, not
// from the entry count.
void append(Journal& journal, const Journal_entry& entry) {
  journal.append(entry);
  journal.set_last_sequence_number(entry.sequence_number);
}

// Members are built anew for each test. The environment is put back when env is destroyed with the
// fixture, also after a failed assertion.
class JournalPosting : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_test_book(book);
    // 20000 days is nearly 55 years, far more than the age of the fixed 2024 dates in these
    // daybooks.
    general.old_voucher_days = 20000;
    env.set("USERNAME", "ole");
    env.set("COMPUTERNAME", "kontoret");
  }

  // Posts with no daybook vouchers and a default invoice number, within the book's own start and
  // end dates. Lines posted are added after those already in posted, so a test can pass the same
  // vector several times.
  void add(Journal& journal, const std::vector<Daybook_entry>& daybook, std::vector<Journaled_daybook_entry>& posted) {
    journal.add(book, daybook, Daybook_vouchers{}, posted, book.get_invoices(), Invoice_number{}, book.get_vat_codes(),
                book.get_start_date(), book.get_end_date(), general, temporary);
  }

  Book book;
  General_settings general;
  Temporary_settings temporary;
  Scoped_environment env;
};

TEST_F(JournalPosting, OneStampAndConsecutiveNumbersPerPosting) {
  Journal journal;
  std::vector<Journaled_daybook_entry> posted;
  // The line without a VAT code gives two journal entries, account and counter account. The empty
  // line gives none, and the sale with code S gives three, the extra one for the VAT: 2 + 0 + 3 =
  // 5.
  const std::vector<Daybook_entry> daybook{
      Daybook_entry{"1", "2024-02-01", "Husleje", "1300", "", "500", "", "bank"},
      Daybook_entry{},
      Daybook_entry{"2", "2024-01-15", "Salg", "1000", "S", "", "125", "bank"},
  };
  add(journal, daybook, posted);
  ASSERT_EQ(journal.size(), 5u);
  const std::string stamp = journal.entry(0).stamp;
  // The bars are escaped because a bare one means "or" in a regular expression. The names are
  // those SetUp put in the environment.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\|ole\|kontoret)"))) << stamp;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    EXPECT_EQ(journal.entry(i).sequence_number, Sequence_number{static_cast<int>(i) + 1});
    EXPECT_EQ(journal.entry(i).stamp, stamp);
  }
  // The empty line is kept among the posted lines too, with the same stamp, so positions here
  // match those in the daybook.
  ASSERT_EQ(posted.size(), 3u);
  for (std::size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].entry, daybook[i]);
    EXPECT_EQ(posted[i].stamp, stamp);
  }
  EXPECT_EQ(journal.last_sequence_number(), Sequence_number{5});
  // The two dates differ on purpose. The latest date is the highest one seen, from the first line,
  // while the balancing date is that of the run added last, although it lies earlier.
  EXPECT_EQ(journal.latest_date(), Simple_date(2024, 2, 1));
  EXPECT_EQ(journal.balancing_date(), Simple_date(2024, 1, 15));
  EXPECT_EQ(journal.book_balance(), Money::from_hundredths(0));

  // A second posting goes on numbering.
  add(journal, {Daybook_entry{"3", "2024-03-01", "Kasse", "5200", "", "10", "", "bank"}}, posted);
  // Five entries are there already, so index 5 is the first new one. Its counter entry takes
  // number 7.
  EXPECT_EQ(journal.entry(5).sequence_number, Sequence_number{6});
  EXPECT_EQ(journal.last_sequence_number(), Sequence_number{7});
  EXPECT_EQ(posted.size(), 4u);
}

TEST_F(JournalPosting, RefusedDaybookChangesNothing) {
  Journal journal;
  std::vector<Journaled_daybook_entry> posted;
  add(journal, {Daybook_entry{"1", "2024-02-01", "Husleje", "1300", "", "500", "", "bank"}}, posted);
  const Journal before = journal;
  // The line has no counter account, so its 5 has nothing to balance against. The exception must
  // come before the journal or the posted lines are touched, which the copy and the count of 1
  // check.
  EXPECT_THROW(add(journal, {Daybook_entry{"2", "2024-02-01", "x", "1300", "", "5", "", ""}}, posted),
               Journal::daybook_error);
  EXPECT_TRUE(journal == before);
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(JournalPosting, StampFieldsFallBackOnTheSystemNames) {
  // A null pointer in a row unsets that variable. The first row gives USER another value than
  // USERNAME, which shows that USERNAME wins when both are there.
  struct Row {
    const char* name;
    const char* username;
    const char* user;
    const char* computername;
    std::string middle_and_end;
  };
  // gethostname need not end a name that it cuts off. The array is zeroed and one byte is held
  // back, so the text is terminated in any case.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::vector<Row> rows = {
      {"both set", "ole", "x", "kontoret", "|ole|kontoret"},
      {"USER when USERNAME is unset", nullptr, "karen", "pc", "|karen|pc"},
      {"host name when COMPUTERNAME is unset", "ole", nullptr, nullptr, std::string("|ole|") + host},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    env.set("USERNAME", row.username);
    env.set("USER", row.user);
    env.set("COMPUTERNAME", row.computername);
    const std::string stamp = Journal::user_stamp(book);
    // The date and time take 19 characters, the Z stands at index 19 and the names begin at 20.
    // Without this check a shorter stamp would make substr throw instead of giving a readable
    // failure.
    ASSERT_GE(stamp.size(), 20u);
    EXPECT_EQ(stamp.substr(19, 1), "Z");
    EXPECT_EQ(stamp.substr(20), row.middle_and_end);
  }
}

TEST_F(JournalPosting, Comments) {
  Journal journal;
  std::vector<Journaled_daybook_entry> posted;
  add(journal, {Daybook_entry{"1", "2024-02-01", "Husleje", "1300", "", "500", "", "bank"}}, posted);
  // The posting above took numbers 1 and 2, so these continue with 3 and 4. The first uses the
  // invoice number as its account as well as its voucher.
  append(journal, posting_entry(3, "F12", Simple_date(2024, 2, 3), "F12", "100"));
  append(journal, posting_entry(4, "F12", Simple_date(2024, 2, 3), "1100", "-100"));

  journal.add_comment(book, "Regnskabet er omdøbt", Transaction_or_invoice_number{});
  const Journal_entry comment = journal.entry(journal.size() - 1);
  EXPECT_TRUE(comment.is_comment());
  EXPECT_EQ(comment.sequence_number, Sequence_number{5});
  EXPECT_EQ(comment.date, Simple_date::today());
  EXPECT_EQ(comment.text, "Regnskabet er omdøbt");
  // A comment has no amount and leaves the balance alone. Its date is today's, yet both journal
  // dates stay at the last real entries, 2024-02-03.
  EXPECT_EQ(journal.book_balance(), Money::from_hundredths(0));
  EXPECT_EQ(journal.balancing_date(), Simple_date(2024, 2, 3));
  EXPECT_EQ(journal.latest_date(), Simple_date(2024, 2, 3));
  const std::vector<std::string> row = journal_entry_to_row(comment);
  // In the order of the Journal_entry fields, counted from 0, these are voucher, account and
  // amount. Missing values are written as empty fields, not as zero.
  EXPECT_EQ(row[2], "");
  EXPECT_EQ(row[5], "");
  EXPECT_EQ(row[6], "");

  journal.add_comment(book, "Bilagsfil 'x.pdf'", Transaction_or_invoice_number("F12"));
  EXPECT_TRUE(journal.transaction_exists(Transaction_or_invoice_number("F12")));
  // Positions 2 and 3 are the invoice entries and 5 is the new comment. Position 4 is the first
  // comment, which has no voucher and so belongs to none.
  EXPECT_EQ(journal.transaction_entries(Transaction_or_invoice_number("F12")), (std::vector<std::size_t>{2, 3, 5}));
  EXPECT_EQ(journal.entry(5).transaction_number, Transaction_or_invoice_number("F12"));
  EXPECT_EQ(journal.last_sequence_number(), Sequence_number{6});
}

TEST_F(JournalPosting, SequenceNumbersRunOutWithoutDamage) {
  Journal journal;
  // The two entries use up the last numbers, 999998 and 999999, and balance each other. The
  // refusal below therefore comes from the numbering alone.
  append(journal, posting_entry(999998, "1", Simple_date(2024, 2, 1), "1300", "5"));
  append(journal, posting_entry(999999, "1", Simple_date(2024, 2, 1), "5000", "-5"));
  std::vector<Journaled_daybook_entry> posted;
  try {
    add(journal, {Daybook_entry{"2", "2024-02-01", "x", "1300", "", "5", "", "bank"}}, posted);
    FAIL() << "no refusal";
  } catch (const Journal::daybook_error& e) {
    EXPECT_EQ(std::string(e.what()), "Posteringsjournalen er fuld: der er ikke flere sekvensnumre");
    // Line number 0 means that no single daybook line is to blame: the same line would be accepted
    // in a journal with numbers left.
    EXPECT_EQ(e.line_number, 0u);
  }
  // A comment needs a number as well. Here the refusal is an exception that the caller can catch,
  // unlike a comment on an unknown voucher, which ends the process.
  EXPECT_THROW(journal.add_comment(book, "x", Transaction_or_invoice_number{}), std::runtime_error);
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_TRUE(posted.empty());
}

TEST_F(JournalPosting, CopiesAreIndependent) {
  Journal journal;
  std::vector<Journaled_daybook_entry> posted;
  add(journal, {Daybook_entry{"1", "2024-02-01", "Husleje", "1300", "", "500", "", "bank"}}, posted);
  // Posting to the copy must reach neither the entries nor the voucher index of the original. Both
  // are asked, since a shared index would show voucher 2 in a journal still holding two entries.
  Journal copy = journal;
  add(copy, {Daybook_entry{"2", "2024-02-02", "Husleje", "1300", "", "500", "", "bank"}}, posted);
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_FALSE(journal.transaction_exists(Transaction_or_invoice_number("2")));
  EXPECT_TRUE(copy.transaction_exists(Transaction_or_invoice_number("2")));
  EXPECT_FALSE(journal == copy);
  // The copy holds 2 + 2 = 4 entries, so after the swap the original name stands for the longer
  // journal.
  swap_journals(journal, copy);
  EXPECT_EQ(journal.size(), 4u);
}

TEST(Journal, EmptyJournal) {
  const Journal journal;
  EXPECT_TRUE(journal.empty());
  // Numbers and dates have no neutral value, so an empty journal answers with invalid or unset
  // ones. The balance does have one and must be a valid zero, or sums built on it would go wrong.
  EXPECT_FALSE(journal.last_sequence_number().is_valid());
  EXPECT_FALSE(journal.latest_date().is_set());
  EXPECT_FALSE(journal.balancing_date().is_set());
  EXPECT_EQ(journal.book_balance(), Money::from_hundredths(0));
  EXPECT_TRUE(journal.book_balance().is_valid());
  EXPECT_FALSE(journal.has_invoice_entries());
  EXPECT_TRUE(journal.transaction_numbers().empty());
  EXPECT_TRUE(journal.begin() == journal.end());
}

TEST(Journal, DateRunsBalanceOneByOne) {
  Journal journal;
  append(journal, posting_entry(1, "1", Simple_date(2024, 2, 1), "1300", "10"));
  append(journal, posting_entry(2, "1", Simple_date(2024, 2, 1), "5000", "-10"));
  // The first run has come to 0, so a new date may begin, even an earlier one. The balance then
  // counts from this run: 7 after one entry, 0 after its counter entry.
  append(journal, posting_entry(3, "2", Simple_date(2024, 1, 15), "1300", "7"));
  EXPECT_EQ(journal.book_balance(), Money("7"));
  append(journal, posting_entry(4, "2", Simple_date(2024, 1, 15), "5000", "-7"));
  EXPECT_EQ(journal.latest_date(), Simple_date(2024, 2, 1));
  EXPECT_EQ(journal.balancing_date(), Simple_date(2024, 1, 15));
  // A comment in the middle of a run does not end it.
  append(journal, posting_entry(5, "3", Simple_date(2024, 3, 1), "1300", "1"));
  // Without account and amount the entry is a comment. Its date, 2030-01-01, would otherwise both
  // break the open run of 2024-03-01, where 1 is still outstanding, and become the latest date.
  append(journal, Journal_entry{Sequence_number{6}, "s", Transaction_or_invoice_number("3"), Simple_date(2030, 1, 1),
                                "kommentar", Account_or_invoice_number{}, Money{}});
  append(journal, posting_entry(7, "3", Simple_date(2024, 3, 1), "5000", "-1"));
  EXPECT_EQ(journal.book_balance(), Money::from_hundredths(0));
  EXPECT_EQ(journal.latest_date(), Simple_date(2024, 3, 1));
  int count = 0;
  for (const Journal_entry& e : journal) EXPECT_EQ(e.sequence_number, Sequence_number{++count});
  EXPECT_EQ(count, 7);
}

TEST(JournalDeathTest, UnbalancedDateRunIsFatal) {
  // The process exits with code 1, so the statement must run in the child that the death test
  // starts. Building the journal inside the lambda keeps that state out of the parent.
  auto unbalanced = [] {
    Journal journal;
    append(journal, posting_entry(1, "1", Simple_date(2024, 3, 1), "1300", "10"));
    // The date changes while 10 is still open. The message names the entry that starts the new
    // date, at index 1, not the one that left the balance open.
    append(journal, posting_entry(2, "2", Simple_date(2024, 3, 2), "5000", "-10"));
  };
  EXPECT_EXIT(unbalanced(), ::testing::ExitedWithCode(1), "Ubalance i posterinsjournal, dato: 2024-03-02, index 1");
}

TEST(JournalDeathTest, CommentOnAMissingVoucherIsFatal) {
  auto comment = [] {
    Book book;
    fill_test_book(book);
    Journal journal;
    // The journal is empty, so voucher 17 cannot be found. An empty voucher number is accepted
    // instead and gives a comment on the journal as a whole.
    journal.add_comment(book, "x", Transaction_or_invoice_number("17"));
  };
  EXPECT_EXIT(comment(), ::testing::ExitedWithCode(1), "Tilføjelse af kommentar til ikke-eksisterende bilag!");
}

// Posting onto a journal whose own date run is still open leaves it out of
// balance; the contract check names the balance as the function states it.
TEST(JournalDeathTest, UnbalancedAfterPostingIsFatal) {
  auto post = [] {
    Book book;
    fill_test_book(book);
    General_settings general;
    general.old_voucher_days = 20000;
    Journal journal;
    // The open entry has the same date as the posting below, which is in balance by itself (5 and
    // -5), so 10 remains at the end. With another date the check on date runs would end the
    // process first, with its own message.
    append(journal, posting_entry(1, "1", Simple_date(2024, 3, 1), "1300", "10"));
    std::vector<Journaled_daybook_entry> posted;
    journal.add(book, {Daybook_entry{"2", "2024-03-01", "x", "1300", "", "5", "", "bank"}}, Daybook_vouchers{},
                posted, book.get_invoices(), Invoice_number{}, book.get_vat_codes(), book.get_start_date(),
                book.get_end_date(), general, Temporary_settings{});
  };
  EXPECT_EXIT(post(), ::testing::ExitedWithCode(1), "Fejl detekteret i add: udgangsbetingelse ikke opfyldt:\nbook_balance\\.is_null\\(\\)");
}

// Voucher keys appended in scrambled order, invoices among them, are still
// found with their positions in the order added.
TEST(Journal, VoucherIndexWithKeysOutOfOrder) {
  Journal journal;
  std::map<std::string, std::vector<std::size_t>> expected;
  // A fixed start value gives the same keys in each run, so a failure can be repeated. The
  // arithmetic is unsigned and wraps at 32 bits by definition.
  std::uint32_t state = 12345;
  const int count = 6000;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // The upper bits are used because the lowest bits of such a generator repeat after few steps.
    // The keys run from 1 to 700, with and without F, so 6000 entries bring many duplicates.
    const int number = static_cast<int>((state >> 16) % 700) + 1;
    const std::string key = (state & 0x100) ? "F" + std::to_string(number) : std::to_string(number);
    // The entries are comments, so no balance has to be kept. Calling append directly also allows
    // a comment on a voucher not seen before, which add_comment refuses.
    journal.append(Journal_entry{Sequence_number{i + 1}, "s", Transaction_or_invoice_number(key),
                                 Simple_date(2024, 3, 1), "k", Account_or_invoice_number{}, Money{}});
    expected[key].push_back(static_cast<std::size_t>(i));
  }
  // The map above sorts its keys as text, with "10" before "2". This set sorts by the number
  // type's own order, which the search for the highest invoice below relies on.
  std::set<Transaction_or_invoice_number> keys;
  for (const auto& [key, positions] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(journal.transaction_entries(Transaction_or_invoice_number(key)), positions);
    EXPECT_TRUE(journal.transaction_exists(Transaction_or_invoice_number(key)));
    keys.insert(Transaction_or_invoice_number(key));
  }
  EXPECT_EQ(journal.transaction_numbers(), keys);
  const auto highest_invoice = std::find_if(keys.rbegin(), keys.rend(), [](const auto& k) { return k.is_invoice(); });
  // Stops the test if no invoice key was drawn, because the iterator is dereferenced on the next
  // line.
  ASSERT_NE(highest_invoice, keys.rend());
  EXPECT_EQ(journal.highest_invoice_number().to_string(), highest_invoice->to_string());
  EXPECT_FALSE(journal.transaction_exists(Transaction_or_invoice_number("701")));
  EXPECT_FALSE(journal.transaction_exists(Transaction_or_invoice_number("F701")));
}

// The highest invoice key, whether it was added last, earlier (waiting
// among the keys appended out of order) or not at all.
TEST(Journal, HighestInvoiceNumber) {
  // An empty text stands for no invoice at all. The plain voucher 99999999 is larger than the
  // invoice numbers beside it and must still not count as one.
  const struct {
    const char* name;
    std::vector<const char*> keys;
    const char* highest;
  } cases[] = {
      {"empty journal", {}, ""},
      {"vouchers only", {"1", "99999999"}, ""},
      {"ascending", {"1", "F3", "F12"}, "F12"},
      {"highest added before lower ones", {"F12", "F3", "7"}, "F12"},
      {"voucher after the invoices", {"F5", "F9999999", "99999999"}, "F9999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    int sequence = 0;
    for (const char* key : c.keys)
      journal.append(Journal_entry{Sequence_number{++sequence}, "s", Transaction_or_invoice_number(key),
                                   Simple_date(2024, 3, 1), "k", Account_or_invoice_number{}, Money{}});
    EXPECT_EQ(journal.highest_invoice_number().to_string(), c.highest);
  }
}

// The way back of a posting made on the journal itself: whatever was
// appended since the mark (new accounts and invoices, voucher keys out of
// order, enough of them to merge the voucher index, new stamps, later
// dates) goes, and the journal is what it was, index and figures included;
// it then takes new entries as it did before.
TEST(Journal, RollBackLeavesTheJournalAsAtTheMark) {
  // Balanced pairs, one voucher key each, in the order given.
  const auto add_pairs = [](Journal& journal, const std::vector<std::string>& keys, const char* stamp,
                            const Simple_date& date, const char* account, const char* counter) {
    for (const std::string& key : keys) {
      // The second entry cancels the first, so the balance is 0 after each key. That lets the next
      // call begin with another date.
      for (const bool first : {true, false}) {
        const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
        journal.append(Journal_entry{sequence, stamp, Transaction_or_invoice_number(key), date, "Tekst æøå " + key,
                                     Account_or_invoice_number(first ? account : counter),
                                     Money(first ? "125,50" : "-125,50")});
        journal.set_last_sequence_number(sequence);
      }
    }
  };
  std::vector<std::string> early;
  // Gives the even numbers 2 to 80, two entries each, so the first 80 positions are filled and the
  // odd numbers stay free for the checks below.
  for (int i = 1; i <= 40; ++i) early.push_back(std::to_string(i * 2));  // runs of one number
  std::vector<std::string> late;
  std::uint32_t state = 777;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245u + 12345u;
    late.push_back(std::to_string((state >> 16) % 5000 + 1));
  }
  late.push_back("F7");

  Journal journal;
  add_pairs(journal, early, "2024-01-01T10:00:00Z|a|b", Simple_date(2024, 2, 1), "1000", "5000");
  // A comment on voucher 2 at position 80, after higher keys. The state to return to thus already
  // holds a key out of order, and voucher 2 has positions 0, 1 and 80.
  append(journal, Journal_entry{Sequence_number{static_cast<int>(journal.size()) + 1}, "2024-01-02T10:00:00Z|a|b",
                                Transaction_or_invoice_number("2"), Simple_date(2024, 2, 1), "Kommentar",
                                Account_or_invoice_number{}, Money{}});
  const Journal before = journal;
  const Journal::Mark mark = journal.mark();
  add_pairs(journal, late, "2024-06-01T10:00:00Z|a|b", Simple_date(2024, 6, 1), "6000", "F9");
  // A second new stamp, an odd key and a date before June: the balancing date moves back to March
  // while the latest date stays in June. Both must be undone.
  add_pairs(journal, {"3"}, "2024-06-02T10:00:00Z|a|b", Simple_date(2024, 3, 1), "1000", "5000");
  // If nothing had changed, the comparisons after the rollback would prove nothing.
  ASSERT_NE(journal, before);

  journal.roll_back(mark);
  EXPECT_EQ(journal, before);
  EXPECT_EQ(journal.size(), before.size());
  EXPECT_EQ(journal.last_sequence_number(), before.last_sequence_number());
  EXPECT_EQ(journal.latest_date(), before.latest_date());
  EXPECT_EQ(journal.balancing_date(), before.balancing_date());
  EXPECT_EQ(journal.has_invoice_entries(), before.has_invoice_entries());
  EXPECT_EQ(journal.highest_invoice_number().to_string(), before.highest_invoice_number().to_string());
  // 2 and 4 were there at the mark, 1, 3 and 81 were not. F7 came later as a voucher and F9 just
  // as an account, so neither may be left in the index.
  for (const char* key : {"1", "2", "3", "4", "81", "F7", "F9"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(journal.transaction_entries(Transaction_or_invoice_number(key)),
              before.transaction_entries(Transaction_or_invoice_number(key)));
  }
  // 2 and 80 start on a used number, the others on a free one. Keys left over from the 3000 late
  // ones could change the answers.
  for (const int from : {1, 2, 3, 80, 81, 4000})
    EXPECT_EQ(journal.first_unused_transaction_number(Transaction_number{from}),
              before.first_unused_transaction_number(Transaction_number{from}))
        << from;

  // This copy never saw the late entries. Adding the same pairs to both shows whether the rollback
  // left anything that affects later appends, with key 3 being one that was just removed.
  Journal again = before;
  for (Journal* j : {&journal, &again})
    add_pairs(*j, {"3", "81"}, "2024-07-01T10:00:00Z|a|b", Simple_date(2024, 7, 1), "1000", "5000");
  EXPECT_EQ(journal, again);
}

}  // namespace
}  // namespace sarnik
