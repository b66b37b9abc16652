/*
 * Checks table printing at three levels. The fitting of widths is tested on bare column
 * descriptions, without a printer. Whole tables then go through print_table to a text printer
 * whose driver only writes its calls into a list, and pages_of turns that list back into pages of
 * lines. The last group runs the real print dialogue and reads the PDF file back. There the
 * answers to the dialogues are queued before the printout starts, because the call returns only
 * when the dialogues are closed.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// Table printing: fitting the columns into 132 characters, the printed lines
// under their headings, and whole printouts through the print dialogue, where
// every failure reaches the user and no failure or empty table spoils the
// chosen PDF file.
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/pdf_document.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/table_printing.hpp"
#include "kolvaro_gui/toolkit/text_field.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/temp_folder.hpp"
#include "kolvaro_gui/table_test_support.hpp"

namespace sarnik {
namespace {

using namespace printing_test;
using sarnik::testing::Temp_folder;

constexpr int left = 4;    // FL_ALIGN_LEFT
constexpr int right = 8;   // FL_ALIGN_RIGHT
// Centring is the absence of both bits, so it can only be recognised once left and right have been
// ruled out.
constexpr int centre = 0;  // FL_ALIGN_CENTER

// Short forms for columns without headings. A fixed column keeps its width, while an elastic one
// has a starting width that fitting may raise or lower.
Print_column fixed(int width, int alignment = right) { return Print_column{"", "", alignment, width, false}; }
Print_column elastic(int width) { return Print_column{"", "", left, width, true}; }

// widths holds the expected result in the order of the columns.
struct Fit_case {
  const char* name;
  std::vector<Print_column> columns;
  std::vector<int> widths;
};

TEST(Table_printing, FitsTheColumnsInto132Characters) {
  // The widths and two blanks between neighbours have to add up to 132. For 4, 100 and 50 the line
  // is 154 + 4 = 158, which is 26 too many; the column of 4 is left alone and the other two give
  // 13 each, to 87 and 37. For 62, 61 and one elastic column, 123 + 4 leaves exactly 5, the least
  // an elastic column can have.
  const Fit_case cases[] = {
      {"fixed columns keep their widths: 10 + 2 + 13 + 2 + 13 = 40", {fixed(10), fixed(13), fixed(13)}, {10, 13, 13}},
      {"one elastic column of 25 beside 60 fixed grows to 72",
       {elastic(25), fixed(20), fixed(20), fixed(14)}, {72, 20, 20, 14}},
      {"two elastic columns of 40 beside 60 fixed: 8 too many, each gives 4",
       {fixed(27), elastic(40), fixed(27), elastic(40)}, {27, 36, 27, 36}},
      {"three elastic columns of 10 beside 100 fixed: 2 to spare go to the first two",
       {elastic(10), fixed(46), elastic(10), fixed(46), elastic(10)}, {11, 46, 11, 46, 10}},
      {"an exact fit stays", {elastic(60), fixed(70)}, {60, 70}},
      {"only elastic columns wider than 5 shrink, in turn",
       {elastic(4), elastic(100), elastic(50)}, {4, 87, 37}},
      {"fixed columns, separators and 5 per elastic column may fill the line exactly",
       {fixed(62), fixed(61), elastic(40)}, {62, 61, 5}},
      {"no columns", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto widths = fit_print_widths(c.columns, 132);
    EXPECT_EQ(widths, c.widths);
    // There is one separator fewer than there are columns. The empty list is handled apart,
    // because size() - 1 on an unsigned 0 wraps round.
    int line = widths.empty() ? 0 : 2 * static_cast<int>(widths.size() - 1);
    for (int w : widths) line += w;
    // Without an elastic column nothing can fill the line, so it may be shorter: 10, 13 and 13
    // make only 40.
    const bool any_elastic = std::any_of(c.columns.begin(), c.columns.end(), [](auto& col) { return col.elastic; });
    if (any_elastic) {
      EXPECT_EQ(line, 132) << "with elastic columns the line is exactly 132 wide";
    }
  }
}

TEST(Table_printing, ATableTooWideFor132CharactersIsRefused) {
  const std::vector<std::vector<Print_column>> too_wide = {
      {fixed(63), fixed(63), elastic(10)},  // 130 fixed with separators, + 5 > 132
      {fixed(100), fixed(40)},              // fixed columns alone can be wider: printed as they are
  };
  try {
    // Two fixed columns of 63 and two separators take 130. The elastic column would be left with
    // 2, which is below its minimum of 5.
    fit_print_widths(too_wide[0], 132);
    // Reached only if the call above did not throw, so a missing exception fails the test.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: kan ikke reducere feltbredde tilstrækkeligt");
  }
  try {
    // 100 + 2 + 40 = 142 is over 132 and there is no elastic column to shrink, so this throws the
    // same error.
    fit_print_widths(too_wide[1], 132);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: kan ikke reducere feltbredde tilstrækkeligt");
  }
}

TEST(Table_printing, AlignmentsFollowTheColumns) {
  EXPECT_EQ(print_alignment(left), Text_field::left);
  EXPECT_EQ(print_alignment(centre), Text_field::centred);
  EXPECT_EQ(print_alignment(right), Text_field::right);
  // The extra bit 16 changes nothing: the alignment is read from the bits for left and right, not
  // by comparing the whole value.
  EXPECT_EQ(print_alignment(right | 16), Text_field::right);
}

// A small customer table: number (fixed, right), name (elastic), balance
// (fixed, right), type (fixed, centred). Widths in 132 characters: 6,
// 132 - 6 - 12 - 6 - 3 x 2 = 102, 12 and 6.
struct Sample_table {
  // The first two texts are the two lines of the column heading, followed by alignment, width and
  // whether the column is elastic. The 20 for "Navn" is only a starting width; it is printed 102
  // wide.
  std::vector<Print_column> columns = {
      {"Kunde-", "nr.", right, 6, false},
      {"", "Navn", left, 20, true},
      {"", "Saldo", right, 12, false},
      {"", "Type", centre, 6, false},
  };
  // Chosen for their edge cases: letters that take two bytes in UTF-8, a name of 200 characters
  // for 102 places, an amount of 17 characters for 12 places, and a number that fills its 6 places
  // exactly.
  std::vector<std::vector<std::string>> rows = {
      {"1", "Æblegården ApS", "1.234,56", "A"},
      {"2", std::string(200, 'n'), "12.345.678.901,00", "BB"},
      {"123456", "Ørredfarmen", "-0,50", "C"},
  };
  // The reader keeps a pointer to this table, so the table must outlive it. Indexes are not
  // checked and must lie within rows and columns.
  Cell_reader cell() const {
    return [this](std::int64_t r, std::int64_t c) {
      return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    };
  }
  std::int64_t row_count() const { return static_cast<std::int64_t>(rows.size()); }
};

const std::string sep = "  ";
// n must not be negative, since the cast would turn it into an enormous length.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The lines the sample table prints, column headings first.
std::vector<std::string> sample_lines() {
  // Text that is too long is cut to 101 characters and an ellipsis, 102 in all. An amount that is
  // too wide becomes a row of "$" instead, as a number with digits missing could be taken for a
  // real one. When centring leaves an odd number of blanks the extra one goes on the right: "A" in
  // 6 places has 2 before and 3 after.
  return {
      "Kunde-" + sep + blanks(102) + sep + blanks(12) + sep + blanks(6),
      "   nr." + sep + "Navn" + blanks(98) + sep + blanks(7) + "Saldo" + sep + " Type ",
      "     1" + sep + "Æblegården ApS" + blanks(88) + sep + "    1.234,56" + sep + "  A   ",
      "     2" + sep + std::string(101, 'n') + "…" + sep + "$$$$$$$$$$$$" + sep + "  BB  ",
      "123456" + sep + "Ørredfarmen" + blanks(91) + sep + "       -0,50" + sep + "  C   ",
  };
}

// Rebuilds the pages from the recorded calls: "begin_page" starts a new one and each "line" call
// adds its text to the newest.
std::vector<std::vector<std::string>> pages_of(const std::vector<std::string>& calls) {
  std::vector<std::vector<std::string>> pages;
  for (const auto& call : calls) {
    if (call == "begin_page") pages.emplace_back();
    if (call.starts_with("line ")) pages.back().push_back(call.substr(call.find(' ', 5) + 1));
  }
  return pages;
}

TEST(Table_printing, PrintsRowsUnderTheHeadingsAndColumnHeadings) {
  const Sample_table table;
  std::vector<std::string> calls;
  {
    // The driver writes into calls through a pointer, so calls is declared outside the block and
    // outlives the printer.
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 132, 44));
    print_table(*printer, {"Kunder", "Debitorer med saldo", "Udskrevet til revisor"}, table.columns,
                table.row_count(), table.cell(), "I alt 3 kunder", 132);
    printer->finish();
  }
  const auto pages = pages_of(calls);
  // Fatal, because pages[0] is read next.
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  // Three heading lines, then two lines of column headings and three rows, then the closing line.
  ASSERT_EQ(page.size(), 3u + 5u + 1u);
  EXPECT_TRUE(page[0].starts_with("Kunder "));
  EXPECT_TRUE(page[0].ends_with("Side 1 af 1"));
  EXPECT_TRUE(page[1].starts_with("Debitorer med saldo "));
  EXPECT_EQ(page[2], "Udskrevet til revisor");
  const auto expected = sample_lines();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(page[3 + i], expected[i]) << "line " << i;
    // Counts characters, not bytes. "Æblegården" has two letters of two bytes each, so a line
    // padded by bytes would come out too short here.
    EXPECT_EQ(utf_convert::ucs_length(page[3 + i]), 132u) << "line " << i;
  }
  EXPECT_EQ(page[8], "I alt 3 kunder");
}

// Columns fitted to their content take the width of their widest text, the
// headings' lines included, never more than their own width; the elastic
// column gets the rest of the line. Without the flag the widths stay.
TEST(Table_printing, ColumnsFittedToTheirContentLeaveTheRestToTheText) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // number, text, amount
    std::vector<int> widths;
  };
  // 125 characters, more than the text column gets in any of the cases, so the text is cut and the
  // column's width shows in the printed line.
  const std::string long_text = "Brændstof til firmabilen, tankning på Q8 i Vejle, 42 liter diesel" + std::string(60, '.');
  // "Bilag-" needs 6 and "(debet)" needs 7, both more than the short values below them.
  // "-12.345,00" needs 10, which leaves 132 - 6 - 10 - 4 = 112 for the text. The amount of 17
  // characters is held at the column's own 13, so the text gets 109.
  const Case cases[] = {
      {"short numbers and amounts: the headings' widths", {{"1", long_text, "5,00"}}, {6, 132 - 6 - 7 - 4, 7}},
      {"a wider amount", {{"1", long_text, "-12.345,00"}, {"2", "kort", "1,00"}}, {6, 132 - 6 - 10 - 4, 10}},
      {"an amount wider than its column keeps the column's width",
       {{"123", long_text, "12.345.678.901,00"}}, {6, 132 - 6 - 13 - 4, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool fitted : {true, false}) {
      SCOPED_TRACE(fitted ? "fitted" : "not fitted");
      const std::vector<Print_column> columns = {
          {"Bilag-", "nr.", right, 8, false, fitted},
          {"", "Tekst", left, 25, true, fitted},
          {"Beløb", "(debet)", right, 13, false, fitted},
      };
      std::vector<std::string> calls;
      {
        auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 132, 44));
        print_table(
            *printer, {"Konto 1030"}, columns, static_cast<std::int64_t>(c.rows.size()),
            [&c](std::int64_t r, std::int64_t k) { return c.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]; },
            "", 132);
        printer->finish();
      }
      // Not fitted, the number and amount columns keep their 8 and 13, and the text gets 132 - 8 -
      // 13 - 4 = 107 whatever the rows hold.
      const std::vector<int> widths = fitted ? c.widths : std::vector<int>{8, 132 - 8 - 13 - 4, 13};
      // The expected line is built with the same Text_field that has its own rules for padding and
      // cutting, so a difference here points to the widths.
      const auto line = [&widths](const std::vector<std::string>& texts) {
        return Text_field{widths[0], Text_field::right, false}.format(texts[0]) + sep +
               Text_field{widths[1], Text_field::left, true}.format(texts[1]) + sep +
               Text_field{widths[2], Text_field::right, false}.format(texts[2]);
      };
      const auto pages = pages_of(calls);
      ASSERT_EQ(pages.size(), 1u);
      // A single heading still takes two lines, so the column headings stand at index 2 and 3 and
      // the rows begin at 4.
      ASSERT_EQ(pages[0].size(), 4u + c.rows.size());
      EXPECT_EQ(pages[0][2], line({"Bilag-", "", "Beløb"}));
      EXPECT_EQ(pages[0][3], line({"nr.", "Tekst", "(debet)"}));
      for (std::size_t r = 0; r < c.rows.size(); ++r) {
        EXPECT_EQ(pages[0][4 + r], line(c.rows[r])) << "row " << r;
        EXPECT_EQ(utf_convert::ucs_length(pages[0][4 + r]), 132u) << "row " << r;
      }
    }
  }
}

TEST(Table_printing, ColumnHeadingsRepeatOnEveryPage) {
  Sample_table table;
  // With the 3 sample rows this makes 103: two pages of 40 and a last one of 23.
  for (int i = 0; i < 100; ++i) table.rows.push_back({std::to_string(i), "Kunde " + std::to_string(i), "0,00", "A"});
  std::vector<std::string> calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 132, 44));
    // finish() is not called here. The pages are complete all the same once the printer is
    // destroyed at the end of the block.
    print_table(*printer, {}, table.columns, table.row_count(), table.cell(), "", 132);
  }
  const auto pages = pages_of(calls);
  // 44 lines: two heading lines, two column-heading lines, 40 rows.
  ASSERT_EQ(pages.size(), 3u);
  const auto expected = sample_lines();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    // With no headings given, the first line still carries the page number at its right edge: 109
    // + 12 blanks and the 11 characters of "Side 1 af 3" make 132.
    EXPECT_EQ(pages[p][0], blanks(109) + blanks(12) + "Side " + std::to_string(p + 1) + " af 3");
    EXPECT_EQ(pages[p][2], expected[0]);
    EXPECT_EQ(pages[p][3], expected[1]);
  }
  EXPECT_EQ(pages[0].size(), 44u);
  // The last page has its 4 heading lines and the 23 rows left over, 27 lines.
  EXPECT_EQ(pages[2].size(), 4u + 103u - 80u);
}

// An empty table must not start a page, even when finish() is called, so no call at all reaches
// the driver. A printer that is not open gives the same empty list, but also one line in the log.
TEST(Table_printing, NoRowsOrABadPrinterPrintNothing) {
  const Sample_table table;
  std::vector<std::string> calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 132, 44));
    print_table(*printer, {"Tom"}, table.columns, 0, table.cell(), "", 132);
    printer->finish();
  }
  EXPECT_TRUE(calls.empty());
  gui_test::Log_capture log;
  {
    // The last argument makes the driver report that it is not open. The table has rows this time,
    // so the empty list can only be due to the printer.
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 132, 44, false));
    print_table(*printer, {"Tom"}, table.columns, table.row_count(), table.cell(), "", 132);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(log.count("Expanding_input_table::print: printer not open"), 1u);
}

// Keeps the PDF folder setting from leaking between tests. It is a global that a printout to a
// temporary folder could change, and that folder is gone after the test.
class Table_printout_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    saved_folder_ = pdf_output_folder;
  }
  void TearDown() override {
    pdf_output_folder = saved_folder_;
    Gui_test::TearDown();
  }
  // A whole printout of the table to `file`, chosen in the print dialogue
  // (the driver's first step must press Enter there), as every table prints
  // itself.
  static void print_to(const std::filesystem::path& file, const Sample_table& table) {
    // The answer to the file chooser must be in place before run_printout starts, and the object
    // must live until it returns.
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::save_file, {file.string()});
    // The last text is put in front of an exception's message in the log; the test of a table that
    // is too wide looks for the two joined together.
    run_printout(
        132,
        [&](std::ostream& printer) {
          print_table(printer, {"Kunder"}, table.columns, table.row_count(), table.cell(), "", 132);
        },
        "Expanding_table::print exception ");
  }

 private:
  std::string saved_folder_;
};

TEST_F(Table_printout_test, ATableReadsBackFromItsPdfFile) {
  Temp_folder folder;
  const auto file = folder / "kunder.pdf";
  const Sample_table table;
  gui_test::Modal_driver driver;
  // Queued before the printout, since print_to does not return until the dialogue has been
  // answered.
  driver.key(FL_Enter);
  print_to(file, table);
  EXPECT_TRUE(driver.finished());
  expect_qpdf_clean(file);
  const std::string pdf = read_file(file);
  expect_valid_xref(pdf);
  // In a PDF content stream the ' operator moves to the next line and shows the string before it.
  // Finding the whole row inside one pair of brackets shows that it was neither wrapped nor split.
  // The row is escaped first, as it is in the file.
  for (const auto& line : sample_lines())
    EXPECT_NE(pdf.find("(" + escaped_string(line) + ")'"), std::string::npos) << "132 columns on one line: " << line;
  // The columns are padded with long runs of blanks, so these are collapsed before the extracted
  // text is searched.
  const std::string text = collapse_spaces(pdf_text(file));
  EXPECT_NE(text.find("Æblegården ApS 1.234,56 A"), std::string::npos) << text;
  EXPECT_NE(text.find("123456 Ørredfarmen -0,50 C"), std::string::npos) << text;
  EXPECT_NE(text.find("$$$$$$$$$$$$"), std::string::npos);
}

TEST_F(Table_printout_test, ATableWithoutRowsLeavesTheChosenFileAsItWas) {
  Temp_folder folder;
  const auto file = folder / "kunder.pdf";
  write_file(file, "last year's list");
  Sample_table table;
  table.rows.clear();
  gui_test::Modal_driver driver;
  // Enter leads straight to a second dialogue, the question about overwriting, so it is sent with
  // key_later and the driver can go on to wait for that window. The & in the label marks the
  // shortcut letter.
  driver.then(key_later(FL_Enter)).wait_for_title("Kolvaro").press("Sle&t");  // the file exists
  print_to(file, table);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(read_file(file), "last year's list");
  // The exact set of names also shows that no temporary file is left in the folder.
  EXPECT_EQ(folder.names(), std::set<std::string>{"kunder.pdf"});
  EXPECT_EQ(Fl::modal(), nullptr) << "no message";
}

TEST_F(Table_printout_test, ATableTooWideIsReportedAndNothingIsWritten) {
  Temp_folder folder;
  const auto file = folder / "bred.pdf";
  Sample_table table;
  // The fixed columns are now 120 + 12 + 6, and with 6 for separators that is 144, over the line
  // before the name gets a single character.
  table.columns[0].nominal_width = 120;
  gui_test::Log_capture log(logging::severity_level::error);
  gui_test::Modal_driver driver;
  driver.then(key_later(FL_Enter))
      .wait_for_title("Fejl ved udskrift")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Intern fejl: kan ikke reducere feltbredde tilstrækkeligt"), std::string::npos);
      })
      .press("Luk");
  print_to(file, table);
  EXPECT_TRUE(driver.finished());
  // The error comes up after the file was chosen, yet not even an empty file is left behind.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(log.count("Expanding_table::print exception Intern fejl: kan ikke reducere feltbredde tilstrækkeligt"),
            1u);
}

TEST_F(Table_printout_test, AFullDiskIsReportedInsteadOfReportedAsDone) {
  Temp_folder folder;
  const auto file = folder / "kunder.pdf";
  write_file(file, "previous");
  Fault_injecting_file_system faults;
  // Put in place only after "previous" has been written, so that the first write it sees, the one
  // made to fail, belongs to the printout.
  Scoped_file_system scope(faults);
  faults.fail_call(File_operation::write, 1, std::errc::no_space_on_device);
  gui_test::Modal_driver driver;
  driver.then(key_later(FL_Enter))
      .wait_for_title("Kolvaro")
      .press("Sle&t")
      .wait_for_title("Fejl ved udskrift")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Fejl ved skrivning af filen \"" + file.string() + "\""), std::string::npos)
            << s.text();
      });
  driver.press("Luk");
  print_to(file, Sample_table{});
  EXPECT_TRUE(driver.finished());
  // Confirms that the planned failure was really met, so the unchanged file below is the result of
  // a failed write and not of a printout that wrote nothing.
  EXPECT_TRUE(faults.failed());
  // The user agreed to overwrite, but the old content survives, so it is not given up before the
  // new content has been written.
  EXPECT_EQ(read_file(file), "previous");
  EXPECT_EQ(folder.names(), std::set<std::string>{"kunder.pdf"});
}

TEST_F(Table_printout_test, EveryTablePrintsItselfThroughThePrintDialogue) {
  // A real table widget: its columns (a negative width makes a column
  // elastic), its heading lines and its cells as they are formatted.
  gui_test::Table_window shown(2, 3, false);
  // The window is not shown: printing works from the table's columns and cells, not from what is
  // on the screen.
  Expanding_input_table& table = *shown.table;
  table.set_column_data(0, "Konto-", "nr.", FL_ALIGN_RIGHT, 6, nullptr);
  table.set_column_data(1, "", "Navn", FL_ALIGN_LEFT, -30, nullptr);
  table.set_column_data(2, "", "Saldo", FL_ALIGN_RIGHT, 14, nullptr);
  table.print_headings = {"Kontoplan", "Æblegården ApS"};
  table.add_row({"1010", "Salg af blåbær", "-12.500,00"});
  table.add_row({"5810", "Bankkonto i Ørestad", "1.234.567,89"});
  Temp_folder folder;
  const auto file = folder / "kontoplan.pdf";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {file.string()});
  gui_test::Modal_driver driver;
  driver.key(FL_Enter);
  table.print_with_dialogue();
  EXPECT_TRUE(driver.finished());
  expect_qpdf_clean(file);
  const std::string pdf = read_file(file);
  // 6 + 2 + (132 - 6 - 14 - 4 = 108) + 2 + 14 characters.
  const std::string rows[] = {
      "  1010  Salg af blåbær" + blanks(94) + "  " + "    -12.500,00",
      "  5810  Bankkonto i Ørestad" + blanks(89) + "  " + "  1.234.567,89",
  };
  // Each row must be one unbroken string of 132 characters. "Salg af blåbær" has 14 characters and
  // 94 blanks, which makes the 108 of the elastic column, far more than the 30 it was set up with.
  for (const auto& row : rows) EXPECT_NE(pdf.find("(" + escaped_string(row) + ")'"), std::string::npos) << row;
  const std::string text = collapse_spaces(pdf_text(file));
  EXPECT_NE(text.find("Kontoplan "), std::string::npos);
  EXPECT_NE(text.find("Side 1 af 1"), std::string::npos);
  EXPECT_NE(text.find("Æblegården ApS "), std::string::npos);
  // Line breaks survive the collapsing, so the two lines of column headings stay apart. The blanks
  // that push "nr." to the right shrink to the single one before it.
  EXPECT_NE(text.find("Konto-\n nr. Navn Saldo"), std::string::npos) << text;
}

TEST_F(Table_printout_test, ATableWidgetTooWideIsReported) {
  gui_test::Table_window shown(2, 2, false);
  Expanding_input_table& table = *shown.table;
  // 128 and one separator of 2 leave only 2 characters for the elastic column, less than the 5 it
  // needs.
  table.set_column_data(0, "", "Tekst", FL_ALIGN_LEFT, 128, nullptr);
  table.set_column_data(1, "", "Noter", FL_ALIGN_LEFT, -20, nullptr);
  table.add_row({"a", "b"});
  Temp_folder folder;
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {(folder / "bred.pdf").string()});
  gui_test::Modal_driver driver;
  driver.then(key_later(FL_Enter))
      .wait_for_title("Fejl ved udskrift")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Intern fejl: kan ikke reducere feltbredde tilstrækkeligt"), std::string::npos);
      })
      .press("Luk");
  table.print_with_dialogue("I alt");
  EXPECT_TRUE(driver.finished());
  // Only the folder is checked, which covers the chosen file and any temporary one alike.
  EXPECT_TRUE(folder.names().empty());
  EXPECT_EQ(table.number_rows, 1) << "the table is unchanged";
}

}  // namespace
}  // namespace sarnik
