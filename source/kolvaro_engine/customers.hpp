#pragma once
// The customer register of a book with debtor accounting (kunder.csv): every
// customer by uuid, and one index of names and shortcuts in which each key
// names exactly one customer.
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik {

struct Customer {
  std::string internal_uuid;  // "uuid": identity, never changed
  std::string shortcut;       // "genvej"
  std::string name;           // "navn"
  std::string email;          // "email"
  std::string phone;          // "telefon"
  std::string address1;       // "adresse1"
  std::string address2;       // "adresse2"
  std::string address3;       // "adresse3"
  std::string address4;       // "adresse4"
  std::string cvr;            // "cvr"
  std::string note1;          // "note1"
  std::string note2;          // "note2"
  std::string extra3;         // "mere3", not written
  std::string extra4;         // "mere4", not written

  // A customer exists when it has a uuid; the empty customer is what lookups
  // return when they find nothing.
  bool is_valid() const { return !internal_uuid.empty(); }

  // Customers are one and the same when their uuids are.
  friend bool operator==(const Customer& a, const Customer& b) {
    return a.internal_uuid == b.internal_uuid;
  }
  friend bool operator<(const Customer& a, const Customer& b) {
    return a.internal_uuid < b.internal_uuid;
  }
};

// The fourteen column headers, in member order.
const std::vector<std::string>& customer_header();
// Field i to the i-th member; missing fields empty, extra fields ignored,
// nothing trimmed.
Customer customer_from_row(const std::vector<std::string>& row);
// The fourteen texts in member order.
std::vector<std::string> customer_to_row(const Customer& customer);
// The customer as kunder.csv gives it back (csv::read_back of the written
// fields; the spare texts are not written), with its uuid as it was. The
// book's customer edits store this form, so the register's rules judge what
// a reopened book reads.
Customer customer_as_stored(const Customer& customer);
// The text as a string stream gives it back.
std::string text_via_stream(const std::string& text);

class Customers {
 public:
  // Adds a customer (update_existing false) or replaces the stored one of the
  // same uuid, with every text but the uuid trimmed of blanks and tabs.
  // Preconditions: the customer has a uuid; adding needs a new uuid and
  // updating a present one. Throws std::runtime_error
  // "Kundenavn må ikke være tomt", "Genvej må ikke være tom" or
  // "Kunde med navn eller genvej '<text>' findes allerede"; a refused call
  // changes nothing.
  void add_or_update(const Customer& customer, bool update_existing);

  bool uuid_exists(std::string_view uuid) const;
  // The customer stored under exactly that uuid, else the empty customer.
  Customer get(std::string_view uuid) const;
  // The customer's name, empty text when the uuid is not in the register.
  std::string get_name(std::string_view uuid) const;
  // The customer whose name or shortcut has the text's key, else empty.
  Customer find(std::string_view text) const;
  // Whether the text's key names a customer.
  bool name_exists(std::string_view text) const;
  // Removes a customer and its keys. Precondition: the uuid is present.
  void erase_by_uuid(std::string_view uuid);
  // Copies of all customers in uuid (byte) order.
  std::vector<Customer> all() const;
  std::size_t size() const { return uuid_to_customer.size(); }

  std::map<std::string, std::string, std::less<>> name_to_uuid;
  std::map<std::string, Customer, std::less<>> uuid_to_customer;
};

// The free form of Customers::add_or_update.
void add_or_update(Customers& customers, const Customer& customer, bool update_existing);

// kunder.csv: the fourteen headers, then twelve fields per customer in uuid
// order (the two spare texts are not written). "Skrivefejl" when a record
// could not be written.
void write_customers(std::ostream& out, const Customers& customers);

// A register read from kunder.csv under the rules of add_or_update. A refused
// row raises "Fejl ved behandling af linie <n> af kundeliste: <reason>", also
// for a row without uuid or with an earlier row's uuid; "Læsefejl" on a read
// error; the CSV reader's errors pass unchanged.
Customers read_customers(std::istream& in);

}  // namespace sarnik
