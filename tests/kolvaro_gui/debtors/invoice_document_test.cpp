/*
 * Tests the invoice code from its smallest step up to the finished PDF. The first tests call the
 * line helpers, the summary, the page sharing and the naming directly with hand-made input, mostly
 * as tables whose row names reach a failure message through SCOPED_TRACE. The later ones share a
 * fixture that fills a book and one data object, adds the items with set_lines, and for the most
 * part writes a PDF into a scratch folder and searches the text extracted from it. Expected texts
 * are UTF-8, while the code under test lays out its lines in UTF-16.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The invoice PDF: folding and aligning the body's lines, the summary, the
// sharing of blocks over pages, the file name, and whole documents made from
// the installation's templates and read back as outside readers see them.
// Needs no display.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/debtors/invoice_document.hpp"
#include "kolvaro_gui/debtors/invoice_print_data.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace invoice_test;
using namespace printing_test;
using sarnik::testing::Temp_folder;
using Utf8_lines = std::vector<std::string>;

// Converts line by line and keeps empty lines, so expectations can be plain UTF-8 literals and a
// wrong number of lines still shows.
Utf8_lines utf8(const Text_lines& lines) {
  Utf8_lines out;
  for (const auto& line : lines) out.push_back(utf_convert::utf16_to_utf8(line));
  return out;
}

// Points into the source tree, so that tree has to be in place when the tests run and not only
// when they are compiled.
const std::filesystem::path installed_templates = std::filesystem::path(KOLVARO_SOURCE_DIR) / "installation" / "fakturaskabelon";

// In "ab cd ef" at 6 the last usable blank is at index 5, so the cut gives "ab cd" and "ef" and
// that blank is swallowed. One blank goes per cut: "abc  d" at 3 loses the first, and the second
// opens the next line. Without a blank the text is cut at the length itself, so seven letters give
// 3, 3 and 1.
TEST(Invoice_document, LineFold) {
  struct Row {
    const char* name;
    std::string text;
    int length;
    Utf8_lines lines;
  };
  const Row rows[] = {
      {"empty text", "", 3, {""}},
      {"cut at a blank", "abc def", 3, {"abc", "def"}},
      {"hard cut", "abcdefg", 3, {"abc", "def", "g"}},
      {"empty lines vanish", "a\n\nb", 3, {"a", "b"}},
      {"CR and CR LF", "a\rb\r\nc\n", 5, {"a", "b", "c"}},
      {"only line breaks", "\n\n", 5, {}},
      {"last blank within the length", "ab cd ef", 6, {"ab cd", "ef"}},
      {"blank at the length, the next one stays", "abc  d", 3, {"abc", " d"}},
      {"cleaned: tabs dropped, ends trimmed", "  a\tb  ", 5, {"ab"}},
      {"units, not bytes", "æøå æøå", 3, {"æøå", "æøå"}},
      {"fits", "abc", 3, {"abc"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(utf8(line_fold(row.text, row.length)), row.lines);
  }
  // Each string is folded separately and an empty one stays as an empty line, so a deliberate gap
  // survives although line_fold drops empty lines between breaks.
  EXPECT_EQ(utf8(fold_lines({"abc def", "", "g"}, 3)), (Utf8_lines{"abc", "def", "", "g"}));
  // A length of zero ends the process, so the call runs as a death test in a child process, where
  // the exit code and the message on stderr can be checked.
  EXPECT_EXIT(line_fold("a", 0), ::testing::ExitedWithCode(1), "line_length > 0");
}

TEST(Invoice_document, AppendingToLines) {
  Text_lines lines;
  // The number is the column the text has to end at, not a width to add: 8 characters to column 10
  // get 2 blanks, then 3 more to column 14 get 1. This call also has to open the first line, since
  // the list starts empty.
  append_right_aligned(lines, "12,00 kr", 10);
  EXPECT_EQ(utf8(lines), Utf8_lines{"  12,00 kr"});
  append_right_aligned(lines, "U25", 14);
  EXPECT_EQ(utf8(lines), Utf8_lines{"  12,00 kr U25"});
  append_right_aligned(lines, "x", 3);  // does not fit: follows directly
  EXPECT_EQ(utf8(lines), Utf8_lines{"  12,00 kr U25x"});
  new_line(lines);
  append_text(lines, "Beløb");
  // Five characters, one blank and one character make 7. Counted in UTF-8 bytes the two texts
  // alone would take 8, and the blank would be missing.
  append_right_aligned(lines, "å", 7);
  EXPECT_EQ(utf8(lines), (Utf8_lines{"  12,00 kr U25x", "Beløb å"}));
  Text_lines fresh;
  append_text(fresh, "a");
  EXPECT_EQ(utf8(fresh), Utf8_lines{"a"});
}

TEST(Invoice_document, SummaryBlock) {
  Invoice_calculation c;
  // The figures are set by hand and not calculated from a book, so the test covers the layout
  // alone.
  c.vat_liable_subtotal = Money("1.000,00");
  Vat_code u12;
  u12.code = "U12";
  u12.percentage = 12.5f;
  Vat_code u25;
  u25.code = "U25";
  u25.percentage = 25.0f;
  c.vat_per_vat_code[u25] = Money("200,00");
  // Filled in after U25 but expected above it: the VAT lines follow the container's own order, not
  // the order of insertion.
  c.vat_per_vat_code[u12] = Money("25,00");
  c.total_vat = Money("225,00");
  c.vat_free_subtotal = Money("0,00");
  c.total = Money("1.225,00");
  const Utf8_lines lines = utf8(invoice_summary_block(c));
  const std::string pad28(28, ' ');
  // 28 blanks and a label field of 20 reach column 48, and the amount with its kr fills the next
  // 20. The double rule starts under Total at 42 and runs 26 characters to the same right edge.
  // The zero VAT-free subtotal gets no line, and an empty line closes the block.
  EXPECT_EQ(lines, (Utf8_lines{
                       std::string(68, '_'),
                       pad28 + " Momspligtigt beløb:" + std::string(9, ' ') + "1.000,00 kr",
                       pad28 + "  Moms, 12.5% (U12):" + std::string(12, ' ') + "25,00 kr",
                       pad28 + "    Moms, 25% (U25):" + std::string(11, ' ') + "200,00 kr",
                       std::string(42, ' ') + "Total:" + std::string(9, ' ') + "1.225,00 kr",
                       std::string(42, ' ') + std::string(26, '='),
                       "",
                   }));
  // Columns count characters: the label ends at 48 and the amount at 68.
  EXPECT_EQ(utf_convert::ucs_length(lines[1].substr(0, lines[1].find(':') + 1)), 48u);
  // In bytes this line is 69 long because of the ø, so comparing size() would reject a correctly
  // aligned line.
  EXPECT_EQ(utf_convert::ucs_length(lines[1]), 68u);

  // A negative subtotal is printed, so the line is left out for zero and not for whatever lies
  // below it. It follows the VAT lines, at index 4, and turns seven lines into eight. The total
  // keeps its old value, since only this line is compared.
  c.vat_free_subtotal = Money("-50,00");
  const Utf8_lines with_free = utf8(invoice_summary_block(c));
  ASSERT_EQ(with_free.size(), 8u);
  EXPECT_EQ(with_free[4], std::string(33, ' ') + "Momsfrit beløb:" + std::string(11, ' ') + "-50,00 kr");
}

// The page sizes compared below depend on the number of lines, so one repeated character is
// content enough.
Text_lines block_of_lines(std::size_t n, char16_t mark = u'x') { return Text_lines(n, std::u16string(1, mark)); }

TEST(Invoice_document, SharingBlocksOverPages) {
  struct Row {
    const char* name;
    std::vector<std::size_t> blocks;
    std::vector<std::vector<std::size_t>> pages;  // block sizes per page
  };
  // Blocks stay whole and in order. Page 1 takes 36 lines and a later page 46: 20 + 16 fill page 1
  // exactly, so the next single line starts page 2, while a first block of 37 skips page 1 and
  // shares page 2 with the 5 after it. No blocks at all still give one page.
  const Row rows[] = {
      {"36 lines stay on page 1", {36, 5}, {{36}, {5}}},
      {"37 lines leave page 1 empty", {37, 5}, {{}, {37, 5}}},
      {"46 lines fill a later page", {30, 46, 46, 1}, {{30}, {46}, {46}, {1}}},
      {"small blocks fill up", {20, 16, 1}, {{20, 16}, {1}}},
      {"nothing", {}, {{}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Text_lines> blocks;
    for (std::size_t n : row.blocks) blocks.push_back(block_of_lines(n));
    std::vector<std::vector<std::size_t>> sizes;
    for (const auto& page : share_out_pages(blocks)) {
      // The entry is made before the page's blocks are read, so a page without blocks shows up as
      // an empty list, which two of the rows expect.
      sizes.emplace_back();
      for (const auto& b : page) sizes.back().push_back(b.size());
    }
    EXPECT_EQ(sizes, row.pages);
  }
  // 47 lines exceed even a later page, so moving on to a new one cannot help. Tried once with page
  // 1 already begun by a single line and once with the long block first, since both ways have to
  // end in the exception.
  for (std::size_t first : {1u, 47u}) {
    try {
      share_out_pages({block_of_lines(first), block_of_lines(47)});
      ADD_FAILURE() << "47 lines placed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Problem med fakturaskabelon: ikke plads nok til fakturaindhold");
    }
  }
}

TEST(Invoice_document, FileNames) {
  struct Row {
    const char* company;
    int number;
    bool credit_note;
    bool draft;
    const char* name;
  };
  // Reserved characters are dropped, not replaced, while dots, Danish letters and & stay. In the
  // last row both kinds of slash go, which leaves four dots and xy without a separator.
  const Row rows[] = {
      {"Firma ApS", 123, false, false, "Faktura 123 fra Firma ApS.pdf"},
      {"Firma ApS", 124, true, false, "Kreditnota 124 fra Firma ApS.pdf"},
      {"Firma ApS", 123, false, true, "Faktura 123 fra Firma ApS - KLADDE.pdf"},
      {"A/S: Test?", 1, false, false, "Faktura 1 fra AS Test.pdf"},
      {"Ærø Bådværft & Søn", 7, false, false, "Faktura 7 fra Ærø Bådværft & Søn.pdf"},
      {"../..\\x*<y>|\"", 2, false, false, "Faktura 2 fra ....xy.pdf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Invoice_calculation c;
    c.is_credit_note = row.credit_note;
    // The name is made from the print data's variables alone, so both flags have to get there
    // through this constructor: the credit note inside the calculation, the draft as the last
    // argument.
    const Invoice_print_data data({{"firmanavn", row.company}}, Invoice_number{row.number}, Simple_date(2024, 1, 2),
                                  Simple_date(2024, 1, 16), Customer{}, "", "", c, row.draft);
    EXPECT_EQ(invoice_file_name(data.variables), row.name);
  }
}

// A document over a small book, with the installation's templates.
class Invoice_pdf_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_invoice_book(book);
    data.template_folder = installed_templates;
    // The tests look for many of these values in the PDF. A non-empty brug-fik selects the payment
    // line with fik-kreditor, an empty one the bank transfer. The account number is text, so its
    // leading zeros are kept. The greeting holds a backslash and an n as two characters, not a
    // line break.
    data.company_information = {
        {"firmanavn", "Firma ApS"},         {"cvr", "11223344"},
        {"firmaadr", "Havnegade 1, 5000 Odense C"}, {"firmatelefon", "66 77 88 99"},
        {"firmaemail", "post@firma.dk"},    {"firmaweb", ""},
        {"firmabanknavn", "Fynsbank"},      {"firmabankreg", "1234"},
        {"firmabankkonto", "0012345678"},   {"brug-fik", "x"},
        {"fik-kreditor", "87654321"},       {"respit", "14"},
        {"hilsen", "Med venlig hilsen\\nFirma ApS"},
    };
    data.att_text = "Bogholderiet";
    data.reference_text = "Ordre 4711";
    data.invoice_number = Invoice_number{123};
    data.invoice_date = Simple_date(2024, 3, 5);
    data.due_date = Simple_date(2024, 3, 19);
    data.customer.internal_uuid = "kunde-1";
    data.customer.name = "Kunde Ærø A/S";
    data.customer.address1 = "Strandvejen 7";
    data.customer.address2 = "5970 Ærøskøbing";
    data.customer.cvr = "99887766";
  }

  // Sets items, credit note flag and calculation together so that they agree. The calculation
  // reads the invoice number and date at this moment, so set those first and call this again after
  // changing them.
  void set_lines(std::vector<Invoice_item> items, bool credit_note = false) {
    data.items = std::move(items);
    data.is_credit_note = credit_note;
    data.invoice_calculation =
        Invoice_calculation(book, data.invoice_number, data.invoice_date, data.items, credit_note);
  }

  // Runs the qpdf check before reading, and returns the lines of all pages in one list; a test
  // that cares about single pages has to split the text itself.
  Utf8_lines pages_text(const std::filesystem::path& pdf) {
    expect_qpdf_clean(pdf);
    return text_lines(pdf_text(pdf));
  }

  // Collapsing the spaces makes a match independent of the padding between columns, so the wanted
  // text must itself have single spaces. It has to lie within one line, and case counts, which
  // lets FAKTURA stand for the heading and not for the word Faktura in the page line.
  static bool has_line(const Utf8_lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return collapse_spaces(l).find(text) != std::string::npos; });
  }

  Book book;
  // GoogleTest builds a new fixture for each test, so a test may change this freely without
  // affecting the others.
  Invoice_document_data data;
  Temp_folder scratch;
};

TEST_F(Invoice_pdf_test, InvoiceWithFiPayment) {
  Product coffee = product("kaffe", 1000, "1.234,56", "U25", "kg");
  coffee.text = "Kaffe, økologisk";
  Invoice_item note;
  note.text = "Levering på lageret i Ærøskøbing";
  // 2,5 times 1.234,56 is 3.086,40, and 25% of that is 771,60. The freight has no VAT code, so its
  // 50,00 goes to the VAT-free subtotal, and the total is 3.908,00. The note has text alone and
  // adds nothing.
  set_lines({item(book, coffee, "2,5"), note, item(book, product("fragt", 1100, "50,00", "", ""))});
  const auto path = write_invoice_document(data, false, scratch.path());
  EXPECT_EQ(path.filename(), "Faktura 123 fra Firma ApS.pdf");
  // The PDF lies one folder below the base folder passed in, not directly in it.
  EXPECT_EQ(path.parent_path().parent_path(), scratch.path());
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(pdf_page_count(path), 1);
  const Utf8_lines text = pages_text(path);
  // In the payment line the 15 digits are the invoice number padded with zeros, then a modulus 10
  // check digit: from the right, 3 doubled is 6, 2 stays 2 and 1 doubled is 2, which sums to 10
  // and gives 0.
  for (const char* expected : {
           "Firma ApS - CVR-nr. 11223344",
           "Faktura nr. 123 af 5. marts 2024 - side 1 af 1",
           "FAKTURA",
           "Kunde Ærø A/S",
           "Att.: Bogholderiet",
           "5970 Ærøskøbing",
           "CVR-nr.: 99887766",
           "Fakturanr.: 123",
           "Dato: 05.03.2024",
           "Forfaldsdato: 19.03.2024",
           "Deres reference: Ordre 4711",
           "Kaffe, økologisk, 2,5 kg à kr 1.234,56 3.086,40 kr U25",
           "Levering på lageret i Ærøskøbing",
           "Vare fragt 50,00 kr",
           "Momspligtigt beløb: 3.086,40 kr",
           "Moms, 25% (U25): 771,60 kr",
           "Momsfrit beløb: 50,00 kr",
           "Total: 3.908,00 kr",
           "Betalingsbetingelser: netto, senest 19. marts 2024.",
           "Beløbet 3.908,00 kr. kan betales i netbank eller mobilbank",
           "+71<000000000001230 +87654321<",
           "Anfør i så fald fakturanummer 123 ved betalingen.",
           "Med venlig hilsen",
           "Firma ApS - Havnegade 1, 5000 Odense C - CVR-nr. 11223344 - tlf. 66 77 88 99 - post@firma.dk",
           "Bank: Fynsbank, reg.nr. 1234, kontonr. 0012345678",
       })
    EXPECT_TRUE(has_line(text, expected)) << expected;
  // Texts belonging to the other choices, draft, credit note and bank transfer, must not leak into
  // this document.
  for (const char* absent : {"KLADDE", "KREDITNOTA", "Kreditnotanr.", "bedes overført"})
    EXPECT_FALSE(has_line(text, absent)) << absent;
  // Only the FI line holds a "<": every placeholder was filled.
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](const std::string& l) { return l.find('<') != std::string::npos; }), 1);
}

TEST_F(Invoice_pdf_test, CreditNoteAndTransferPayment) {
  data.due_date = Simple_date();
  data.reference_text.clear();
  // Removes the key altogether, whereas brug-fik further down keeps its key with an empty value. A
  // missing greeting has to leave out its text and not stop the document.
  data.company_information.erase("hilsen");
  // Two at 100,00 plus 25% give 250,00, and the credit note prints that total as a positive
  // amount.
  set_lines({item(book, product("a", 1000, "100,00", "U25"), 2)}, true);
  const auto credit = write_invoice_document(data, false, scratch.path());
  EXPECT_EQ(credit.filename(), "Kreditnota 123 fra Firma ApS.pdf");
  const Utf8_lines text = pages_text(credit);
  for (const char* expected : {"KREDITNOTA", "Kreditnotanr.: 123", "Kreditnota nr. 123 af 5. marts 2024",
                               "Total: 250,00 kr"})
    EXPECT_TRUE(has_line(text, expected)) << expected;
  for (const char* absent : {"FAKTURA", "Fakturanr.", "Forfaldsdato", "Betalingsbetingelser", "Deres reference",
                             "Momsfrit", "Med venlig hilsen"})
    EXPECT_FALSE(has_line(text, absent)) << absent;

  // An invoice of a company without FI payment asks for a transfer.
  data.due_date = Simple_date(2024, 3, 19);
  data.company_information["brug-fik"] = "";
  // Without the flag this also turns the data back into an invoice, which the credit note above
  // had changed.
  set_lines({item(book, product("a", 1000, "100,00", "U25"), 2)});
  const Utf8_lines invoice = pages_text(write_invoice_document(data, false, scratch.path()));
  EXPECT_TRUE(has_line(invoice, "Beløbet 250,00 kr. bedes overført til vores konto i Fynsbank:"));
  EXPECT_FALSE(has_line(invoice, "+71<"));
}

TEST_F(Invoice_pdf_test, ThreePageDraft) {
  std::vector<Invoice_item> items;
  // Item i has quantity i at 10,00, so the total shows whether every line was counted: 1 to 45 sum
  // to 1035, which makes 10.350,00, and 12.937,50 with 25% VAT.
  for (int i = 1; i <= 45; ++i) items.push_back(item(book, product("v" + std::to_string(i), 1000, "10,00", "U25"), i));
  set_lines(std::move(items));
  const auto path = write_invoice_document(data, true, scratch.path());
  EXPECT_EQ(path.filename(), "Faktura 123 fra Firma ApS - KLADDE.pdf");
  ASSERT_EQ(pdf_page_count(path), 3);
  expect_qpdf_clean(path);
  const std::string all = pdf_text(path);
  std::vector<std::string> pages;
  std::size_t start = 0;
  // The text of each page ends with a form feed, the last page's too. Text after the final one is
  // ignored, and the count asserted below keeps pages[p - 1] within range.
  for (std::size_t ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(all.substr(start, ff - start));
  ASSERT_EQ(pages.size(), 3u);
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    const Utf8_lines lines = text_lines(pages[p - 1]);
    EXPECT_TRUE(has_line(lines, "KLADDE"));
    EXPECT_TRUE(has_line(lines, "side " + std::to_string(p) + " af 3"));
    EXPECT_TRUE(has_line(lines, "Bank: Fynsbank"));
    // Comparing with p == 1 checks in one step that the heading is on the first page and absent
    // from the others; the recipient below works the same way.
    EXPECT_EQ(has_line(lines, "FAKTURA"), p == 1);
    EXPECT_EQ(has_line(lines, "Kunde Ærø A/S"), p == 1);
  }
  // The reference (3 lines) and 16 lines of 2 on page 1 (35 of 36), 23 on
  // page 2, the rest with the summary on page 3.
  EXPECT_TRUE(has_line(text_lines(pages[0]), "Vare v16, 16 stk"));
  EXPECT_FALSE(has_line(text_lines(pages[0]), "Vare v17, 17 stk"));
  EXPECT_TRUE(has_line(text_lines(pages[1]), "Vare v17, 17 stk"));
  EXPECT_TRUE(has_line(text_lines(pages[1]), "Vare v39, 39 stk"));
  EXPECT_TRUE(has_line(text_lines(pages[2]), "Vare v40, 40 stk"));
  EXPECT_TRUE(has_line(text_lines(pages[2]), "Total: 12.937,50 kr"));
}

TEST_F(Invoice_pdf_test, FailuresLeaveNoDocument) {
  set_lines({item(book, product("a", 1000, "100,00", "U25"), 2)});
  // A missing template stops before any folder is made.
  Temp_folder templates;
  // Works on a copy, because one template is removed and the installation's own files must stay
  // complete.
  for (const auto& entry : std::filesystem::directory_iterator(installed_templates))
    std::filesystem::copy_file(entry.path(), templates.path() / entry.path().filename());
  std::filesystem::remove(templates.path() / "udsteder.txt");
  data.template_folder = templates.path();
  try {
    write_invoice_document(data, false, scratch.path());
    ADD_FAILURE() << "written without udsteder.txt";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Filen '" + (templates.path() / "udsteder.txt").string() + "' kunne ikke åbnes");
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

  // A block too long for a page: no PDF is left in the document's folder.
  data.template_folder = installed_templates;
  // Without a blank the text can only be cut hard. At 69 characters a line it makes 47 lines, one
  // more than a later page holds.
  data.reference_text = std::string(47 * 69, 'x');
  try {
    write_invoice_document(data, false, scratch.path());
    ADD_FAILURE() << "47 lines placed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Problem med fakturaskabelon: ikke plads nok til fakturaindhold");
  }
  // Folders may remain from the attempt, but a file of whatever kind counts as a failure.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(Invoice_pdf_test, AmountDirectlyAfterAFullDescription) {
  // A description of exactly 48 characters and an amount text of 20: no blank
  // between them.
  Product wide = product("bred", 1000, "1.000.000.000.000,00", "", "");
  wide.text = std::string(48, 'd');
  set_lines({item(book, wide)});
  const Invoice_print_data print(data.company_information, data.invoice_number, data.invoice_date, data.due_date,
                                 data.customer, "", "", data.invoice_calculation, false);
  const auto blocks = invoice_body_blocks(data, print.variables, true, Invoice_template_texts(installed_templates));
  // The item is the second block, and without this stop a shorter result would be read past its
  // end.
  ASSERT_GE(blocks.size(), 2u);
  // (the empty VAT code is still aligned to its column)
  EXPECT_EQ(utf8(blocks[1]), (Utf8_lines{std::string(48, 'd') + "1.000.000.000.000,00 kr ", ""}));
}

}  // namespace
}  // namespace sarnik
