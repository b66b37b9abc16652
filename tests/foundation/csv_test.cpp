/*
 * Checks CSV reading and writing and the key/value files stored in the same format, each test
 * mostly a table of named rows run through one loop. Input bytes go through a string stream into a
 * reader, which takes its first line while being constructed and then hands out one record per
 * call; output goes from a writer into a string that is compared exactly. Several tests join the
 * two halves, writing records and reading them again, because the formats are not fully symmetric:
 * blanks, control bytes, long fields and a trailing empty field may come back changed. Expected
 * error texts are compared in full, wording and positions included.
 */
#include "foundation/csv.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "foundation/key_value_file.hpp"
#include "foundation/utf_convert.hpp"
#include "support/captured_log.hpp"

namespace sarnik {
namespace {

using Records = std::vector<std::vector<std::string>>;

// With separator 0 the reader picks the separator from the first line. With `header` true the
// first line is consumed but is not among the records returned.
Records read_all(const std::string& bytes, bool header = false, char separator = 0) {
  std::istringstream in(bytes);
  csv::reader reader(in, header, csv::dialect{separator, true});
  Records records;
  // One vector serves for the whole loop, so each record is copied into the result before the next
  // call overwrites it.
  std::vector<std::string> record;
  while (reader.read_record(record)) records.push_back(record);
  return records;
}

// Gives the exception's text, or a marker that matches no expected text, so that input wrongly
// accepted shows up as a plain mismatch. Records read before the failure are discarded, and an
// exception of another type goes on to the test framework.
std::string read_error(const std::string& bytes, bool header = false) {
  try {
    read_all(bytes, header);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// The empty header makes the writer start directly with the records. The text is taken while the
// writer still exists, so a record must have reached the stream when write_record returns, not
// when the writer is destroyed.
std::string write_all(const Records& records, csv::dialect d = {';', true}) {
  std::ostringstream out;
  csv::writer writer(out, {}, d);
  for (const auto& r : records) writer.write_record(r);
  return out.str();
}

TEST(CsvReaderTest, ReadsRecords) {
  // The row that uses this has 255 + 3 = 258 code points and must keep the first 256. A cut
  // counted in bytes would stop in the middle of the last letter.
  const std::string cut_field = std::string(255, 'x') + "\xC3\xA6";  // 256 code points, 257 bytes
  struct Row {
    const char* name;
    std::string input;
    bool header;
    Records expected;
  };
  // Many rows begin with a plain line such as "x", so that the line under test is the second one:
  // a first line also decides the separator and treats malformed quotes differently. In the 4096
  // row the cut leaves "a;" and 4094 letters, so the final "b" is gone before splitting, and the
  // second field is then cut to 256. Literals are broken after some hex escapes because a
  // following b or c would be read as another hex digit.
  const Row rows[] = {
      {"quoted fields", "\"1\";\"Salg\"\n\"2\";\"Køb\"\n", false, {{"1", "Salg"}, {"2", "Køb"}}},
      {"header skipped", "\"Nr\";\"Tekst\"\n\"2\";\"Køb\"\n", true, {{"2", "Køb"}}},
      {"only a header", "\"Nr\";\"Tekst\"\n", true, {}},
      {"empty file", "", false, {}},
      {"empty file with header", "", true, {}},
      {"no final line end", "a;b\nc;d", false, {{"a", "b"}, {"c", "d"}}},
      {"CR LF", "a;b\r\nc;d\r\n", false, {{"a", "b"}, {"c", "d"}}},
      {"runs of CR before LF", "a;b\r\r\nc;d\r\n", false, {{"a", "b"}, {"c", "d"}}},
      {"byte-order mark", "\xEF\xBB\xBF" "a;b\nc;d\n", false, {{"a", "b"}, {"c", "d"}}},
      {"doubled quotes", "x\n\"a\"\"b\";c\n", false, {{"x"}, {"a\"b", "c"}}},
      {"quotes inside a bare field", "x\na\"b\"c;d\n", false, {{"x"}, {"a\"b\"c", "d"}}},
      {"blanks before a quote make it bare", "x\n  \"a\" ;b\n", false, {{"x"}, {"\"a\"", "b"}}},
      {"separator inside quotes", "x\n\"a;b\";c\n", false, {{"x"}, {"a;b", "c"}}},
      {"blanks and tabs trimmed", "  a  ;\tb\n", false, {{"a", "b"}}},
      {"tab inside a field dropped", "x;y\na\tb;c\n", false, {{"x", "y"}, {"ab", "c"}}},
      {"DEL passes and is dropped", "x;y\na\x7F" "b;c\n", false, {{"x", "y"}, {"ab", "c"}}},
      {"one trailing separator adds nothing", "a;b;\n", false, {{"a", "b"}}},
      {"two trailing separators add one empty field", "a;;\n", false, {{"a", ""}}},
      {"lone separator", "x\n;\n", false, {{"x"}, {""}}},
      {"empty line in the middle", "a\n\nb\n", false, {{"a"}, {}, {"b"}}},
      {"quoted empty field", "x\n\"\";b\n", false, {{"x"}, {"", "b"}}},
      {"quote at the end of the line", "x\na;\"b\"\n", false, {{"x"}, {"a", "b"}}},
      {"field cut to 256 code points", "x\n" + std::string(255, 'x') + "\xC3\xA6\xC3\xA6\xC3\xA6;b\n", false,
       {{"x"}, {cut_field, "b"}}},
      {"line cut to 4096 code points before splitting", "a;" + std::string(5000, 'x') + ";b\n", false,
       {{"a", std::string(256, 'x')}}},
      {"overlong sequence repaired", "x\na\xC0\xAF" "b;c\n", false, {{"x"}, {"a\xEF\xBF\xBD" "b", "c"}}},
  };
  for (const Row& row : rows) {
    // The rows share one assertion, so the trace is what names the failing row.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_all(row.input, row.header), row.expected);
  }
}

// Detection prefers the candidate that gives the most fields. For "a,b,c;d" the comma gives three
// and the semicolon two, so the comma wins; for "a,b;c" both give two and the semicolon wins. A
// line without any candidate falls back to the semicolon.
TEST(CsvReaderTest, DetectsTheSeparatorOnTheFirstLine) {
  struct Row {
    const char* name;
    std::string first_line;
    char separator;
    std::vector<std::string> first_record;
  };
  const Row rows[] = {
      {"semicolon", "a;b", ';', {"a", "b"}},
      {"tab", "a\tb\tc", '\t', {"a", "b", "c"}},
      {"comma", "a,b,c", ',', {"a", "b", "c"}},
      {"tie goes to the earlier candidate", "a,b;c", ';', {"a,b", "c"}},
      {"more fields win", "a,b,c;d", ',', {"a", "b", "c;d"}},
      {"quoted fields split only by their separator", "\"x\";\"y\"", ';', {"x", "y"}},
      {"quoted fields with tabs", "\"x\"\t\"y\"", '\t', {"x", "y"}},
      {"no separator", "abc", ';', {"abc"}},
      {"empty line", "", ';', {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second line is built with the expected separator, so a wrong choice would leave it as
    // one field instead of "1" and "2".
    std::istringstream in(row.first_line + "\n1" + row.separator + "2\n");
    csv::reader reader(in, false, csv::dialect{0, true});
    // The separator and the header are asked for before any record is read, which works because
    // the constructor has already taken the first line.
    EXPECT_EQ(reader.get_dialect().separator, row.separator);
    // header() holds the first line's fields even though the reader was told that there is no
    // header; the same fields then come out again as the first record.
    EXPECT_EQ(reader.header(), row.first_record);
    std::vector<std::string> record;
    reader.read_record(record);
    EXPECT_EQ(record, row.first_record);
    reader.read_record(record);
    EXPECT_EQ(record, (std::vector<std::string>{"1", "2"}));  // the separator stays in force
    EXPECT_EQ(reader.header(), row.first_record);             // the header outlives the records
  }
  // A separator given by the caller is used as it is.
  std::istringstream in("a,b;c\n");
  // Detection would choose the semicolon for this line and give "a,b" and "c", so the result shows
  // that the given comma was not overruled.
  csv::reader reader(in, false, csv::dialect{',', true});
  std::vector<std::string> record;
  reader.read_record(record);
  EXPECT_EQ(record, (std::vector<std::string>{"a", "b;c"}));
}

// Broken quoting is forgiven in the first line, which becomes a record without fields, while the
// same damage in a later line throws. The line after it must still be read and split at the
// semicolon.
TEST(CsvReaderTest, AMalformedFirstLineIsAnEmptyRecord) {
  for (const std::string first : {"\"ab\"x", "\"abc", "\"a\";\"b\"c"}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(read_all(first + "\nc;d\n"), (Records{{}, {"c", "d"}}));
  }
}

// Damage that cannot be repaired ends the reading with an exception. Encoding errors and control
// characters are refused in the first line too, unlike broken quotes, which are an error from the
// second line on.
TEST(CsvReaderTest, RefusesDamagedInput) {
  const std::string utf16 =
      "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette understøttes ikke - brug venligst UTF-8";
  // Split errors name the line and then, after a line break, the position in it. Both count from
  // 1.
  const std::string split = "fejl ved læsning af data i csv-format, linje ";
  struct Row {
    const char* name;
    std::string input;
    bool header;
    std::string expected;
  };
  // Positions can be checked by counting: in "ab"x the x is character 5, and an unterminated quote
  // is reported one past the end, so "abc with its four characters gives 5. Control characters are
  // shown in hexadecimal with an H after them, so a carriage return is dH. Strings that hold a NUL
  // are built with an explicit length, as they would otherwise end at it.
  const Row rows[] = {
      {"UTF-16 little-endian", std::string("\xFF\xFE" "a\0;\0", 6), false, utf16},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0a", 4), false, utf16},
      {"not UTF-8 in the first line", "a\xFF;b\n", false, "Filen er ikke i utf8-format!"},
      {"not UTF-8 later", "a;b\nc\xE9;d\n", false, "Filen er ikke i utf8-format!"},
      {"control character in the first line", "a\x01" "b\n", false, "Uventet kontroltegn i filen, linje 1: 1H"},
      {"CR in the middle of line 5", "1\n2\n3\n4\na\rb\n", false, "Uventet kontroltegn i filen, linje 5: dH"},
      {"NUL", std::string("h\nab\0c\n", 7), true, "Uventet kontroltegn i filen, linje 2: 0H"},
      {"escape", "h\n\x1b\n", true, "Uventet kontroltegn i filen, linje 2: 1bH"},
      {"text after a closing quote", "a;b\n\"ab\"x\n", false,
       split + "2:\nposition 5: forventede separator eller linieslut"},
      {"text after a closing quote, later field", "a;b\nc;\"d\"e;f\n", false,
       split + "2:\nposition 6: forventede separator eller linieslut"},
      {"unterminated quote", "a;b\n\"abc\n", false, split + "2:\nposition 5: uafsluttet felt ved linjeslut"},
      {"unterminated quote after doubled quotes", "a\n\"x\"\"\n", false,
       split + "2:\nposition 5: uafsluttet felt ved linjeslut"},
      {"line numbers count the header and blank lines", "h\nx\n\ny\n\"z\n", true,
       split + "5:\nposition 3: uafsluttet felt ved linjeslut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_error(row.input, row.header), row.expected);
  }
}

TEST(CsvReaderTest, SplitErrorsAreLoggedAtDebugSeverity) {
  const auto lines = testing::captured_log(logging::severity_level::debug, [] {
    // The expectation catches the exception inside the callback, so the capture ends normally and
    // returns its lines.
    EXPECT_THROW(read_all("a;b\n\"ab\"x\n"), std::runtime_error);
  });
  // Comparing the whole vector also demands that there is just one log line. It carries the text
  // of the offending line, which the exception's message does not.
  EXPECT_EQ(lines, (std::vector<testing::Log_line>{
                       {"debug--", "csv::reader::get line 2: \"\"ab\"x\": position 5: forventede separator eller linieslut"}}));
}

// Hands out its text, then fails as a broken disk does.
class Failing_buffer : public std::streambuf {
 public:
  // The read area points into the member, not the parameter, which has been moved from by then.
  // The stream reads directly from that memory, so the member must not change while the buffer is
  // in use.
  explicit Failing_buffer(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

 protected:
  // Called when the read area is used up. Standard extraction functions catch what a buffer throws
  // and set badbit, so a reader meets a failed stream here rather than this exception, and must
  // tell it from an ordinary end of file.
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  std::string text_;
};

// Two kinds of failure have their own texts: a stream that has already failed when the reader gets
// it, and one that breaks while being read.
TEST(CsvReaderTest, StreamFailuresAreReported) {
  {
    std::istringstream in("a;b\n");
    // Puts the stream in the state a file stream has after an unsuccessful open.
    in.setstate(std::ios::failbit);
    try {
      csv::reader reader(in, false, {0, true});
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "fejl ved åbning af filen");
    }
  }
  // The first text breaks within the first line, the second after one complete line. In the
  // second, the half line "c;" must not be handed out as if the file ended there.
  for (const std::string text : {"a;b", "a;b\nc;"}) {
    SCOPED_TRACE(text);
    Failing_buffer buffer(text);
    std::istream in(&buffer);
    try {
      csv::reader reader(in, false, {0, true});
      std::vector<std::string> record;
      while (reader.read_record(record)) {
      }
      // Reached if the break is taken for the end of the file, which would silently shorten the
      // data.
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "fejl under læsning");
    }
  }
}

// A file chosen for import is read a line at a time: a line longer than the
// reader's limit (in code points, its line end not counted) is refused with
// its number as soon as it is seen, also through a reader, which stops there.
TEST(CsvLimitedLinesTest, ALineBeyondTheLimitIsRefusedWithItsNumber) {
  const std::string full(csv::line_limit, 'x');
  // As many characters as the limit allows but twice as many bytes: 4096 letters take 8192 bytes.
  // Accepting this line shows that the limit counts code points.
  const std::string full_of_ae = [] {
    std::string text;
    for (int i = 0; i < csv::line_limit; ++i) text += "æ";
    return text;
  }();
  const std::string refused_at_2 = "fejl ved læsning af data i csv-format, linje 2:\nlinjen er længere end 4096 tegn";
  struct Case {
    const char* name;
    // Apart from the last case, the long line is the second one, after a line that reads. The case
    // with 100,000 stray continuation bytes expects the length error, so the length is judged
    // before the encoding can be complained of.
    std::string bytes;
    std::string error;  // empty: read whole
  } cases[] = {
      {"at the limit", "a;b\n" + full + "\n", ""},
      {"at the limit in two-byte characters", "a;b\n" + full_of_ae + "\r\n", ""},
      {"at the limit, the last line without a line end", "a;b\n" + full, ""},
      {"one more", "a;b\n" + full + "x\nc\n", refused_at_2},
      {"one more two-byte character", "a;b\n" + full_of_ae + "æ\n", refused_at_2},
      {"one more on a last line without a line end", "a;b\n" + full + "x", refused_at_2},
      {"far more: bytes that are no characters", "a;b\n" + std::string(100'000, '\x80') + "\n", refused_at_2},
      {"the first line", full + "x\n", "fejl ved læsning af data i csv-format, linje 1:\nlinjen er længere end 4096 tegn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream source(c.bytes);
    std::vector<std::string> seen;
    // The callback sees each accepted line before the reader splits it, with its line end where it
    // has one. Numbers start at 1 and go up by one, which the count of lines stored so far
    // confirms.
    csv::limited_lines lines(source, [&](std::string_view line, int number) {
      EXPECT_EQ(number, static_cast<int>(seen.size()) + 1);
      seen.emplace_back(line);
    });
    try {
      csv::reader reader(lines, false, csv::dialect{';', true});
      std::vector<std::string> record;
      int records = 0;
      while (reader.read_record(record)) ++records;
      // Only reached when nothing was thrown, so a case that expects a refusal fails here.
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(records, 2);
      std::string joined;
      for (const std::string& line : seen) joined += line;
      EXPECT_EQ(joined, c.bytes) << "every line seen, with its line end";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(seen.size(), c.error.empty() ? 0u : static_cast<std::size_t>(c.error[c.error.find("linje ") + 6] - '1'))
          << "the lines before it";
    }
  }
}

// What the line check throws ends the reading with that error; a source that
// cannot be read gives the reader's text for a failed read.
TEST(CsvLimitedLinesTest, ErrorsOfTheCheckAndTheSourcePassThrough) {
  std::istringstream source("a;b\nc;d\ne;f\n");
  csv::limited_lines lines(source, [](std::string_view line, int number) {
    if (number == 2) throw std::runtime_error("Linje 2 er forkert: " + std::string(line.substr(0, 3)));
  });
  csv::reader reader(lines, false, csv::dialect{';', true});
  std::vector<std::string> record;
  ASSERT_TRUE(reader.read_record(record));
  EXPECT_EQ(record, (std::vector<std::string>{"a", "b"}));
  try {
    reader.read_record(record);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Linje 2 er forkert: c;d");
  }

  Failing_buffer buffer("a;b");
  std::istream failing(&buffer);
  csv::limited_lines from_failing(failing);
  try {
    // The constructor already throws, because the source breaks before the first line has ended.
    // The handler names the reader's own error type, so an exception of an unrelated type would
    // not pass.
    csv::reader failing_reader(from_failing, false, csv::dialect{';', true});
    ADD_FAILURE() << "no exception";
  } catch (const csv::read_error& e) {
    EXPECT_STREQ(e.what(), "fejl under læsning");
  }
}

// With quoting on, non-empty fields are quoted and empty ones stay bare, and the writer drops or
// replaces what a line cannot hold. With quoting off nothing is protected, so four fields may read
// as more: a"b;x;y;;z has five.
TEST(CsvWriterTest, WritesTheDialect) {
  struct Row {
    const char* name;
    Records records;
    csv::dialect dialect;
    std::string expected;
  };
  const Row rows[] = {
      {"quotes doubled, empty field bare, separator kept", {{"a\"b", "", "x;y"}}, {';', true},
       "\"a\"\"b\";;\"x;y\"\n"},
      {"trailing empty field ends in the separator", {{"a", ""}}, {';', true}, "\"a\";\n"},
      {"empty record", {{}}, {';', true}, "\n"},
      {"tab becomes a blank", {{"a\tb"}}, {';', true}, "\"a b\"\n"},
      {"line ends and other control bytes dropped", {{"a\nb\r\x01" "c\x7F"}}, {';', true}, "\"abc\"\n"},
      {"multi-byte characters unchanged", {{"Ærø", "æøå"}}, {';', true}, "\"Ærø\";\"æøå\"\n"},
      {"without quoting nothing is escaped", {{"a\"b", "x;y", "", "z"}}, {';', false}, "a\"b;x;y;;z\n"},
      {"tab separator", {{"a", "b"}, {"c"}}, {'\t', true}, "\"a\"\t\"b\"\n\"c\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(write_all(row.records, row.dialect), row.expected);
  }
}

// The header is written by the constructor with the same quoting as a record, so it stands first
// whatever is written later.
TEST(CsvWriterTest, HeaderComesFirstAndReadsBack) {
  std::ostringstream out;
  csv::writer writer(out, {"Nr", "Tekst"}, {';', true});
  writer.write_record({"1", "a \"b\"; c"});
  writer.write_record({"2", ""});
  EXPECT_EQ(out.str(), "\"Nr\";\"Tekst\"\n\"1\";\"a \"\"b\"\"; c\"\n\"2\";\n");
  // The second record comes back with one field instead of two: it was written as "2"; and a
  // reader takes one trailing separator as the end of the line, not as an empty field.
  EXPECT_EQ(read_all(out.str(), true), (Records{{"1", "a \"b\"; c"}, {"2"}}));

  std::ostringstream none;
  // An empty header writes nothing at all, whereas an empty record writes a line end.
  csv::writer no_header(none, {}, {';', true});
  EXPECT_EQ(none.str(), "");
}

TEST(CsvWriterTest, WrittenRecordsReadBackUnchanged) {
  // Fields as a reader leaves them: trimmed, no control bytes, within 256 code points.
  const Records records = {
      {"1", "2024-01-31", "Køb af \"varer\"", "-1.234,56", "", "x;y;z"},
      {"\"", "\"\"", ";", ";;", "a b", "Æ"},
      {"", "", "", "last"},
      {std::string(256, 'q')},
  };
  // The separator is detected here, from a first line that has a comma and further semicolons
  // inside its quotes. Those must not mislead the choice.
  EXPECT_EQ(read_all(write_all(records)), records);
}

// A reader tells whether each line stands as the writer writes the fields it
// read (so that writing them again gives the same bytes); the writer's own
// lines always do.
TEST(CsvReaderTest, TellsWhetherALineIsAsWritten) {
  struct Row {
    const char* name;
    std::string line;  // the second line of the input, after a written one
    bool as_written;   // for three fields
  };
  // The caller has to state the number of fields because the record cannot: ;"b"; reads as two
  // fields but is how three are written when the last is empty. A line fails as soon as writing
  // its fields again would change one byte, be it a dropped blank, a carriage return or a missing
  // line end.
  const Row rows[] = {
      {"as written", "\"a\";\"b æ\";\"c\"\n", true},
      {"empty fields, the last one too", ";\"b\";\n", true},
      {"all empty", ";;\n", true},
      {"doubled quotes", "\"a\"\"b\";;\"c\"\n", true},
      {"separator inside quotes", "\"a;b\";;\n", true},
      {"a bare field", "a;\"b\";\"c\"\n", false},
      {"an empty field in quotes", "\"\";\"b\";\"c\"\n", false},
      {"a blank at the end of a field", "\"a \";\"b\";\"c\"\n", false},
      {"a blank at the start of a field", "\" a\";\"b\";\"c\"\n", false},
      {"a TAB in a field", "\"a\tb\";\"b\";\"c\"\n", false},
      {"a field over 256 code points", "\"" + std::string(257, 'x') + "\";;\n", false},
      {"CR LF", "\"a\";\"b\";\"c\"\r\n", false},
      {"no line end at the end", "\"a\";\"b\";\"c\"", false},
      {"a field too few", "\"a\";\"b\"\n", false},
      {"a field too many", "\"a\";\"b\";\"c\";\n", false},
      {"an empty line", "\n", false},
      {"an overlong UTF-8 form repaired", "\"a\xC0\xAF\";;\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in("\"x\";\"y\";\"z\"\n" + row.line);
    csv::reader reader(in, true, csv::dialect{0, true});
    // The first line has its own query, which can be asked before any record is read and is
    // unaffected by the line under test.
    EXPECT_TRUE(reader.first_line_as_written(3));
    EXPECT_FALSE(reader.first_line_as_written(2));
    std::vector<std::string> record;
    reader.read_record(record);
    EXPECT_EQ(reader.line_as_written(3), row.as_written);
  }
  // Each line is judged on its own.
  std::istringstream in("x;y;z\n\"1\";\"2\";\"3\"\n");
  csv::reader reader(in, false, csv::dialect{0, true});
  std::vector<std::string> record;
  reader.read_record(record);
  // The bare fields fail, and the quoted line after them passes, so an earlier answer does not
  // carry over.
  EXPECT_FALSE(reader.line_as_written(3));
  reader.read_record(record);
  EXPECT_TRUE(reader.line_as_written(3));
  // The three first lines fail for different reasons: a byte-order mark in front, fields without
  // quotes, and commas as separators.
  for (const char* first : {"\xEF\xBB\xBF\"x\";\"y\";\"z\"\n", "x;y;z\n", "\"x\",\"y\",\"z\"\n"}) {
    std::istringstream in(first);
    csv::reader reader(in, true, csv::dialect{0, true});
    EXPECT_FALSE(reader.first_line_as_written(3)) << first;
  }
}

// What a record becomes once written and read again.
TEST(CsvTest, ReadBack) {
  const std::string long_text(300, 'x');
  // A tab inside a field becomes a blank here, since the writer replaces it before a reader could
  // drop it: "c\td" gives "c d", where reading such a line directly gives "cd".
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain and quoted", {"a", "b;c", "d\"e", "æøå"}, {"a", "b;c", "d\"e", "æøå"}},
      {"blanks around are trimmed", {" a ", "\tb", "c d"}, {"a", "b", "c d"}},
      {"blanks alone become empty", {"x", "   ", "y"}, {"x", "", "y"}},
      {"control bytes dropped, a TAB made a blank", {"a\nb", "c\td", "\x01"}, {"ab", "c d", ""}},
      {"cut to 256 code points", {long_text}, {std::string(256, 'x')}},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::read_back(c.fields), c.expected) << c.name;
}

// One field as a reader gives it back: what a record of it reads back as,
// and for a text no reader takes (a sequence that is no UTF-8) the text
// repaired as a reader repairs what it takes.
TEST(CsvTest, ReadBackField) {
  // A reader removes this mark at the start of its input. At the start of a field it belongs to
  // the text and has to stay.
  const std::string bom = "\xEF\xBB\xBF";
  // The cut comes before the trimming of the end: 255 letters, two blanks and a y are cut to 256
  // characters, which leaves one blank at the end, and that is then trimmed to give 255.
  struct Case {
    const char* name;
    std::string field;
    std::string expected;
    // Set for the sequence that breaks off at the end of the field. The quote or separator that
    // follows it in a line cannot complete it, so a reader refuses the whole input instead of
    // repairing it.
    bool refused_by_reader = false;  // as part of a line
  } cases[] = {
      {"plain", "Husleje æøå", "Husleje æøå"},
      {"empty", "", ""},
      {"a blank at the end", "mellemrum ", "mellemrum"},
      {"blanks and tabs around", " \t mellemrum\t ", "mellemrum"},
      {"only blanks", "   ", ""},
      {"a TAB inside made a blank", "a\tb", "a b"},
      {"control bytes and DEL dropped", "a\nb\x01\x7F" "c", "abc"},
      {"quotes and separators kept", "\"a\";b", "\"a\";b"},
      {"300 characters cut to 256", std::string(300, 'x'), std::string(256, 'x')},
      {"cut by code points, not bytes", std::string(300, 'x').replace(0, 1, "æ"),
       "æ" + std::string(255, 'x')},
      {"blanks exposed by the cut trimmed", std::string(255, 'x') + "  y", std::string(255, 'x')},
      {"a byte-order mark at the start kept", bom + "Bog", bom + "Bog"},
      {"an overlong form replaced", "a\xC0\xAF" "b", "a\xEF\xBF\xBD" "b"},
      {"a cut-off sequence replaced", "a\xC3", "a\xEF\xBF\xBD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string back = csv::read_back_field(c.field);
    EXPECT_EQ(back, c.expected);
    // Callers may compare a stored field with a new one only if the result is stable. A blank left
    // at the end by the cut would break this, as the second pass would remove it.
    EXPECT_EQ(csv::read_back_field(back), back) << "a second time changes nothing";
    // Where a reader takes the record at all, it gives the same.
    if (!c.refused_by_reader) {
      // The extra "x" keeps the tested field from being the last one, where an empty result would
      // disappear in reading.
      EXPECT_EQ(csv::read_back({c.field, "x"}), (Records::value_type{back, "x"}));
    }
  }
}

// Fields asked for whole are handed out as they stand between their quotes,
// so that a record written by the writer reads back byte for byte whatever
// its texts' length or blanks; the others, and bare fields, are cleaned.
TEST(CsvReaderTest, ReadsChosenQuotedFieldsWhole) {
  const std::string long_text(300, 'x');
  struct Row {
    const char* name;
    std::string line;
    std::vector<std::string> expected;
    bool as_written;
  };
  // A chosen field can be longer than 256 characters or end in a blank and the line still counts
  // as written, because nothing is lost from it. The flag turns false when another field is
  // trimmed or cut, when a tab is dropped, or when the chosen field stands without quotes.
  const Row rows[] = {
      {"blanks kept in the chosen field only", "\" a \";\" b \";\" c \"\n", {"a", " b ", "c"}, false},
      {"a chosen field over 256 code points", "\"a\";\"" + long_text + "\";\"c\"\n", {"a", long_text, "c"}, true},
      {"a chosen field that ends in a blank", "\"a\";\"mellemrum \";\"c\"\n", {"a", "mellemrum ", "c"}, true},
      {"quotes inside undoubled", "\"a\";\" \"\"x\"\" \";\n", {"a", " \"x\" "}, true},
      {"a TAB dropped all the same", "\"a\";\"b\tc\";\n", {"a", "bc"}, false},
      {"a bare chosen field cleaned", "\"a\"; b ;\n", {"a", "b"}, false},
      {"an unchosen field cut", "\"" + long_text + "\";\"b\";\n", {std::string(256, 'x'), "b"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in("\"x\";\"y\";\"z\"\n" + row.line);
    // The third member is a bit mask of field indexes counted from 0. Bit 1 asks for the second
    // field whole, so the first and third are still trimmed and cut.
    csv::reader reader(in, true, csv::dialect{0, true, 1u << 1});
    std::vector<std::string> record;
    reader.read_record(record);
    EXPECT_EQ(record, row.expected);
    EXPECT_EQ(reader.line_as_written(3), row.as_written);
  }
}

// Records with fewer than two fields are skipped. That is also why a key with an empty value
// vanishes: "k"; reads as one field.
TEST(KeyValueFileTest, ReadsTwoColumnRecords) {
  struct Row {
    const char* name;
    std::string input;
    std::map<std::string, std::string> expected;
    Value_form form = Value_form::cleaned;
  };
  // 308 characters with a blank at each end. The cut keeps the leading blank and 255 more
  // characters, and trimming then removes that blank, hence the expected substr(1, 255).
  const std::string long_value = " /a  b/" + std::string(300, 'x') + " ";
  // The longest line has 6 + 8447 = 8453 characters, well past the 4096 at which an ordinary
  // reader cuts, so whole values need a larger limit as well as the whole form.
  const Row rows[] = {
      {"later key wins, short records skipped", "k;1\nk;2\nx\n", {{"k", "2"}}},
      {"further fields ignored", "\"a\";\"1\";\"extra\"\n", {{"a", "1"}}},
      {"tab separated", "a\t1\nb\t2\n", {{"a", "1"}, {"b", "2"}}},
      {"empty value written by us reads as absent", "\"k\";\n\"v\";\"1\"\n", {{"v", "1"}}},
      {"empty file", "", {}},
      {"a long value cut, its blanks trimmed", "\"k\";\"" + long_value + "\"\n", {{"k", long_value.substr(1, 255)}}},
      {"whole: a quoted value as it stands", "\"k\";\"" + long_value + "\"\n", {{"k", long_value}}, Value_form::whole},
      {"whole: a bare value cleaned all the same", "k; v \n", {{"k", "v"}}, Value_form::whole},
      {"whole: a line of 8,453 characters taken whole",
       "\"k\";\"" + std::string(8447, 'x') + "\"\n",
       {{"k", std::string(8447, 'x')}},
       Value_form::whole},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.input);
    std::map<std::string, std::string> values;
    read_key_value_file(in, values, row.form);
    EXPECT_EQ(values, row.expected);
  }
}

TEST(KeyValueFileTest, WritesInKeyOrderAndReadsBack) {
  // Listed out of order on purpose: the expected output follows the map's ordering by key.
  const std::map<std::string, std::string> values = {
      {"respit", "8"}, {"firmanavn", "Hansen & Søn \"ApS\""}, {"brug-fik", ""}, {"cvr", "12345678"}};
  std::ostringstream out;
  write_key_value_file(out, values);
  EXPECT_EQ(out.str(),
            "\"brug-fik\";\n\"cvr\";\"12345678\"\n\"firmanavn\";\"Hansen & Søn \"\"ApS\"\"\"\n\"respit\";\"8\"\n");
  std::istringstream in(out.str());
  // Starts with an entry of its own to show that reading adds to the map and does not empty it
  // first.
  std::map<std::string, std::string> back = {{"old", "kept"}};
  read_key_value_file(in, back);
  EXPECT_EQ(back, (std::map<std::string, std::string>{
                      {"old", "kept"}, {"cvr", "12345678"}, {"firmanavn", "Hansen & Søn \"ApS\""}, {"respit", "8"}}));
  // The key is absent after reading, since its value was empty. To a caller using this lookup, an
  // empty value and a missing key look the same.
  EXPECT_EQ(value_or_empty(back, "brug-fik"), "");
  EXPECT_EQ(value_or_empty(back, "cvr"), "12345678");
}

TEST(KeyValueFileTest, ReadsBackWhole) {
  // Quotes count twice, as they are doubled in the line: 4095 quotes and a slash take 8191
  // characters, which fits, while 8446 letters and one quote take 8448, one too many. Tabs and
  // line ends fail because the writer changes them, and an empty value because it reads as absent.
  struct Row {
    const char* name;
    std::string value;
    bool whole;
  };
  // "k";"<value>" is a line of 6 characters besides the value, and such a
  // line may be 8,453 characters long.
  const Row rows[] = {
      {"a folder", "/home/anna/Sikkerhedskopier", true},
      {"blanks at its ends and quotes", " /a \"b\" ", true},
      {"a path of 4,096 bytes, every one a quote", "/" + std::string(4095, '"'), true},
      {"as long as a line takes", std::string(8447, 'x'), true},
      {"as long, in two-byte letters",
       "/" +
           [] {
             std::string letters;
             for (int i = 0; i < 8446; ++i) letters += "\u00E6";
             return letters;
           }(),
       true},
      {"one character longer", std::string(8448, 'x'), false},
      {"a quote more than the line takes", std::string(8446, 'x') + "\"", false},
      {"a line end", "/a\nb", false},
      {"a tab", "/a\tb", false},
      {"no UTF-8",
       "/a\xC6"
       "b",
       false},
      {"empty", "", false},
  };
  // The key shares the line's limit with the value, so the sums in the rows hold only for a key of
  // one character.
  for (const Row& row : rows) EXPECT_EQ(reads_back_whole("k", row.value), row.whole) << row.name;
}

// The rows of a file read row by row stand alone: one that does not read
// costs only itself, is handed back with its line, its key where that reads
// and the reason, and written again as it stood it is found again.
TEST(KeyValueFileTest, ARowThatDoesNotReadCostsOnlyItself) {
  struct Row {
    const char* name;
    std::string input;
    std::map<std::string, std::string> values;
    // Expected in file order, with the raw text of each row: its line feed is left off but a
    // carriage return before it is kept.
    std::vector<Unread_row> unread;
  };
  // 8451 characters, enough to push the line past 8453 with either key. The line is cut there,
  // which loses the closing quote, so the error stands at position 8454 whatever the length of the
  // key.
  const std::string cut_path = "/" + std::string(8450, 'x');
  // A damaged first row is reported like a later one, not turned into an empty record. An
  // unterminated quote ends with its line, so the "zoom" row after it still reads. The key is
  // empty where the damage lies in the key itself.
  const Row rows[] = {
      {"every row read",
       "\"autokopi\";\"/mnt/stik\"\n\"zoom\";\"1,2\"\n",
       {{"autokopi", "/mnt/stik"}, {"zoom", "1,2"}},
       {}},
      {"a later row no UTF-8",
       "\"autokopi\";\"/mnt/stik\"\n\"backup\";\"/K\xF8"
       "benhavn\"\n\"zoom\";\"1,2\"\n",
       {{"autokopi", "/mnt/stik"}, {"zoom", "1,2"}},
       {{2, "backup",
         "\"backup\";\"/K\xF8"
         "benhavn\"",
         "Filen er ikke i utf8-format!"}}},
      {"the first row no UTF-8",
       "\"backup\";\"/K\xF8"
       "benhavn\"\r\n\"zoom\";\"1,2\"\n",
       {{"zoom", "1,2"}},
       {{1, "backup",
         "\"backup\";\"/K\xF8"
         "benhavn\"\r",
         "Filen er ikke i utf8-format!"}}},
      {"a row cut inside its quotes",
       "\"backup\";\"/b\"\n\"kopi_bilag\";\"" + cut_path + "\"\n\"zoom\";\"1,2\"",
       {{"backup", "/b"}, {"zoom", "1,2"}},
       {{2, "kopi_bilag", "\"kopi_bilag\";\"" + cut_path + "\"",
         "fejl ved læsning af data i csv-format, linje 2:\nposition 8454: uafsluttet felt ved linjeslut"}}},
      {"the first row cut",
       "\"backup\";\"" + cut_path + "\"\n\"zoom\";\"1,2\"\n",
       {{"zoom", "1,2"}},
       {{1, "backup", "\"backup\";\"" + cut_path + "\"",
         "fejl ved læsning af data i csv-format, linje 1:\nposition 8454: uafsluttet felt ved linjeslut"}}},
      {"a control character, on the last line without its end",
       "\"zoom\";\"1,2\"\n\"læs_bilag\";\"/a\x01\"",
       {{"zoom", "1,2"}},
       {{2, "læs_bilag", "\"læs_bilag\";\"/a\x01\"", "Uventet kontroltegn i filen, linje 2: 1H"}}},
      {"no key that reads",
       "\"k\xF8\";\"/a\"\n\"open\n\"zoom\";\"1,2\"\n",
       {{"zoom", "1,2"}},
       {{1, "", "\"k\xF8\";\"/a\"", "Filen er ikke i utf8-format!"},
        {2, "", "\"open",
         "fejl ved læsning af data i csv-format, linje 2:\nposition 6: uafsluttet felt ved linjeslut"}}},
  };
  // Tuples can be compared and printed by the test framework, so one expectation covers all four
  // members and shows them on failure.
  const auto as_tuples = [](const std::vector<Unread_row>& unread) {
    std::vector<std::tuple<int, std::string, std::string, std::string>> tuples;
    for (const Unread_row& row : unread) tuples.emplace_back(row.line, row.key, row.text, row.reason);
    return tuples;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.input);
    std::map<std::string, std::string> values;
    const std::vector<Unread_row> unread = read_key_value_rows(in, values);
    EXPECT_EQ(values, row.values);
    EXPECT_EQ(as_tuples(unread), as_tuples(row.unread));

    std::ostringstream out;
    // Passing the unread rows along puts them back into the file; written from the values alone,
    // the file would lose them.
    write_key_value_file(out, values, unread);
    std::istringstream again(out.str());
    std::map<std::string, std::string> back;
    const std::vector<Unread_row> unread_again = read_key_value_rows(again, back);
    EXPECT_EQ(back, values);
    // Stops the test on a mismatch, because the loop below indexes both vectors by the first one's
    // size.
    ASSERT_EQ(unread_again.size(), unread.size());
    for (std::size_t i = 0; i < unread.size(); ++i) {
      // Line and reason are left out of the comparison: a rewritten row may stand on another line,
      // and some reasons contain the line number.
      EXPECT_EQ(unread_again[i].key, unread[i].key);
      EXPECT_EQ(unread_again[i].text, unread[i].text) << "written again as it stood";
    }
  }
  // The explicit length keeps the NUL bytes. In this encoding no row can be told from another, so
  // the file is refused by an exception and not reported row by row.
  std::istringstream utf16(std::string("\xFF\xFE\"\0z\0", 6));
  std::map<std::string, std::string> values;
  EXPECT_THROW(read_key_value_rows(utf16, values), std::runtime_error) << "a file in UTF-16 as a whole";
}

TEST(CsvTest, FieldOrEmpty) {
  const std::vector<std::string> record = {"a", "b"};
  EXPECT_EQ(field_or_empty(record, 0), "a");
  EXPECT_EQ(field_or_empty(record, 1), "b");
  EXPECT_EQ(field_or_empty(record, 2), "");
  // An empty line gives a record without fields, so even index 0 has to be allowed for.
  EXPECT_EQ(field_or_empty({}, 0), "");
}

}  // namespace
}  // namespace sarnik
