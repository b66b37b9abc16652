/*
 * Converts products to and from semicolon-separated records and looks them up in a list by
 * shortcut. Writing checks the prices, then turns each product into a row; reading builds products
 * from rows by column position, so the column order must agree in the header and both row
 * conversions. The list belongs to the caller, and reading does not check it for clashes.
 */
#include "kolvaro_engine/products.hpp"

#include "foundation/csv.hpp"

#include <stdexcept>

#include "foundation/csv.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/internal_error.hpp"

namespace sarnik {

bool Product::same_content(const Product& other) const {
  return shortcut == other.shortcut && text == other.text && unit_price == other.unit_price && unit == other.unit &&
         account.value() == other.account.value() && vat_code == other.vat_code;
}

const std::vector<std::string>& product_header() {
  static const std::vector<std::string> header{"uuid",     "genvej", "tekst", "enhedspris",
                                               "enhed",    "konto",  "momskode", "mere1",
                                               "mere2",    "mere3",  "mere4"};
  return header;
}

std::vector<std::string> product_to_row(const Product& product) {
  return {product.uuid,
          product.shortcut,
          product.text,
          product.unit_price.to_string(true),
          product.unit,
          product.account.to_string(),
          product.vat_code};
}

// Columns are taken by position, never by heading. Records written here end after column 6, so
// columns 7 to 10 then come back empty.
Product product_from_row(const std::vector<std::string>& row) {
  Product product;
  product.uuid = field_or_empty(row, 0);
  product.shortcut = field_or_empty(row, 1);
  product.text = field_or_empty(row, 2);
  product.unit_price = Money::from_file_text(field_or_empty(row, 3));
  product.unit = field_or_empty(row, 4);
  product.account = Account_number{field_or_empty(row, 5)};
  product.vat_code = field_or_empty(row, 6);
  product.extra1 = field_or_empty(row, 7);
  product.extra2 = field_or_empty(row, 8);
  product.extra3 = field_or_empty(row, 9);
  product.extra4 = field_or_empty(row, 10);
  return product;
}

Product product_as_stored(const Product& product) {
  // The texts only: the price is check_product_reads_back's to judge.
  std::vector<std::string> row = product_to_row(product);
  // Column 3 is the price. Emptied here, it cannot make the amount parser throw; the original
  // price is put back below.
  row[3].clear();
  Product stored = product_from_row(csv::read_back(row));
  stored.uuid = product.uuid;
  stored.unit_price = product.unit_price;
  return stored;
}

void check_product_reads_back(const Product& product) { product.unit_price.check_reads_back(); }

void write_products(std::ostream& out, const std::vector<Product>& products) {
  // The whole list is checked before the writer is created, so a bad price in the last product
  // still leaves the stream untouched.
  for (const Product& product : products) check_product_reads_back(product);
  csv::writer writer(out, product_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  for (const Product& product : products) {
    writer.write_record(product_to_row(product));
    if (out.fail()) throw std::runtime_error("Skrivefejl");
  }
}

std::vector<Product> read_products(std::istream& in) {
  csv::reader reader(in, true, csv::dialect{0, true});
  std::vector<Product> products;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // The end of the file also sets fail, so the loop stops here before a stale record is stored;
    // only bad, tested after the loop, counts as a read error.
    if (in.fail()) break;
    if (record.empty()) continue;
    products.push_back(product_from_row(record));
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  return products;
}

// A linear search that lower-cases every shortcut it passes. The iterator points into the caller's
// list and is lost when that list reallocates.
std::vector<Product>::const_iterator find_product_by_shortcut(const std::vector<Product>& products,
                                                              std::string_view text) {
  const std::string wanted = to_lower(text);
  for (auto it = products.begin(); it != products.end(); ++it)
    if (to_lower(it->shortcut) == wanted) return it;
  return products.end();
}

// The list must not already hold the product itself, or its own shortcut is reported as the clash.
void check_product_unique(const std::vector<Product>& products, const Product& product) {
  if (find_product_by_shortcut(products, product.shortcut) != products.end())
    throw std::runtime_error("En vare med genvej \"" + product.shortcut + "\" findes allerede.");
  for (const Product& other : products)
    if (other.uuid == product.uuid) fatal_internal_error("Intern fejl: vare med dette uuid findes allerede");
}

}  // namespace sarnik
