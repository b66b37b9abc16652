// posteringer.csv and bogførte_kladdeposter.csv: the reader's checks with the
// record named, the written form, and reading back what was written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "book_fixture.hpp"
#include "kolvaro_engine/journal_file.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

const std::string header = "\"sekvensnummer\";\"tid\";\"bilagsnummer\";\"dato\";\"tekst\";\"konto\";\"beløb\"\n";
// One stamp shared by nearly all records. The reader refuses a record without one, so it is also
// the default in rec.
const std::string stamp = "2024-03-01T10:00:00Z|ole|pc";

// Holds a book filled afresh for each test, since the reader takes the chart of accounts and the
// limits of the accounting year from it.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override { test::fill_test_book(book); }

  // Puts the column line before the records and reads them against the book. Version 4 is the
  // default; only the test of opposite signs asks for others.
  Journal read(const std::string& body, int version = 4) {
    std::istringstream in(header + body);
    return read_journal(in, book.get_layout(), book.get_start_date(), book.get_end_date(), version);
  }
  // Turns a refusal into its text so that it can be compared. A body that is read without an error
  // gives "(no error)", which matches no expected message and so fails the row.
  std::string error_of(const std::string& body, int version = 4) {
    try {
      read(body, version);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }

  Book book;
};

// One record: sequence number, voucher, date, text, account, amount.
std::string rec(const std::string& seq, const std::string& voucher, const std::string& date,
                const std::string& account, const std::string& amount, const std::string& tid = stamp) {
  // The fields are joined bare, without quotes and without doubling any, so the arguments must not
  // contain a semicolon, a quote or a line end. The reader takes bare fields, but the writer never
  // gives this form.
  return seq + ";" + tid + ";" + voucher + ";" + date + ";tekst;" + account + ";" + amount + "\n";
}

// Each row gives a body with one thing wrong and the exact message for it. The line number in the
// message counts the column line, and the records before the faulty one must pass.
TEST_F(JournalFile, ReaderRefusesDamagedRecords) {
  struct Row {
    const char* name;
    std::string body;
    const char* error;
  };
  // Together ok1 and ok2 balance: 10 and -10 on the same date. A row that uses ok1 alone leaves 10
  // open on 2024-03-01.
  const std::string ok1 = rec("1", "1", "2024-03-01", "1300", "10");
  const std::string ok2 = rec("2", "1", "2024-03-01", "5000", "-10");
  // Stands before each of the messages in the rows, which therefore hold only the part from
  // "Linje" on.
  const std::string prefix = "Fil med posteringer er beskadiget:\n";
  const std::vector<Row> rows = {
      {"sequence number", rec("x", "1", "2024-03-01", "1300", "10"), "Linje 2: Ugyldigt sekvensnummer \"x\""},
      {"sequence number zero", rec("0", "1", "2024-03-01", "1300", "10"), "Linje 2: Ugyldigt sekvensnummer \"0\""},
      {"date", rec("1", "1", "2024-13-01", "1300", "10"), "Linje 2: Datoen er ikke gyldig"},
      {"voucher", rec("1", "", "2024-03-01", "1300", "10"), "Linje 2: Ugyldigt bilagsnummer \"\""},
      {"account missing, amount given", rec("1", "1", "2024-03-01", "", "10"),
       "Linje 2: \"\" er ikke et gyldigt konto- eller fakturanummer"},
      {"account text", rec("1", "1", "2024-03-01", "bank", "10"),
       "Linje 2: \"bank\" er ikke et gyldigt konto- eller fakturanummer"},
      {"amount", rec("1", "1", "2024-03-01", "1300", "ti"), "Linje 2: \"ti\" er ikke et gyldigt beløb"},
      {"gap in the numbers", ok1 + rec("3", "1", "2024-03-01", "5000", "-10"),
       "Linje 3: Uventet sekvensnummer \"3\""},
      {"first number 5, then 7", rec("5", "1", "2024-03-01", "1300", "10") + rec("7", "1", "2024-03-01", "5000", "-10"),
       "Linje 3: Uventet sekvensnummer \"7\""},
      {"no stamp", rec("1", "1", "2024-03-01", "1300", "10", ""), "Linje 2: tidsstempel mangler"},
      {"no stamp on a comment", rec("1", "", "2024-03-01", "", "", ""), "Linje 2: tidsstempel mangler"},
      {"outside the year", rec("1", "1", "2025-01-01", "1300", "10"),
       "Linje 2: Datoen \"2025-01-01\" er udenfor regnskabsåret"},
      {"unknown account", rec("1", "1", "2024-03-01", "9999", "10"), "Linje 2: Ugyldig konto \"9999\""},
      {"sum account", rec("1", "1", "2024-03-01", "1999", "10"), "Linje 2: Ugyldig konto \"1999\""},
      {"text account", rec("1", "1", "2024-03-01", "2000", "10"), "Linje 2: Ugyldig konto \"2000\""},
      {"empty lines count", ok1 + "\n" + rec("3", "1", "2024-03-01", "5000", "-10"),
       "Linje 4: Uventet sekvensnummer \"3\""},
      {"date run that does not balance", ok1 + rec("2", "2", "2024-03-02", "5000", "-10"),
       "Linje 3: Posteringerne for datoen 2024-03-01 balancerer ikke - ubalancen er 10,00 kr"},
      {"run left open before a later one", ok1 + ok2 + rec("3", "2", "2024-03-05", "1300", "2,5") +
                                                  rec("4", "3", "2024-03-04", "5000", "-2,5"),
       "Linje 5: Posteringerne for datoen 2024-03-05 balancerer ikke - ubalancen er 2,50 kr"},
      // Each amount alone is written back and read again (a minus side reaches further).
      {"amount too small to add up", rec("1", "1", "2024-03-01", "1300", "-90000000000000000") +
                                         rec("2", "1", "2024-03-01", "1300", "-90000000000000000"),
       "Linje 3: Beløbet er for lille (mindst -10.000.000.000.000,00)"},
      {"amount too large to be written back", rec("1", "1", "2024-03-01", "1300", "90000000000000000"),
       "Linje 2: Beløbet er for stort (højst 10.000.000.000.000,00)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of(row.body), prefix + row.error);
  }
}

TEST_F(JournalFile, ReaderAcceptsWhatItShould) {
  // The column line alone is a valid file. It gives an empty journal, and with no record to take a
  // number from, the last sequence number stays invalid.
  EXPECT_TRUE(read("").empty());
  EXPECT_FALSE(read("").last_sequence_number().is_valid());

  // Records 5 and 7 balance to zero on 2024-03-01 although comment 6, with another date, stands
  // between them, so a comment does not end a date run. A comment may also lie outside the
  // accounting year, as 6 does, or have no date, as 8 does; a posting dated outside the year is
  // refused.
  const Journal journal = read(rec("5", "1", "2024-03-01", "1300", "10") + rec("6", "", "2031-07-01", "", "") +
                               rec("7", "1", "2024-03-01", "F17", "-10") + rec("8", "", "", "", ""));
  // An assertion that stops the test, because the lines below index entries up to 3.
  ASSERT_EQ(journal.size(), 4u);
  // The last number comes from record 8, a comment, so comments take part in the numbering like
  // postings.
  EXPECT_EQ(journal.last_sequence_number(), Sequence_number{8});
  EXPECT_TRUE(journal.entry(1).is_comment());
  EXPECT_EQ(journal.entry(1).date, Simple_date(2031, 7, 1));
  EXPECT_FALSE(journal.entry(3).date.is_set());
  EXPECT_EQ(journal.entry(2).account, Account_or_invoice_number("F17"));
  EXPECT_TRUE(journal.has_invoice_entries());

  // A posting whose amount is empty is a posting all the same.
  const Journal empty_amount = read(rec("1", "1", "2024-03-01", "1300", ""));
  EXPECT_FALSE(empty_amount.entry(0).is_comment());
  EXPECT_FALSE(empty_amount.entry(0).amount.is_valid());
}

// In version 1 the sign is turned on reading: "100,00" becomes -100. Versions 2 and 4 keep it as
// written. The two records balance under either sign, so the balance check cannot interfere.
TEST_F(JournalFile, VersionOneAmountsHaveTheOppositeSign) {
  const std::string body = rec("1", "1", "2024-03-01", "1300", "100,00") + rec("2", "1", "2024-03-01", "5000", "-100,00");
  EXPECT_EQ(read(body, 1).entry(0).amount, Money("-100"));
  EXPECT_EQ(read(body, 2).entry(0).amount, Money("100"));
  EXPECT_EQ(read(body, 4).entry(1).amount, Money("-100"));
}

TEST_F(JournalFile, WrittenFormAndReadingBack) {
  // The entries cover quotes within a text, an amount with one decimal, an invoice in place of an
  // account, and a comment without voucher, account and amount.
  Journal journal;
  journal.append(Journal_entry{Sequence_number{1}, stamp, Transaction_or_invoice_number("12"), Simple_date(2024, 3, 1),
                               "Husleje \"marts\"", Account_or_invoice_number("1300"), Money("1234,5")});
  journal.append(Journal_entry{Sequence_number{2}, stamp, Transaction_or_invoice_number("12"), Simple_date(2024, 3, 1),
                               "Husleje \"marts\"", Account_or_invoice_number("F3"), Money("-1234,5")});
  journal.append(Journal_entry{Sequence_number{3}, "2024-03-02T08:00:00Z||", Transaction_or_invoice_number{},
                               Simple_date(2024, 3, 2), "Omdøbt", Account_or_invoice_number{}, Money{}});
  // Set to the number of the last entry, 3, which is also what the reader must arrive at below.
  journal.set_last_sequence_number(Sequence_number{3});
  std::ostringstream out;
  write_journal(out, journal);
  // Fields with content are quoted and empty ones are left bare, so the comment ends in ";;". A
  // quote within a text is doubled, and 1234,5 comes out as 1.234,50, with a point for thousands
  // and two decimals.
  EXPECT_EQ(out.str(),
            header +
                "\"1\";\"2024-03-01T10:00:00Z|ole|pc\";\"12\";\"2024-03-01\";\"Husleje \"\"marts\"\"\";\"1300\";\"1.234,50\"\n"
                "\"2\";\"2024-03-01T10:00:00Z|ole|pc\";\"12\";\"2024-03-01\";\"Husleje \"\"marts\"\"\";\"F3\";\"-1.234,50\"\n"
                "\"3\";\"2024-03-02T08:00:00Z||\";;\"2024-03-02\";\"Omdøbt\";;\n");
  std::istringstream in(out.str());
  const Journal back = read_journal(in, book.get_layout(), book.get_start_date(), book.get_end_date(), 4);
  // Reading must restore the same journal, so the doubled quotes, the grouped amount and the empty
  // fields all have to survive the way out and back.
  EXPECT_TRUE(back == journal);
  EXPECT_EQ(back.last_sequence_number(), Sequence_number{3});
}

// Whether a file is, byte for byte, what writing the journal read from it
// gives: the file that write_journal wrote is; one that differs anywhere in
// a way the reader smooths over is not.
TEST_F(JournalFile, TellsWhetherTheFileIsAsWritten) {
  // Three lines in exactly the written form: two postings that cancel out on one date, and a
  // comment. The rows change these one detail at a time and keep the file readable, so that only
  // the answer about its form differs.
  const std::string line1 = "\"1\";\"2024-03-01T10:00:00Z|ole|pc\";\"12\";\"2024-03-01\";\"Husleje\";\"1300\";\"1.234,50\"\n";
  const std::string line2 = "\"2\";\"2024-03-01T10:00:00Z|ole|pc\";\"12\";\"2024-03-01\";\"Husleje\";\"F3\";\"-1.234,50\"\n";
  const std::string line3 = "\"3\";\"2024-03-02T08:00:00Z||\";;\"2024-03-02\";\"Omdøbt\";;\n";
  // Replaces the first occurrence only, in a copy of the line. The text sought must be there,
  // since replace throws when find comes back with npos. In line1 the first "\"2024" belongs to
  // the stamp and not to the date, which the row about the stamp relies on.
  const auto with = [](std::string line, const std::string& from, const std::string& to) {
    return line.replace(line.find(from), from.size(), to);
  };
  struct Row {
    const char* name;
    std::string body;
    bool as_written;
  };
  // The false rows are files that the reader accepts but whose values are written differently,
  // such as "01" coming back as "1" or "f3" as "F3". One such place is enough, as in the CR LF
  // row, where only the last line end is changed.
  const Row rows[] = {
      {"as written", line1 + line2 + line3, true},
      {"no entries", "", true},
      {"a sequence number with a leading zero", with(line1, "\"1\"", "\"01\"") + line2 + line3, false},
      {"a voucher with a leading zero", with(line1, "\"12\"", "\"012\"") + with(line2, "\"12\"", "\"012\"") + line3,
       false},
      {"an amount without the point", with(line1, "1.234,50", "1234,50") + line2 + line3, false},
      {"an account with a leading zero", with(line1, "\"1300\"", "\"01300\"") + line2 + line3, false},
      {"an invoice in lower case", line1 + with(line2, "\"F3\"", "\"f3\"") + line3, false},
      // Texts and stamps are read as they stand, as earlier versions wrote them.
      {"a text with a blank at its end", with(line1, "Husleje", "Husleje ") + line2 + line3, true},
      {"a text of 300 characters", with(line1, "Husleje", std::string(300, 'x')) + line2 + line3, true},
      {"a stamp with a blank at its start", with(line1, "\"2024", "\" 2024") + line2 + line3, true},
      {"a TAB in a text", with(line1, "Husleje", "Hus\tleje") + line2 + line3, false},
      {"a voucher with a blank at its end", with(line1, "\"12\"", "\"12 \"") + line2 + line3, false},
      {"a bare field", with(line1, "\"Husleje\"", "Husleje") + line2 + line3, false},
      {"CR LF", line1 + line2 + with(line3, "\n", "\r\n"), false},
      {"no line end at the end", line1 + line2 + with(line3, "\n", ""), false},
      {"an empty line", line1 + "\n" + line2 + line3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(header + row.body);
    // Starts as the opposite of what is expected, so a reader that left the flag untouched would
    // fail the row.
    bool as_written = !row.as_written;
    read_journal(in, book.get_layout(), book.get_start_date(), book.get_end_date(), 4, as_written, 0);
    EXPECT_EQ(as_written, row.as_written);
  }
  // Here the flag starts as true and must be turned to false by the column line alone, because the
  // records below it are in the written form.
  bool as_written = true;
  std::istringstream unquoted_header(with(header, "\"tid\"", "tid") + line1 + line2);
  read_journal(unquoted_header, book.get_layout(), book.get_start_date(), book.get_end_date(), 4, as_written, 0);
  EXPECT_FALSE(as_written);
}

TEST_F(JournalFile, StreamFailures) {
  // The amount of 0 balances by itself, so the record gives no reason of its own to refuse the
  // file and the error must come from the stream.
  test::Broken_device_buffer broken(header + rec("1", "1", "2024-03-01", "1300", "0"));
  std::istream in(&broken);
  try {
    read_journal(in, book.get_layout(), book.get_start_date(), book.get_end_date(), 4);
    // Reached only if the read did not throw; without it the test would pass without having
    // checked a message.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The CSV reader reports a device that fails in its own words.
    EXPECT_EQ(std::string(e.what()), "fejl under læsning");
  }
  Journal journal;
  journal.append(Journal_entry{Sequence_number{1}, stamp, Transaction_or_invoice_number("1"), Simple_date(2024, 3, 1),
                               "x", Account_or_invoice_number("1300"), Money("0")});
  // Ten more than the length of the column line, so the limit falls within the one record and not
  // before it.
  test::Full_disk_buffer full(header.size() + 10);
  std::ostream out(&full);
  EXPECT_THROW(write_journal(out, journal), std::runtime_error);
}

TEST(JournaledDaybookEntries, WrittenFormAndReading) {
  // The second entry has nothing but its stamp. It must still be written as a line of its own,
  // eight semicolons and the stamp, and come back as an entry.
  const std::vector<Journaled_daybook_entry> entries{
      {Daybook_entry{"1", "1/3", "Husleje", "1300", "", "500", "", "bank"}, stamp},
      {Daybook_entry{}, stamp},
  };
  std::ostringstream out;
  write_journaled_daybook_entries(out, entries);
  EXPECT_EQ(out.str(),
            "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til (debet)\";\"fra (kredit)\";\"modkonto\";\"bogført\"\n"
            "\"1\";\"1/3\";\"Husleje\";\"1300\";;\"500\";;\"bank\";\"2024-03-01T10:00:00Z|ole|pc\"\n"
            ";;;;;;;;\"2024-03-01T10:00:00Z|ole|pc\"\n");
  // The added line has three fields of nine. The fields it lacks, the stamp among them, are read
  // as empty instead of being refused.
  std::istringstream in(out.str() + "\"2\";\"2/3\";\"kort\"\n");
  // Starts with an old entry to show that the reader replaces the contents: three entries are
  // expected afterwards, not four.
  std::vector<Journaled_daybook_entry> back{{Daybook_entry{"old", "", "", "", "", "", "", ""}, "old"}};
  read_journaled_daybook_entries(in, back);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], entries[0]);
  EXPECT_EQ(back[1], entries[1]);
  EXPECT_EQ(back[2], (Journaled_daybook_entry{Daybook_entry{"2", "2/3", "kort", "", "", "", "", ""}, ""}));

  test::Broken_device_buffer broken(out.str());
  std::istream bad(&broken);
  EXPECT_THROW(read_journaled_daybook_entries(bad, back), std::runtime_error);
  // The column line takes 89 bytes in UTF-8, as the ø counts for two, so a limit of 100 falls
  // within the first entry.
  test::Full_disk_buffer full(100);
  std::ostream disk(&full);
  EXPECT_THROW(write_journaled_daybook_entries(disk, entries), std::runtime_error);
}

// The packed list hands every line back as it was given: texts of any
// length, empty lines, texts repeated from the line above (also where that
// one repeated its own line above, or only in another column), the stamp of
// each posting; a list cut back is as it was before the lines after the cut
// came.
TEST(JournaledDaybookEntries, PackedListKeepsEveryText) {
  const std::string long_text(200, 'x');          // a length of two bytes
  const std::string longer_text(20000, 'y');      // three
  const std::vector<Journaled_daybook_entry> lines{
      {Daybook_entry{"1", "2024-03-01", "Husleje æøå", "1300", "K25", "500,00", "", "bank"}, stamp},
      {Daybook_entry{"1", "2024-03-01", "Husleje æøå", "1310", "", "", "500,00", "bank"}, stamp},
      {Daybook_entry{"1", "2024-03-01", "Husleje æøå", "1310", "K25", "", "500,00", "Husleje æøå"}, stamp},
      {Daybook_entry{}, stamp},
      {Daybook_entry{"2", "", long_text, "", "", "", longer_text, " blank "}, "2024-03-02T09:00:00Z|ole|pc"},
      {Daybook_entry{"2", "", long_text, "", "", longer_text, longer_text, " blank"}, "2024-03-02T09:00:00Z|ole|pc"},
      {Daybook_entry{"3", "x", "", "", "", "", "", ""}, ""},
      {Daybook_entry{"4", "y", "", "", "", "", "", ""}, stamp},
  };
  Journaled_daybook_entries packed;
  EXPECT_TRUE(packed.empty());
  for (const Journaled_daybook_entry& line : lines) packed.push_back(line);
  ASSERT_EQ(packed.size(), lines.size());
  EXPECT_EQ(packed.to_vector(), lines);
  // The columns count from 0 in the order of the file, with the stamp as 8. Single fields are
  // asked for out of order, so a text repeated from above must be found without walking the list
  // from the start.
  EXPECT_EQ(packed.field(2, 2), "Husleje æøå");
  EXPECT_EQ(packed.field(4, 6), longer_text);
  EXPECT_EQ(packed.field(4, 7), " blank ");
  EXPECT_EQ(packed.field(5, 6), longer_text);
  EXPECT_EQ(packed.field(5, 7), " blank");
  EXPECT_EQ(packed.field(6, 8), "");
  EXPECT_EQ(packed.field(7, 8), stamp);
  std::vector<Journaled_daybook_entry> iterated;
  // Iterating must yield the same whole lines as to_vector.
  for (const Journaled_daybook_entry& line : packed) iterated.push_back(line);
  EXPECT_EQ(iterated, lines);

  // Runs from 0, which empties the list, up to and including the full size, where nothing is cut
  // away.
  for (std::size_t keep = 0; keep <= lines.size(); ++keep) {
    SCOPED_TRACE(keep);
    // A fresh copy for each cut, so no round builds on a list already shortened by the one before.
    Journaled_daybook_entries cut = packed;
    cut.truncate(keep);
    Journaled_daybook_entries expected;
    // The list to compare with never held the lines after the cut, so anything left over from them
    // would show as a difference.
    expected.append(std::vector<Journaled_daybook_entry>(lines.begin(), lines.begin() + static_cast<long>(keep)));
    EXPECT_TRUE(cut == expected);
    // and grows again as the list it was cut back to
    cut.push_back(lines[0]);
    expected.push_back(lines[0]);
    EXPECT_TRUE(cut == expected);
    EXPECT_EQ(cut.field(keep, 8), stamp);
  }
}

// Whether a file of posted lines is, byte for byte, what writing the lines
// read from it gives.
TEST(JournaledDaybookEntries, TellsWhetherTheFileIsAsWritten) {
  const std::string head =
      "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til (debet)\";\"fra (kredit)\";\"modkonto\";\"bogført\"\n";
  const std::string line = "\"1\";\"1/3\";\"Husleje\";\"1300\";;\"500\";;\"bank\";\"" + stamp + "\"\n";
  const std::string empty_line = ";;;;;;;;\"" + stamp + "\"\n";
  struct Row {
    const char* name;
    std::string file;
    bool as_written;
  };
  // A missing stamp is accepted on reading but counts as a difference: that line has eight fields,
  // and the writer gives nine. A changed column line is also read, and also gives false.
  const Row rows[] = {
      {"as written", head + line + empty_line, true},
      {"no lines", head, true},
      // Every field is read as it stands, as earlier versions wrote it.
      {"a text with a blank at its end", head + "\"1\";\"1/3\";\"Husleje \";;;;;;\"s\"\n", true},
      {"a text of 300 characters", head + "\"1\";\"1/3\";\"" + std::string(300, 'x') + "\";;;;;;\"s\"\n", true},
      {"a TAB in a text", head + "\"1\";\"1/3\";\"Hus\tleje\";;;;;;\"s\"\n", false},
      {"no stamp", head + "\"1\";\"1/3\";\"Husleje\";;;;;\n", false},
      {"a bare field", head + "1;\"1/3\";\"Husleje\";;;;;;\"s\"\n", false},
      {"no line end at the end", head + line + empty_line.substr(0, empty_line.size() - 1), false},
      {"an empty line", head + "\n" + line, false},
      {"another header", "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til\";\"fra\";\"modkonto\";\"bogført\"\n" + line,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.file);
    Journaled_daybook_entries lines;
    // For these files the answer is the return value, unlike the journal reader, which sets a flag
    // passed to it.
    EXPECT_EQ(read_journaled_daybook_entries(in, lines), row.as_written);
  }
}

}  // namespace
}  // namespace sarnik
