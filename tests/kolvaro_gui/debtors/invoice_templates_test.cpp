// The invoice's template files and language, and the print data that fills
// them. Toolkit-free; needs no display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kolvaro_gui/debtors/invoice_print_data.hpp"
#include "kolvaro_gui/debtors/invoice_templates.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using Lines = std::vector<std::string>;
using sarnik::testing::Temp_folder;

// Binary mode keeps "\r\n" and "\n" as they are on every platform, so the rows control exactly
// which bytes the reader meets. Opening truncates an earlier file, and the stream closes on
// return, so the content is on disk before the caller reads it.
void write(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Two kinds of break are told apart: a real line break counts as a blank, while the two characters
// backslash and n, written "\\n" here, end an output line. Runs of white space shrink to one blank
// and each piece is trimmed.
TEST(Invoice_templates, FilesReadAsLines) {
  struct Row {
    const char* name;
    std::string content;
    Lines lines;
  };
  // The literals with control bytes are split because a hex escape takes every hex digit that
  // follows: "\x01b" would be one character. In "c \x02 d" the byte goes first, and the blanks on
  // either side of it become one.
  const Row rows[] = {
      {"real line breaks carry no meaning",
       "Tak for\r\nhandlen! \\n\n  Venlig\thilsen\\n\n\\n<firmanavn>\n",
       {"Tak for handlen!", "Venlig hilsen", "", "<firmanavn>"}},
      {"a mark at the end adds no line", "a\\n", {"a"}},
      {"a single mark is one empty line", "\\n", {""}},
      {"empty file", "", {}},
      {"only white space", " \r\n\t ", {}},
      {"control bytes dropped without a blank", "a\x01" "b\x7f" "c \x02 d", {"abc d"}},
      {"pieces trimmed", "  \\n  x  \\n y", {"", "x", "y"}},
      {"Danish letters pass", "Beløb på én faktura\\nÆØÅ", {"Beløb på én faktura", "ÆØÅ"}},
  };
  Temp_folder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write(folder.path() / "t.txt", row.content);
    EXPECT_EQ(read_template_file(folder.path() / "t.txt"), row.lines);
  }
}

TEST(Invoice_templates, MissingFilesAreNamed) {
  Temp_folder folder;
  const auto missing = folder.path() / "mangler.txt";
  // The folder itself must give the same error as a missing file. On Linux a stream can open a
  // directory and fail only when reading, so a check of the opening alone would not catch it.
  for (const auto& path : {missing, folder.path()}) {
    try {
      read_template_file(path);
      ADD_FAILURE() << "read " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Filen '" + path.string() + "' kunne ikke åbnes");
    }
  }
  // The six files are read in their order; the first missing one stops it.
  for (const char* name : {"toptekst.txt", "adresse.txt", "udsteder.txt", "betaling_overf.txt"})
    write(folder.path() / name, std::string(name) + "\\n");
  // Both betaling_fik.txt and bundtekst.txt are absent at this point, so the name in the message
  // also proves which of them is read first.
  try {
    Invoice_template_texts texts(folder.path());
    ADD_FAILURE() << "read without betaling_fik.txt";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Filen '" + (folder.path() / "betaling_fik.txt").string() + "' kunne ikke åbnes");
  }
  write(folder.path() / "betaling_fik.txt", "fik");
  write(folder.path() / "bundtekst.txt", "bund");
  // Four files hold their own name and a closing mark, which adds no line. A member filled from
  // the wrong file would therefore show that file's name.
  const Invoice_template_texts texts(folder.path());
  EXPECT_EQ(texts.top_text, Lines{"toptekst.txt"});
  EXPECT_EQ(texts.issuer, Lines{"udsteder.txt"});
  EXPECT_EQ(texts.payment_by_transfer, Lines{"betaling_overf.txt"});
  EXPECT_EQ(texts.payment_by_fik, Lines{"fik"});
  EXPECT_EQ(texts.bottom_text, Lines{"bund"});
}

// A section's tags go and its content stays when its name has a non-empty value; otherwise tags
// and content both go. A line that this empties is dropped, while a line emptied by placeholders,
// or empty from the start, is kept.
TEST(Invoice_templates, SectionsAndPlaceholders) {
  struct Row {
    const char* name;
    std::string line;
    Template_variables variables;
    // Holds no line or one, so that a dropped line ({}) differs from an empty one ({""}).
    Lines output;
  };
  const Row rows[] = {
      {"placeholder with an empty value", "Att.: <kundeatt>", {{"kundeatt", ""}}, {"Att.: "}},
      {"section with an empty value", "<?\?kundeatt!!>Att.: <kundeatt><!!kundeatt?\?>", {{"kundeatt", ""}}, {}},
      {"section with a value", "<?\?kundeatt!!>Att.: <kundeatt><!!kundeatt?\?>", {{"kundeatt", "Bogholderi"}},
       {"Att.: Bogholderi"}},
      {"section of an absent name", "Tlf.<?\?tlf!!> <tlf><!!tlf?\?>.", {}, {"Tlf.."}},
      {"no closing tag, name set", "<?\?x!!>abc", {{"x", "1"}}, {"abc"}},
      {"no closing tag, name absent", "<?\?x!!>abc", {}, {}},
      {"no closing tag removes to the end", "før <?\?x!!>abc", {}, {"før "}},
      {"only the first occurrence", "<side>/<side>", {{"side", "2"}}, {"2/<side>"}},
      {"unknown placeholder stays", "<ukendt>", {{"kendt", "x"}}, {"<ukendt>"}},
      {"blanks belong to the name", "<?\? x !!>abc<!! x ?\?>", {{"x", "1"}}, {}},
      {"empty line stays", "", {}, {""}},
      {"all-empty placeholders stay as an empty line", "<a><b>", {{"a", ""}, {"b", ""}}, {""}},
      {"nested, outer empty", "<?\?a!!>A<?\?b!!>B<!!b?\?><!!a?\?>", {{"b", "1"}}, {}},
      {"nested, inner empty", "<?\?a!!>A<?\?b!!>B<!!b?\?>.<!!a?\?>", {{"a", "1"}}, {"A."}},
      {"nested, both set", "<?\?a!!>A<?\?b!!>B<!!b?\?><!!a?\?>", {{"a", "1"}, {"b", "1"}}, {"AB"}},
      {"stray opening takes the line", "x <?\?y <?\?a!!>A<!!a?\?> z", {{"a", "1"}}, {"x "}},
      {"opening without its end stays", "a <?\? b", {}, {"a <?\? b"}},
      {"placeholder in a value, later name", "<a>", {{"a", "<b>"}, {"b", "B"}}, {"B"}},
      {"placeholder in a value, earlier name", "<b>", {{"a", "A"}, {"b", "<a>"}}, {"<a>"}},
      {"two sections", "<?\?a!!>A<!!a?\?>-<?\?b!!>B<!!b?\?>", {{"a", "1"}}, {"A-"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(process_template_lines({row.line}, row.variables), row.output);
  }
}

TEST(Invoice_templates, FindSectionReportsItsParts) {
  // Both positions count from the start of the text: 2 for "ab", then 10 for the opening tag and 7
  // for "indhold" put the closing tag at 19. The length covers both tags: 10 + 7 + 10 = 27.
  const Template_section s = find_section("ab<?\?navn!!>indhold<!!navn?\?>cd");
  // ASSERT stops the test here, since reading an empty optional is undefined behaviour.
  ASSERT_TRUE(s.start.has_value());
  EXPECT_EQ(*s.start, 2u);
  EXPECT_EQ(s.opening_length, 10u);
  ASSERT_TRUE(s.closing.has_value());
  EXPECT_EQ(*s.closing, 19u);
  EXPECT_EQ(s.closing_length, 10u);
  ASSERT_TRUE(s.length.has_value());
  EXPECT_EQ(*s.length, 27u);
  EXPECT_EQ(s.name, "navn");

  // Without a closing tag the start is still reported, which lets the caller remove everything
  // from there to the end of the line.
  const Template_section open = find_section("<?\?x!!>abc");
  EXPECT_TRUE(open.start.has_value());
  EXPECT_FALSE(open.closing.has_value());
  EXPECT_FALSE(open.length.has_value());
  // "!!>" must begin after the "<?\?"; an empty name is allowed.
  EXPECT_FALSE(find_section("<?!!>").start.has_value());
  EXPECT_FALSE(find_section("<?").start.has_value());
  EXPECT_EQ(find_section("<?\?!!><!!?\?>").name, "");
  // An empty name alone would not prove that a section was found; the closing tag does.
  EXPECT_TRUE(find_section("<?\?!!><!!?\?>").closing.has_value());
}

// Unlike read_template_file, the split trims nothing: " a " keeps its blanks. Two marks in a row
// give an empty line between them.
TEST(Invoice_templates, SplitAtLineMarks) {
  struct Row {
    std::string text;
    Lines lines;
  };
  const Row rows[] = {
      {"", {}},
      {"Venlig hilsen\\nFirma", {"Venlig hilsen", "Firma"}},
      {"a\\n", {"a"}},
      {"\\n", {""}},
      {" a \\n\\n b ", {" a ", "", " b "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(split_at_line_marks(row.text), row.lines);
  }
}

// Sets just the total and the credit note flag. The amount is Danish text, with a dot for
// thousands and a comma for decimals.
Invoice_calculation total_of(const char* total, bool credit_note = false) {
  Invoice_calculation c;
  c.total = Money(total);
  c.is_credit_note = credit_note;
  return c;
}

TEST(Invoice_print_data, DocumentValues) {
  Customer customer;
  customer.name = "Kunde A/S";
  customer.email = "kunde@example.dk";
  customer.phone = "12 34 56 78";
  customer.address1 = "Vej 1";
  customer.address2 = "2. sal";
  customer.address3 = "";
  customer.address4 = "8000 Aarhus C";
  customer.cvr = "12345678";
  // "art" collides with a document value on purpose, and "brug-fik" is left out to show that it
  // still becomes a variable, with an empty value.
  const std::map<std::string, std::string> company = {
      {"firmanavn", "Firma ApS"}, {"art", "fra firma"}, {"hilsen", "Tak"}};
  const Invoice_print_data data(company, Invoice_number{123}, Simple_date(2024, 3, 5), Simple_date(2024, 3, 19),
                                customer, "Bogholderi", "Ordre 17", total_of("1.234,50"), true);
  const Template_variables expected = {
      {"art", "Faktura"},  // the document's value replaces the company's
      {"brug-fik", ""},
      {"faktura", "Faktura"},
      {"fakturadato-bankformat", "05.03.2024"},
      {"fakturadato-iso", "2024-03-05"},
      {"fakturadato-tekst", "5. marts 2024"},
      {"fakturanummer", "123"},
      {"fakturatotal", "1.234,50"},
      {"fik-betalingsid", "000000000001230"},
      {"firmanavn", "Firma ApS"},
      {"forfaldsdato-bankformat", "19.03.2024"},
      {"forfaldsdato-iso", "2024-03-19"},
      {"forfaldsdato-tekst", "19. marts 2024"},
      {"hilsen", "Tak"},
      {"kladde", "KLADDE"},
      {"kreditnota", ""},
      {"kundeadr1", "Vej 1"},
      {"kundeadr2", "2. sal"},
      {"kundeadr3", ""},
      {"kundeadr4", "8000 Aarhus C"},
      {"kundeatt", "Bogholderi"},
      {"kundecvr", "12345678"},
      {"kundeemail", "kunde@example.dk"},
      {"kundenavn", "Kunde A/S"},
      {"kunderef", "Ordre 17"},
      {"kundetlf", "12 34 56 78"},
  };
  // Comparing the whole map means that a new, renamed or lost variable fails here, so the list
  // must change with the code.
  EXPECT_EQ(data.variables, expected);
  EXPECT_FALSE(data.use_fik);
  // A section on "brug-fik" goes when the company information lacks the key.
  EXPECT_EQ(process_template_lines({"<?\?brug-fik!!>FI<!!brug-fik?\?>"}, data.variables), Lines{});

  // A credit note without due date; FI payment in use; a negative total.
  const Invoice_print_data credit({{"brug-fik", "x"}}, Invoice_number{9999999}, Simple_date(2024, 12, 31),
                                  Simple_date(), customer, "", "", total_of("-5,00", true), false);
  EXPECT_TRUE(credit.use_fik);
  EXPECT_EQ(credit.variables.at("fakturanummer"), "9999999");
  EXPECT_EQ(credit.variables.at("fik-betalingsid"), "000000099999997");
  EXPECT_EQ(credit.variables.at("art"), "Kreditnota");
  // Just one of "faktura" and "kreditnota" has a value, so a template can hold a section for each
  // and print the one that fits.
  EXPECT_EQ(credit.variables.at("faktura"), "");
  EXPECT_EQ(credit.variables.at("kreditnota"), "Kreditnota");
  EXPECT_EQ(credit.variables.at("kladde"), "");
  EXPECT_EQ(credit.variables.at("fakturatotal"), "-5,00");
  // An invalid date gives empty text rather than a missing key, so sections on the due date vanish
  // from a credit note.
  for (const char* name : {"forfaldsdato-iso", "forfaldsdato-bankformat", "forfaldsdato-tekst"})
    EXPECT_EQ(credit.variables.at(name), "") << name;
  EXPECT_EQ(credit.variables.at("fakturadato-tekst"), "31. december 2024");
}

// The id is the invoice number padded with zeros to 14 digits, then a modulus 10 (Luhn) check
// digit. For 17, from the right: 7 doubled is 14, whose digits add to 5, plus 1 makes 6, and 4
// more reach 10, so the id ends in 174. For 123 the sum is 6 + 2 + 2 = 10, which gives 0.
TEST(Invoice_print_data, FikPaymentIds) {
  struct Row {
    int number;
    const char* id;
  };
  const Row rows[] = {{1, "000000000000018"},
                      {17, "000000000000174"},
                      {123, "000000000001230"},
                      {1000, "000000000010009"},
                      {9999999, "000000099999997"}};
  for (const Row& row : rows) EXPECT_EQ(fik_payment_id(Invoice_number{row.number}), row.id) << row.number;
}

// EXPECT_EXIT runs each constructor in a child process, which must end with code 1 and print the
// failed condition. The text is a regular expression, hence the escaped brackets and bars.
TEST(Invoice_print_data, PreconditionsAreFatal) {
  const Customer customer;
  EXPECT_EXIT(Invoice_print_data({}, Invoice_number{}, Simple_date(2024, 1, 1), Simple_date(2024, 1, 1), customer,
                                 "", "", total_of("1"), false),
              ::testing::ExitedWithCode(1), "invoice_number.is_valid\\(\\)");
  // The number is valid now, so the missing due date is what stops it. The credit note in
  // DocumentValues passes with the same empty date.
  EXPECT_EXIT(Invoice_print_data({}, Invoice_number{1}, Simple_date(2024, 1, 1), Simple_date(), customer, "", "",
                                 total_of("1"), false),
              ::testing::ExitedWithCode(1), "due_date.is_valid\\(\\) \\|\\| invoice_calculation.is_credit_note");
}

}  // namespace
}  // namespace sarnik
