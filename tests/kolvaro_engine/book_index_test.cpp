// The format of the book index: what is read, what is refused as damaged or
// too new, and the exact bytes written.
#include <gtest/gtest.h>

#include <sstream>

#include "kolvaro_engine/book_index.hpp"

namespace sarnik {
namespace {

// Names the file in the refusal texts. The content comes to parse_index through a string stream in
// each test, so this path matters for the messages alone.
const std::string path = "/data/Kolvaro/index.csv";
// Opens each refusal for damaged content. It repeats the path above, so the two must be changed
// together.
const std::string prefix = "Fejl under læsning af indexfil \"/data/Kolvaro/index.csv\":\n";
// The whole refusal for a newer index, without the prefix. The X in brackets is the third field of
// the signature row, which is why the newer-version cases put "X" there.
const std::string newer_text =
    "Datafilerne til Kolvaro er oprettet af en nyere version (X) af Kolvaro.\n"
    "Filerne kan ikke læses af indeværende version - benyt venligst den nye version af Kolvaro";

// Puts the list into one string in its own order, so a comparison checks order as well as content.
// Each entry ends in a blank, and an empty list gives "".
std::string entries_text(const std::vector<Book_index_entry>& entries) {
  std::string text;
  for (const auto& e : entries) text += std::to_string(e.number) + "=" + e.name + " ";
  return text;
}

// Each case is either read or refused. One table serves both, and the empty error field marks the
// cases that must be read.
TEST(BookIndex, Reading) {
  struct Case {
    const char* name;
    std::string content;
    std::string entries;  // "n=name " per entry, when read
    std::string error;    // the refusal, when refused
  };
  const Case cases[] = {
      {"signature only", "\"Kolvaro\";\"1\";\"about\"\n", "", ""},
      {"rows in file order", "\"Kolvaro\";\"1\";\"a\"\n\"3\";\"C\"\n\"1\";\"A\"\n", "3=C 1=A ", ""},
      {"no final line end", "\"Kolvaro\";\"1\";\"a\"\n\"2\";\"B\"", "2=B ", ""},
      {"CR LF line ends", "\"Kolvaro\";\"1\";\"a\"\r\n\"2\";\"B\"\r\n", "2=B ", ""},
      {"older Mappe header", "\"Mappe\";\"Navn\"\n\"1\";\"A\"\n\"3\";\"B\"\n", "1=A 3=B ", ""},
      {"Mappe header, rest ignored", "Mappe;x;y;z\n7;G\n", "7=G ", ""},
      {"tab separated", "Kolvaro\t1\tabout\n4\tD\n", "4=D ", ""},
      {"version not a number counts as 1", "\"Kolvaro\";\"ny\";\"X\"\n\"1\";\"A\"\n", "1=A ", ""},
      {"version 0 accepted", "\"Kolvaro\";\"0\";\"X\"\n", "", ""},
      {"short rows skipped", "\"Kolvaro\";\"1\";\"a\"\n\"5\"\n\n\"2\";\"B\"\n", "2=B ", ""},
      {"further fields ignored", "\"Kolvaro\";\"1\";\"a\"\n\"2\";\"B\";\"extra\"\n", "2=B ", ""},
      {"number with trailing text", "\"Kolvaro\";\"1\";\"a\"\n\"12ab\";\"L\"\n", "12=L ", ""},
      {"names differing in case", "\"Kolvaro\";\"1\";\"a\"\n1;abc\n2;ABC\n", "1=abc 2=ABC ", ""},
      {"largest number", "\"Kolvaro\";\"1\";\"a\"\n2147483647;Z\n", "2147483647=Z ", ""},

      {"zero bytes", "", "", prefix + "Uventet indhold af indexfil - filen er beskadiget"},
      {"one field only", "\"Kolvaro\"\n", "", prefix + "Uventet indhold af indexfil - filen er beskadiget"},
      {"signature of two fields", "\"Kolvaro\";\"1\"\n", "", prefix + "For få felter i filen - filen er beskadiget"},
      {"other header", "\"Regnskab\";\"X\"\n", "", prefix + "Uventet overskrift - filen er beskadiget"},
      {"newer version", "\"Kolvaro\";\"2\";\"X\"\n\"1\";\"A\"\n", "", newer_text},
      {"newer version, damaged rows after it", "\"Kolvaro\";\"2\";\"X\"\n\"x\";\"A\"\n", "", newer_text},
      {"not UTF-8", "\"Kolvaro\";\"1\";\"a\"\n1;\"\xC6\"\n", "", prefix + "Filen er ikke i utf8-format!"},
      {"unclosed quote", "\"Kolvaro\";\"1\";\"a\"\n1;\"A\n", "",
       prefix + "fejl ved læsning af data i csv-format, linje 2:\nposition 5: uafsluttet felt ved linjeslut"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.content);
    try {
      std::vector<Skipped_index_row> skipped;
      const auto entries = parse_index(in, path, &skipped);
      // Reached when parse_index returned. A case that should have been refused has a non-empty
      // error and fails here.
      EXPECT_EQ(c.error, "") << c.name << ": read";
      EXPECT_EQ(entries_text(entries), c.entries) << c.name;
      // Rows with too few fields, such as "5" alone or an empty line, are passed over without
      // being reported as skipped.
      EXPECT_TRUE(skipped.empty()) << c.name;
    } catch (const std::runtime_error& e) {
      // Also catches a case that should have been read: its expected error is "", which no refusal
      // text equals.
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
}

// A bad row is left out with its line, its reason and its text as the file
// holds it; every other row is read, the first of two with one number or name.
TEST(BookIndex, BadRowsAreSkipped) {
  // The line, reason and text describe the first skipped row. The last case skips two rows, and
  // the second shows up through the entries alone.
  struct Case {
    const char* name;
    std::string rows;     // after the signature row
    std::string entries;  // "n=name " per entry read
    int line;
    std::string reason;
    // Non-empty fields are expected in quotes even where the row has them bare: 2147483648;A
    // becomes "2147483648";"A". An empty name leaves nothing after the semicolon.
    std::string text;
  };
  // Numbers are compared by value, so 01 collides with 1. 2147483648 is one above the largest
  // signed 32-bit number and counts as no number. In the last case 1;"" is skipped, so 1;A can
  // still take number 1, and after -2;B is skipped 2;B can still take the name B.
  const Case cases[] = {
      {"number not a number", "1;A\n\"x\";\"X\"\n3;C\n", "1=A 3=C ", 3, "mappenummeret \"x\" er ikke et tal",
       "\"x\";\"X\""},
      {"number beyond 32 bits", "2147483648;A\n2;B\n", "2=B ", 2, "mappenummeret \"2147483648\" er ikke et tal",
       "\"2147483648\";\"A\""},
      {"number zero", "1;A\n0;B\n", "1=A ", 3, "mappenummeret 0 er ugyldigt", "\"0\";\"B\""},
      {"negative number", "-4;A\n2;B\n", "2=B ", 2, "mappenummeret -4 er ugyldigt", "\"-4\";\"A\""},
      {"number used twice", "1;A\n2;B\n01;C\n", "1=A 2=B ", 4, "mappenummeret 1 er brugt mere end én gang",
       "\"01\";\"C\""},
      {"name used twice", "1;A\n2;A\n3;C\n", "1=A 3=C ", 3, "regnskabsnavnet \"A\" er brugt mere end én gang",
       "\"2\";\"A\""},
      {"empty name", "1;\"\"\n2;B\n", "2=B ", 2, "regnskabet i mappe 1 har intet navn", "\"1\";"},
      {"skipped row takes neither number nor name", "1;\"\"\n1;A\n-2;B\n2;B\n", "1=A 2=B ", 2,
       "regnskabet i mappe 1 har intet navn", "\"1\";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in("\"Kolvaro\";\"1\";\"a\"\n" + c.rows);
    std::vector<Skipped_index_row> skipped;
    const auto entries = parse_index(in, path, &skipped);
    EXPECT_EQ(entries_text(entries), c.entries);
    // An assertion, since skipped[0] below needs an element. A failure ends the whole test, and
    // the cases after it are not run.
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(skipped[0].line, c.line);
    EXPECT_EQ(skipped[0].reason, c.reason);
    EXPECT_EQ(skipped[0].text, c.text);
    EXPECT_EQ(skipped_index_row_message(skipped[0]),
              "Regnskabsoversigten indeholder en ugyldig linje, som er sprunget over: " + c.text);
    // Without a list to fill the rows are left out all the same.
    std::istringstream again("\"Kolvaro\";\"1\";\"a\"\n" + c.rows);
    EXPECT_EQ(entries_text(parse_index(again, path)), c.entries);
  }
}

// The text for the third signature field loses its line breaks, quotes in names are doubled, and a
// tab becomes a blank. Sorting is by number, not by text, which would put 12 before 2.
TEST(BookIndex, WritesSignatureAndRowsInNumberOrder) {
  std::ostringstream out;
  write_index_rows(out, "Kolvaro version 1.0.22, Linux 64bit\nRettigheder\n",
                   {{3, "C"}, {1, "A \"kvist\""}, {12, "Ørnen\tÅ"}, {2, "B"}});
  EXPECT_EQ(out.str(),
            "\"Kolvaro\";\"1\";\"Kolvaro version 1.0.22, Linux 64bitRettigheder\"\n"
            "\"1\";\"A \"\"kvist\"\"\"\n"
            "\"2\";\"B\"\n"
            "\"3\";\"C\"\n"
            "\"12\";\"Ørnen Å\"\n");

  // What is written reads back as written.
  std::istringstream in(out.str());
  // The name given with a tab comes back with a blank: the read matches the written form, not the
  // form handed in.
  EXPECT_EQ(entries_text(parse_index(in, path)), "1=A \"kvist\" 2=B 3=C 12=Ørnen Å ");
}

TEST(BookIndex, LowestFreeFolderNumber) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> used;
    // Numbers missing from the index but reported as taken by the callback, as when a folder lies
    // there without an entry.
    std::vector<std::int32_t> taken_elsewhere;
    std::int32_t expected;
  };
  // A number must be free in both places. With 1, 2 and 4 in the index and 3 taken elsewhere, 3 is
  // refused by the callback and 4 by the index, so the answer is 5.
  const Case cases[] = {
      {"empty index", {}, {}, 1},
      {"1, 2 and 4 used", {1, 2, 4}, {}, 3},
      {"unsorted", {4, 2, 1, 3}, {}, 5},
      {"a gap at 1", {2, 3}, {}, 1},
      {"a folder without entry at 3", {1, 2, 4}, {3}, 5},
      {"folders without entries only", {}, {1, 2}, 3},
  };
  for (const Case& c : cases) {
    std::vector<Book_index_entry> entries;
    for (const auto n : c.used) entries.push_back({n, "B" + std::to_string(n)});
    const auto taken = [&](std::int32_t n) {
      return std::find(c.taken_elsewhere.begin(), c.taken_elsewhere.end(), n) != c.taken_elsewhere.end();
    };
    EXPECT_EQ(lowest_free_folder_number(entries, taken), c.expected) << c.name;
  }

  // A data folder that answers every look as taken (a file system that
  // reports every name) ends the search after 100,000 looks, the bound that
  // every search for a free name has. Past twice that it gives way, so that
  // a search without end shows as a failed check, not as a test that never
  // ends.
  const std::vector<Book_index_entry> entries{{1, "B1"}, {3, "B3"}};
  constexpr int most_looks = 100'000;
  int looks = 0;
  // Says taken for the first 200,000 calls and free after that, so even a search without a bound
  // comes to an end.
  const auto every_number_taken = [&](std::int32_t) { return ++looks <= 2 * most_looks; };
  try {
    const std::int32_t number = lowest_free_folder_number(entries, every_number_taken);
    // Records the failure without leaving the test, so the count of looks below is still checked.
    ADD_FAILURE() << "no refusal, but number " << number;
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Der er ikke flere ledige mappenumre");
  }
  // Counts calls of the callback, so the indexed numbers 1 and 3 must not make the total smaller.
  EXPECT_EQ(looks, most_looks);
}

TEST(BookIndex, NameForm) {
  struct Case {
    const char* name;
    std::string given;
    std::string stored;
  };
  // Marks and blanks in front may alternate, so stripping each kind once would not be enough. The
  // bad byte becomes the three bytes of the replacement character. The literals are split after
  // \xBF because a hex escape runs on through hex digits and would swallow the B of "Bog".
  const Case cases[] = {
      {"plain", "Bager Hansen 2024", "Bager Hansen 2024"},
      {"blanks around", "  Ørnen \t", "Ørnen"},
      {"tab inside", "A\tB", "A B"},
      {"line break inside", "A\nB", "AB"},
      {"bad UTF-8", "A\xC6", "A\xEF\xBF\xBD"},
      {"only blanks", " \t ", ""},
      {"cut to 256 characters", std::string(300, 'x'), std::string(256, 'x')},
      {"a byte-order mark in front", "\xEF\xBB\xBF" "Bog", "Bog"},
      {"byte-order marks and blanks in front", " \xEF\xBB\xBF \xEF\xBB\xBF" "Bog", "Bog"},
      {"a byte-order mark inside kept", "Bog\xEF\xBB\xBF" "x", "Bog\xEF\xBB\xBF" "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index_name_form(c.given), c.stored) << c.name;
    // Applying the form twice must change nothing more, so a name already stored can be passed
    // through again.
    EXPECT_EQ(index_name_form(c.stored), c.stored) << c.name << ": the form of the form";
    // The form survives a write and a read unchanged.
    if (c.stored.empty()) continue;
    // Empty forms are left out above: a row without a name is skipped on reading, and at(0) would
    // then throw.
    std::ostringstream out;
    write_index_rows(out, "a", {{1, c.stored}});
    std::istringstream in(out.str());
    EXPECT_EQ(parse_index(in, path).at(0).name, c.stored) << c.name;
  }
}

}  // namespace
}  // namespace sarnik
