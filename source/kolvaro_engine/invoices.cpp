/*
 * Keeps the issued invoices in a map sorted by number and carries them to and from CSV records.
 * Writing goes through invoice_to_row, reading through invoice_from_row and then add_invoice,
 * which refuses a repeated number. The header and both row functions share one column order and
 * must be changed together.
 */
#include "kolvaro_engine/invoices.hpp"

#include <stdexcept>

#include "foundation/csv.hpp"

namespace sarnik {
void add_invoice(Invoices& invoices, const Invoice& invoice) {
  // emplace leaves an existing entry alone and reports false, so the test and the insertion are
  // one step.
  if (!invoices.emplace(invoice.number, invoice).second)
    throw std::runtime_error("Intern fejl: fakturanummer " + invoice.number.to_string() +
                             " findes allerede");
}

Invoice get_invoice(const Invoices& invoices, Invoice_number number) {
  auto it = invoices.find(number);
  return it == invoices.end() ? Invoice{} : it->second;
}

bool invoice_number_exists(const Invoices& invoices, Invoice_number number) {
  return invoices.contains(number);
}

const std::vector<std::string>& invoice_header() {
  static const std::vector<std::string> header{"kunde uuid", "fakturanummer", "fakturadato",
                                               "forfaldsdato", "fakturatotal"};
  return header;
}

std::vector<std::string> invoice_to_row(const Invoice& invoice) {
  return {invoice.customer_uuid, invoice.number.to_string(), invoice.invoice_date.to_string(),
          invoice.due_date.to_string(), invoice.total.to_string(true)};
}

Invoice invoice_from_row(const std::vector<std::string>& row) {
  Invoice invoice;
  invoice.customer_uuid = field_or_empty(row, 0);
  invoice.number = Invoice_number{field_or_empty(row, 1)};
  invoice.invoice_date = Simple_date(std::string_view(field_or_empty(row, 2)));
  // Parsed more leniently than the invoice date above, because an invoice may lack a due date.
  invoice.due_date = try_parse_date(field_or_empty(row, 3));
  invoice.total = Money::from_file_text(field_or_empty(row, 4));
  return invoice;
}

void check_invoice_reads_back(const Invoice& invoice) {
  if (!invoice.invoice_date.is_set()) throw Simple_date::bad_date("Datoen er ikke gyldig");
  invoice.total.check_reads_back();
}

void write_invoices(std::ostream& out, const Invoices& invoices) {
  // A pass of its own before the writer exists: a bad last invoice would otherwise be found with
  // half the file written.
  for (const auto& [number, invoice] : invoices) check_invoice_reads_back(invoice);
  csv::writer writer(out, invoice_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  for (const auto& [number, invoice] : invoices) {
    writer.write_record(invoice_to_row(invoice));
    // Tested after each record, so writing stops at the first one that fails.
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

Invoices read_invoices(std::istream& in) {
  csv::reader reader(in, true, csv::dialect{0, true});
  Invoices invoices;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // The end of the input and a read error both end the loop here; bad() below tells them apart.
    if (in.fail()) break;
    if (record.empty()) continue;
    add_invoice(invoices, invoice_from_row(record));
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return invoices;
}

std::string invoice_kind_text(const Invoice& invoice) {
  // A total of exactly zero counts as an invoice.
  return invoice.total.hundredths() < 0 ? "Kreditnota" : "Faktura";
}

std::string money_text(const Money& amount) { return amount.to_string(true); }

}  // namespace sarnik
