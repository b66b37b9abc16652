// varer.csv.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "kolvaro_engine/products.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

// Exercises reading products from semicolon-separated text, writing them back, finding them by
// shortcut, refusing duplicates and comparing their content. The header below begins both the
// input given to read_products and the output expected of write_products, so its names, order and
// quoting must match the writer's to the byte. Errors are checked by their exact text where a user
// would read them.
const std::string header =
    "\"uuid\";\"genvej\";\"tekst\";\"enhedspris\";\"enhed\";\"konto\";\"momskode\";\"mere1\";"
    "\"mere2\";\"mere3\";\"mere4\"\n";

std::vector<Product> read_text(const std::string& content) {
  std::istringstream in(content);
  return read_products(in);
}

std::string written(const std::vector<Product>& products) {
  std::ostringstream out;
  write_products(out, products);
  return out.str();
}

TEST(Products, FieldsReadAndWritten) {
  struct Row {
    const char* name;
    std::string row;       // as read
    std::string rewritten;  // as written back
  };
  // Reading is lenient and writing has one form: 1234,50, 1234.5 and 1,234.50 all come back as
  // "1.234,50". An account of 0, 100000 or plain text is not refused but comes back empty. The
  // last row shows that the four spare fields are dropped on writing.
  const Row rows[] = {
      {"Danish price", "u;k;Kaffe;1234,50;kg;1000;s", "\"u\";\"k\";\"Kaffe\";\"1.234,50\";\"kg\";\"1000\";\"s\""},
      {"point price", "u;k;Kaffe;1234.5;kg;1000;S", "\"u\";\"k\";\"Kaffe\";\"1.234,50\";\"kg\";\"1000\";\"S\""},
      {"English grouping", "u;k;Kaffe;\"1,234.50\";kg;1000;S",
       "\"u\";\"k\";\"Kaffe\";\"1.234,50\";\"kg\";\"1000\";\"S\""},
      {"negative price", "u;k;Rabat;-10;stk;1000;", "\"u\";\"k\";\"Rabat\";\"-10,00\";\"stk\";\"1000\";"},
      {"no price", "u;k;Gratis;;stk;1000;", "\"u\";\"k\";\"Gratis\";;\"stk\";\"1000\";"},
      {"account 0", "u;k;T;1;stk;0;", "\"u\";\"k\";\"T\";\"1,00\";\"stk\";;"},
      {"account 100000", "u;k;T;1;stk;100000;", "\"u\";\"k\";\"T\";\"1,00\";\"stk\";;"},
      {"account text", "u;k;T;1;stk;salg;", "\"u\";\"k\";\"T\";\"1,00\";\"stk\";;"},
      {"eleven fields", "u;k;T;1;stk;1;m;e1;e2;e3;e4", "\"u\";\"k\";\"T\";\"1,00\";\"stk\";\"1\";\"m\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Product> products = read_text(header + row.row + "\n");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(written(products), header + row.rewritten + "\n");
    // What the first round wrote must read as the same values, so "1.234,50" may not change in a
    // second round.
    EXPECT_EQ(written(read_text(written(products))), written(products)) << "byte-stable";
  }
  // The spare fields never show in the written text, so they are checked on the product itself. An
  // empty price or account must be invalid, not zero.
  const Product p = read_text(header + "u;k;T;;stk;;m;e1;e2;e3;e4\n").front();
  EXPECT_FALSE(p.unit_price.is_valid());
  EXPECT_FALSE(p.account.is_valid());
  EXPECT_EQ(p.vat_code, "m");
  EXPECT_EQ(p.extra1, "e1");
  EXPECT_EQ(p.extra4, "e4");
  // A row shorter than the header leaves the remaining fields empty.
  EXPECT_EQ(product_from_row({"u", "k"}).text, "");
}

TEST(Products, ListAndErrors) {
  // The blank line between the rows yields no product, and both rows share uuid and shortcut.
  const std::vector<Product> list = read_text(header + "u1;a;A;1;;;\n\nu1;a;B;2;;;\n");
  ASSERT_EQ(list.size(), 2u) << "no uniqueness rule while reading";
  EXPECT_EQ(list[1].text, "B");
  EXPECT_TRUE(read_text(header).empty());
  try {
    // Unlike a bad account, an unreadable price stops the reading.
    read_text(header + "u;k;T;abc\n");
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "\"abc\" er ikke et gyldigt beløb");
  }
  // The size passed is only two bytes more than the header, too little for the rows of the list,
  // so the write must end in an exception.
  test::Full_disk_buffer small(header.size() + 2);
  std::ostream out(&small);
  try {
    write_products(out, list);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Skrivefejl");
  }
  // A device error in the middle of a row must throw; taken for the end of the file, it would pass
  // off a shortened list as whole.
  test::Broken_device_buffer broken(header + "u1;a;A\nu2");
  std::istream in(&broken);
  EXPECT_THROW(read_products(in), std::runtime_error);
  EXPECT_EQ(product_header().size(), 11u);
}

Product product(const char* uuid, const char* shortcut) {
  Product p;
  p.uuid = uuid;
  p.shortcut = shortcut;
  return p;
}

TEST(Products, FindByShortcutAndUniqueness) {
  // The last two shortcuts differ only in case, which check_product_unique would refuse; here they
  // show which one the search picks.
  const std::vector<Product> list = {product("u1", "Æble"), product("u2", "time"), product("u3", "TIME")};
  struct Row {
    const char* text;
    std::ptrdiff_t position;  // -1: not found
  };
  // Case is ignored beyond ASCII too, as "æBLE" finds "Æble", but the whole shortcut must match.
  const Row rows[] = {
      {"Æble", 0}, {"æBLE", 0}, {"time", 1}, {"Time", 1},  // the first match wins
      {" time", -1},                                      // no trimming
      {"tim", -1}, {"", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto found = find_product_by_shortcut(list, row.text);
    EXPECT_EQ(found == list.end() ? -1 : found - list.begin(), row.position);
  }

  EXPECT_NO_THROW(check_product_unique(list, product("u4", "pære")));
  try {
    // The uuid is new, so only the shortcut can clash, and the message quotes it as the new
    // product spells it.
    check_product_unique(list, product("u4", "ÆBLE"));
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "En vare med genvej \"ÆBLE\" findes allerede.");
  }
  // A repeated uuid is an internal error that ends the process with code 1 rather than throwing.
  // EXPECT_EXIT runs the call in a child process, so the test run survives it.
  EXPECT_EXIT(check_product_unique(list, product("u2", "ny")), ::testing::ExitedWithCode(1),
              "Intern fejl: vare med dette uuid findes allerede");
}

TEST(Products, SameContentComparesWhatAnEditCanChange) {
  Product base;
  base.uuid = "u1";
  base.shortcut = "kaffe";
  base.text = "Kaffe";
  base.unit_price = Money("1.234,56");
  base.unit = "kg";
  base.account = Account_number{1000};
  base.vat_code = "U25";
  base.extra1 = "mere";
  struct Row {
    const char* name;
    void (*change)(Product&);
    bool same;
  };
  // The uuid and spare fields do not count. Everything else is compared exactly: a changed capital
  // in the shortcut, a blank after the name or a hundredth on the price makes a difference.
  const Row rows[] = {
      {"unchanged", [](Product&) {}, true},
      {"other uuid", [](Product& p) { p.uuid = "u2"; }, true},
      {"spare fields", [](Product& p) { p.extra1 = "x"; p.extra4 = "y"; }, true},
      {"shortcut", [](Product& p) { p.shortcut = "Kaffe"; }, false},
      {"name", [](Product& p) { p.text = "Kaffe "; }, false},
      {"price", [](Product& p) { p.unit_price = Money("1.234,57"); }, false},
      {"unit", [](Product& p) { p.unit = "stk"; }, false},
      {"account", [](Product& p) { p.account = Account_number{1001}; }, false},
      {"vat code", [](Product& p) { p.vat_code = "-"; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Product changed = base;
    row.change(changed);
    EXPECT_EQ(base.same_content(changed), row.same);
    // The answer must not depend on which product is asked.
    EXPECT_EQ(changed.same_content(base), row.same);
  }
  // An invalid price of zero differs from a valid zero.
  Product zero = base;
  zero.unit_price = Money("0");
  Product missing = base;
  missing.unit_price = Money();
  EXPECT_FALSE(zero.same_content(missing));
  // Two invalid prices count as equal, so two empty products have the same content.
  EXPECT_TRUE(Product{}.same_content(Product{}));
}

}  // namespace
}  // namespace sarnik
