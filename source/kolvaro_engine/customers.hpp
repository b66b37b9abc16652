#pragma once
// The customer register of a book with debtor accounting (kunder.csv): every
// customer by uuid, and one index of names and shortcuts in which each key
// names exactly one customer.
#include <array>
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

// The form a name or shortcut takes when a customer is given it, new or
// changed: every character that shows as a blank (utf_convert::shows_as_blank:
// the TAB, the no-break spaces U+00A0 and U+202F, the figure space U+2007 and
// the other spaces of other widths, U+1680, the blank Braille pattern U+2800)
// made a blank U+0020, then trimmed of blanks at both ends as typed ones are:
// "\u00A0Hansen\u00A0Byg ApS\u2007" gives "Hansen Byg ApS".
std::string new_customer_text_form(std::string_view given);

// The key by which a name or shortcut given to a customer is compared with
// every other customer's: the text as it shows (utf_convert::shown_form) in
// Danish lower case, as the register lowers its keys. "Hansen\u00A0Byg ApS",
// "hansen byg aps" and "Hansen  Byg\u202FApS" have one key.
std::string customer_shown_key(std::string_view text);

class Customers {
 public:
  // Adds a customer (update_existing false) or replaces the stored one of the
  // same uuid. A name or shortcut is stored in new_customer_text_form, but one
  // that an edit leaves as the stored customer has it (blanks and tabs at its
  // ends aside) is kept as stored; every other text but the uuid is trimmed of
  // blanks and tabs. Preconditions: the customer has a uuid; adding needs a
  // new uuid and updating a present one. Throws std::runtime_error
  // "Kundenavn må ikke være tomt", "Genvej må ikke være tom" or
  // "Kunde med navn eller genvej '<text>' findes allerede" (taken_text); a
  // refused call changes nothing.
  void add_or_update(const Customer& customer, bool update_existing);

  // A customer as kunder.csv holds it, with every text but the uuid trimmed
  // of blanks and tabs and nothing else changed. Refused as a stored
  // register always was: "Kundenavn må ikke være tomt", "Genvej må ikke være
  // tom", or "Kunde med navn eller genvej '<text>' findes allerede" when an
  // earlier customer has the text's key (register_key) as a name or
  // shortcut. Customers whose names or shortcuts only show alike, as earlier
  // versions let a name pasted from a web page stand beside the same name
  // typed, are both kept. Precondition: a uuid not yet present.
  void add_stored(const Customer& customer);

  // Of the name and shortcut (the name first) that add_or_update would store
  // for `candidate`, the one that another customer (not of the candidate's
  // uuid) has as its name or shortcut, or has one that shows like it
  // (customer_shown_key); empty when both are free. A text that the stored
  // customer of the candidate's uuid has as it is counts as taken only by
  // another's key (register_key): a customer stored beside a look-alike
  // keeps its name while its other texts are edited. An empty text is never
  // taken.
  std::string taken_text(const Customer& candidate) const;

  bool uuid_exists(std::string_view uuid) const;
  // The customer stored under exactly that uuid, else the empty customer.
  Customer get(std::string_view uuid) const;
  // The customer's name, empty text when the uuid is not in the register.
  std::string get_name(std::string_view uuid) const;
  // The customer a text typed or pasted to pick one names: the one whose name
  // or shortcut has the text's key (register_key), else the one whose name or
  // shortcut shows like it (customer_shown_key: "Bager\u00A0Jensen" and
  // "bager\tjensen" pick "Bager Jensen"). Where stored customers show alike,
  // a text that is neither's picks none. Else the empty customer.
  Customer find(std::string_view text) const;
  // Whether find gives a customer for the text.
  bool name_exists(std::string_view text) const;
  // Removes a customer and its keys. Precondition: the uuid is present.
  void erase_by_uuid(std::string_view uuid);
  // Copies of all customers in uuid (byte) order.
  std::vector<Customer> all() const;
  std::size_t size() const { return uuid_to_customer.size(); }

  // Every name and shortcut by its key (register_key), each key naming one
  // customer. Two stored customers whose texts only show alike have two keys.
  std::map<std::string, std::string, std::less<>> name_to_uuid;
  std::map<std::string, Customer, std::less<>> uuid_to_customer;

 private:
  // The customer's name and shortcut as add_or_update stores them.
  Customer given_form(const Customer& customer) const;
  // taken_text of a customer already in its given form.
  std::string taken_form(const Customer& formed) const;
  // Stores a checked customer and its keys.
  void put(Customer customer, bool update_existing);
  // The customer_shown_key of the name and of the shortcut.
  static std::array<std::string, 2> shown_keys_of(const Customer& customer);
  // Builds shown_key_to_uuid_ at the first call; a cache of the register.
  void index_shown_keys() const;
  // Removes the entries of `uuid` under the keys (one each).
  void erase_shown_keys(const std::array<std::string, 2>& keys, std::string_view uuid) noexcept;

  // Every name's and shortcut's customer_shown_key to its customer, several
  // where stored customers show alike. Built by the first check of a given
  // text, or the first lookup of a text that is no customer's key, not by
  // reading: opening a book computes no shown form of any customer.
  mutable std::multimap<std::string, std::string, std::less<>> shown_key_to_uuid_;
  mutable bool shown_keys_indexed_ = false;
};

// The free form of Customers::add_or_update.
void add_or_update(Customers& customers, const Customer& customer, bool update_existing);

// kunder.csv: the fourteen headers, then twelve fields per customer in uuid
// order (the two spare texts are not written). "Skrivefejl" when a record
// could not be written.
void write_customers(std::ostream& out, const Customers& customers);

// A register read from kunder.csv under the rules of add_stored. A refused
// row raises "Fejl ved behandling af linie <n> af kundeliste: <reason>", also
// for a row without uuid or with an earlier row's uuid; "Læsefejl" on a read
// error; the CSV reader's errors pass unchanged.
Customers read_customers(std::istream& in);

}  // namespace sarnik
