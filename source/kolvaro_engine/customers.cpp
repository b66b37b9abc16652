#include "kolvaro_engine/customers.hpp"

#include <array>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/os_error.hpp"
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

std::string new_customer_text_form(std::string_view given) {
  // A no-break or other wide or narrow space pasted from a web page or a
  // word processor draws as a blank: the customer keeps what the user saw
  // typed, so that the same name typed later is the same customer.
  std::u32string code_points = utf_convert::utf8_to_utf32(given);
  for (char32_t& c : code_points)
    if (utf_convert::shows_as_blank(c)) c = U' ';
  return utf_convert::trim(utf_convert::utf32_to_utf8(code_points));
}

std::string customer_shown_key(std::string_view text) { return register_lower(utf_convert::shown_form(text)); }

namespace {

// The stored text when `given` leaves it as it is, else the new form.
std::string text_given(std::string_view given, const std::string* stored) {
  if (stored != nullptr && utf_convert::trim(given) == *stored) return *stored;
  return new_customer_text_form(given);
}

Customer trimmed(const Customer& customer) {
  Customer result = customer;
  for (std::size_t i = 1; i < members.size(); ++i) result.*members[i] = utf_convert::trim(result.*members[i]);
  return result;
}

void refuse_empty(const Customer& customer) {
  if (customer.name.empty()) throw std::runtime_error("Kundenavn må ikke være tomt");
  if (customer.shortcut.empty()) throw std::runtime_error("Genvej må ikke være tom");
}

[[noreturn]] void refuse_taken(const std::string& text) {
  throw std::runtime_error("Kunde med navn eller genvej '" + text + "' findes allerede");
}

}  // namespace

Customer Customers::given_form(const Customer& customer) const {
  Customer formed = trimmed(customer);
  const auto stored = uuid_to_customer.find(customer.internal_uuid);
  const Customer* before = stored == uuid_to_customer.end() ? nullptr : &stored->second;
  formed.name = text_given(customer.name, before != nullptr ? &before->name : nullptr);
  formed.shortcut = text_given(customer.shortcut, before != nullptr ? &before->shortcut : nullptr);
  return formed;
}

std::string Customers::taken_text(const Customer& candidate) const { return taken_form(given_form(candidate)); }

std::string Customers::taken_form(const Customer& formed) const {
  const std::string& own = formed.internal_uuid;
  const auto stored = uuid_to_customer.find(own);
  const bool name_kept = stored != uuid_to_customer.end() && formed.name == stored->second.name;
  const bool shortcut_kept = stored != uuid_to_customer.end() && formed.shortcut == stored->second.shortcut;
  // A text the customer keeps is judged by the register's key alone, as the
  // stored register was; a new one by how it shows too, so that a pasted
  // twin of another customer's name or shortcut cannot come in beside it.
  struct Judged {
    const std::string& text;
    bool kept;
    std::string shown_key{};
    bool taken = false;
  };
  std::array<Judged, 2> judged{Judged{formed.name, name_kept}, Judged{formed.shortcut, shortcut_kept}};
  for (Judged& j : judged) {
    if (j.text.empty()) continue;
    const auto it = name_to_uuid.find(register_lower(j.text));
    j.taken = it != name_to_uuid.end() && it->second != own;
    if (j.taken || j.kept) continue;
    j.shown_key = customer_shown_key(j.text);
    if (j.shown_key.empty()) continue;
    index_shown_keys();
    const auto [from, to] = shown_key_to_uuid_.equal_range(j.shown_key);
    for (auto holder = from; holder != to && !j.taken; ++holder) j.taken = holder->second != own;
  }
  for (const Judged& j : judged)
    if (j.taken) return j.text;
  return {};
}

void Customers::add_or_update(const Customer& customer, bool update_existing) {
  PRECONDITION(customer.is_valid());
  PRECONDITION(update_existing ? uuid_exists(customer.internal_uuid) : !uuid_exists(customer.internal_uuid));
  Customer formed = given_form(customer);
  refuse_empty(formed);
  const std::string taken = taken_form(formed);
  if (!taken.empty()) refuse_taken(taken);
  put(std::move(formed), update_existing);
}

void Customers::add_stored(const Customer& customer) {
  PRECONDITION(customer.is_valid());
  PRECONDITION(!uuid_exists ( customer.internal_uuid ));
  Customer normalized = trimmed(customer);
  refuse_empty(normalized);
  for (const std::string* text : {&normalized.name, &normalized.shortcut})
    if (name_to_uuid.contains(register_lower(*text))) refuse_taken(*text);
  put(std::move(normalized), false);
}

void Customers::put(Customer customer, bool update_existing) {
  const Customer* const stored_before =
      update_existing ? &uuid_to_customer.find(customer.internal_uuid)->second : nullptr;
  // The shown keys come first: nothing has changed yet if forming them fails.
  std::array<std::string, 2> old_shown_keys, shown_keys;
  if (shown_keys_indexed_) {
    shown_keys = shown_keys_of(customer);
    if (stored_before != nullptr) old_shown_keys = shown_keys_of(*stored_before);
  }
  if (stored_before != nullptr) {
    const Customer& stored = *stored_before;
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
    if (shown_keys_indexed_) erase_shown_keys(old_shown_keys, stored.internal_uuid);
  }
  name_to_uuid[register_lower(customer.name)] = customer.internal_uuid;
  name_to_uuid[register_lower(customer.shortcut)] = customer.internal_uuid;
  if (shown_keys_indexed_)
    for (const std::string& key : shown_keys) shown_key_to_uuid_.emplace(key, customer.internal_uuid);
  std::string uuid = customer.internal_uuid;
  uuid_to_customer[std::move(uuid)] = std::move(customer);
}

std::array<std::string, 2> Customers::shown_keys_of(const Customer& customer) {
  return {customer_shown_key(customer.name), customer_shown_key(customer.shortcut)};
}

void Customers::index_shown_keys() const {
  if (shown_keys_indexed_) return;
  // Built apart and then taken whole, so that a failure leaves no half index.
  std::multimap<std::string, std::string, std::less<>> index;
  for (const auto& [uuid, customer] : uuid_to_customer)
    for (std::string& key : shown_keys_of(customer)) index.emplace(std::move(key), uuid);
  shown_key_to_uuid_ = std::move(index);
  shown_keys_indexed_ = true;
}

void Customers::erase_shown_keys(const std::array<std::string, 2>& keys, std::string_view uuid) noexcept {
  for (const std::string& key : keys) {
    const auto [from, to] = shown_key_to_uuid_.equal_range(key);
    for (auto it = from; it != to; ++it)
      if (it->second == uuid) {
        shown_key_to_uuid_.erase(it);
        break;
      }
  }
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
  // The register's key first: a text that is a stored customer's picks that
  // one, also beside a look-alike that an earlier version let in.
  if (const auto it = name_to_uuid.find(register_key(text)); it != name_to_uuid.end()) return get(it->second);
  // Else the text as it shows, as the user saw it where it was copied from:
  // a no-break space pasted from a web page is the blank it draws as.
  const std::string shown_key = customer_shown_key(text);
  if (shown_key.empty()) return {};
  index_shown_keys();
  const auto [from, to] = shown_key_to_uuid_.equal_range(shown_key);
  if (from == to) return {};
  // Stored customers that show alike cannot be told apart by how the text
  // shows: none is picked, and the chooser tells them apart. A customer
  // whose name and shortcut show alike is one customer.
  for (auto holder = std::next(from); holder != to; ++holder)
    if (holder->second != from->second) return {};
  return get(from->second);
}

bool Customers::name_exists(std::string_view text) const { return find(text).is_valid(); }

void Customers::erase_by_uuid(std::string_view uuid) {
  PRECONDITION(uuid_exists ( uuid ));
  auto it = uuid_to_customer.find(uuid);
  if (shown_keys_indexed_) erase_shown_keys(shown_keys_of(it->second), uuid);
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
      customers.add_stored(customer);
    } catch (const std::exception& e) {
      throw std::runtime_error("Fejl ved behandling af linie " + std::to_string(line) +
                               " af kundeliste: " + user_error_text(e));
    }
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return customers;
}

}  // namespace sarnik
