/*
 * Lays out an invoice or credit note as fixed-width text and prints it to a PDF.
 * write_invoice_document reads the templates, builds the template variables, has the body cut into
 * blocks and the blocks shared out over pages, then prints one stream per page. Widths are counted
 * in Courier characters and heights in lines, so the fonts, the block rectangles, the column
 * constants and the line counts in the header depend on each other. The variables map is shared
 * state: page count and page number are added as they become known, so a template sees only what
 * was set before it was processed.
 */
#include "kolvaro_gui/debtors/invoice_document.hpp"

#include <stdexcept>
#include <string_view>

#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/debtors/invoice_print_data.hpp"

namespace sarnik {
namespace {

// Body columns: descriptions fold at 48, amounts end at 68, VAT codes at 72,
// summary labels end at 48, other texts fold at 68.
constexpr int body_width = 72;
// Ending descriptions at 48 leaves columns 49 to 68 for the amount, which is appended to the last
// line of the folded description.
constexpr int description_width = body_width - 24;
constexpr int amount_column = body_width - 4;
constexpr int vat_code_column = body_width;
constexpr int label_column = body_width - 24;
constexpr int text_width = body_width - 4;

// The part between the two kladde marks is the draft suffix. The second question mark is escaped
// because two question marks followed by ">" form a trigraph for "}" where trigraphs are active,
// which would destroy the closing mark.
constexpr std::string_view file_name_template =
    "<art> <fakturanummer> fra <firmanavn><?\?kladde!!> - KLADDE<!!kladde?\?>.pdf";

// Fonts of the page.
Block_font margin_font() {  // top and bottom texts
  Block_font font = courier_font(8);
  font.spacing_factor = 1.5;
  return font;
}
Block_font heading_font() {  // "FAKTURA", "KREDITNOTA", "KLADDE"
  Block_font font = courier_bold_font(25);
  font.spacing_factor = 1.5;
  return font;
}
Block_font address_font() { return courier_bold_font(12); }
// Only the name is replaced, so the size and the other values stay those of courier_font(12). A
// Courier character is 0.6 of the size wide, here 7.2 points, so 185 mm (524 points) takes the 72
// columns of body_width. The factor 1.2 gives a leading of 14.4 points.
Block_font body_font() {
  Block_font font = courier_font(12);
  font.name = "Courier-BoldOblique";
  font.spacing_factor = 1.2;
  return font;
}

// Blocks of the page, in millimetres.
struct Block_place {
  // x and y are the left and top edges measured from the page's lower left corner: the bottom
  // block runs from 20 down to 5, the top block from 290 down to 275 on a page 297 high.
  double x, y, w, h;
};
constexpr Block_place top_place{20, 290, 185, 15};
constexpr Block_place draft_place{115, 280, 80, 10};
constexpr Block_place heading_place{115, 270, 80, 10};
constexpr Block_place address_place{20, 250, 90, 25};
constexpr Block_place issuer_place{115, 250, 90, 25};
// The body holds invoice_first_page_lines lines on page 1 and
// invoice_later_page_lines on later pages (height over the body's leading).
constexpr Block_place first_body_place{20, 210, 185, 185};
// Starts 50 mm higher than on page 1, because heading, address and issuer are printed on page 1
// only. At 14.4 points a line, 235 mm (666 points) holds 46 lines and 185 mm (524 points) holds
// 36; a change of height or body font must be matched in the header's line counts.
constexpr Block_place later_body_place{20, 260, 185, 235};
constexpr Block_place bottom_place{20, 20, 185, 15};

Pdf_printer block(const Paper_format& paper, const Block_font& font, const Block_place& place) {
  return Pdf_printer(paper, font, place.x, place.y, place.w, place.h);
}

Pdf_printer block_of(const Paper_format& paper, const Block_font& font, const Block_place& place, Text_lines lines) {
  Pdf_printer printer = block(paper, font, place);
  printer.groups.push_back(std::move(lines));
  return printer;
}

// 109 characters across the top and bottom texts, 35 across the address
// and issuer blocks.
int characters_across(const Block_font& font, const Block_place& place) {
  return font.characters_per_line(mm_to_points(place.w));
}

// A template's output lines, each folded to the block's width.
Text_lines processed(const std::vector<std::string>& lines, const Template_variables& variables, int line_length) {
  // Folding comes after substitution because a value may be longer than its placeholder.
  return fold_lines(process_template_lines(lines, variables), line_length);
}

// A summary line: the label ending at its column and the amount at its own.
void summary_line(Text_lines& lines, const std::string& label, const Money& amount) {
  new_line(lines);
  append_right_aligned(lines, label, label_column);
  append_right_aligned(lines, amount.to_string(true) + " kr", amount_column);
}

}  // namespace

std::string invoice_file_name(const Template_variables& variables) {
  // Sections are resolved before values are put in, so a value that contains section marks is not
  // read as part of the template. Cleaning comes last so that it covers the values too, such as a
  // slash in the company name.
  const std::string name = substitute_placeholders(resolve_sections(std::string(file_name_template), variables), variables);
  return utf_convert::sanitize_filename(name);
}

// The length follows the contents: 6 lines with one VAT code and no VAT-free amount, 8 with two
// codes and a VAT-free amount. share_out_pages counts these lines when it places the block.
Text_lines invoice_summary_block(const Invoice_calculation& calculation) {
  Text_lines lines;
  lines.emplace_back(static_cast<std::size_t>(amount_column), u'_');
  summary_line(lines, "Momspligtigt beløb:", calculation.vat_liable_subtotal);
  for (const auto& [spec, vat] : calculation.vat_per_vat_code)
    summary_line(lines, "Moms, " + format_float(spec.percentage) + "% (" + spec.code + "):", vat);
  if (!calculation.vat_free_subtotal.is_null())
    summary_line(lines, "Momsfrit beløb:", calculation.vat_free_subtotal);
  summary_line(lines, "Total:", calculation.total);
  new_line(lines);
  // 26 signs ending at column 68 cover columns 43 to 68.
  append_right_aligned(lines, std::string(26, '='), amount_column);
  new_line(lines);
  return lines;
}

std::vector<Text_lines> invoice_body_blocks(const Invoice_document_data& data, const Template_variables& variables,
                                            bool use_fik, const Invoice_template_texts& templates) {
  std::vector<Text_lines> blocks;
  if (!data.reference_text.empty()) {
    Text_lines reference = line_fold("Deres reference: " + data.reference_text, text_width);
    new_line(reference);
    new_line(reference);
    blocks.push_back(std::move(reference));
  }
  for (const Invoice_item& item : data.items) {
    Text_lines lines = line_fold(item.description(), description_width);
    const bool product_line = !item.product.uuid.empty() && !item.product.shortcut.empty();
    // This is the negation of is_text_line in the line dialogue, so the two must be changed
    // together. A line with a text but no complete product prints its description alone.
    if (item.text.empty() || product_line) {
      append_right_aligned(lines, item.amount.to_string(true) + " kr", amount_column);
      append_right_aligned(lines, item.product.vat_code, vat_code_column);
    }
    new_line(lines);
    blocks.push_back(std::move(lines));
  }
  blocks.push_back(invoice_summary_block(data.invoice_calculation));
  // The payment text is processed here, before write_invoice_document sets "antalsider" and
  // "side", so it cannot rely on those two values.
  if (!data.is_credit_note)
    blocks.push_back(
        processed(use_fik ? templates.payment_by_fik : templates.payment_by_transfer, variables, text_width));
  if (const auto greeting = variables.find("hilsen"); greeting != variables.end() && !greeting->second.empty()) {
    std::vector<std::string> pieces = split_at_line_marks(greeting->second);
    // The empty last piece closes the greeting with an empty line.
    pieces.emplace_back();
    blocks.push_back(fold_lines(pieces, text_width));
  }
  return blocks;
}

// Fills pages strictly in order and does not go back to an earlier page. Blocks of 30, 10 and 5
// lines put the first on page 1, leaving 6 lines free, and the other two on page 2, leaving 31. A
// first block of 40 lines leaves page 1 without body blocks.
std::vector<std::vector<Text_lines>> share_out_pages(const std::vector<Text_lines>& blocks) {
  std::vector<std::vector<Text_lines>> pages(1);
  std::size_t free_lines = invoice_first_page_lines;
  for (const Text_lines& b : blocks) {
    if (b.size() > free_lines) {
      // Testing only here is enough: no page has more than 46 free lines, so a block longer than
      // that fails the outer test wherever it comes.
      if (b.size() > static_cast<std::size_t>(invoice_later_page_lines))
        throw std::runtime_error("Problem med fakturaskabelon: ikke plads nok til fakturaindhold");
      pages.emplace_back();
      free_lines = invoice_later_page_lines;
    }
    pages.back().push_back(b);
    // The unsigned count cannot wrap: the block either fitted in the free lines or was checked
    // against the 46 of the new page.
    free_lines -= b.size();
  }
  return pages;
}

std::filesystem::path write_invoice_document(const Invoice_document_data& data, bool draft,
                                             const std::filesystem::path& scratch_folder) {
  const Invoice_template_texts templates(data.template_folder);
  const std::filesystem::path folder = make_subdir(scratch_folder);

  logging::log_debug() << "get invoice_print_data";
  Invoice_print_data print_data(data.company_information, data.invoice_number, data.invoice_date, data.due_date,
                                data.customer, data.att_text, data.reference_text, data.invoice_calculation, draft);
  // A reference, so the page values set below land in the map that the later template calls read.
  Template_variables& variables = print_data.variables;

  logging::log_debug() << "begin generating print";
  const std::filesystem::path path = folder / invoice_file_name(variables);
  logging::log_debug() << "temp invoice filename " << path.string();

  const Paper_format paper(210, 297);
  Pdf_document document(path, paper);

  const Block_font margin = margin_font();
  const Block_font heading = heading_font();
  const Block_font address = address_font();
  const Block_font body = body_font();
  const int margin_width = characters_across(margin, top_place);
  const int address_width = characters_across(address, address_place);

  // The page count exists only once the blocks are shared out, so this must come before
  // "antalsider" is set and before the address, issuer, top and bottom templates are processed.
  const auto pages = share_out_pages(invoice_body_blocks(data, variables, print_data.use_fik, templates));
  variables["antalsider"] = std::to_string(pages.size());

  const Pdf_printer address_block =
      block_of(paper, address, address_place, processed(templates.address, variables, address_width));
  const Pdf_printer issuer_block =
      block_of(paper, address, issuer_place, processed(templates.issuer, variables, address_width));

  for (std::size_t i = 1; i <= pages.size(); ++i) {
    // The top and bottom texts are processed anew for each page because "side" changes; the
    // address and issuer texts are processed once, before it is set.
    variables["side"] = std::to_string(i);
    const Pdf_printer top = block_of(paper, margin, top_place, processed(templates.top_text, variables, margin_width));
    const Pdf_printer bottom =
        block_of(paper, margin, bottom_place, processed(templates.bottom_text, variables, margin_width));
    document.begin_stream();
    top.line_out(document);
    if (draft) block_of(paper, heading, draft_place, {u"KLADDE"}).line_out(document);
    if (i == 1) {
      block_of(paper, heading, heading_place, {data.is_credit_note ? u"KREDITNOTA" : u"FAKTURA"}).line_out(document);
      address_block.line_out(document);
      issuer_block.line_out(document);
    }
    Pdf_printer page_body = block(paper, body, i == 1 ? first_body_place : later_body_place);
    // Each block becomes one group of the printer, in page order; i counts from 1 and the vector
    // from 0.
    page_body.groups = pages[i - 1];
    page_body.line_out(document);
    bottom.line_out(document);
    document.end_stream();
  }
  document.pdf_print();
  return path;
}

}  // namespace sarnik
