#pragma once
// The products (goods and services) a book invoices (varer.csv), held by the
// book as a list in file order.
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

struct Product {
  std::string uuid;        // "uuid"
  std::string shortcut;    // "genvej"
  std::string text;        // "tekst": the name printed on invoices
  Money unit_price;        // "enhedspris"; invalid when the file has none
  std::string unit;        // "enhed"
  Account_number account;  // "konto": the sales account; invalid when none
  std::string vat_code;    // "momskode", as typed
  std::string extra1;      // "mere1" to "mere4": spare, not written
  std::string extra2;
  std::string extra3;
  std::string extra4;

  // Whether an edit left the product as it was: shortcut, name, unit price
  // (amount and validity), unit, account number and VAT code are equal; the
  // uuid and the spare fields are not compared.
  bool same_content(const Product& other) const;
};

// The eleven column headers.
const std::vector<std::string>& product_header();
// The seven written fields: uuid, shortcut, text, the price in Danish form
// with sign (empty when invalid), unit, account digits, VAT code.
std::vector<std::string> product_to_row(const Product& product);
// A product from a record. A price that is not an amount raises the amount
// parser's error; an unreadable account gives an invalid account.
Product product_from_row(const std::vector<std::string>& row);

// The product's texts as varer.csv gives them back (csv::read_back of its
// written fields; the spare texts are not written), with its uuid and price
// as they were. The book's product edits store this form.
Product product_as_stored(const Product& product);

// Refuses a product whose record would not read back: a unit price above 1e13
// kroner (std::range_error, Money::too_large_text).
void check_product_reads_back(const Product& product);

// varer.csv: the header and one record per product in list order;
// "Skrivefejl" when a record could not be written; check_product_reads_back's
// refusal before anything is written.
void write_products(std::ostream& out, const std::vector<Product>& products);
// The products of varer.csv in file order, without uniqueness checks; the
// amount parser's error stops the reading; "Læsefejl" on a read error.
std::vector<Product> read_products(std::istream& in);

// The first product whose shortcut equals the text when both are lower-cased
// the Danish way (no trimming), or the end of the list.
std::vector<Product>::const_iterator find_product_by_shortcut(const std::vector<Product>& products,
                                                              std::string_view text);
// Refuses a product that would clash with the list: std::runtime_error
// "En vare med genvej \"<shortcut>\" findes allerede." for a shortcut in use;
// a uuid already in the list (exact comparison) is an internal fault (fatal).
void check_product_unique(const std::vector<Product>& products, const Product& product);

}  // namespace sarnik
