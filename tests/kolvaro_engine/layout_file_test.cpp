// kontoplan.csv: the record rules with their line numbers, the round trip and
// the chart warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kolvaro_engine/layout_file.hpp"
#include "stream_faults.hpp"
#include "support/pipe_watch.hpp"

namespace sarnik {
namespace {

const std::string header =
    "\"Kontonummer\";\"Tekst\";\"Kontotype\";\"Genvej\";\"Momskode\";\"Sum fra\";"
    "\"Saldo i kladdevindue\";\"ERST kontonummer\";\"Yderligere genveje\"\n";

// Returns the message of the refusal. The text for a chart that is read without one matches no
// expected message, so a missing refusal shows up as a plain difference.
std::string read_error(const std::string& content) {
  std::istringstream in(content);
  try {
    read_layout(in);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

Layout read_text(const std::string& content) {
  std::istringstream in(content);
  return read_layout(in);
}

std::string written(const Layout& layout) {
  std::ostringstream out;
  write_layout(out, layout);
  return out.str();
}

TEST(LayoutFile, RecordRefusalsWithLineNumbers) {
  struct Row {
    const char* name;
    std::string body;  // after the header
    std::string error;
  };
  const std::string prefix2 = "Fejl ved behandling af linie 2 af kontoplan: ";
  // Several rows hold two faults and fix which one is reported. "10;;x" has neither a known type
  // nor a name, and the type comes first; in "10;Sum;si;;S;1;;5" both the VAT code and the ERST
  // number are wrong for a sum account, and the VAT code is named. Changing the order of the
  // checks changes these messages.
  const Row rows[] = {
      {"bad number", "abc;Kasse;a\n", prefix2 + "\"abc\" er ikke et gyldigt kontonummer"},
      {"number out of range", "100000;Kasse;a\n",
       prefix2 + "\"100000\" er ikke et gyldigt kontonummer"},
      {"empty number", ";Kasse;a\n", prefix2 + "\"\" er ikke et gyldigt kontonummer"},
      {"unknown type before missing name", "10;;x\n", prefix2 + "Ukendt kontotype \"x\""},
      {"empty type", "10;Kasse\n", prefix2 + "Ukendt kontotype \"\""},
      {"bad ERST number before missing name", "10;;a;;;;;99999\n",
       prefix2 + "\"99999\" er ikke et gyldigt ERST-kontonummer"},
      {"missing name", "10;;a\n", prefix2 + "Kontonavn mangler"},
      {"shortcut on Tekst", "10;Overskrift;t;o\n",
       prefix2 + "Genvej kan ikke angives for Tekst konti"},
      {"further shortcut on Tekst", "10;Overskrift;t;;;;;;o\n",
       prefix2 + "Genvej kan ikke angives for Tekst konti"},
      {"VAT code on a status account", "10;Kasse;a;;S\n",
       prefix2 + "Momskode kan kun angives for indtægts- og omkostningskonti"},
      {"VAT code before ERST rule", "10;Sum;si;;S;1;;5\n",
       prefix2 + "Momskode kan kun angives for indtægts- og omkostningskonti"},
      {"ERST number on a sum account", "10;Sum;si;;;1;;5\n",
       prefix2 + "ERST kontonummer kan kun angives for regulære konti (ikke sum/tekst konti)"},
      {"sum account without sum-from", "10;Sum;si\n",
       prefix2 + "Ugyldigt eller manglende sum-fra felt for sumkonto"},
      {"sum-from zero", "10;Sum;sk;;;0\n",
       prefix2 + "Ugyldigt eller manglende sum-fra felt for sumkonto"},
      {"sum-from not lower", "10;Sum;sk;;;10\n",
       prefix2 + "Sum-fra er ikke lavere end kontonummeret for Sumkontoen"},
      {"numbers out of sequence", "20;A;a\n10;B;a\n",
       "Fejl ved behandling af linie 3 af kontoplan: kontonummer er ude af sekvens"},
      {"equal numbers", "20;A;a\n20;B;a\n",
       "Fejl ved behandling af linie 3 af kontoplan: Konto 20 findes allerede i kontoplanen"},
      {"name taken by an earlier account", "10;Kasse;a\n20;KASSE ;p\n",
       "Fejl ved behandling af linie 3 af kontoplan: Navnet \"KASSE\" er allerede brugt til "
       "konto 10"},
      {"empty line counts", "\n10;;a\n", "Fejl ved behandling af linie 3 af kontoplan: "
                                          "Kontonavn mangler"},
      {"separators only line counts", ";;;;;;;;\n10;;a\n",
       "Fejl ved behandling af linie 3 af kontoplan: Kontonavn mangler"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_error(header + row.body), row.error);
  }
}

TEST(LayoutFile, LenientReading) {
  // An older tab-separated file of seven columns; short records; blanks.
  const Layout chart = read_text(
      "Konto\tTekst\tType\tGenvej\tMoms\tSum fra\tSaldo\n"
      "1000\tSalg\tI\ts\tS\t\t\n"
      "1100\tRenter\t u \n"
      "2000\tKasse\ta\t\t\t1500\tja\n"
      "3000\tSum\tSU\t\t \t1000\tx\n");
  ASSERT_EQ(chart.size(), 4u);
  // Accounts are found by shortcut, name or number, and case does not matter: "S" finds the
  // shortcut "s" and "kasse" the name "Kasse".
  const Account_description salg = chart.get("S");
  EXPECT_EQ(salg.number.to_string(), "1000");
  EXPECT_EQ(salg.vat_code, "S");
  // This record ends after its third field, and the type has blanks around it. Missing fields
  // count as empty and " u " is read as "u".
  EXPECT_EQ(chart.get("Renter").type, Account_type::expense);
  const Account_description kasse = chart.get("kasse");
  EXPECT_FALSE(kasse.sum_from().is_valid()) << "sum-from on a regular account is ignored";
  EXPECT_TRUE(kasse.show_balance_in_daybook) << "any text sets the flag";
  const Account_description sum = chart.get(Account_number{3000});
  EXPECT_EQ(sum.type, Account_type::sum_expenses);
  EXPECT_EQ(sum.vat_code, "") << "a VAT code of blanks is empty";
  // The record has an "x" in this column, but a sum account drops the flag, while the regular
  // account above keeps it.
  EXPECT_FALSE(sum.show_balance_in_daybook);
  EXPECT_EQ(sum.sum_from().to_string(), "1000");

  EXPECT_EQ(read_text(header).size(), 0u) << "only the header: an empty chart";
}

TEST(LayoutFile, FurtherShortcuts) {
  struct Row {
    const char* field;
    std::vector<std::string> shortcuts;
  };
  // The field is split at semicolons and blanks are removed, inside a shortcut too: "a b" becomes
  // "ab". The first empty part ends the list, so "a;;b" gives just "a" and ";a" gives nothing. "k"
  // comes from the shortcut column and stays first.
  const Row rows[] = {
      {"", {"k"}},
      {"a ; b", {"k", "a", "b"}},
      {"a;;b", {"k", "a"}},
      {"a b;c", {"k", "ab", "c"}},
      {";a", {"k"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    const Account_description a =
        account_description_from_record({"10", "Kasse", "a", "k", "", "", "", "", row.field});
    EXPECT_EQ(a.shortcuts, row.shortcuts);
  }
  // An old file's shortcut column may hold a ';': it stays one shortcut.
  const Account_description old = account_description_from_record({"10", "Kasse", "a", "k;q"});
  // The record has four fields, so there is no column of further shortcuts to read. Just that
  // column is split at semicolons.
  EXPECT_EQ(old.shortcuts, std::vector<std::string>{"k;q"});
}

TEST(LayoutFile, RoundTripIsByteStable) {
  // To come back byte for byte, the text must be in the writer's own form: filled fields quoted,
  // empty ones bare, quotes doubled and the balance flag as "x". The first account after the
  // heading has a semicolon and quotes in its name, which must not split the field.
  const std::string content = header +
                              "\"10\";\"Resultatopgørelse\";\"t\";;;;;;\n"
                              "\"1000\";\"Salg; \"\"ude\"\"\";\"i\";\"s\";\"S\";;\"x\";\"12\";\"s2;s3\"\n"
                              "\"2000\";\"Kasse\";\"a\";;;;;\"1100\";\n"
                              "\"3000\";\"I alt\";\"sk\";;;\"1000\";;;\n";
  const Layout chart = read_text(content);
  ASSERT_EQ(chart.size(), 4u);
  // "S3" is the last of the further shortcuts, so the whole list can be looked up, not just the
  // shortcut column.
  EXPECT_EQ(chart.get("S3").number.to_string(), "1000");
  EXPECT_EQ(chart.get(Account_number{1000}).erst_number().to_string(), "12");
  EXPECT_EQ(chart.get(Account_number{1000}).name, "Salg; \"ude\"");
  EXPECT_EQ(written(chart), content);
  // The comparison of charts complements that of bytes: it would show a value that is written
  // correctly but read back differently.
  EXPECT_EQ(read_text(written(chart)), chart);
}

TEST(LayoutFile, ShowBalanceOfASumAccountIsNeverWritten) {
  Layout chart;
  Account_description sum(Account_number{30}, "Sum", Account_type::sum_assets, std::string{}, "",
                          Account_number{1}, true, {});
  sum.show_balance_in_daybook = true;  // as a careless caller might leave it
  chart.add_account(sum);
  // The seventh field, for the balance, is empty although the flag is set in the account. The
  // sum-from number 1 before it is still written.
  EXPECT_EQ(written(chart), header + "\"30\";\"Sum\";\"sa\";;;\"1\";;;\n");
}

TEST(LayoutFile, WriteAndReadFailures) {
  Layout chart = read_text(header + "10;Kasse;a\n20;Bank;a\n");
  test::Full_disk_buffer no_room(0);
  std::ostream no_header(&no_room);
  EXPECT_THROW(write_layout(no_header, chart), std::runtime_error);

  // The header fits and five bytes more, which is as much as the first field of the first record
  // with its separator. The failure thus comes among the records, where the writer must also
  // notice it.
  test::Full_disk_buffer room_for_header(header.size() + 5);
  std::ostream short_disk(&room_for_header);
  try {
    write_layout(short_disk, chart);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Fejl ved skrivning af kontoplan");
  }

  // The device gives the header, one whole record and part of a second before it breaks. The
  // reader must refuse rather than return a chart with the accounts read so far.
  test::Broken_device_buffer broken(header + "10;Kasse;a\n20;Ba");
  std::istream in(&broken);
  EXPECT_THROW(read_layout(in), std::runtime_error);
}

TEST(LayoutFile, ReadFileAddsThePath) {
  const std::filesystem::path folder = std::filesystem::path(KOLVARO_BINARY_DIR) / "layout_file_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path missing = folder / "mangler.csv";
  try {
    read_layout_file(missing);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Fejl ved læsning af fil med kontoplan, \"" +
                                         missing.string() + "\":\nfilen kunne ikke åbnes");
  }
  const std::filesystem::path bad = folder / "kontoplan.csv";
  std::ofstream(bad) << header << "\n10;;a\n";
  try {
    read_layout_file(bad);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Fejl ved læsning af fil med kontoplan, \"" + bad.string() +
                  "\":\nFejl ved behandling af linie 3 af kontoplan: Kontonavn mangler");
  }
  // Opening for writing empties the file first, so the faulty record is gone and the same path now
  // reads well.
  std::ofstream(bad) << header << "10;Kasse;a\n";
  EXPECT_EQ(read_layout_file(bad).size(), 1u);

  // A named pipe chosen as the own chart of a new book would hold the open
  // for ever: refused at once (after a few seconds the watch gives it a
  // writer, and tells).
  const std::filesystem::path pipe = folder / "rør.csv";
  // A pipe left by a run that was broken off would be in the way. Removing a path that does not
  // exist is no error here.
  std::filesystem::remove(pipe);
  testing::Pipe_watch pipes({pipe});
  try {
    read_layout_file(pipe);
    // FAIL would return from the test at once and skip the stop and the removal of the pipe below,
    // so the failure is added without leaving.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Fejl ved læsning af fil med kontoplan, \"" + pipe.string() + "\":\n\"" +
                                         pipe.string() + "\" er ikke en almindelig fil");
  }
  // The watch is stopped before it is asked, so the answer is final. Had it given the pipe a
  // writer, the read would have been waiting, even if the right message came in the end.
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "waited on the pipe";
  std::filesystem::remove(pipe);
}

TEST(LayoutFile, Warnings) {
  struct Row {
    const char* name;
    std::string body;
    std::string warnings;
  };
  const std::string semicolon_warning =
      "Konto 1000, Salg har en genvej, der indeholder et semikolon.\n"
      "Dette giver lidt problemer, fordi semikolon nu bruges til at adskille\n"
      "multiple genveje fra hinanden.\n"
      "Du er nok nødt til at ændre genvejen for konto 1000 - beklager\n";
  // Sum and text accounts between the two groups neither cause the warning nor are named in it. In
  // the second row 1500 and 1600 are passed over, so 1000 is the status account named, and one
  // warning is given although two operating accounts follow.
  const Row rows[] = {
      {"good order", "10;R;t\n1000;Salg;i\n1100;Vareforbrug;o\n2000;Kasse;a\n3000;Gæld;p\n", ""},
      {"operating after status",
       "1000;Kasse;a\n1500;Sum;sa;;;1000\n1600;Tekst;t\n2000;Salg;i\n3000;Forbrug;o\n",
       "Der er muligvis et problem i kontoplanen:\n"
       "Statuskonto \"1000, Kasse\"\n"
       "efterfølges af en driftkonto \"2000, Salg\"\n"
       "Dette kan give problemer ved afslutning af regnskabet!\n"},
      {"the last status account is named",
       "1000;Salg;i\n2000;Kasse;a\n2100;Bank;p\n3000;Renter;o\n",
       "Der er muligvis et problem i kontoplanen:\n"
       "Statuskonto \"2100, Bank\"\n"
       "efterfølges af en driftkonto \"3000, Renter\"\n"
       "Dette kan give problemer ved afslutning af regnskabet!\n"},
      {"semicolon in a shortcut", "1000;Salg;i;a;b\n", semicolon_warning},
      {"both warnings", "900;Kasse;a\n1000;Salg;i;a;b\n",
       "Der er muligvis et problem i kontoplanen:\n"
       "Statuskonto \"900, Kasse\"\n"
       "efterfølges af en driftkonto \"1000, Salg\"\n"
       "Dette kan give problemer ved afslutning af regnskabet!\n\n" +
           semicolon_warning},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Shortcuts with ';' come only from the old shortcut column, read bare.
    std::string body = row.body;
    // Quotes the shortcut so that its semicolon is not taken for a separator: "i;a;b" becomes
    // "i;"a;b"", where b would otherwise land in the VAT code column. The quoted form no longer
    // contains the text searched for, so the loop ends.
    for (std::size_t p = body.find(";a;b"); p != std::string::npos; p = body.find(";a;b"))
      body.replace(p, 4, ";\"a;b\"");
    EXPECT_EQ(layout_warnings(read_text(header + body)), row.warnings);
  }
}

}  // namespace
}  // namespace sarnik
