// The book's edits of its chart of accounts, customer register, product
// list, company information and VAT codes. Each works on a copy of the
// register (and of the journal when it leaves a comment), writes the copies
// together with the master data and lineage, and only then puts them in
// place: a refusal or a failed write leaves the book in memory and on disk as
// it was.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/layout_file.hpp"

namespace sarnik {

namespace {

// The uuids of the customers that invoices are made out to.
std::unordered_set<std::string_view> customers_with_invoices(const Invoices& invoices) {
  std::unordered_set<std::string_view> result;
  for (const auto& [number, invoice] : invoices) result.insert(invoice.customer_uuid);
  return result;
}

std::vector<Product>::iterator find_product_by_uuid(std::vector<Product>& products, const std::string& uuid) {
  for (auto it = products.begin(); it != products.end(); ++it)
    if (it->uuid == uuid) return it;
  return products.end();
}

// The company information in the form firma.csv gives back: each key and
// value cleaned as the reader cleans a record, and a later key that reads
// back like an earlier one winning. Keys with empty values stay (they are
// written, and read back as absent, which every reader takes as empty); a
// pair without a key is left out.
std::map<std::string, std::string> company_information_as_stored(const std::map<std::string, std::string>& company) {
  std::map<std::string, std::string> stored;
  for (const auto& [key, value] : company) {
    const std::vector<std::string> fields = csv::read_back({key, value});
    if (fields.empty() || fields[0].empty()) continue;
    stored[fields[0]] = fields.size() >= 2 ? fields[1] : std::string();
  }
  return stored;
}

}  // namespace

// ---- Chart of accounts. Each edit takes the account in the form the chart
// file gives back, so the chart it writes is one the book opens with again.

void Book::add_account(const Account_description& given) {
  check_precondition(is_valid(), "add_account", "is_valid()");
  check_not_read_only();
  const Account_description account = account_as_stored(given);
  check_account_name_for_debtors(account);
  Layout changed = layout;
  changed.add_account(account);
  changed.check_no_name_is_a_number({account.number}, true);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  layout = std::move(changed);
}

void Book::update_account(const Account_description& given) {
  check_precondition(is_valid(), "update_account", "is_valid()");
  check_not_read_only();
  const Account_description account = account_as_stored(given);
  check_account_name_for_debtors(account);
  const Account_description existing = layout.get(account.number);
  check_precondition(existing.is_valid(), "update_account", "existing.is_valid()");
  if (is_debtor_account_number(account.number) && account.shortcuts_text() != existing.shortcuts_text())
    throw std::runtime_error("Denne konto er debitorsamlekonto - genvej må ikke ændres");
  if (account.type != existing.type) {
    if (!temporary_settings->allow_account_type_change)
      throw std::runtime_error(
          "Kontotypen kan ikke ændres\n- med mindre du tillader dette under 'Indstillinger'->'Midlertidige "
          "indstillinger'");
    if (!is_regular_type(account.type) && is_regular_type(existing.type) &&
        journal.account_has_entries(*this, account.number))
      throw std::runtime_error(
          "Kontotypen kan ikke ændres til tekst- eller sumkonto, da der er posteringer på kontoen");
  }
  Layout changed = layout;
  changed.update_account(account);
  changed.check_no_name_is_a_number({account.number}, false);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  layout = std::move(changed);
}

void Book::delete_account(const Account_number& number) {
  check_precondition(is_valid(), "delete_account", "is_valid()");
  check_not_read_only();
  if (is_debtor_account_number(number))
    throw std::runtime_error(" Denne konto må ikke slettes, da den benyttes som debitorsamlekonto");
  if (journal.account_has_entries(*this, number))
    throw std::runtime_error("Kontoen kan ikke slettes, da der er posteringer på kontoen.");
  Layout changed = layout;
  changed.erase_account(number);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  layout = std::move(changed);
}

void Book::add_accounts(const std::vector<Account_description>& accounts) {
  check_precondition(is_valid(), "add_accounts", "is_valid()");
  check_not_read_only();
  std::vector<Account_description> stored;
  stored.reserve(accounts.size());
  for (const Account_description& account : accounts) stored.push_back(account_as_stored(account));
  for (const Account_description& account : stored) check_account_name_for_debtors(account);
  Layout changed = layout;
  std::vector<Account_number> added;
  for (const Account_description& account : stored) {
    changed.add_account(account);
    added.push_back(account.number);
  }
  changed.check_no_name_is_a_number(added, true);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  layout = std::move(changed);
}

// ---- Customers. The comments go onto a copy of the journal that is written
// with the register, so a failed write leaves no comment behind in memory.

void Book::add_customer(const Customer& customer) {
  check_precondition(is_valid(), "add_customer", "is_valid()");
  add_customers({customer});
}

void Book::add_customers(const std::vector<Customer>& new_customers) {
  check_precondition(is_valid(), "add_customers", "is_valid()");
  check_not_read_only();
  Customers changed = customers;
  for (const Customer& customer : new_customers) changed.add_or_update(customer_as_stored(customer), false);
  Journal changed_journal = journal;
  // The register trims the name; the comment shows it as stored.
  for (const Customer& customer : new_customers)
    changed_journal.add_comment(*this, "Ny kunde '" + changed.get_name(customer.internal_uuid) + "'",
                                Transaction_or_invoice_number{});
  commit_state(&changed_journal, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  swap_customers(customers, changed);
}

void Book::update_customer(const Customer& customer) {
  check_precondition(is_valid(), "update_customer", "is_valid()");
  check_precondition(!customer.internal_uuid.empty(), "update_customer", "!customer.internal_uuid.empty()");
  check_precondition(customers.uuid_exists(customer.internal_uuid), "update_customer",
                     "customers.uuid_exists ( customer.internal_uuid )");
  check_not_read_only();
  const std::string old_name = customers.get_name(customer.internal_uuid);
  Customers changed = customers;
  changed.add_or_update(customer_as_stored(customer), true);
  const std::string new_name = changed.get_name(customer.internal_uuid);
  const auto stage_register = [&](Book_files_batch& batch) { batch.add(folder, changed); };
  if (new_name == old_name) {
    commit_state(nullptr, metadata, stage_register);
  } else {
    Journal changed_journal = journal;
    changed_journal.add_comment(*this, "Kunde '" + old_name + "'->'" + new_name + "'",
                                Transaction_or_invoice_number{});
    commit_state(&changed_journal, metadata, stage_register);
  }
  swap_customers(customers, changed);
}

void Book::delete_customers(const std::vector<Customer>& old_customers) {
  check_precondition(is_valid(), "delete_customers", "is_valid()");
  check_not_read_only();
  const std::unordered_set<std::string_view> invoiced = customers_with_invoices(invoices);
  Customers changed = customers;
  Journal changed_journal = journal;
  for (const Customer& customer : old_customers) {
    const std::string name =
        changed.uuid_exists(customer.internal_uuid) ? changed.get_name(customer.internal_uuid) : customer.name;
    if (invoiced.contains(customer.internal_uuid))
      throw std::runtime_error("Kunde '" + name +
                               "' kan ikke slettes, da der er registreret fakturaer hørende til denne kunde");
    changed.erase_by_uuid(customer.internal_uuid);
    changed_journal.add_comment(*this, "Slettet kunde '" + name + "'", Transaction_or_invoice_number{});
  }
  commit_state(&changed_journal, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  swap_customers(customers, changed);
}

// ---- Products. They leave no journal comment, and are stored in the form
// varer.csv gives back.

void Book::add_product(const Product& given) {
  check_precondition(is_valid(), "add_product", "is_valid()");
  check_not_read_only();
  const Product product = product_as_stored(given);
  if (product.shortcut.empty()) throw std::runtime_error("Varen skal have et navn");
  check_product_unique(products, product);
  check_product_reads_back(product);
  std::vector<Product> changed = products;
  changed.push_back(product);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  products = std::move(changed);
}

void Book::update_product(const Product& given) {
  check_precondition(is_valid(), "update_product", "is_valid()");
  check_not_read_only();
  const Product product = product_as_stored(given);
  if (product.shortcut.empty()) throw std::runtime_error("Varen skal have et navn");
  std::vector<Product> changed = products;
  const auto old = find_product_by_uuid(changed, product.uuid);
  if (old == changed.end()) fatal_internal_error("Intern fejl: vare ikke fundet");
  changed.erase(old);
  check_product_unique(changed, product);
  check_product_reads_back(product);
  changed.push_back(product);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  products = std::move(changed);
}

void Book::delete_products(const std::vector<Product>& old_products) {
  check_precondition(is_valid(), "delete_products", "is_valid()");
  check_not_read_only();
  // One walk removes, for each uuid asked n times, its first n products, as
  // removing them one by one would; a uuid asked more often than the list
  // holds it is a product that is not there.
  std::unordered_map<std::string_view, int> wanted;
  for (const Product& product : old_products) ++wanted[product.uuid];
  std::vector<Product> changed;
  changed.reserve(products.size());
  for (const Product& product : products) {
    const auto it = wanted.find(product.uuid);
    if (it != wanted.end() && it->second > 0) {
      --it->second;
      continue;
    }
    changed.push_back(product);
  }
  for (const auto& [uuid, left] : wanted)
    if (left > 0) fatal_internal_error("Intern fejl: vare ikke fundet");
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  products = std::move(changed);
}

// ---- Company information

void Book::update_company_information(const std::map<std::string, std::string>& company) {
  check_precondition(is_valid(), "update_company_information", "is_valid()");
  check_not_read_only();
  std::map<std::string, std::string> changed = company_information_as_stored(company);
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, changed); });
  company_information = std::move(changed);
  logging::log_debug() << "company information saved to \"" << path_text(folder / "firma.csv") << '"';
}

// ---- VAT codes

void Book::save_vat_codes(Vat_codes codes) {
  check_precondition(is_valid(), "save_vat_codes", "is_valid()");
  check_not_read_only();
  commit_state(nullptr, metadata, [&](Book_files_batch& batch) { batch.add(folder, codes); });
  vat_codes = std::move(codes);
  logging::log_debug() << "vat codes saved to \"" << path_text(folder / "momskoder.csv") << '"';
}

}  // namespace sarnik
