// Checks the installation content that ships beside the program: the standard
// charts, the VAT codes, the business authority's chart, the invoice templates
// and the help and text files. The program reads these at start and when a book
// is created, so a slip in them stops every user; these tests hold the files to
// the rules the program's readers and the start-up chart check apply. Most
// checks read the files with a small reader of their own, so they cover rules
// whose engine readers are not built yet; where an engine reader exists, the
// files are also run through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_engine/layout.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

using Record = std::vector<std::string>;

// Slips found while a file is read. The loaders collect them instead of
// failing, so each rule is reported once, by the test that owns it, and the
// other tests still see the data.
struct Findings {
  std::vector<std::string> list;
  // Notes a slip and lets the caller go on. Code after a failed check must therefore cope with the
  // bad value itself, by a default or by skipping the line.
  void check(bool ok, const std::string& what) {
    if (!ok) list.push_back(what);
  }
};

std::string joined(const Findings& findings) {
  std::string text;
  for (const auto& what : findings.list) text += what + "\n";
  return text;
}

// The tests read the files in the source tree, not an installed copy.
const fs::path installation_dir = fs::path(KOLVARO_SOURCE_DIR) / "installation";

// Reads in binary mode, so carriage returns and a byte-order mark reach the checks as stored. A
// file that cannot be opened fails the running test and gives empty text; the caller goes on,
// since a fatal assertion cannot be used in a function that returns a value.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_strict_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes that must follow the lead byte.
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII
      // characters.
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // Reached by a continuation byte without a lead, by C0 and C1, and by F5 and above.
      return false;
    }
    // The last byte of the sequence would stand at i + extra, so a character cut off by the end of
    // the text is refused before it is read.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: Ø is C3 98, which gives (3 << 6) | 0x18 = 0xD8.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone cannot rule these out. E0 80 80 would decode to 0, an overlong form, and
    // F4 90 80 80 to 0x110000, just above the limit.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// Decodes without validating, so the values mean something only for text that passes
// is_strict_utf8. Malformed text still cannot be read past its end. Its main use is counting
// characters: "Øre" is four bytes but three code points.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> result;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    result.push_back(cp);
    i += extra + 1;
  }
  return result;
}

// The characters that can be drawn on an invoice page (Windows-1252's printable set).
bool is_cp1252_printable(char32_t cp) {
  // The characters that Windows-1252 places in the bytes 80 to 9F. Their code points lie outside
  // Latin-1, so the ranges below cannot cover them.
  static const std::set<char32_t> upper_block = {
      0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
      0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  // A line feed is not in the set; the template test allows it separately.
  return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF) || upper_block.count(cp) != 0;
}

// Lower-cases the way names and shortcuts are compared: ASCII and the Latin-1
// capitals that Danish names use.
std::string key_of(std::string_view text) {
  // Blanks and tabs around the text do not count in a comparison; a text of nothing else gives an
  // empty key.
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  const std::string trimmed = first == std::string_view::npos ? std::string() : std::string(text.substr(first, last - first + 1));
  std::string result;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const auto c = static_cast<unsigned char>(trimmed[i]);
    if (c >= 'A' && c <= 'Z') {
      result += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < trimmed.size()) {
      // After the lead byte C3, the capitals À to Þ have second bytes 80 to 9E and their small
      // letters lie 0x20 higher: Ø is C3 98 and ø is C3 B8. 97 is the multiplication sign, which
      // has no small form.
      auto next = static_cast<unsigned char>(trimmed[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) next = static_cast<unsigned char>(next + 0x20);
      result += static_cast<char>(c);
      result += static_cast<char>(next);
      // The second byte is already written, so the loop must not treat it as a character of its
      // own.
      ++i;
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

struct Csv_line {
  // Counted from 1 in the file, so a message can name the line even when earlier lines were left
  // out.
  int number = 0;
  Record fields;
};

// Splits one line of the program's CSV dialect (';', fields in double quotes
// with doubled inner quotes). Records whether every non-empty field was quoted,
// as the program's writer does. Returns nothing for a line that does not split.
std::optional<Record> split_csv(std::string_view line, bool& all_quoted) {
  Record fields;
  // Empty fields leave this true; the first unquoted field with content clears it.
  all_quoted = true;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ';') {
      // A separator met where a field should start means an empty field. A separator at the very
      // end of the line only closes the field before it: "a;" gives one field and "a;;" two.
      // Callers read missing trailing fields through field().
      fields.emplace_back();
      ++i;
      continue;
    }
    std::string field;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          // A doubled quote inside a quoted field stands for one quote and does not close the
          // field.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        field += line[i++];
      }
      if (!closed) return std::nullopt;
      // Only a separator or the end of the line may follow a closing quote.
      if (i < line.size() && line[i] != ';') return std::nullopt;
      if (i < line.size()) ++i;
    } else {
      all_quoted = false;
      // Without another separator find() gives npos, which min() turns into the end of the line.
      const std::size_t end = std::min(line.find(';', i), line.size());
      field = std::string(line.substr(i, end - i));
      i = end < line.size() ? end + 1 : end;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// Reads a CSV file as the program's reader would, and checks the file's form
// on the way: UTF-8 without byte-order mark, LF line ends, no control
// characters, fields quoted and free of surrounding blanks, within the
// reader's length limits.
std::vector<Csv_line> read_csv(const fs::path& path, Findings& findings) {
  const std::string text = read_file(path);
  const std::string name = path.filename().string();
  findings.check(is_strict_utf8(text), name + " is not UTF-8");
  // A byte-order mark would become part of the first field, and the header would then no longer
  // match.
  findings.check(text.rfind("\xEF\xBB\xBF", 0) != 0, name + " starts with a byte-order mark");
  // Checked on the raw text, because getline reads a last line without a line end just like the
  // others.
  findings.check(!text.empty() && text.back() == '\n', name + " does not end with a line end");
  std::vector<Csv_line> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = name + " line " + std::to_string(number);
    // getline leaves a carriage return on the line, so this also reports CRLF line ends, as well
    // as tabs. The cast keeps the bytes of Danish letters from counting as negative values below
    // 0x20.
    findings.check(std::none_of(line.begin(), line.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                   where + " holds a control character");
    // The limits count characters, not bytes, so Danish letters do not use up twice the room.
    findings.check(code_points(line).size() <= 4096, where + " is longer than a line may be");
    bool all_quoted = true;
    const auto fields = split_csv(line, all_quoted);
    findings.check(fields.has_value(), where + " does not split: " + line);
    // The line is left out of the result but keeps its number, so later messages still point to
    // the right place.
    if (!fields) continue;
    findings.check(all_quoted, where + " has an unquoted field");
    for (const auto& field : *fields) {
      findings.check(code_points(field).size() <= 256, where + " has a field longer than 256 characters");
      findings.check(field.empty() || (field.front() != ' ' && field.back() != ' '),
                     where + " has a field with blanks at an end: \"" + field + "\"");
    }
    // An empty line splits into no fields and is kept, so the loaders' checks of the field count
    // report it.
    lines.push_back({number, *fields});
  }
  return lines;
}

// Lets a record end early: a missing field reads as empty, the same as one written empty.
std::string field(const Record& record, std::size_t index) {
  return index < record.size() ? record[index] : std::string();
}

// A whole number within bounds, written as plain digits; nothing otherwise.
std::optional<long> plain_number(const std::string& text, long lowest, long highest) {
  // At most nine digits, so the value fits even a 32-bit long and stol cannot overflow. Signs and
  // blanks are refused, leading zeros are not: "0010" gives 10.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const long value = std::stol(text);
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------
// The business authority's chart

struct Erst_line {
  // Empty for a line that accounts may refer to.
  std::string marker;
  std::string title;
};

struct Erst_chart {
  std::map<long, Erst_line> lines;
  // Zero means that the title has not been found; valid numbers start at 1.
  long assets = 0;
  long liabilities = 0;
  long cash_difference = 0;
};

// Reads the chart independently of the engine's reader. A bad line adds a finding and the load
// goes on, so one run reports the slips of the whole file.
Erst_chart load_erst_chart(Findings& findings) {
  Erst_chart chart;
  long previous = 0;
  for (const auto& [number, record] : read_csv(installation_dir / "ERST_kontoplan.csv", findings)) {
    const std::string where = "ERST_kontoplan.csv line " + std::to_string(number);
    findings.check(record.size() == 3, where + " does not have three fields");
    const auto erst = plain_number(field(record, 0), 1, 9999);
    findings.check(erst.has_value(), where + " has no valid number");
    // Without a number the line has no key in the map, so nothing more can be done with it.
    if (!erst) continue;
    findings.check(*erst > previous, where + " is out of sequence");
    // Moves on even after a number out of sequence, so each line is compared with the one just
    // before it. In 5, 3, 4 only the 3 is reported.
    previous = *erst;
    const Erst_line line{field(record, 1), field(record, 2)};
    // Pairs each special title with the member that takes its number. Titles are compared byte for
    // byte, so another letter case does not count.
    const std::pair<const char*, long*> specials[] = {{"AKTIVER", &chart.assets},
                                                      {"PASSIVER", &chart.liabilities},
                                                      {"Øreafrunding/kassedifferencer", &chart.cash_difference}};
    for (const auto& [title, slot] : specials) {
      if (line.title == title) {
        findings.check(*slot == 0, where + ": " + title + " is defined twice");
        *slot = *erst;
      }
    }
    chart.lines[*erst] = line;
  }
  return chart;
}

// For tests that need only the data. The findings are dropped here, because the test that reads
// the chart with its own Findings reports them.
Erst_chart load_erst_chart() {
  Findings ignored;
  return load_erst_chart(ignored);
}

TEST(InstallationErstChartTest, ReadsAsTheStandardChartWithItsThreeSpecialLines) {
  Findings findings;
  const Erst_chart chart = load_erst_chart(findings);
  // Comes before the fatal checks, so the list of slips is printed even when a special line is
  // missing.
  EXPECT_TRUE(findings.list.empty()) << joined(findings);
  ASSERT_NE(chart.assets, 0) << "no line titled AKTIVER";
  ASSERT_NE(chart.liabilities, 0) << "no line titled PASSIVER";
  ASSERT_NE(chart.cash_difference, 0) << "no line titled Øreafrunding/kassedifferencer";
  EXPECT_LT(chart.assets, chart.liabilities);
  // The section lines are headings; the rounding line must take references and
  // lies among the operating lines, where a cash difference is booked.
  EXPECT_FALSE(chart.lines.at(chart.assets).marker.empty());
  // A marker keeps accounts from referring to the section lines themselves.
  EXPECT_FALSE(chart.lines.at(chart.liabilities).marker.empty());
  EXPECT_TRUE(chart.lines.at(chart.cash_difference).marker.empty());
  // Lines below AKTIVER are the operating section, so this places the rounding line there.
  EXPECT_LT(chart.cash_difference, chart.assets);
}

TEST(InstallationErstChartTest, MarkersAreHeadingsOrSumsAndEverySectionHasReportableLines) {
  const Erst_chart chart = load_erst_chart();
  // Zero bounds would sort the lines into the wrong sections, so the test stops here without them.
  ASSERT_NE(chart.assets, 0);
  ASSERT_NE(chart.liabilities, 0);
  std::set<std::string> titles;
  int operating = 0, assets = 0, liabilities = 0;
  for (const auto& [number, line] : chart.lines) {
    EXPECT_TRUE(line.marker.empty() || line.marker == "Overskrift" || line.marker == "Sum")
        << number << " has the marker " << line.marker;
    EXPECT_FALSE(line.title.empty()) << number;
    EXPECT_TRUE(titles.insert(line.title).second) << "title used twice: " << line.title;
    // Headings and sums cannot take references and do not count towards the sections. Their titles
    // are still checked above.
    if (!line.marker.empty()) continue;
    if (number < chart.assets)
      ++operating;
    else if (number > chart.assets && number < chart.liabilities)
      ++assets;
    else if (number > chart.liabilities)
      ++liabilities;
  }
  // These are floors, not exact counts: lines may come and go, but a section that has lost much of
  // its content fails.
  EXPECT_GE(operating, 30);
  EXPECT_GE(assets, 20);
  EXPECT_GE(liabilities, 20);
}

// ---------------------------------------------------------------------------
// Standard charts of accounts

struct Account {
  int line = 0;
  // Zero stands for a number that could not be read; the same holds for sum_from and erst, where
  // it also means none given.
  long number = 0;
  std::string name;
  std::string type;
  // The shortcut from the Genvej column comes first, followed by those from the last column.
  std::vector<std::string> shortcuts;
  std::string vat_code;
  long sum_from = 0;
  bool show_balance = false;
  long erst = 0;

  bool is_text() const { return type == "t"; }
  // Covers si, so, sa, sp and sk, the two-letter codes that load_chart accepts.
  bool is_sum() const { return type.size() == 2 && type[0] == 's'; }
  // The accounts that can carry an ERST number and a daybook balance; load_chart reports either on
  // a sum or text account.
  bool is_regular() const { return type == "i" || type == "o" || type == "a" || type == "p"; }
  bool is_operating() const { return type == "i" || type == "o"; }
  bool is_status() const { return type == "a" || type == "p"; }
};

struct Chart {
  std::string file;
  std::vector<Account> accounts;
  std::map<std::string, long> keys;  // name and shortcut keys of non-text accounts

  // Returns null for an unknown number. The pointer goes into the accounts vector, so it is good
  // only while the chart lives and the vector is not changed.
  const Account* by_number(long number) const {
    for (const auto& account : accounts)
      if (account.number == number) return &account;
    return nullptr;
  }
  // The account a text names: a name or shortcut first, then a number.
  const Account* resolve(const std::string& text) const {
    // The key lookup ignores letter case and surrounding blanks. It comes first, so an account
    // named with digits would win over the account with that number.
    const auto key = keys.find(key_of(text));
    if (key != keys.end()) return by_number(key->second);
    const auto number = plain_number(text, 1, 99999);
    return number ? by_number(*number) : nullptr;
  }
};

// Compared as a whole with the first line of each chart, so both the spelling and the order of the
// columns count.
const std::vector<std::string> chart_header = {"Kontonummer",          "Tekst",
                                               "Kontotype",            "Genvej",
                                               "Momskode",             "Sum fra",
                                               "Saldo i kladdevindue", "ERST kontonummer",
                                               "Yderligere genveje"};

std::vector<fs::path> chart_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(installation_dir / "kontoplaner")) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension was lower-cased above, so .CSV counts too; other files in the folder are
    // passed over.
    if (extension == ".csv") files.push_back(entry.path());
  }
  // A directory lists its entries in no fixed order; sorting keeps the order of charts and
  // messages the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads one standard chart by the record rules of the chart file and checks
// each rule on the way, naming the file and line of every slip.
Chart load_chart(const fs::path& path, Findings& findings) {
  // A field that breaks a rule is reported and replaced by a default, and the account is still
  // kept. Later tests therefore see as many accounts as there are records.
  Chart chart;
  chart.file = path.filename().string();
  const auto lines = read_csv(path, findings);
  findings.check(!lines.empty(), chart.file + " is empty");
  // Needed before front() below, which must not be called on an empty vector.
  if (lines.empty()) return chart;
  findings.check(lines.front().fields == chart_header, chart.file + " has another header");
  long previous = 0;
  // Starts after the header line, whether or not that line was right.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& [line, record] = lines[i];
    const std::string where = chart.file + " line " + std::to_string(line);
    // Number, name and type are required; the other columns may be left off at the end of a line.
    findings.check(record.size() >= 3 && record.size() <= 9, where + " does not have three to nine fields");
    Account account;
    account.line = line;
    const auto number = plain_number(field(record, 0), 1, 99999);
    findings.check(number.has_value(), where + ": invalid account number");
    // An unreadable number becomes 0, which also fails the sequence check below, and the next
    // account is then compared with 0.
    account.number = number.value_or(0);
    account.name = field(record, 1);
    account.type = field(record, 2);
    if (!field(record, 3).empty()) account.shortcuts.push_back(field(record, 3));
    account.vat_code = field(record, 4);
    // Any text in this column switches the balance on; only an empty field leaves it off.
    account.show_balance = !field(record, 6).empty();
    if (!field(record, 7).empty()) {
      const auto erst = plain_number(field(record, 7), 1, 9999);
      findings.check(erst.has_value(), where + ": invalid ERST number");
      account.erst = erst.value_or(0);
    }
    // The last column can hold several shortcuts with ';' between them, which works because the
    // field itself is quoted.
    std::string more = field(record, 8);
    std::size_t start = 0;
    while (start < more.size()) {
      const std::size_t end = std::min(more.find(';', start), more.size());
      // Stops at the first empty piece: "&a;&b" gives two shortcuts, "&a;;&b" only the first.
      if (end == start) break;
      account.shortcuts.push_back(more.substr(start, end - start));
      start = end + 1;
    }

    static const std::set<std::string> types = {"i", "o", "a", "p", "si", "so", "sa", "sp", "sk", "t"};
    findings.check(types.count(account.type) != 0, where + ": account type \"" + account.type + "\"");
    findings.check(!(account.name.empty()), where + ": name missing");
    findings.check(!(account.is_text() && !account.shortcuts.empty()), where + ": shortcut on a text account");
    // The code "-" counts as a VAT code here, so it too may stand only on operating accounts.
    findings.check(!(!account.vat_code.empty() && !account.is_operating()), where + ": VAT code on a status, sum or text account");
    findings.check(!(account.erst != 0 && !account.is_regular()), where + ": ERST number on a sum or text account");
    findings.check(!(account.show_balance && !account.is_regular()), where + ": daybook balance on a sum or text account");
    if (account.is_sum()) {
      const auto from = plain_number(field(record, 5), 1, 99999);
      findings.check(from.has_value(), where + ": sum account without Sum fra");
      account.sum_from = from.value_or(0);
      // A missing Sum fra gives 0, which passes this check when the account number is valid, so
      // the slip is reported once, by the check above.
      findings.check(account.sum_from < account.number, where + ": Sum fra not below the account");
    } else {
      findings.check(field(record, 5).empty(), where + ": Sum fra on an account that sums nothing");
    }
    findings.check(account.number > previous, where + ": account number out of sequence");
    previous = account.number;

    // Text accounts stay out of the key index, so their headings may repeat a name that is in use.
    if (!account.is_text()) {
      std::vector<std::string> texts = {account.name};
      texts.insert(texts.end(), account.shortcuts.begin(), account.shortcuts.end());
      for (const auto& text : texts) {
        findings.check(text.find(';') == std::string::npos, where + ": ';' in \"" + text + "\"");
        // emplace keeps the first holder of a key, so "at" names the account that already has it.
        // A shortcut equal to the account's own name, apart from letter case, is reported as well.
        const auto [at, fresh] = chart.keys.emplace(key_of(text), account.number);
        findings.check(fresh, where + ": \"" + text + "\" is already used by account " + std::to_string(at->second));
      }
    }
    // Comes after the last use of the account. The index stores numbers rather than pointers, so
    // it stays right when the vector grows.
    chart.accounts.push_back(std::move(account));
  }
  return chart;
}

std::vector<Chart> load_charts(Findings& findings) {
  std::vector<Chart> charts;
  for (const auto& path : chart_files()) charts.push_back(load_chart(path, findings));
  return charts;
}

// Gives the charts without their findings; the test of the record rules loads them again and
// reports those.
std::vector<Chart> load_charts() {
  Findings ignored;
  return load_charts(ignored);
}

TEST(InstallationChartsTest, AtLeastTwoChartsEachPassingTheRecordRules) {
  Findings findings;
  const auto charts = load_charts(findings);
  EXPECT_TRUE(findings.list.empty()) << joined(findings);
  ASSERT_GE(charts.size(), 2u);
  for (const auto& chart : charts) {
    int regular = 0;
    // Only accounts that take postings count towards the floor of 40, so a chart made up mostly of
    // headings and sums fails.
    for (const auto& account : chart.accounts) regular += account.is_regular() ? 1 : 0;
    EXPECT_GE(regular, 40) << chart.file;
  }
}

TEST(InstallationChartsTest, OperatingAccountsComeBeforeStatusAccounts) {
  // A status account followed by an operating account makes the program warn
  // about the year-end close; a standard chart must not start with that warning.
  for (const auto& chart : load_charts()) {
    // Starts afresh for each chart. Sum and text accounts in between do not reset it, and each
    // operating account after a status account gives its own failure.
    const Account* last_status = nullptr;
    for (const auto& account : chart.accounts) {
      if (account.is_status()) last_status = &account;
      if (account.is_operating() && last_status != nullptr)
        ADD_FAILURE() << chart.file << ": status account " << last_status->number
                      << " is followed by operating account " << account.number;
    }
  }
}

TEST(InstallationChartsTest, EveryRegularAccountReportsUnderAnErstLineOfItsKind) {
  const Erst_chart erst = load_erst_chart();
  ASSERT_NE(erst.assets, 0);
  ASSERT_NE(erst.liabilities, 0);
  for (const auto& chart : load_charts()) {
    for (const auto& account : chart.accounts) {
      if (!account.is_regular()) continue;
      const std::string where = chart.file + " account " + std::to_string(account.number);
      // Fatal, as is the check of the lookup below: the iterator may be used only when the line
      // exists. The first such account ends the whole test.
      ASSERT_NE(account.erst, 0) << where << " has no ERST account";
      const auto line = erst.lines.find(account.erst);
      ASSERT_NE(line, erst.lines.end()) << where << " refers to missing ERST " << account.erst;
      EXPECT_TRUE(line->second.marker.empty()) << where << " refers to " << account.erst << ", marked "
                                               << line->second.marker;
      if (account.is_operating()) {
        // The three branches repeat the sections of the ERST chart: below AKTIVER, between AKTIVER
        // and PASSIVER, and above PASSIVER. The bounds are strict, so the section lines themselves
        // do not qualify.
        EXPECT_LT(account.erst, erst.assets) << where << " is not an operating line";
      } else if (account.type == "a") {
        EXPECT_TRUE(account.erst > erst.assets && account.erst < erst.liabilities) << where;
      } else {
        EXPECT_GT(account.erst, erst.liabilities) << where << " is not a liability line";
      }
    }
  }
}

TEST(InstallationChartsTest, EngineReadsTheErstChartAndAcceptsEveryMappingAsAtStartUp) {
  // What the main window does when it is built: read the standard chart, then
  // check every account of every installed chart against it.
  ERST_chart chart;
  try {
    chart = read_erst_chart_file(installation_dir / "ERST_kontoplan.csv");
  } catch (const std::exception& e) {
    // Returns from the test, so the comparisons below never run on an unfilled chart.
    FAIL() << e.what();
  }
  // Compares the engine's reader with the small reader above; a line that only one of them accepts
  // shows up as a different count.
  EXPECT_EQ(chart.accounts.size(), load_erst_chart().lines.size());
  EXPECT_EQ(chart.at(chart.rounding_account()).text, "Øreafrunding/kassedifferencer");
  for (const auto& installed : load_charts()) {
    for (const auto& account : installed.accounts) {
      try {
        // Unlike the test above, this also passes sum and text accounts through. A zero ERST
        // number is handed over as a default number, which stands for no reference.
        check_erst_mapping(chart, Account_number(account.number), parse_account_type(account.type),
                           account.erst != 0 ? ERST_account_number(account.erst) : ERST_account_number());
      } catch (const std::exception& e) {
        // Caught for each account, so one refused mapping does not hide the others.
        ADD_FAILURE() << installed.file << ": " << e.what();
      }
    }
  }
}

TEST(InstallationChartsTest, SumAccountsStartAtAnAccountOfTheChart) {
  // The balance view heads a sum with its Sum fra account; a dangling one
  // would leave the range without its heading.
  for (const auto& chart : load_charts()) {
    for (const auto& account : chart.accounts) {
      if (account.is_sum()) {
        EXPECT_NE(chart.by_number(account.sum_from), nullptr)
            << chart.file << " account " << account.number << " sums from missing " << account.sum_from;
      }
    }
  }
}

TEST(InstallationChartsTest, YearEndCloseFindsItsTwoResultAccounts) {
  for (const auto& chart : load_charts()) {
    const Account* result = chart.resolve("&pr");
    // The shortcut is tried first and the name second, so a chart may leave out the shortcut as
    // long as it keeps the name.
    if (result == nullptr) result = chart.resolve("periodens resultat");
    ASSERT_NE(result, nullptr) << chart.file;
    EXPECT_EQ(result->type, "si") << chart.file;
    const Account* carried = chart.resolve("&or");
    // key_of turns Å into å, so the name is also found when it begins with a capital.
    if (carried == nullptr) carried = chart.resolve("årets resultat");
    ASSERT_NE(carried, nullptr) << chart.file;
    EXPECT_EQ(carried->type, "p") << chart.file;
    // Opening entries balance only when the result sums every operating account.
    for (const auto& account : chart.accounts) {
      if (account.is_operating()) {
        // A sum covers its Sum fra account up to, but not including, its own number. With Sum fra
        // 1000 and number 3999, account 1000 is inside and 4000 is not.
        EXPECT_TRUE(account.number >= result->sum_from && account.number < result->number)
            << chart.file << " account " << account.number << " lies outside the period's result";
      }
    }
  }
}

TEST(InstallationChartsTest, DebtorChartCanSwitchOnDebtorAccounting) {
  bool found = false;
  for (const auto& chart : load_charts()) {
    // Names of the invoice-number form would block the switch in every chart.
    for (const auto& account : chart.accounts) {
      // The name and the shortcuts are both tested. An F followed by a digit is refused, as in
      // "F12", while "Fragt" passes.
      std::vector<std::string> texts = {account.name};
      texts.insert(texts.end(), account.shortcuts.begin(), account.shortcuts.end());
      for (const auto& text : texts)
        EXPECT_FALSE(text.size() >= 2 && (text[0] == 'F' || text[0] == 'f') && text[1] >= '0' && text[1] <= '9')
            << chart.file << " account " << account.number << ": \"" << text << "\"";
    }
    const auto key = chart.keys.find("&deb");
    // A chart without the shortcut is allowed; one chart that has it is enough for the check at
    // the end.
    if (key == chart.keys.end()) continue;
    found = true;
    const Account* debtors = chart.by_number(key->second);
    ASSERT_NE(debtors, nullptr);
    EXPECT_EQ(debtors->type, "a") << chart.file;
    // The account may have this one shortcut and no other.
    EXPECT_EQ(debtors->shortcuts, std::vector<std::string>{"&deb"}) << chart.file;
  }
  EXPECT_TRUE(found) << "no standard chart has the debtor collective account";
}

// ---------------------------------------------------------------------------
// VAT codes

struct Vat_spec {
  std::string code;
  std::string account;
  // Kept as text in the form year-month-day, so comparing two strings also compares the dates.
  std::string valid_from;
  double percentage = 0;
  // The share of the VAT that can be deducted, from 0 to 1; 0.25 is a quarter.
  double factor = 1;
};

// A number in the file's decimal form (point or comma); nothing when the
// whole text is not one.
std::optional<double> parse_decimal(std::string text) {
  // The text is a copy, so the comma can be replaced here and one number format is enough below.
  std::replace(text.begin(), text.end(), ',', '.');
  std::istringstream in(text);
  // The classic locale makes the point the decimal sign, whatever locale the process has set.
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  // Anything left after the number refuses the whole text, so "25%" gives nothing.
  if (!in || in.peek() != EOF) return std::nullopt;
  return value;
}

bool is_valid_iso_date(const std::string& text) {
  // The length is tested first, which makes the fixed positions used here and below valid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto year = plain_number(text.substr(0, 4), 1900, 2099);
  const auto month = plain_number(text.substr(5, 2), 1, 12);
  const auto day = plain_number(text.substr(8, 2), 1, 31);
  if (!year || !month || !day) return false;
  // February stands with 29 days; the return statement lowers it to 28 outside leap years. So
  // 2024-02-29 is valid and 2023-02-29 is not.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  return *day <= (*month == 2 && !leap ? 28 : days[*month - 1]);
}

std::vector<Vat_spec> load_vat_codes(Findings& findings) {
  const auto lines = read_csv(installation_dir / "momskoder.csv", findings);
  findings.check(!lines.empty(), "momskoder.csv is empty");
  if (lines.empty()) return {};
  findings.check(lines.front().fields == Record{"momskode", "momskonto", "gyldig fra", "procentsats",
                                                "fradragsfaktor", "kommentar"},
                 "momskoder.csv has another header");
  std::vector<Vat_spec> specs;
  std::map<std::string, std::string> account_of_code;
  // A code may return with a new date, which is how a rate changes over time, but the pair of code
  // and date must be unique.
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& [line, record] = lines[i];
    const std::string where = "momskoder.csv line " + std::to_string(line);
    findings.check(record.size() == 6, where + " does not have six fields");
    const auto percentage = parse_decimal(field(record, 3));
    const auto factor = parse_decimal(field(record, 4));
    findings.check(percentage && *percentage >= 0 && *percentage <= 100, where + ": bad percentage");
    findings.check(factor && *factor >= 0 && *factor <= 1, where + ": bad deduction factor");
    // An unreadable number becomes -1, which lies outside both valid ranges and so cannot pass for
    // a real rate or factor.
    const Vat_spec spec{field(record, 0), field(record, 1), field(record, 2), percentage.value_or(-1),
                        factor.value_or(-1)};
    findings.check(!spec.code.empty(), where + ": empty code");
    findings.check(spec.code != "-", where + ": the code - is reserved");
    findings.check(code_points(spec.code).size() <= 5, where + ": code longer than five characters");
    std::string upper = spec.code;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    findings.check(spec.code == upper, where + ": codes are stored in capitals");
    findings.check(is_valid_iso_date(spec.valid_from), where + ": bad date " + spec.valid_from);
    findings.check(seen.emplace(spec.code, spec.valid_from).second, where + ": same code and date twice");
    // The first row of a code fixes its VAT account. Later rows may change the percentage and the
    // factor, but not the account.
    const auto [at, fresh] = account_of_code.emplace(spec.code, spec.account);
    findings.check(fresh || at->second == spec.account, where + ": the VAT account differs from earlier rows");
    specs.push_back(spec);
  }
  return specs;
}

std::vector<Vat_spec> load_vat_codes() {
  Findings ignored;
  return load_vat_codes(ignored);
}

TEST(InstallationVatCodesTest, FileReadsAsVatCodes) {
  Findings findings;
  // Loads first, because this call is what fills the findings checked on the next line.
  EXPECT_FALSE(load_vat_codes(findings).empty());
  EXPECT_TRUE(findings.list.empty()) << joined(findings);
}

TEST(InstallationVatCodesTest, OffersTheCodesASmallDanishBusinessNeeds) {
  struct Expected {
    const char* code;
    double percentage;
    double factor;
    const char* account;
  };
  // What each code must do at today's rates: sales and purchase VAT, the
  // reverse-charge purchases from abroad (booked without VAT, the VAT posted
  // separately), exempt sales and entertainment with a quarter deductible.
  const Expected expected[] = {
      {"S25", 25, 1, "Salgsmoms"},
      {"K25", 25, 1, "Købsmoms"},
      {"EUV", 0, 1, "Moms af varekøb i EU"},
      {"EUY", 0, 1, "Moms af ydelseskøb i udlandet"},
      {"MF", 0, 1, "Salgsmoms"},
      {"REP", 25, 0.25, "Købsmoms"},
  };
  const auto specs = load_vat_codes();
  for (const auto& row : expected) {
    // Picks the row with the latest date for the code, without looking at the current day. A row
    // dated ahead is therefore the one compared as soon as it is added.
    const Vat_spec* latest = nullptr;
    for (const auto& spec : specs)
      if (spec.code == row.code && (latest == nullptr || spec.valid_from > latest->valid_from)) latest = &spec;
    ASSERT_NE(latest, nullptr) << row.code;
    // Exact comparison works here, because 0, 0.25, 1 and 25 have exact binary values.
    EXPECT_EQ(latest->percentage, row.percentage) << row.code;
    EXPECT_EQ(latest->factor, row.factor) << row.code;
    EXPECT_EQ(latest->account, row.account) << row.code;
  }
}

TEST(InstallationVatCodesTest, VatAccountsAndAccountCodesMeetInEveryChart) {
  const auto specs = load_vat_codes();
  std::set<std::string> codes;
  for (const auto& spec : specs) codes.insert(spec.code);
  for (const auto& chart : load_charts()) {
    for (const auto& spec : specs) {
      // The VAT codes name their account by text, so each chart must have that name or shortcut.
      // Renaming a VAT account in one chart breaks the link.
      const Account* account = chart.resolve(spec.account);
      ASSERT_NE(account, nullptr) << chart.file << " lacks VAT account \"" << spec.account << "\" of " << spec.code;
      EXPECT_EQ(account->type, "p") << chart.file << ": VAT account " << account->number;
    }
    for (const auto& account : chart.accounts) {
      // "-" is reserved and cannot be defined in the VAT file, so it is not looked up there.
      if (!account.vat_code.empty() && account.vat_code != "-") {
        EXPECT_TRUE(codes.count(account.vat_code) != 0)
            << chart.file << " account " << account.number << " uses undefined VAT code " << account.vat_code;
      }
    }
  }
}

TEST(InstallationVatCodesTest, EngineChartOfEveryStandardChartTakesAllAccountsAndFindsTheVatAccounts) {
  // Builds each chart as the engine holds it, with its own name index and
  // Danish letter case, and looks every code's VAT account up the way the
  // daybook check and the invoice calculation do.
  const auto specs = load_vat_codes();
  for (const auto& installed : load_charts()) {
    // A new layout for each chart, since the charts use the same names and may share numbers.
    Layout layout;
    for (const auto& account : installed.accounts) {
      try {
        // Zero for the sum start or the ERST number is passed on as a default number, meaning
        // none.
        layout.add_account(Account_description(
            Account_number(account.number), account.name, parse_account_type(account.type), account.shortcuts,
            account.vat_code, account.sum_from != 0 ? Account_number(account.sum_from) : Account_number(),
            account.show_balance, account.erst != 0 ? ERST_account_number(account.erst) : ERST_account_number()));
      } catch (const std::exception& e) {
        ADD_FAILURE() << installed.file << " account " << account.number << ": " << e.what();
      }
    }
    // Also catches an account that went missing without an exception.
    EXPECT_EQ(layout.size(), installed.accounts.size()) << installed.file;
    for (const auto& spec : specs) {
      const Account_description vat_account = layout.get(std::string_view(spec.account));
      EXPECT_TRUE(vat_account.is_valid()) << installed.file << ": " << spec.code << " -> " << spec.account;
      // The engine's counterpart of the type p that the test above asks for.
      EXPECT_EQ(vat_account.type, Account_type::liability) << installed.file << ": " << spec.account;
    }
  }
}

// ---------------------------------------------------------------------------
// Installation items, templates and texts

TEST(InstallationItemsTest, EveryItemTheProgramRequiresIsThere) {
  struct Item {
    const char* path;
    bool folder;
  };
  // These names must match the files in the installation folder; a renamed item needs its row
  // changed here too.
  const Item items[] = {
      {"help", true},
      {"help/Kolvaro.html", false},
      {"kontoplaner", true},
      {"momskoder.csv", false},
      {"betingelser.txt", false},
      {"tredjepartslicenser.txt", false},
      {"versionshistorik.txt", false},
      {"fakturaskabelon", true},
      {"fakturaskabelon/toptekst.txt", false},
      {"fakturaskabelon/adresse.txt", false},
      {"fakturaskabelon/udsteder.txt", false},
      {"fakturaskabelon/betaling_overf.txt", false},
      {"fakturaskabelon/betaling_fik.txt", false},
      {"fakturaskabelon/bundtekst.txt", false},
      {"ERST_kontoplan.csv", false},
  };
  for (const auto& item : items) {
    const fs::path path = installation_dir / item.path;
    // Checks the kind as well as the presence: a folder where a file should be fails.
    EXPECT_TRUE(item.folder ? fs::is_directory(path) : fs::is_regular_file(path)) << item.path;
  }
}

TEST(InstallationItemsTest, TextsAreNonEmptyUtf8) {
  for (const char* name : {"betingelser.txt", "tredjepartslicenser.txt", "versionshistorik.txt", "help/Kolvaro.html"}) {
    const std::string text = read_file(installation_dir / name);
    // The floor of 500 bytes catches a file that is there but holds next to nothing.
    EXPECT_GT(text.size(), 500u) << name;
    EXPECT_TRUE(is_strict_utf8(text)) << name;
    EXPECT_EQ(text.find('\r'), std::string::npos) << name;
  }
  const std::string help = read_file(installation_dir / "help/Kolvaro.html");
  // Without the character set a browser could show the Danish letters wrongly when the page is
  // opened from disk.
  EXPECT_NE(help.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(help.find("<html lang=\"da\">"), std::string::npos);
}

// The help's key table row of a key: the text of its second cell; empty when
// the table has no row for it.
std::string help_key_row(const std::string& help, const std::string& key) {
  // Matches the markup literally, so the help must keep its key rows in this form: one key in the
  // first cell, and no blanks or attributes between the tags.
  const std::string row = "<tr><td><kbd>" + key + "</kbd></td><td>";
  const std::size_t at = help.find(row);
  if (at == std::string::npos) return {};
  const std::size_t start = at + row.size();
  return help.substr(start, help.find("</td>", start) - start);
}

// The help says what the program does: F12 in Resultat og balance is the
// auditor's setting with copy all, the report file is F12 of the ERST window
// that F11 opens, and not every button shows a key.
TEST(InstallationItemsTest, HelpSaysWhatTheKeysDo) {
  const std::string help = read_file(installation_dir / "help/Kolvaro.html");
  // F11 has one meaning, so the whole cell must match. F12 has several, so its cell is searched
  // for each of them.
  EXPECT_EQ(help_key_row(help, "F11"), "ERST-oversigt (i Resultat og balance)");
  const std::string f12 = help_key_row(help, "F12");
  // The search runs on the HTML source, so the quotes in the help must stand as plain characters
  // and not as entities.
  EXPECT_NE(f12.find("i Resultat og balance: \"revisorindstilling\" og kopiér alt"), std::string::npos) << f12;
  EXPECT_NE(f12.find("i ERST-oversigten: kopiér og gem indberetningsfilen"), std::string::npos) << f12;
  EXPECT_EQ(help.find("Alle knapper viser deres tast"), std::string::npos);
}

// A template's output lines: line breaks in the file collapse to blanks, and
// the two characters backslash and n end a line.
std::vector<std::string> template_lines(const std::string& raw) {
  std::string text;
  bool pending_blank = false;
  for (const char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A run of blanks and line ends is only noted here. One blank is written when the next
      // visible character arrives, so none remains at the start or end of the text.
      pending_blank = true;
    } else if (u >= 0x20 && u != 0x7F) {
      if (pending_blank && !text.empty()) text += ' ';
      pending_blank = false;
      text += c;
    }
  }
  std::vector<std::string> lines;
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  };
  while (!text.empty()) {
    // The mark is a backslash followed by the letter n in the file, not a line feed; real line
    // feeds have become blanks by now.
    const std::size_t mark = text.find("\\n");
    if (text.size() > 1 && mark != std::string::npos) {
      lines.push_back(trim(text.substr(0, mark)));
      // Removes the mark together with the line. Two marks in a row give an empty line, while a
      // mark at the very end adds none, since the loop stops on empty text.
      text.erase(0, mark + 2);
    } else {
      lines.push_back(trim(text));
      break;
    }
  }
  return lines;
}

// Capitals and blanks end a variable name, so a name written with them does not read as a
// variable.
bool is_variable_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

TEST(InstallationTemplatesTest, TemplatesUseKnownVariablesClosedSectionsAndFitTheirBlocks) {
  const std::set<std::string> variables = {
      "firmanavn", "cvr", "firmaadr", "firmatelefon", "firmaemail", "firmaweb", "firmabanknavn",
      "firmabankreg", "firmabankkonto", "brug-fik", "fik-kreditor", "respit", "hilsen", "fakturanummer",
      "fakturadato-iso", "fakturadato-bankformat", "fakturadato-tekst", "forfaldsdato-iso",
      "forfaldsdato-bankformat", "forfaldsdato-tekst", "faktura", "kreditnota", "art", "kundenavn", "kundeatt",
      "kunderef", "kundeemail", "kundetlf", "kundeadr1", "kundeadr2", "kundeadr3", "kundeadr4", "kundecvr",
      "kladde", "fakturatotal", "fik-betalingsid", "antalsider", "side"};
  struct Template {
    const char* file;
    std::size_t most_lines;  // lines the block has room for on the page
    // Whether the block may use the page number and page count, the variables side and antalsider.
    bool sees_pages;
  };
  const Template templates[] = {
      {"toptekst.txt", 3, true},       {"adresse.txt", 7, false},       {"udsteder.txt", 7, false},
      {"betaling_overf.txt", 20, false}, {"betaling_fik.txt", 20, false}, {"bundtekst.txt", 2, true},
  };
  for (const auto& t : templates) {
    const std::string raw = read_file(installation_dir / "fakturaskabelon" / t.file);
    // Fatal, because code_points gives sensible values only for valid UTF-8.
    ASSERT_TRUE(is_strict_utf8(raw)) << t.file;
    for (const char32_t cp : code_points(raw))
      EXPECT_TRUE(cp == '\n' || is_cp1252_printable(cp)) << t.file << " holds U+" << std::hex << int(cp);
    const auto lines = template_lines(raw);
    EXPECT_FALSE(lines.empty()) << t.file;
    EXPECT_LE(lines.size(), t.most_lines) << t.file;
    for (const auto& line : lines) {
      // Starts empty for each output line, so a section must be closed on the line where it was
      // opened.
      std::vector<std::string> open_sections;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '<') continue;
        std::size_t start = i + 1;
        // An opening tag has two question marks before the name and two exclamation marks after
        // it; a closing tag has them the other way round.
        const bool opens = line.compare(start, 2, "??") == 0;
        const bool closes = line.compare(start, 2, "!!") == 0;
        if (opens || closes) start += 2;
        std::size_t end = start;
        while (end < line.size() && is_variable_char(line[end])) ++end;
        const std::string name = line.substr(start, end - start);
        // The backslash keeps the closing tail from being read as a trigraph, which would turn it
        // into a brace.
        const std::string tail = opens ? "!!>" : closes ? "?\?>" : ">";
        // A plain bracket leaves an empty name or lacks the tail. In the payment line, the first
        // of the two brackets after +71 gives an empty name, and the second then starts a
        // variable.
        if (name.empty() || line.compare(end, tail.size(), tail) != 0) {
          EXPECT_FALSE(opens || closes) << t.file << ": malformed section tag in \"" << line << "\"";
          continue;  // a literal '<', as in the payment code line
        }
        EXPECT_TRUE(variables.count(name) != 0) << t.file << ": unknown variable " << name;
        if (!t.sees_pages) {
          EXPECT_TRUE(name != "side" && name != "antalsider") << t.file;
        }
        if (opens) open_sections.push_back(name);
        if (closes) {
          // Fatal, because back() must not be called on an empty vector.
          ASSERT_FALSE(open_sections.empty()) << t.file << ": closing " << name << " without opening";
          // Sections must close in the reverse order of their opening.
          EXPECT_EQ(open_sections.back(), name) << t.file;
          open_sections.pop_back();
        }
        // Puts i on the last character of the tag, and the loop then steps past it. For the tag of
        // side at position 0, end is 5 and i becomes 5.
        i = end + tail.size() - 1;
      }
      EXPECT_TRUE(open_sections.empty()) << t.file << ": unclosed section in \"" << line << "\"";
    }
  }
}

TEST(InstallationTemplatesTest, FikPaymentLineHasCardTypeIdAndCreditor) {
  const auto lines = template_lines(read_file(installation_dir / "fakturaskabelon" / "betaling_fik.txt"));
  // Compares a whole output line, so a changed blank or bracket fails. The brackets that belong to
  // no variable are part of the printed payment code.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "+71<<fik-betalingsid> +<fik-kreditor><"), lines.end());
}

}  // namespace
}  // namespace sarnik
