/*
 * Tests the PDF output at three levels: the functions that format numbers and text, Pdf_document
 * used directly, and a printer from make_pdf_printer() that takes lines as any text printer does.
 * Files are written into a Temp_folder, read back and checked byte for byte or through outside
 * tools. The chosen file appears when finish() or pdf_print() completes, so a test calls one of
 * these before it reads. The last tests replace the file system with one that fails on request,
 * and look at what remains in the folder.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The PDF writer: the bytes of a small document, the page geometry of the
// printing driver, the text encodings, and what outside readers (qpdf,
// pdftotext) make of the files. Files are written the safe way: a failure
// never leaves a truncated file in the chosen file's place.
#include <regex>

#include "foundation/fault_injection.hpp"
#include "foundation/money.hpp"
#include "foundation/safe_write.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/pdf_document.hpp"
#include "kolvaro_gui/toolkit/pdf_driver.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace printing_test;
using sarnik::testing::Temp_folder;

// The file the PDF layout gives for one page holding one text block, with
// offsets filled into the cross-reference table; the creation date and the
// identifier are taken from the written file (they depend on the clock).
std::string expected_one_page_file(const std::string& content, const std::string& media_box,
                                   const std::string& date, const std::string& id) {
  // Entry 0 stands for the free object 0, so that an index in this list equals the object number.
  std::vector<std::size_t> offsets{0};
  // The bytes beyond ASCII in the second line mark the file as binary for programs that transfer
  // or sniff it.
  std::string f = "%PDF-1.4\n%aæueåæøiæåæa\n";
  // Notes the offset before appending, so it points at the object's number. Numbers follow from
  // the order of the calls, while references such as "6 0 R" are written out by hand; moving or
  // adding a call means changing these too.
  auto object = [&](const std::string& body) {
    offsets.push_back(f.size());
    f += std::to_string(offsets.size() - 1) + " 0 obj\n" + body;
  };
  object("[/PDF /Text /ImageB /ImageC /ImageI]\nendobj\n\n");
  object("<</Length 3 0 R>>\nstream\n" + content + "\nendstream\nendobj\n\n");
  // The stream's length is an object of its own, number 3. It counts the content alone, not the
  // line end added before endstream.
  object(std::to_string(content.size()) + "\nendobj\n\n");
  object("<<\n /Type /Font\n /Subtype /Type1\n /Name /F1\n /BaseFont /Courier\n /Encoding /WinAnsiEncoding\n>>\n"
         "endobj\n\n");
  object("<<\n /Type /Page\n /Parent 6 0 R\n /Contents 2 0 R\n>>\nendobj\n\n");
  object("<<\n /Type /Pages\n /MediaBox [0 0 " + media_box + "]\n /Resources <<\n  /ProcSet 1 0 R\n  /Font <<\n"
         "   /F1 4 0 R\n  >>\n >>\n /Kids [\n  5 0 R\n ]\n /Count 1\n>>\nendobj\n\n");
  object("<<\n /Type /Outlines\n /Count 0\n>>\nendobj\n\n");
  object("<<\n /Type /Catalog\n /Pages 6 0 R\n /Outlines 7 0 R\n /OpenAction [5 0 R /XYZ null null 0]\n"
         " /Lang(da-DK)\n>>\nendobj\n\n");
  object("<<\n /Creator <feff00480061006c006d007600650072006b002b002b0020007000640066002000700072"
         "0069006e007400650072>\n /CreationDate (" + date + ")\n>>\n\nendobj\n\n");
  const std::size_t xref = f.size();
  f += "xref\n0 10\n0000000000 65535 f\r\n";
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    // A cross-reference entry is exactly 20 bytes, 10 + 1 + 5 + 1 + 1 and the two of the line end,
    // plus the terminating zero. Readers find an entry by multiplying, so a shorter line end would
    // shift all that follow.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets[i]);
    f += entry;
  }
  f += "trailer\n<<\n /Size 10\n /Root 8 0 R\n /ID [<" + id + "> <" + id + ">]\n /Info 9 0 R\n>>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return f;
}

// Gives the text after the first occurrence of from, up to the next to. It is empty when from is
// missing; when to is missing, the length wraps to a huge number and substr() returns the rest of
// the text.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find(from);
  if (start == std::string::npos) return {};
  const auto end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

struct Small_document_case {
  const char* name;
  bool portrait;
  std::string media_box;
  std::string content;
};

TEST(Pdf_writer, ASmallDocumentHasExactlyTheLayoutOfTheFormat) {
  // The Td line is the left margin and the top of the print area: 20 mm is 56.6929 points, and in
  // portrait 841.89 less 9 mm (25.5118) is 816.378. The ' operator moves down one line height
  // before it shows the text, so the first baseline lies below that point.
  const Small_document_case cases[] = {
      {"132 columns portrait", true, "595.276 841.89",
       "BT\n/F1 6.47817 Tf\n56.6929 816.378 Td\n7.7738 TL\n(abc)'\nET\n"},
      {"132 columns landscape", false, "841.89 595.276",
       "BT\n/F1 9.59198 Tf\n56.6929 538.583 Td\n11.5104 TL\n(abc)'\nET\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_folder folder;
    const auto path = folder / "lille.pdf";
    {
      auto printer = make_pdf_printer(path, 132, c.portrait);
      *printer << "abc\n";
      printer->finish();
    }
    const std::string pdf = read_file(path);
    const std::string date = between(pdf, "/CreationDate (", ")");
    // The date and identifier are copied into the expected file, where they would match whatever
    // they were, so their form is checked here first. A missing one comes back empty and fails.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(D:20\d{12}[+-]\d\d'\d\d)"))) << date;
    const std::string id = between(pdf, "/ID [<", ">");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    EXPECT_EQ(pdf, expected_one_page_file(c.content, c.media_box, date, id));
    expect_valid_xref(pdf);
    expect_qpdf_clean(path);
    EXPECT_EQ(folder.names(), std::set<std::string>{"lille.pdf"}) << "no temporary file is left";
  }
}

struct Geometry_case {
  int columns;
  bool portrait;
  const char* font_size;
  const char* line_height;
  int lines_per_page;
};

TEST(Pdf_writer, ThePrintingDriverFitsTheColumnsToTheWidthOfA4) {
  // Courier is 0.6 of its size wide, so the size is the print width divided by 0.6 × columns: 181
  // mm is 513.071 points, and 513.071 / 79.2 = 6.47817. The line height is 1.2 times that, 7.7738.
  // The print height of 279 mm, 790.866 points, then holds 101.7 lines, cut to 101.
  const Geometry_case cases[] = {
      {132, true, "6.47817", "7.7738", 101},
      {132, false, "9.59198", "11.5104", 44},
      {80, true, "10.689", "12.8268", 61},
      {80, false, "15.8268", "18.9921", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + (c.portrait ? " portrait" : " landscape"));
    Temp_folder folder;
    Pdf_driver driver(folder / "g.pdf", c.columns, c.portrait);
    EXPECT_EQ(pdf_number(driver.font_size_points()), c.font_size);
    EXPECT_EQ(pdf_number(driver.line_height_points()), c.line_height);
    EXPECT_EQ(driver.lines_per_page(), c.lines_per_page);
    EXPECT_EQ(driver.characters_per_line(), c.columns);
    EXPECT_EQ(pdf_number(driver.left_points()), "56.6929");
    EXPECT_EQ(driver.paper().left_mm, 20);
    // The margins depend on the direction of the paper. Portrait has 9 mm at the top, landscape
    // 20, and the print area leaves 9 mm at the right and at the bottom in both: 297 - 20 - 268 =
    // 9.
    EXPECT_EQ(driver.paper().top_mm, c.portrait ? 9 : 20);
    EXPECT_EQ(driver.paper().print_width_mm, c.portrait ? 181 : 268);
    EXPECT_EQ(driver.paper().print_height_mm, c.portrait ? 279 : 181);
  }
}

TEST(Pdf_writer, NumbersHaveSixSignificantDigitsAndNoExponent) {
  // PDF has no exponent notation, so 1e-9 becomes 0 and a number with more than six digits before
  // the point is written out whole, rounded to 1234568.
  const std::pair<double, const char*> cases[] = {
      {595.2755905511812, "595.276"}, {841.8897637795276, "841.89"}, {56.69291338582677, "56.6929"},
      {12, "12"}, {-3.5, "-3.5"}, {1e-9, "0"}, {0, "0"}, {1234567.8, "1234568"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(pdf_number(value), text) << value;
}

TEST(Pdf_writer, TextIsWrittenInWindows1252WithItsSpecialCharactersEscaped) {
  // PDF strings stand in parentheses, so these and the backslash need a backslash before them. A
  // character outside the code page becomes one question mark, however many bytes it had.
  const std::pair<std::string, std::string> cases[] = {
      {"a(b)\\c", "a\\(b\\)\\\\c"},
      {"æøå ÆØÅ", "\xE6\xF8\xE5 \xC6\xD8\xC5"},
      {"1.234,56 €", "1.234,56 \x80"},
      {"漢字", "??"},
      {"", ""},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(escaped_string(text), bytes) << text;
  // Control characters are refused and not replaced, unlike characters that are merely missing
  // from the code page.
  for (const char* bad : {"a\tb", "line\n", "\x01"}) {
    try {
      escaped_string(bad);
      ADD_FAILURE() << "no error for a control character";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Teksten indeholder et styretegn, som ikke kan skrives i en PDF-fil");
    }
  }
}

TEST(Pdf_writer, DocumentTextStringsAreUtf16WithAByteOrderMark) {
  // The fourth case needs a surrogate pair: U+1F600 less 10000 is F600 in hex, whose upper ten
  // bits give d83d and lower ten de00. A lead byte cut off at the end becomes fffd, and an empty
  // text still has its mark.
  const std::pair<std::string, std::string> cases[] = {
      {"A", "feff0041"},
      {"æ€", "feff00e620ac"},
      {"", "feff"},
      {"\xF0\x9F\x98\x80", "feffd83dde00"},
      {"A\xC3", "feff0041fffd"},
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(pdf_hex_text(text), hex) << text;
}

TEST(Pdf_writer, DanishTextAndAmountsReadBackExactly) {
  Temp_folder folder;
  const auto path = folder / "dansk.pdf";
  // The dash and the euro sign exist in Windows-1252, so nothing here turns into a question mark
  // and the lines can be compared exactly. The last line also sends parentheses and a backslash
  // through the escaping.
  const std::vector<std::string> lines = {
      "Æblegården ApS – Østergade 5, 8000 Århus",
      "blåbærgrød, rødgrød med fløde, æbleskiver",
      "Beløb i € og kr.: " + Money::from_hundredths(123456789).to_string(true) + " " + Money::from_hundredths(-420050).to_string(true),
      "Moms 25 %: " + Money::from_hundredths(5).to_string(true) + " (afrundet) \\ [x] {y}",
  };
  {
    auto printer = make_pdf_printer(path, 80, true);
    for (const auto& line : lines) *printer << line << '\n';
    printer->finish();
  }
  expect_qpdf_clean(path);
  expect_valid_xref(read_file(path));
  const auto read = text_lines(pdf_text(path));
  for (const auto& line : lines)
    EXPECT_NE(std::find(read.begin(), read.end(), line), read.end()) << "missing: " << line << "\nin:\n"
                                                                      << pdf_text(path);
}

TEST(Pdf_writer, AReportOfManyPagesIsNumberedAndComplete) {
  Temp_folder folder;
  const auto path = folder / "rapport.pdf";
  {
    auto printer = make_pdf_printer(path, 132, true);
    {
      // The inner block ends the report before finish(), because its destructor is what hands the
      // pages to the printer.
      Page_formatter report(*printer);
      report.add_heading("Saldobalance for Æblegården ApS");
      report.add_heading("Regnskabsår 2024");
      for (int i = 1; i <= 250; ++i)
        report << "Konto " << i << "  " << Money::from_hundredths(i * 100017 + 25).to_string(true) << '\n';
    }
    printer->finish();
  }
  expect_qpdf_clean(path);
  expect_valid_xref(read_file(path));
  // Portrait at 132 columns has 101 lines, two of them headings; 250 lines thus fill pages of 99,
  // 99 and 52.
  EXPECT_EQ(pdf_page_count(path), 3) << "99 body lines a page";
  const std::string text = pdf_text(path);
  for (const char* page : {"Side 1 af 3", "Side 2 af 3", "Side 3 af 3"}) EXPECT_NE(text.find(page), std::string::npos);
  // pdftotext keeps the words of a line, not always the width of the gaps.
  EXPECT_NE(collapse_spaces(text).find("Konto 250 " + Money::from_hundredths(250 * 100017 + 25).to_string(true)),
            std::string::npos);
  EXPECT_NE(text.find("Saldobalance for Æblegården ApS"), std::string::npos);
}

TEST(Pdf_writer, AFormFeedAloneMakesAValidEmptyPage) {
  Temp_folder folder;
  const auto path = folder / "tom.pdf";
  {
    auto printer = make_pdf_printer(path, 80, true);
    *printer << '\f';
    printer->finish();
  }
  expect_qpdf_clean(path);
  EXPECT_EQ(pdf_page_count(path), 1);
}

TEST(Pdf_writer, OtherFontsAndTextBlocksForInvoices) {
  Temp_folder folder;
  const auto path = folder / "faktura.pdf";
  {
    Pdf_document document(path, Paper_format(210, 297));
    document.set_text_position(56.7, 780, "Helvetica-Bold", 14, 1.2);
    document.out << "(" << escaped_string("Faktura 1042") << ")'\n";
    document.set_text_position(56.7, 700, "Times-Roman", 10, 1.5);
    document.out << "(" << escaped_string("Betales senest 2025-02-14") << ")'\n";
    // The text block is closed by hand before the next page, and text_open has to be cleared with
    // it so that the document does not take the block as still open.
    document.out << "ET\n";
    document.text_open = false;
    // Begins the second page, which is why two pages are counted below although
    // set_text_position() is called three times.
    document.begin_stream();
    document.set_text_position(56.7, 780, "Courier", 10, 1.2);
    document.out << "(" << escaped_string("Side 2") << ")'\n";
    document.pdf_print();
    EXPECT_FALSE(document.is_open());
  }
  const std::string pdf = read_file(path);
  expect_qpdf_clean(path);
  expect_valid_xref(pdf);
  EXPECT_EQ(pdf_page_count(path), 2);
  // Fonts in table order, only those used.
  const auto courier = pdf.find("/BaseFont /Courier\n");
  const auto helvetica = pdf.find("/BaseFont /Helvetica-Bold\n");
  const auto times = pdf.find("/BaseFont /Times-Roman\n");
  // Helvetica-Bold was used first and Courier last, so the order in the file does not follow the
  // order of use.
  EXPECT_TRUE(courier < helvetica && helvetica < times);
  EXPECT_EQ(pdf.find("/BaseFont /Times-Bold"), std::string::npos);
  const std::string text = pdf_text(path);
  EXPECT_NE(text.find("Faktura 1042"), std::string::npos);
  EXPECT_NE(text.find("Side 2"), std::string::npos);
}

TEST(Pdf_writer, ReportsAnUnknownFontAStartedDocumentAndAMissingFolder) {
  Temp_folder folder;
  Pdf_document document(folder / "x.pdf", Paper_format(210, 297));
  try {
    document.set_text_position(0, 0, "Arial", 10, 1.2);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: skrifttypen \"Arial\" findes ikke i PDF-filen");
  }
  // The first start() must succeed, so the refused font may not have begun the document.
  document.start();
  try {
    document.start();
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: PDF-dokumentet er allerede begyndt");
  }
  // A file that cannot be made is refused with the system's reason.
  const struct {
    std::filesystem::path path;
    std::string reason;
  } refused[] = {
      {folder / "mangler" / "y.pdf", "Filen eller mappen findes ikke"},
      {folder / (std::string(250, 'n') + ".pdf"), "Navnet er for langt"},
  };
  for (const auto& r : refused) {
    try {
      // The refusal comes when the printer is made, before any text has been given to it.
      make_pdf_printer(r.path, 132, false);
      ADD_FAILURE() << r.reason;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Filen '" + r.path.string() + "' kunne ikke åbnes:\n" + r.reason);
    }
  }
}

TEST(Pdf_writer, PrintingNothingLeavesTheChosenFileAsItWas) {
  Temp_folder folder;
  const auto existing = folder / "gammel.pdf";
  write_file(existing, "old content");
  // Two ways to print nothing: the first printer is dropped without finish(), the second is
  // finished without any text. Neither may touch or create the chosen file.
  make_pdf_printer(existing, 132, false).reset();
  make_pdf_printer(folder / "ny.pdf", 132, false)->finish();
  EXPECT_EQ(read_file(existing), "old content");
  EXPECT_EQ(folder.names(), std::set<std::string>{"gammel.pdf"}) << "no new file and no temporary left";
}

struct Failure_case {
  const char* name;
  File_operation operation;
  std::string expected_start;
};

TEST(Pdf_writer, AWriteFailureIsReportedAndNeverTruncatesTheChosenFile) {
  const Failure_case cases[] = {
      {"disk full while the pages are written", File_operation::write, "Fejl ved skrivning af filen \""},
      {"disk full when the file is made durable", File_operation::sync, "Fejl ved skrivning af filen \""},
      {"the new file cannot take the old one's place", File_operation::rename, "Kunne ikke erstatte filen \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_folder folder;
    const auto path = folder / "rapport.pdf";
    // Written before the failing file system is put in place, so the injected error cannot hit
    // this call.
    write_file(path, "previous report");
    Fault_injecting_file_system faults;
    Scoped_file_system scope(faults);
    // The first call of the chosen operation fails. The same error code is used in all three
    // cases, so the expected message differs by the step that failed.
    faults.fail_call(c.operation, 1, std::errc::no_space_on_device);
    auto printer = make_pdf_printer(path, 132, false);
    // Outside the try block on purpose of the rule it shows: a write error may not escape while
    // lines are added, but has to wait for finish().
    for (int i = 0; i < 3000; ++i) *printer << "Linje " << i << " med lidt tekst, der fylder\n";
    try {
      printer->finish();
      ADD_FAILURE() << "a failed write was reported as done";
    } catch (const std::runtime_error& e) {
      // rfind() with position 0 can match just at the start, so this compares the beginning of the
      // message and leaves the system's reason after it open.
      EXPECT_EQ(std::string(e.what()).rfind(c.expected_start + path.string() + "\"", 0), 0u) << e.what();
    }
    // Shows that the injected failure was really reached, and that the error did not come from
    // somewhere else alone.
    EXPECT_TRUE(faults.failed());
    // The printer is destroyed before the folder is examined, as its clean-up may neither replace
    // the old report nor leave a temporary file.
    printer.reset();
    EXPECT_EQ(read_file(path), "previous report");
    EXPECT_EQ(folder.names(), std::set<std::string>{"rapport.pdf"});
  }
}

}  // namespace
}  // namespace sarnik
