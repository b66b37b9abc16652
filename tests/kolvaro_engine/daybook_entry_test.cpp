// kassekladde.csv: daybook lines stored exactly as typed.
#include <gtest/gtest.h>

#include <sstream>

#include "kolvaro_engine/daybook_entry.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

// Tests append entry lines to this text, both as input to the reader and as the expected output of
// the writer, so it pins the column names, their order, the quoting and the final newline at once.
const std::string header =
    "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til (debet)\";\"fra (kredit)\";"
    "\"modkonto\"\n";

std::vector<Daybook_entry> read_text(const std::string& content) {
  std::istringstream in(content);
  return read_daybook(in);
}

std::string written(const std::vector<Daybook_entry>& entries) {
  std::ostringstream out;
  write_daybook(out, entries);
  return out.str();
}

// Each row goes through the writer, the reader, and the reader followed by the writer. An empty
// text is written as nothing between its semicolons, not as a pair of quotes, and a quote inside a
// text is doubled, so "varer" becomes ""varer"" in the file.
TEST(DaybookFile, WritesAndReadsBack) {
  struct Row {
    const char* name;
    std::vector<Daybook_entry> entries;
    std::string file;
  };
  const Row rows[] = {
      {"no lines", {}, header},
      {"all texts empty", {Daybook_entry{}}, header + ";;;;;;;\n"},
      {"a full line",
       {{"12", "5/3-24", "Køb af \"varer\"; diverse", "Kasse", "K", "1.234,50", "", "5000"}},
       header + "\"12\";\"5/3-24\";\"Køb af \"\"varer\"\"; diverse\";\"Kasse\";\"K\";\"1.234,50\";;\"5000\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(written(row.entries), row.file);
    EXPECT_EQ(read_text(row.file), row.entries);
    EXPECT_EQ(written(read_text(row.file)), row.file) << "byte-stable";
  }
}

// Fields are assigned by their place in the line, whatever the heading says: missing ones become
// empty and a ninth or later one is dropped. The rows without a heading pin which first lines must
// survive as entries.
TEST(DaybookFile, ReadingByPosition) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<Daybook_entry> entries;
  };
  const Row rows[] = {
      {"blank line in the middle", header + "1;a\n\n2;b\n",
       {{"1", "a", "", "", "", "", "", ""}, {"2", "b", "", "", "", "", "", ""}}},
      {"ten fields are cut after eight", header + "1;2;3;4;5;6;7;8;9;10\n",
       {{"1", "2", "3", "4", "5", "6", "7", "8"}}},
      {"a heading in other letters, tabs", "Bilag\tDATO\n1\t2\t3\n", {{"1", "2", "3", "", "", "", "", ""}}},
      {"commas", "bilag,dato\n1,2\n", {{"1", "2", "", "", "", "", "", ""}}},
      {"a heading of the posted lines", header.substr(0, header.size() - 1) + ";\"bogført\"\n1;2\n",
       {{"1", "2", "", "", "", "", "", ""}}},
      // A file made without a heading loses no line: a first line that does
      // not read as the heading is the first entry.
      {"no heading: an entry with a date", "7;2025-01-01;Primo;1000;;1.000,00;;2000\n8;2025-01-02;Leje\n",
       {{"7", "2025-01-01", "Primo", "1000", "", "1.000,00", "", "2000"}, {"8", "2025-01-02", "Leje", "", "", "", "", ""}}},
      {"no heading: an entry with an amount only", ";;;;;;12,50\n", {{"", "", "", "", "", "", "12,50", ""}}},
      {"no heading: a line of numbers", "1;2\n3;4\n",
       {{"1", "2", "", "", "", "", "", ""}, {"3", "4", "", "", "", "", "", ""}}},
      {"no heading: a text named like a column elsewhere", "5;;Moms\n", {{"5", "", "Moms", "", "", "", "", ""}}},
      {"a heading's names with a date is an entry", "bilag;2025-01-01\n", {{"bilag", "2025-01-01", "", "", "", "", "", ""}}},
      {"an empty file", "", {}},
      {"a tab inside a field read from a file is dropped", header + "\"a\tb\";c\n",
       {{"ab", "c", "", "", "", "", "", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_text(row.file), row.entries);
  }
  // The writer turns a tab into a blank and drops other control bytes.
  Daybook_entry entry;
  entry.text = "a\tb\rc";
  // The text is the third of eight fields, so two semicolons stand before it and five after it.
  EXPECT_EQ(written({entry}), header + ";;\"a bc\";;;;;\n");
}

TEST(DaybookFile, Failures) {
  std::vector<Daybook_entry> entries(3, Daybook_entry{"1", "2", "3", "4", "5", "6", "7", "8"});
  // This leaves 10 bytes after the heading, while one entry here takes 32: eight quoted
  // characters, seven semicolons and a newline.
  test::Full_disk_buffer small(header.size() + 10);
  std::ostream out(&small);
  try {
    write_daybook(out, entries);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Skrivefejl");
  }
  test::Broken_device_buffer broken(header + "1;2\n3");
  // The input breaks off inside the second entry. The reader must throw rather than return the
  // entry for "1;2" as if it were the whole file.
  std::istream in(&broken);
  EXPECT_THROW(read_daybook(in), std::runtime_error);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The literal is split after \xfe so that the letter b is not read as one more hex digit.
  std::istringstream utf16(std::string("\xff\xfe" "b\0", 4));
  EXPECT_THROW(read_daybook(utf16), std::runtime_error);
}

TEST(DaybookEntry, TestsAndSummary) {
  Daybook_entry entry{"7", "2024-01-02", "", "", "", "", "", ""};
  EXPECT_FALSE(entry.is_empty());
  // A voucher number and a date alone make an entry that is not empty but still carries no data.
  EXPECT_FALSE(daybook_row_has_data(entry));
  EXPECT_TRUE(Daybook_entry{}.is_empty());
  // Each of the six other fields is set alone on a fresh copy, which shows that one of them is
  // enough to count as data and that comparison takes it into account.
  for (std::string Daybook_entry::*member :
       {&Daybook_entry::text, &Daybook_entry::account, &Daybook_entry::vat_code,
        &Daybook_entry::debit, &Daybook_entry::credit, &Daybook_entry::contra_account}) {
    Daybook_entry with = entry;
    with.*member = "x";
    EXPECT_TRUE(daybook_row_has_data(with));
    EXPECT_FALSE(with == entry);
  }
  std::ostringstream summary;
  // All eight texts are joined by a comma and a blank. Empty ones keep their separators, and a
  // comma inside a text is not marked, so the summary cannot be split back into fields.
  write_daybook_entry_summary(summary, {"7", "2024-01-02", "Husleje, marts", "1000", "", "", "500", ""});
  EXPECT_EQ(summary.str(), "7, 2024-01-02, Husleje, marts, 1000, , , 500, ");
  EXPECT_EQ(daybook_entry_to_row(entry).size(), 8u);
  EXPECT_EQ(daybook_header().back(), "modkonto");
}

}  // namespace
}  // namespace sarnik
