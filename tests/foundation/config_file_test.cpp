/*
 * Checks how configuration text is cut into tokens, stored as sections of keys with line numbers,
 * and converted to integers. Tests on in-memory text go through parsed(), which feeds a string
 * stream to Config_file::parse, while the path test uses the constructor that reads a file. A
 * malformed heading throws during parsing, whereas a bad number throws only when as_integer is
 * called on the entry that lookup returned. Error texts are compared word for word, so a change to
 * a message or to the line counting breaks these tests.
 */
#include "foundation/config_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "foundation/line_tokenizer.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

Config_file parsed(const std::string& text, char separator = '=', const std::string& name = "test.cfg") {
  Config_file file(name, separator);
  std::istringstream in(text);
  file.parse(in);
  return file;
}

// Turns the outcome of a parse into a string, so success and failure can be compared alike.
// Exceptions not derived from std::runtime_error escape and fail the calling test.
std::string parse_error(const std::string& text) {
  try {
    parsed(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(LineTokenizerTest, SplitsAndCleansPieces) {
  // The literal is split after \x01 because the hex escape would otherwise take in the d as a
  // further digit. The control character is dropped, which joins "c" and "d" into "cd".
  Line_tokenizer tokens("a; b ;;c\x01" "d;");
  EXPECT_EQ(tokens.next_token(';'), "a");
  EXPECT_EQ(tokens.next_token(';'), "b");
  EXPECT_EQ(tokens.next_token(';'), "");
  EXPECT_EQ(tokens.next_token(';'), "cd");
  EXPECT_EQ(tokens.remaining(), 0u);
  EXPECT_EQ(tokens.next_token(';'), "");

  Line_tokenizer rest("key = value = more ");
  EXPECT_EQ(rest.next_token('='), "key");
  // A '\0' separator matches nothing in this text, so the token is the whole rest, including the
  // second '='.
  EXPECT_EQ(rest.next_token('\0'), "value = more");
  EXPECT_EQ(rest.next_token('\0'), "");

  // A token is capped at 256 characters. The other 44 are discarded rather than returned next, so
  // the following token is "y".
  Line_tokenizer long_piece(std::string(300, 'x') + ";y");
  EXPECT_EQ(long_piece.next_token(';'), std::string(256, 'x'));
  EXPECT_EQ(long_piece.next_token(';'), "y");
}

TEST(ConfigFileTest, ReadsSectionsKeysAndValues) {
  const std::string text =
      "# uploader settings\n"
      "website_name = backup.example\n"
      "\n"
      "port_override=8443\r\n"
      "  # an indented comment\n"
      "url = https://x/?a=b#c\n"
      "no separator here\n"
      "=value without key\n"
      "   =   \n"
      "\xEF\xBB\xBF" "bom=1\n"
      "Case=upper\n"
      "[ second ]\n"
      "\tkey\t=\t tabbed \n"
      "long=" + std::string(300, 'v') + "\n"
      "dup=first\n"
      "dup=second\n"
      "last=no line end";
  const Config_file file = parsed(text);
  struct Row {
    const char* section;
    const char* key;
    int line;
    std::string value;
  };
  const Row rows[] = {
      {"", "website_name", 2, "backup.example"},
      {"", "port_override", 4, "8443"},
      {"", "url", 6, "https://x/?a=b#c"},
      {"", "no separator here", 7, ""},
      {"", "\xEF\xBB\xBF" "bom", 10, "1"},  // a byte-order mark stays part of the key
      {"", "bom", 0, "default"},
      {"", "Case", 11, "upper"},
      {"", "case", 0, "default"},  // case matters
      {"second", "key", 13, "tabbed"},
      {"second", "long", 14, std::string(256, 'v')},
      {"second", "dup", 16, "second"},
      {"second", "last", 17, "no line end"},
      {"missing", "key", 0, "default"},
      {"second", "website_name", 0, "default"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.section) + "/" + row.key);
    // The section and key are echoed back even when nothing was found, so the checks below hold
    // for the default rows too.
    const Config_entry entry = file.lookup(row.section, row.key, "default");
    EXPECT_EQ(entry.section, row.section);
    EXPECT_EQ(entry.key, row.key);
    EXPECT_EQ(entry.line, row.line);
    EXPECT_EQ(entry.value, row.value);
  }
  // Six keys come before the heading. The two lines with nothing before '=' are not stored, and
  // looking up "missing" has not added a section.
  EXPECT_EQ(file.sections().at("").entries.size(), 6u);
  EXPECT_EQ(file.sections().size(), 2u);
  EXPECT_EQ(file.sections().at("second").name, "second");
}

TEST(ConfigFileTest, ARepeatedHeadingKeepsOnlyItsLastBlock) {
  const Config_file file = parsed("[a]\nx=1\ny=2\n[b]\nz=3\n[a]\ny=4\n");
  EXPECT_EQ(file.lookup("a", "x", "-").line, 0);
  EXPECT_EQ(file.lookup("a", "y", "-").value, "4");
  EXPECT_EQ(file.lookup("a", "y", "-").line, 7);
  EXPECT_EQ(file.lookup("b", "z", "-").value, "3");
  EXPECT_TRUE(file.sections().contains(""));  // always there

  // "[]" heads the empty section again and drops what stood before the first heading.
  const Config_file again = parsed("x=1\n[a]\n[]\ny=2\n");
  EXPECT_EQ(again.lookup("", "x", "-").line, 0);
  EXPECT_EQ(again.lookup("", "y", "-").line, 4);
  EXPECT_TRUE(parsed("").sections().contains(""));
}

TEST(ConfigFileTest, HttpHeadersKeepColonsInTheirValues) {
  // Only the first ':' splits a line, which keeps the time 12:34:56 whole in the Date value.
  const Config_file file = parsed(
      "HTTP/1.1 200 OK\r\nDate: Mon, 01 Jan 2024 12:34:56 GMT\r\nContent-Length: 42\r\n"
      "Transfer-Encoding: chunked\r\n\r\n",
      ':', "HTTP response header");
  EXPECT_EQ(file.lookup("", "Date", "").value, "Mon, 01 Jan 2024 12:34:56 GMT");
  EXPECT_EQ(file.lookup("", "Content-Length", "0").as_integer(), 42u);
  EXPECT_EQ(file.lookup("", "Transfer-Encoding", "").value, "chunked");
  // The status line has no colon, so all of it becomes a key with an empty value. Getting ""
  // rather than the default "x" proves that the key was stored.
  EXPECT_EQ(file.lookup("", "HTTP/1.1 200 OK", "x").value, "");
}

TEST(ConfigFileTest, AHeadingWithoutItsBracketNamesTheLine) {
  struct Row {
    const char* name;
    std::string text;
    int line;
  };
  // In the last row the 256-character limit cuts the heading before its ']', so an overlong name
  // is reported as an unclosed heading instead of being silently shortened.
  const Row rows[] = {
      {"after comments and blank lines", "# c\n\nk=v\n[open\n", 4},
      {"first line", "[\n", 1},
      {"text after the bracket", "[a] x\n", 1},
      {"bracket cut off by the length limit", "[" + std::string(300, 'a') + "]\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_error(row.text), "konfigurationsfil \"test.cfg\", linje " + std::to_string(row.line) +
                                         ": forventede afsluttende ']'");
  }
  EXPECT_EQ(parse_error("[ok]\r\n"), "(no error)");
}

TEST(ConfigFileTest, IntegerValues) {
  // The last two values straddle the unsigned 64-bit limit: max is 2^64 - 1 and converts, huge is
  // 2^64 and must be refused rather than wrap to 0.
  const Config_file file = parsed("port=42\nempty=\nspaced=4 2\nletter=42a\nsigned=-1\nplus=+7\nhuge=18446744073709551616\nmax=18446744073709551615\n");
  struct Row {
    const char* key;
    const char* default_value;
    std::string expected;  // the number, or the error text
  };
  // Defaults are converted by the same call but fail with a different text, which has no line
  // number because no line supplied the value. A leading blank is accepted, an inner one is not.
  const Row rows[] = {
      {"port", "", "42"},
      {"plus", "", "7"},
      {"max", "", "18446744073709551615"},
      {"empty", "", "fejl i [], \"empty\" linje 2, værdi \"\": ugyldig"},
      {"spaced", "", "fejl i [], \"spaced\" linje 3, værdi \"4 2\": ugyldig"},
      {"letter", "", "fejl i [], \"letter\" linje 4, værdi \"42a\": ugyldig"},
      {"signed", "", "fejl i [], \"signed\" linje 5, værdi \"-1\": ugyldig"},
      {"huge", "", "fejl i [], \"huge\" linje 7, værdi \"18446744073709551616\": ugyldig"},
      {"absent", "443", "443"},
      {"absent", " 443", "443"},
      {"absent", "4 43", "Fejl i defaultværdien \"4 43\" for [], \"absent\": ugyldig"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    std::string result;
    try {
      result = std::to_string(file.lookup("", row.key, row.default_value).as_integer());
    } catch (const std::runtime_error& e) {
      result = e.what();
    }
    EXPECT_EQ(result, row.expected);
  }
  const Config_file sections = parsed("[net]\nport=x\n");
  try {
    (void)sections.lookup("net", "port", "1").as_integer();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "fejl i [net], \"port\" linje 2, værdi \"x\": ugyldig");
  }
}

TEST(ConfigFileTest, ReadsFilesByPath) {
  testing::Temp_folder folder;
  const auto path = folder / "uploader.cfg";
  testing::write_bytes(path, "target_override = 127.0.0.1\nport_override = 9000\n[x\n");
  try {
    Config_file file(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "konfigurationsfil \"" + path.string() + "\", linje 3: forventede afsluttende ']'");
  }
  testing::write_bytes(path, "target_override = 127.0.0.1\nport_override = 9000\n");
  const Config_file file(path);
  EXPECT_EQ(file.name(), path.string());
  EXPECT_EQ(file.lookup("", "target_override", "").value, "127.0.0.1");
  EXPECT_EQ(file.lookup("", "port_override", "").as_integer(), 9000u);

  const auto missing = folder / "missing.cfg";
  try {
    // A file that can't be opened throws instead of yielding an empty configuration.
    Config_file none(missing);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Kunne ikke åbne filen \"" + missing.string() + "\"");
  }
}

}  // namespace
}  // namespace sarnik
