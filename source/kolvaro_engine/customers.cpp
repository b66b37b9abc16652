#include "kolvaro_engine/customers.hpp"

#include <array>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/register_key.hpp"

namespace sarnik {
namespace {

using Member = std::string Customer::*;
constexpr std::array<Member, 14> members{
    &Customer::internal_uuid, &Customer::shortcut, &Customer::name,     &Customer::email,
    &Customer::phone,         &Customer::address1, &Customer::address2, &Customer::address3,
    &Customer::address4,      &Customer::cvr,      &Customer::note1,    &Customer::note2,
    &Customer::extra3,        &Customer::extra4};
constexpr std::size_t written_fields = 12;

}  // namespace

const std::vector<std::string>& customer_header() {
  static const std::vector<std::string> header{
      "uuid",     "genvej",   "navn", "email", "telefon", "adresse1", "adresse2",
      "adresse3", "adresse4", "cvr",  "note1", "note2",   "mere3",    "mere4"};
  return header;
}

Customer customer_from_row(const std::vector<std::string>& row) {
  Customer customer;
  for (std::size_t i = 0; i < members.size() && i < row.size(); ++i) customer.*members[i] = row[i];
  return customer;
}

std::vector<std::string> customer_to_row(const Customer& customer) {
  std::vector<std::string> row;
  row.reserve(members.size());
  for (Member m : members) row.push_back(customer.*m);
  return row;
}

Customer customer_as_stored(const Customer& customer) {
  std::vector<std::string> row = customer_to_row(customer);
  row.resize(written_fields);
  Customer stored = customer_from_row(csv::read_back(row));
  stored.internal_uuid = customer.internal_uuid;
  return stored;
}

std::string text_via_stream(const std::string& text) {
  std::ostringstream out;
  out << text;
  return out.str();
}

void Customers::add_or_update(const Customer& customer, bool update_existing) {
  PRECONDITION(customer.is_valid());
  PRECONDITION(update_existing ? uuid_exists(customer.internal_uuid) : !uuid_exists(customer.internal_uuid));
  Customer normalized = customer;
  for (std::size_t i = 1; i < members.size(); ++i)
    normalized.*members[i] = utf_convert::trim(normalized.*members[i]);
  const std::string name_key = register_lower(normalized.name);
  const std::string shortcut_key = register_lower(normalized.shortcut);
  if (normalized.name.empty()) throw std::runtime_error("Kundenavn må ikke være tomt");
  if (normalized.shortcut.empty()) throw std::runtime_error("Genvej må ikke være tom");
  auto check_free = [&](const std::string& key, const std::string& text) {
    auto it = name_to_uuid.find(key);
    if (it != name_to_uuid.end() && (!update_existing || it->second != customer.internal_uuid))
      throw std::runtime_error("Kunde med navn eller genvej '" + text + "' findes allerede");
  };
  check_free(name_key, normalized.name);
  check_free(shortcut_key, normalized.shortcut);

  if (update_existing) {
    const Customer& stored = uuid_to_customer.find(customer.internal_uuid)->second;
    const std::string old_locase_name = register_lower(stored.name);
    const std::string old_locase_shortcut = register_lower(stored.shortcut);
    INVARIANT(name_to_uuid.contains ( old_locase_name ));
    name_to_uuid.erase(old_locase_name);
    // A customer whose name and shortcut share one key had that key removed
    // with the name just now.
    if (old_locase_shortcut != old_locase_name) {
      INVARIANT(name_to_uuid.contains ( old_locase_shortcut ));
      name_to_uuid.erase(old_locase_shortcut);
    }
  }
  name_to_uuid[name_key] = normalized.internal_uuid;
  name_to_uuid[shortcut_key] = normalized.internal_uuid;
  INVARIANT(customer.internal_uuid == normalized.internal_uuid);
  uuid_to_customer[normalized.internal_uuid] = std::move(normalized);
}

void add_or_update(Customers& customers, const Customer& customer, bool update_existing) {
  customers.add_or_update(customer, update_existing);
}

bool Customers::uuid_exists(std::string_view uuid) const {
  return uuid_to_customer.find(uuid) != uuid_to_customer.end();
}

Customer Customers::get(std::string_view uuid) const {
  auto it = uuid_to_customer.find(uuid);
  return it == uuid_to_customer.end() ? Customer{} : it->second;
}

std::string Customers::get_name(std::string_view uuid) const {
  auto it = uuid_to_customer.find(uuid);
  return it == uuid_to_customer.end() ? std::string{} : it->second.name;
}

Customer Customers::find(std::string_view text) const {
  auto it = name_to_uuid.find(register_key(text));
  return it == name_to_uuid.end() ? Customer{} : get(it->second);
}

bool Customers::name_exists(std::string_view text) const {
  return name_to_uuid.find(register_key(text)) != name_to_uuid.end();
}

void Customers::erase_by_uuid(std::string_view uuid) {
  PRECONDITION(uuid_exists ( uuid ));
  auto it = uuid_to_customer.find(uuid);
  name_to_uuid.erase(register_lower(it->second.name));
  name_to_uuid.erase(register_lower(it->second.shortcut));
  uuid_to_customer.erase(it);
}

std::vector<Customer> Customers::all() const {
  std::vector<Customer> result;
  result.reserve(uuid_to_customer.size());
  for (const auto& [uuid, customer] : uuid_to_customer) result.push_back(customer);
  return result;
}

void write_customers(std::ostream& out, const Customers& customers) {
  csv::writer writer(out, customer_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  std::vector<std::string> row(written_fields);
  for (const auto& [uuid, customer] : customers.uuid_to_customer) {
    row[0] = text_via_stream(customer.internal_uuid);
    for (std::size_t i = 1; i < written_fields; ++i) row[i] = customer.*members[i];
    writer.write_record(row);
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

Customers read_customers(std::istream& in) {
  Customers customers;
  int line = 1;
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    ++line;
    if (record.empty()) continue;
    try {
      Customer customer = customer_from_row(record);
      // The register's preconditions guard against the program's own
      // mistakes; a damaged file must be refused as data instead.
      if (customer.internal_uuid.empty()) throw std::runtime_error("Kunden har ingen uuid");
      if (customers.uuid_exists(customer.internal_uuid))
        throw std::runtime_error("Kunde med uuid '" + customer.internal_uuid +
                                 "' findes allerede");
      customers.add_or_update(customer, false);
    } catch (const std::exception& e) {
      throw std::runtime_error("Fejl ved behandling af linie " + std::to_string(line) +
                               " af kundeliste: " + e.what());
    }
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return customers;
}

}  // namespace sarnik
