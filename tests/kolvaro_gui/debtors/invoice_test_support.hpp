#pragma once
// A small book for the invoice tests: sales accounts, VAT accounts and VAT
// codes at 25 %, 12.5 % and 0 %, and helpers that make products and lines.
#include <string>
#include <string_view>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_gui/debtors/invoice_calculation.hpp"

namespace sarnik::invoice_test {

// Sales 1000 and 1100, sales VAT 6900 (shortcut "moms"), 6950 for the
// 12.5 % code. VAT codes: U25 25 % on 6900, U12 12.5 % on 6950 named by its
// account name, F0 0 %, LATE only from 2025, K 25 % with factor 0.5, X on an
// account the chart lacks.
inline void fill_invoice_book(Book& book) {
  Book_test_access::set_name(book, "Fakturabog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& layout = Book_test_access::layout(book);
  layout.add_account(test::test_account(1000, "Salg", Account_type::income, "U25"));
  layout.add_account(test::test_account(1100, "Salg udland", Account_type::income));
  layout.add_account(test::test_account(5100, "Debitorer", Account_type::asset));
  layout.add_account(test::test_account(6900, "Salgsmoms", Account_type::liability, "-", 0, "moms"));
  layout.add_account(test::test_account(6950, "Salgsmoms lav", Account_type::liability));
  Vat_codes& codes = Book_test_access::vat_codes(book);
  test::add_vat_spec(codes, "U25", "moms", 25.0f, 1.0f);
  test::add_vat_spec(codes, "U12", "Salgsmoms lav", 12.5f, 1.0f);
  test::add_vat_spec(codes, "F0", "6900", 0.0f, 1.0f);
  test::add_vat_spec(codes, "K", "6900", 25.0f, 0.5f);
  test::add_vat_spec(codes, "X", "9999", 25.0f, 1.0f);
  Vat_code late;
  late.code = "LATE";
  late.vat_account = "6900";
  late.valid_from = Simple_date(2025, 1, 1);
  late.percentage = 25.0f;
  codes.specs_per_code["LATE"].insert(late);
}

// A product "Vare <shortcut>" with a uuid; an empty unit makes a product
// without quantity.
inline Product product(const std::string& shortcut, int account, const char* price, const std::string& vat_code,
                       const std::string& unit = "stk") {
  Product p;
  p.uuid = "uuid-" + shortcut;
  p.shortcut = shortcut;
  p.text = "Vare " + shortcut;
  p.unit_price = Money(price);
  p.unit = unit;
  p.account = Account_number{account};
  p.vat_code = vat_code;
  return p;
}

// A line of the product, with the quantity when the product has a unit.
inline Invoice_item item(const Book& book, const Product& p, const Quantity& quantity) {
  Invoice_item line;
  line.set_product(p, book.get_layout());
  if (line.has_unit()) line.quantity = quantity;
  line.update_amount();
  return line;
}
// The same with a typed quantity ("2,5") or a whole one.
inline Invoice_item item(const Book& book, const Product& p, std::string_view quantity = "1") {
  return item(book, p, Quantity(quantity));
}
inline Invoice_item item(const Book& book, const Product& p, int quantity) {
  return item(book, p, Quantity::whole(quantity));
}

}  // namespace sarnik::invoice_test
