#pragma once
// The products (goods and services) a book invoices (varer.csv), held by the
// book as a list in file order.
#include <istream>
#include <ostream>
#include <string>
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
};

// The eleven column headers.
const std::vector<std::string>& product_header();
// The seven written fields: uuid, shortcut, text, the price in Danish form
// with sign (empty when invalid), unit, account digits, VAT code.
std::vector<std::string> product_to_row(const Product& product);
// A product from a record. A price that is not an amount raises the amount
// parser's error; an unreadable account gives an invalid account.
Product product_from_row(const std::vector<std::string>& row);

// varer.csv: the header and one record per product in list order;
// "Skrivefejl" when a record could not be written.
void write_products(std::ostream& out, const std::vector<Product>& products);
// The products of varer.csv in file order, without uniqueness checks; the
// amount parser's error stops the reading; "Læsefejl" on a read error.
std::vector<Product> read_products(std::istream& in);

}  // namespace sarnik
