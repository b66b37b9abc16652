// The ERST standard chart: its reader's refusals and the check of one
// account's reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kolvaro_engine/erst_chart.hpp"

namespace sarnik {
namespace {

// AKTIVER at 5000, PASSIVER at 7000, the rounding line at 4500, a marked
// heading at 6000.
const std::string chart_text =
    "1000;;Nettoomsætning\n"
    "4500;;Øreafrunding/kassedifferencer\n"
    "4999;;Andre driftsomkostninger\n"
    "5000;Overskrift;AKTIVER\n"
    "5001;;Grunde og bygninger\n"
    "6000;Sum;Aktiver i alt\n"
    "6999;;Likvide beholdninger\n"
    "7000;;PASSIVER\n"
    "7001;;Selskabskapital\n";

// Feeds the text to the stream reader, so the reading rules are tested without a file on disk.
// Exceptions pass through to the caller.
ERST_chart read_text(const std::string& content) {
  std::istringstream in(content);
  return read_erst_chart(in);
}

// Turns the outcome of a read into one string that a table row can compare. A read that succeeds
// gives "(no error)", which equals no expected message, so a refusal that fails to come shows up
// as a mismatch.
std::string read_error(const std::string& content) {
  try {
    read_text(content);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ErstChart, Reading) {
  const ERST_chart chart = read_text(chart_text);
  // Headings and sum lines count as accounts too, so the nine lines of the text give nine entries.
  EXPECT_EQ(chart.accounts.size(), 9u);
  EXPECT_EQ(chart.assets_start.to_string(), "5000");
  EXPECT_EQ(chart.liabilities_start.to_string(), "7000");
  EXPECT_EQ(chart.rounding_account().to_string(), "4500");
  EXPECT_TRUE(chart.contains(ERST_account_number{"6000"}));
  EXPECT_EQ(chart.get(ERST_account_number{"6000"}).marker, "Sum");
  EXPECT_EQ(chart.at(ERST_account_number{"5001"}).text, "Grunde og bygninger");
  // The two lookups differ on an unknown number: get() hands back an entry whose number is
  // invalid, at() throws.
  EXPECT_FALSE(chart.get(ERST_account_number{"1"}).number.is_valid());
  EXPECT_THROW(chart.at(ERST_account_number{"1"}), std::out_of_range);

  // Tabs as separator, empty lines, blank-only lines and surplus columns.
  const ERST_chart tabbed = read_text(
      "10\t\tAKTIVER\textra\n\n20\t\tPASSIVER\n \t \t \n30\t\tØreafrunding/kassedifferencer\n");
  // The empty and the blank-only line add nothing, and the fourth column of the first line is
  // ignored. The rounding line stands at 30, above PASSIVER, and is still accepted: the reader
  // asks for no particular order of the three titles.
  EXPECT_EQ(tabbed.accounts.size(), 3u);
}

TEST(ErstChart, Refusals) {
  // Holds the three required titles at high numbers, so a line put in front stays in sequence and
  // is the only possible cause of the error.
  const std::string complete = "8000;;AKTIVER\n8001;;PASSIVER\n8002;;Øreafrunding/kassedifferencer\n";
  struct Row {
    const char* name;
    std::string content;
    std::string error;
  };
  const Row rows[] = {
      {"no PASSIVER", "1;;AKTIVER\n2;;Øreafrunding/kassedifferencer\n",
       "Problem i ERST kontoplan: 'PASSIVER' ikke fundet"},
      {"none of the three", "1;;Aktiver\n2;;x\n", "Problem i ERST kontoplan: 'AKTIVER' ikke fundet"},
      {"no rounding line", "1;;AKTIVER\n2;;PASSIVER\n",
       "Problem i ERST kontoplan: 'Øreafrunding/kassedifferencer' ikke fundet"},
      {"a header line", "Nummer;Type;Tekst\n" + complete,
       "Fejl ved behandling af linie 1 af ERST kontoplan: \"Nummer\" er ikke et gyldigt "
       "ERST-kontonummer"},
      {"empty number", "1;;a\n;x;b\n" + complete,
       "Fejl ved behandling af linie 2 af ERST kontoplan: Ugyldigt kontonummer"},
      {"number above 9999", "10000;;a\n",
       "Fejl ved behandling af linie 1 af ERST kontoplan: \"10000\" er ikke et gyldigt "
       "ERST-kontonummer"},
      {"equal numbers", "5;;a\n5;;b\n",
       "Fejl ved behandling af linie 2 af ERST kontoplan: kontonummer er ude af sekvens"},
      {"falling numbers", "5;;a\n\n4;;b\n",
       "Fejl ved behandling af linie 3 af ERST kontoplan: kontonummer er ude af sekvens"},
      {"AKTIVER twice", "10;;AKTIVER\n20;;x\n30;;AKTIVER\n",
       "Fejl ved behandling af linie 3 af ERST kontoplan: 'AKTIVER' er allerede defineret - "
       "konto 10"},
      {"a bad CSV line passes unchanged", "1;;a\n\"x\"y;;b\n",
       "fejl ved læsning af data i csv-format, linje 2:\n"
       "position 4: forventede separator eller linieslut"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_error(row.content), row.error);
  }
}

TEST(ErstChart, ReadFileAddsThePath) {
  // Works in the build folder, so the source tree stays untouched. Creating a folder left by an
  // earlier run is no error.
  const std::filesystem::path folder = std::filesystem::path(KOLVARO_BINARY_DIR) / "erst_chart_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "ERST_kontoplan.csv";
  // The unnamed stream ends with this statement, which flushes and closes the file before the next
  // line reads it.
  std::ofstream(file) << chart_text;
  EXPECT_EQ(read_erst_chart_file(file).accounts.size(), 9u);
  try {
    read_erst_chart_file(folder / "mangler.csv");
    // FAIL records the failure and returns; it does not depend on an exception that the handler
    // below would catch.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Fejl ved læsning af fil med ERST kontoplan, \"" +
                                         (folder / "mangler.csv").string() +
                                         "\":\nfilen kunne ikke åbnes");
  }
}

TEST(ErstChart, ParseNumber) {
  // Empty text means no number and is accepted as an invalid value, while the single blank in the
  // loop below is refused.
  EXPECT_FALSE(parse_erst_account_number("").is_valid());
  EXPECT_EQ(parse_erst_account_number("9999").to_string(), "9999");
  // A leading blank is skipped and reading stops at the first character that is no digit, so "
  // 12x" gives 12.
  EXPECT_EQ(parse_erst_account_number(" 12x").to_string(), "12");
  for (const char* text : {"0", "10000", "x", " "}) {
    try {
      parse_erst_account_number(text);
      ADD_FAILURE() << text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "\"" + std::string(text) + "\" er ikke et gyldigt ERST-kontonummer");
    }
  }
}

TEST(ErstChart, CheckMappingForEachAccountType) {
  const ERST_chart chart = read_text(chart_text);
  struct Row {
    Account_type type;
    const char* erst;
    const char* ending;  // empty: accepted
  };
  // With AKTIVER at 5000 and PASSIVER at 7000, operating lines lie below 5000, asset lines from
  // 5001 to 6999 and liability lines above 7000. A marker is reported before a wrong section:
  // income on 5000 complains about 'Overskrift'. Sum and text accounts may point to any section,
  // but the line must exist.
  const Row rows[] = {
      {Account_type::income, "", ""},
      {Account_type::income, "4999", ""},
      {Account_type::income, "5001", ", der ikke er en driftkonto."},
      {Account_type::expense, "7001", ", der ikke er en driftkonto."},
      {Account_type::income, "5000", ", der er markeret som 'Overskrift'"},
      {Account_type::income, "4711", ", der ikke findes i ERST_kontoplanen"},
      {Account_type::asset, "5001", ""},
      {Account_type::asset, "6999", ""},
      {Account_type::asset, "6000", ", der er markeret som 'Sum'"},
      {Account_type::asset, "4999", ", der ikke er en aktivkonto."},
      {Account_type::asset, "7000", ", der ikke er en aktivkonto."},
      {Account_type::liability, "7001", ""},
      {Account_type::liability, "7000", ", der ikke er en passivkonto."},
      {Account_type::liability, "6999", ", der ikke er en passivkonto."},
      {Account_type::sum_check, "1000", ""},
      {Account_type::sum_check, "7001", ""},
      {Account_type::text, "5001", ""},
      {Account_type::sum_check, "4711", ", der ikke findes i ERST_kontoplanen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(account_type_table(row.type, false) + " -> " + row.erst);
    std::string error;
    try {
      check_erst_mapping(chart, Account_number{1234}, row.type, ERST_account_number{std::string(row.erst)});
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The error stays empty when nothing is thrown, so an accepted row compares two empty strings.
    EXPECT_EQ(error, *row.ending ? "Konto 1234 henviser til ERST-konto " + std::string(row.erst) +
                                       row.ending
                                 : "");
  }
}

}  // namespace
}  // namespace sarnik
