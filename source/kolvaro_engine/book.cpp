/*
 * Gives the book its empty state, its moves and its end, and answers small questions from members
 * that other code fills. The accessors for user files and owner check first that the part exists,
 * since an empty book has neither. The free functions after the class turn typed dates and numbers
 * into master data text, and build or read a lineage.
 */
#include "kolvaro_engine/book.hpp"

#include <utility>

#include "foundation/contract.hpp"

namespace sarnik {

namespace {

// Made at the first call and kept until the program ends, so the pointer an empty book holds stays
// good however often the book is moved.
const General_settings& default_general_settings() {
  static const General_settings settings;
  return settings;
}

const Temporary_settings& default_temporary_settings() {
  static const Temporary_settings settings;
  return settings;
}

}  // namespace

// Both settings pointers are set here because their getters dereference them without a check.
Book::Book() : general_settings(&default_general_settings()), temporary_settings(&default_temporary_settings()) {}

Book::Book(Book&&) noexcept = default;
Book& Book::operator=(Book&&) noexcept = default;
Book::~Book() = default;

const Kolvaro_user_files& Book::get_user_files() const {
  check_precondition(is_valid() && user_files != nullptr, "cget_user_files", "is_valid()");
  return *user_files;
}

Kolvaro_user_files& Book::get_user_files() {
  check_precondition(is_valid() && user_files != nullptr, "get_user_files", "is_valid()");
  return *user_files;
}

const Book_owner& Book::get_owner() const {
  PRECONDITION(owner.has_value());
  return *owner;
}

Simple_date_time Book::get_last_backup_time() const {
  const std::string text = get_last_backup_timestamp(metadata);
  if (text.empty()) return Simple_date_time{};
  return try_parse_date_time(text);
}

bool Book::is_debtor_account(const Account_or_invoice_number& key) const {
  // The order counts: account() is read only once is_account() holds, and an invalid number is
  // turned away before it is compared with debtor_account.
  return key.is_account() && key.account().is_valid() && debtor_accounting.used &&
         key.account() == debtor_accounting.debtor_account;
}

bool Book::is_debtor_account_number(const Account_number& number) const {
  return is_debtor_account(Account_or_invoice_number(number));
}

Account_or_invoice_number Book::lookup_account_or_invoice(std::string_view text) const {
  return layout.lookup(text, debtor_accounting.used);
}

Money Book::get_invoice_balance(const Invoice_number& invoice) const { return journal.invoice_balance(*this, invoice); }

void set_start_date(Metadata& metadata, const Simple_date& date) {
  metadata.set(first_day_label, date.to_string());
}

void set_end_date(Metadata& metadata, const Simple_date& date) { metadata.set(last_day_label, date.to_string()); }

void set_next_invoice_number(Metadata& metadata, const Invoice_number& number) {
  metadata.set(next_invoice_number_label, number.to_string());
}

// Takes "uuid1" since "uuid2" is renewed by every saved change.
Lineage new_lineage_from_metadata(const Metadata& metadata) { return Lineage(metadata.created(), metadata.uuid1()); }

std::string lineage_ancestor_uuid(const Lineage& lineage) {
  // The ancestor is asked for only when there is a row.
  return lineage.empty() ? std::string{} : lineage.ancestor().uuid;
}

std::string unsigned_to_text(unsigned long long n) { return std::to_string(n); }

Year year_from_text(std::string_view text) { return Year(text); }

void swap_customers(Customers& a, Customers& b) { std::swap(a, b); }
void swap_journals(Journal& a, Journal& b) { std::swap(a, b); }

}  // namespace sarnik
