// Switching debtor accounting on, the book's debtor queries and the guard
// that keeps invoice-like names out of the chart while it is on.
#include <stdexcept>

#include "foundation/checksummed_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"

namespace sarnik {

namespace {

// "F"/"f" and a digit begins every text the chart would read as an invoice key.
bool reads_as_invoice(const std::string& text) {
  // The length is tested first, so empty and one-character texts never reach text[1]. "F1" and
  // "f20x" match; "F", "Fa1" and "1F" do not.
  return text.size() >= 2 && (text[0] == 'F' || text[0] == 'f') && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

// Throws at the first condition that fails and changes nothing itself. The activation relies on it
// having refused a number the chart lacks, since it then looks the account up without testing the
// result.
void Book::check_debtor_collective_account(const Account_description& account) const {
  // Every account in the chart is tested, not just the chosen one: a single invoice-like name or
  // shortcut anywhere blocks the activation.
  for (const auto& [number, description] : layout) {
    bool invoice_like = reads_as_invoice(description.name);
    for (const std::string& shortcut : description.shortcuts) invoice_like = invoice_like || reads_as_invoice(shortcut);
    if (invoice_like)
      throw std::runtime_error(
          "Konto \"" + description.display_text() +
          "\" har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
          "Dette fungerer ikke sammen med debitorsystemet, da konti med navne af denne type\n"
          "anvendes til fakturakonti.\nFor at kunne aktivere debitormodulet, må du derfor omdøbe kontoen.");
  }
  // The chart's own account is the one changed, so an account the chart
  // lacks is refused here rather than failing inside the chart.
  const auto stored = layout.find(account.number);
  // Must come before the iterator is dereferenced below.
  if (!account.number.is_valid() || stored == layout.end()) throw std::runtime_error("Ugyldig debitorkonto");
  const Account_description& chosen = stored->second;
  if (journal.account_has_entries(*this, chosen.number))
    throw std::runtime_error("Der findes allerede posteringer på konto " + chosen.number.to_string());
  if (chosen.type != Account_type::asset)
    throw std::runtime_error("Konto " + chosen.number.to_string() + " er ikke en aktivkonto");
  // An invalid result means no account holds the shortcut yet. The chosen account may already hold
  // it; only another holder is refused.
  const Account_description holder = layout.get(std::string_view("&deb"));
  if (holder.is_valid() && holder.number != chosen.number)
    throw std::runtime_error("Den specielle genvej '&deb' er allerede defineret for konto " + holder.display_text());
}

// Works on copies of the chart and master data, commits them, and only then changes the book in
// memory. If a check or the commit throws, the chart and debtor settings in memory stay as they
// were.
void Book::activate_debtor_accounting(const Account_description& account, const Invoice_number& first_number) {
  PRECONDITION(is_valid());
  PRECONDITION(!debtor_accounting_is_used());
  check_debtor_collective_account(account);
  if (!first_number.is_valid()) throw std::runtime_error(invalid_first_invoice_number_text);
  // A copy, not a reference: the chart it comes from is replaced below, while the account number
  // is still needed afterwards.
  const Account_description chosen = layout.find(account.number)->second;

  // The account keeps its ERST account number: without it the ERST report
  // of every debtor book would be refused for lack of one.
  Layout changed_layout = layout;
  // Name, type, balance flag and ERST number come from the stored account; the caller's argument
  // supplies only the number.
  changed_layout.update_account(Account_description(chosen.number, chosen.name, chosen.type, std::string("&deb"),
                                                    std::string(), Account_number{}, chosen.show_balance_in_daybook,
                                                    chosen.erst_number()));
  Metadata new_metadata = metadata;
  new_metadata.set(debtor_accounting_label, "ja");
  set_next_invoice_number(new_metadata, first_number);
  // The changed chart joins the same commit as the master data that switch debtor accounting on.
  // It is moved from only after the commit has returned.
  commit_state(nullptr, std::move(new_metadata), [&](Book_files_batch& batch) { batch.add(folder, changed_layout); });
  layout = std::move(changed_layout);
  debtor_accounting.used = true;
  debtor_accounting.debtor_account = chosen.number;
  debtor_accounting.next_invoice_number = first_number;
  logging::log_debug() << "debtor accounting activated on account " << chosen.number.to_string() << ", first invoice "
                       << first_number.to_string();
}

Account_description Book::get_debtor_account() const {
  PRECONDITION(is_valid());
  // With no debtor account set, the caller gets an empty description and the chart is not asked.
  if (!debtor_accounting.debtor_account.is_valid()) return Account_description{};
  return layout.get(debtor_accounting.debtor_account);
}

// An invalid book gives an empty list here rather than a failed precondition. Settled invoices are
// not filtered out.
std::vector<Invoice_with_balance> Book::get_invoices_with_balance() const {
  std::vector<Invoice_with_balance> result;
  if (!is_valid()) return result;
  result.reserve(invoices.size());
  for (const auto& [number, invoice] : invoices) {
    Invoice_with_balance row;
    row.customer_uuid = invoice.customer_uuid;
    row.customer_name = customers.get_name(invoice.customer_uuid);
    row.number = number;
    row.invoice_date = invoice.invoice_date;
    row.due_date = invoice.due_date;
    row.total = invoice.total;
    row.balance = get_invoice_balance(number);
    result.push_back(std::move(row));
  }
  return result;
}

// Matches on the internal uuid, so customers sharing a name stay apart. Balances of 100 and -30
// give 70; a customer without invoices gives 0.
Money Book::get_customer_balance(const Customer& customer) const {
  Money sum{0.};
  for (const auto& [number, invoice] : invoices)
    if (invoice.customer_uuid == customer.internal_uuid) sum += get_invoice_balance(number);
  return sum;
}

// Accepts any name while debtor accounting is off; names let through then are caught by the scan
// of the whole chart at activation.
void Book::check_account_name_for_debtors(const Account_description& account) const {
  if (!debtor_accounting_is_used()) return;
  bool invoice_like = reads_as_invoice(account.name);
  for (const std::string& shortcut : account.shortcuts) invoice_like = invoice_like || reads_as_invoice(shortcut);
  if (invoice_like)
    throw std::runtime_error(
        "Kontoen har et navn eller genvej,\nder starter med 'F' efterfulgt af et ciffer.\n"
        "Dette fungerer ikke sammen med debitorsystemet, da konti\nmed navne af denne type anvendes til "
        "fakturakonti.\n");
}

}  // namespace sarnik
