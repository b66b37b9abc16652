// momskoder.csv and the VAT code definition valid on a date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/logging_control.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "support/temp_folder.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

// Checks how the VAT code register is read, written, looked up by date and logged. Most tests put
// CSV rows after the shared header, turn the text into a Vat_codes with read_text, and compare its
// fields, the text that written gives back, or the message that read_error catches. The register
// maps an upper-case code to its definitions, which differ by the date they start on, and get
// picks the one in force on a given date. Real files are used only for the log and for failures
// that name a path.
const std::string header =
    "\"momskode\";\"momskonto\";\"gyldig fra\";\"procentsats\";\"fradragsfaktor\";\"kommentar\"\n";

// A string stream takes the place of a file, so errors come without the path that
// read_vat_codes_file puts in front of them.
Vat_codes read_text(const std::string& content) {
  std::istringstream in(content);
  return read_vat_codes(in);
}

// Gives the fixed text "(no error)" when nothing is thrown, so a table can hold accepted and
// refused rows in the same column.
std::string read_error(const std::string& content) {
  try {
    read_text(content);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string written(const Vat_codes& codes) {
  std::ostringstream out;
  write_vat_codes(out, codes);
  return out.str();
}

TEST(VatCodes, ReadingARow) {
  // The code is in lower case and the row stops after four fields: it is stored under "S", with
  // factor 1 and an empty comment filled in.
  const Vat_codes codes = read_text(header + "s; 6000 ;2024-01-01;25\n");
  ASSERT_EQ(codes.specs_per_code.size(), 1u);
  const Vat_code& spec = *codes.specs_per_code.at("S").begin();
  EXPECT_EQ(spec.code, "S");
  EXPECT_EQ(spec.vat_account, "6000") << "the CSV reader trims every field";
  EXPECT_EQ(spec.valid_from.to_string(), "2024-01-01");
  EXPECT_EQ(spec.percentage, 25.0f);
  EXPECT_EQ(spec.deduction_factor, 1.0f);
  EXPECT_EQ(spec.comment, "");
  // Writing spells out the factor that the row left out. An empty comment is written as nothing
  // after the last semicolon, not as a pair of quotes.
  EXPECT_EQ(written(codes), header + "\"S\";\"6000\";\"2024-01-01\";\"25\";\"1\";\n");
}

TEST(VatCodes, RoundTripIsByteStable) {
  // Byte equality needs rows that already stand in the writer's order and form: codes in order,
  // dates rising within K, numbers in their shortest form. The first row holds a semicolon inside
  // quotes and doubled quotes, the last a leap day and a code of two-byte letters.
  const std::string file = header +
                           "\"EU\";\"Moms; EU\";\"2023-01-01\";\"25\";\"0.5\";\"Køb i \"\"EU\"\"\"\n"
                           "\"K\";\"6010\";\"2023-01-01\";\"25\";\"1\";\"Købsmoms\"\n"
                           "\"K\";\"6010\";\"2024-07-01\";\"12.75\";\"1\";\n"
                           "\"K\";\"6010\";\"2025-01-01\";\"25\";\"0.5\";\n"
                           "\"ÆØÅXY\";\"6020\";\"2020-02-29\";\"0\";\"1\";\n";
  const Vat_codes codes = read_text(file);
  EXPECT_EQ(written(codes), file);
  EXPECT_EQ(read_text(written(codes)), codes);
}

TEST(VatCodes, RowRules) {
  // The error column is compared with the result of read_error, so "(no error)" marks a row that
  // must be accepted or skipped quietly.
  struct Row {
    const char* name;
    std::string body;
    std::string error;
  };
  // Length is counted in letters: æøåxy takes 8 bytes but is five letters and passes, while abcdef
  // has six and fails. The table also fixes the order of checks: the row "-;1;2024-01-01;;x" has
  // both a reserved code and an empty percentage, and the message about the number is the one
  // reported.
  const Row rows[] = {
      {"six letters", "abcdef;1;2024-01-01;25\n", "Momskode \"ABCDEF\" er for lang; max 5 tegn"},
      {"five Danish letters", "æøåxy;1;2024-01-01;25\n", "(no error)"},
      {"reserved dash", " - ;1;2024-01-01;25\n",
       "momskode '-' er reserveret til specielle formål og kan ikke benyttes"},
      {"float error before the dash", "-;1;2024-01-01;;x\n", "\"\" er ikke et tal"},
      {"empty code is a code", ";1;2024-01-01;25\n", "(no error)"},
      {"three fields are skipped", "S;1;2024-01-01\n", "(no error)"},
      {"differing VAT account", "S;1;2024-01-01;25\ns;2;2025-01-01;25\n",
       "Momskonto er forskellig fra tidligere definitioner for denne momskode"},
      {"bad date", "S;1;2024-02-30;25\n", "Datoen er ikke gyldig"},
      {"empty date", "S;1;;25\n", "Datoen er ikke gyldig"},
      {"empty percentage", "S;1;2024-01-01;;x\n", "\"\" er ikke et tal"},
      {"huge percentage", "S;1;2024-01-01;1e39\n", "Tallet \"1e39\" er udenfor det tilladte område"},
      {"bad factor", "S;1;2024-01-01;25;x;c\n", "\"x\" er ikke et tal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_error(header + row.body), row.error);
  }
  // Five fields are a factor without a comment, the form a VAT code record
  // with an empty comment is written in.
  const Vat_codes five = read_text(header + "S;1;2024-01-01;25;0.5\n");
  EXPECT_EQ(five.specs_per_code.at("S").begin()->deduction_factor, 0.5f);
  EXPECT_EQ(five.specs_per_code.at("S").begin()->comment, "");
  // Code and date together identify a definition. The second row repeats both, so its 20 is
  // dropped without an error.
  const Vat_codes doubled = read_text(header + "S;1;2024-01-01;25\nS;1;2024-01-01;20\n");
  EXPECT_EQ(doubled.specs_per_code.at("S").size(), 1u);
  EXPECT_EQ(doubled.specs_per_code.at("S").begin()->percentage, 25.0f) << "the first row stays";
}

TEST(VatCodes, ParseAndFormatFloat) {
  // An empty error means that value is expected; otherwise value is not looked at.
  struct Row {
    const char* text;
    float value;
    const char* error;
  };
  // Comma and point both work as decimal sign, and reading stops at the first character that
  // cannot continue the number: "1e" gives 1, "0xg" gives 0 and "12,5 %" gives 12.5. Numbers too
  // close to zero, such as 1e-40, are refused just like those too large, and the message quotes
  // the text as typed, with its comma.
  const Row rows[] = {
      {"12,5", 12.5f, ""},      {"12.5", 12.5f, ""},      {" 12,5 %", 12.5f, ""},
      {"-7", -7.0f, ""},        {"+3", 3.0f, ""},         {".5", 0.5f, ""},
      {"5.", 5.0f, ""},         {"1e2", 100.0f, ""},      {"1e", 1.0f, ""},
      {"0x10", 16.0f, ""},      {"0xg", 0.0f, ""},        {"\n\t25", 25.0f, ""},
      {"", 0, "\"\" er ikke et tal"},
      {"abc", 0, "\"abc\" er ikke et tal"},
      {"+-3", 0, "\"+-3\" er ikke et tal"},
      {"1e39", 0, "Tallet \"1e39\" er udenfor det tilladte område"},
      {"-1e39", 0, "Tallet \"-1e39\" er udenfor det tilladte område"},
      {"1e-40", 0, "Tallet \"1e-40\" er udenfor det tilladte område"},
      {"1e-50", 0, "Tallet \"1e-50\" er udenfor det tilladte område"},
      {"1,5e39", 0, "Tallet \"1,5e39\" er udenfor det tilladte område"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (*row.error) {
      // Either exception type is accepted here and only the text is compared; a third type would
      // escape the handlers and fail the test.
      try {
        parse_float(row.text);
        ADD_FAILURE() << "no error";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), row.error);
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), row.error);
      }
    } else {
      // Exact comparison is sound because the expected values, such as 12.5 and 0.5, have exact
      // binary forms.
      EXPECT_EQ(parse_float(row.text), row.value);
    }
  }
  EXPECT_EQ(format_float(25.0f), "25");
  EXPECT_EQ(format_float(0.5f), "0.5");
  EXPECT_EQ(format_float(12.75f), "12.75");
  // Six digits are kept, so a value like one third does not survive formatting and parsing
  // unchanged.
  EXPECT_EQ(format_float(1.0f / 3.0f), "0.333333");
}

TEST(VatCodes, DefinitionOnADate) {
  // The first definition holds through 30 June 2024; the second takes over on 1 July and has no
  // end.
  const Vat_codes codes = read_text(header +
                                    "S;6000;2023-01-01;25;1;Salgsmoms\n"
                                    "S;6000;2024-07-01;20;0.5;Ny sats\n");
  struct Row {
    const char* code;
    Simple_date date;
    float percentage;
    const char* vat_account;
    const char* error;
  };
  // A date before the first definition is no error: it gives percentage 0 and an empty account, as
  // the reserved "-" does on the date tried. Lookup ignores case but does not trim, so " S" is
  // unknown.
  const Row rows[] = {
      {"S", Simple_date(2024, 6, 30), 25.0f, "6000", ""},
      {"S", Simple_date(2024, 7, 1), 20.0f, "6000", ""},
      {"s", Simple_date(2099, 12, 31), 20.0f, "6000", ""},
      {"S", Simple_date(2022, 12, 31), 0.0f, "", ""},
      {"-", Simple_date(2024, 1, 1), 0.0f, "", ""},
      {" S", Simple_date(2024, 1, 1), 0, "", "Momskode \" S\" er ikke defineret"},
      {"Q", Simple_date(2024, 1, 1), 0, "", "Momskode \"Q\" er ikke defineret"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    if (*row.error) {
      try {
        codes.get(row.code, row.date);
        ADD_FAILURE() << "no error";
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), row.error);
      }
      EXPECT_FALSE(codes.code_exists(row.code));
      continue;
    }
    const Vat_code spec = codes.get(row.code, row.date);
    EXPECT_EQ(spec.percentage, row.percentage);
    EXPECT_EQ(spec.vat_account, row.vat_account);
    // Existence does not depend on the date: S exists in 2022 too, and "-" exists though no row
    // defines it.
    EXPECT_TRUE(codes.code_exists(row.code));
  }
  // What comes back for 2020 is a filled-in definition and not a stored one, hence the lower-case
  // code, factor 1 and year 0.
  const Vat_code before = codes.get("s", Simple_date(2020, 1, 1));
  EXPECT_EQ(before.code, "s") << "the code as the caller gave it";
  EXPECT_EQ(before.deduction_factor, 1.0f);
  EXPECT_EQ(before.valid_from.year(), 0);
  const Vat_code dash = codes.get("-", Simple_date(2024, 1, 1));
  EXPECT_EQ(dash.code, "-");
  EXPECT_EQ(dash.deduction_factor, 1.0f);
}

TEST(VatCodes, DumpTexts) {
  Vat_code spec;
  spec.code = "S";
  spec.comment = "Salgsmoms";
  spec.percentage = 25.0f;
  spec.valid_from = Simple_date(2024, 1, 1);
  spec.vat_account = "6000";
  EXPECT_EQ(Vat_codes::dump(spec), "S(Salgsmoms): 25%, gyldig fra 2024-01-01, momskonto \"6000\"");
  // The factor is told only when it differs from 1, and the parentheses go when the comment is
  // empty. The percentage is shown with a point, the factor with a comma and six decimals.
  spec.deduction_factor = 0.5f;
  spec.comment.clear();
  spec.percentage = 12.5f;
  EXPECT_EQ(Vat_codes::dump(spec),
            "S: 12.5%, fradragsfaktor 0,500000, gyldig fra 2024-01-01, momskonto \"6000\"");
}

TEST(VatCodes, ReadingLogsTheRegisterAtDebugSeverity) {
  testing::Temp_folder folder;
  const std::filesystem::path log_path = folder / "test.log";
  // Level and log file are shared by the whole process, so the test closes the file and sets the
  // level to info when the reading is done.
  logging::control().set_level(logging::severity_level::debug);
  logging::control().open_log_file(log_path);
  // The middle row has too few fields and is skipped. The other two both belong to S, which is why
  // the log tells of 2 definitions but a map of size 1.
  read_text(header + "S;6000;2023-01-01;25;1;Salgsmoms\nkort;x\nS;6000;2024-07-01;20\n");
  logging::control().close_log_file();
  logging::control().set_level(logging::severity_level::info);
  std::istringstream log(testing::read_bytes(log_path));
  std::vector<std::string> texts;
  for (std::string line; std::getline(log, line);) {
    if (line.find("[debug--]") == std::string::npos) continue;
    const std::size_t start = line.find("] ") + 2;
    // Keeps the text after the first "] " and leaves out the last three characters of the line:
    // with 40 characters and start at 20, 17 are kept.
    texts.push_back(line.substr(start, line.size() - start - 3));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "momskodelæsning: skip record",
                       "antal momskoder indlæst: 2, specs_per_code.size() : 1",
                       "Vat code S, specs size 2",
                       "S(Salgsmoms): 25%, gyldig fra 2023-01-01, momskonto \"6000\"",
                       "S: 20%, gyldig fra 2024-07-01, momskonto \"6000\"",
                       "vat read"}));
}

TEST(VatCodes, FilesAndFailures) {
  const std::filesystem::path folder = std::filesystem::path(KOLVARO_BINARY_DIR) / "vat_codes_test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "momskoder.csv";
  // The stream is a temporary, closed at the end of the statement, so the content is on file
  // before it is read. The sound first row does not save the file: month 13 in the second fails
  // the whole reading.
  std::ofstream(file) << header << "S;6000;2024-01-01;25\nX;1;2024-13-01;25\n";
  try {
    read_vat_codes_file(file);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Fejl ved læsning af fil med momskoder, \"" + file.string() +
                                         "\":\nDatoen er ikke gyldig");
  }
  try {
    read_vat_codes_file(folder / "mangler.csv");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Fejl ved læsning af fil med momskoder, \"" +
                                         (folder / "mangler.csv").string() +
                                         "\":\nfilen kunne ikke åbnes");
  }
  const Vat_codes codes = read_text(header + "A;1;2024-01-01;25\nB;1;2024-01-01;25\n");
  // The size is the header plus three bytes, so that the failure falls inside the first row, after
  // the header has been written.
  test::Full_disk_buffer small(header.size() + 3);
  std::ostream out(&small);
  try {
    write_vat_codes(out, codes);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Skrivefejl");
  }
  Vat_codes copy;
  copy_vat_codes(codes, copy);
  EXPECT_EQ(copy, codes);
  // Normalising trims as well as raising letters, æ included, whereas get takes a leading blank as
  // part of the code.
  EXPECT_EQ(normalize_vat_code(" \tæk\t"), "ÆK");
}

}  // namespace
}  // namespace sarnik
