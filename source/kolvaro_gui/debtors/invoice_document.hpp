#pragma once
// The invoice or credit note as an A4 PDF of one or more pages: the six
// templates of the installation filled with the document's print data, its
// lines, the VAT summary and, on an invoice, the payment text. Toolkit-free:
// every failure is thrown; invoice_generation.hpp reports them to the user.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_gui/debtors/invoice_calculation.hpp"
#include "kolvaro_gui/debtors/invoice_templates.hpp"
#include "kolvaro_gui/debtors/invoice_text_blocks.hpp"

namespace sarnik {

// What a document is made from, as the new-invoice dialogue holds it.
struct Invoice_document_data {
  std::filesystem::path template_folder;  // the installation's "fakturaskabelon"
  std::map<std::string, std::string> company_information;
  std::string att_text;
  std::string reference_text;  // "Kundens ref."
  Invoice_number invoice_number;
  Simple_date invoice_date;
  Simple_date due_date;  // may be unset on a credit note
  Customer customer;
  Invoice_calculation invoice_calculation;
  std::vector<Invoice_item> items;
  bool is_credit_note = false;
};

// Lines of the page-1 body and of each later page's body.
inline constexpr int invoice_first_page_lines = 36;
inline constexpr int invoice_later_page_lines = 46;

// The file name "<art> <fakturanummer> fra <firmanavn>.pdf", with " - KLADDE"
// before ".pdf" for a draft, cleaned as a file name (characters such as "/",
// ":" and "?" dropped; Danish letters kept).
std::string invoice_file_name(const Template_variables& variables);

// The VAT summary under the lines: a rule, the VAT-liable amount, the VAT of
// each code, the VAT-free amount when not zero, the total, a double rule and
// an empty line. Labels end at column 48, amounts (with " kr") at 68.
Text_lines invoice_summary_block(const Invoice_calculation& calculation);

// The body in blocks that are never divided between pages: the customer's
// reference (when given), one block per line, the summary, the payment text
// of an invoice and the company's greeting (when it has one).
std::vector<Text_lines> invoice_body_blocks(const Invoice_document_data& data, const Template_variables& variables,
                                            bool use_fik, const Invoice_template_texts& templates);

// The blocks shared out over pages in order, as many on a page as fit (36
// lines on page 1, 46 on later pages); at least one page. Throws
// std::runtime_error "Problem med fakturaskabelon: ikke plads nok til
// fakturaindhold" for a block longer than a later page.
std::vector<std::vector<Text_lines>> share_out_pages(const std::vector<Text_lines>& blocks);

// Writes the document (a draft carries "KLADDE" on every page and in its
// name) into a new folder inside `scratch_folder` and returns the file's
// path. The templates are read before anything is made. Throws the
// templates' "Filen '<path>' kunne ikke åbnes", the paging error, the folder
// errors and the PDF writer's errors; a document that fails leaves no PDF
// file. Preconditions (fatal): those of Invoice_print_data.
std::filesystem::path write_invoice_document(const Invoice_document_data& data, bool draft,
                                             const std::filesystem::path& scratch_folder);

}  // namespace sarnik
