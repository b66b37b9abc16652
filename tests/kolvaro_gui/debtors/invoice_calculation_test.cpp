// The calculation of an invoice or credit note: line amounts, VAT per code,
// totals and the daybook entries that post it. Toolkit-free; needs no
// display.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kolvaro_gui/debtors/invoice_calculation.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"

namespace sarnik {
namespace {

using namespace invoice_test;
using Entry = std::vector<std::string>;

// Turns each entry into its row of text cells, so that a whole posting is compared with a literal
// table in one go, order included. In the rows expected below the sixth cell is the debit and the
// seventh the credit; each row fills one of them and leaves the other empty.
std::vector<Entry> entries_of(const Invoice_calculation& c) {
  std::vector<Entry> result;
  for (const auto& e : c.daybook_entries) result.push_back(daybook_entry_to_row(e));
  return result;
}

// Lets a test check the text of an error and not merely that there was one. If the action returns
// normally the result is "no error", so a test that expects a message fails when nothing is
// thrown. Something thrown that does not derive from std::exception passes straight through.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// GoogleTest makes a new fixture object for each test, so each starts from a freshly filled book.
// Its chart has the accounts 1000 and 1100 that the lines sell on and lacks 4242, which the tests
// use as the unknown account.
class Invoice_calculation_test : public ::testing::Test {
 protected:
  void SetUp() override { fill_invoice_book(book); }
  // The fixed number and the default date are why the expected rows begin with "F7" and
  // "2024-05-10". The method is const, so the calculation gets the book read-only.
  Invoice_calculation calculate(const std::vector<Invoice_item>& items, bool credit_note = false,
                                const Simple_date& date = Simple_date(2024, 5, 10)) const {
    return Invoice_calculation(book, Invoice_number{7}, date, items, credit_note);
  }
  Book book;
};

TEST_F(Invoice_calculation_test, LineAmountsRoundTiesToEven) {
  struct Row {
    const char* name;
    const char* price;
    const char* quantity;  // empty: the product has no unit
    Money amount;
  };
  // The two ties in øre: 5 x 0,5 is 2,5 and goes down to the even 2, while 7 x 0,5 is 3,5 and goes
  // up to the even 4. Rounding halves away from zero would give 3 in the first case.
  const Row rows[] = {
      {"3 x 0,33", "0,33", "3", Money("0,99")},
      {"quantity 0", "12,50", "0", Money("0,00")},
      {"no unit gives the unit price", "50,00", "", Money("50,00")},
      {"half a count rounds to even (down)", "0,05", "0,5", Money("0,02")},
      {"half a count rounds to even (up)", "0,07", "0,5", Money("0,04")},
      {"fractional", "100,00", "2,5", Money("250,00")},
      {"negative price", "-10,00", "3", Money("-30,00")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty quantity asks for a product without a unit, whose line amount is the unit price
    // itself: 50,00 in the third row, with nothing to multiply by.
    const bool unit = *row.quantity != '\0';
    const Invoice_item line = item(book, product("a", 1000, row.price, "U25", unit ? "stk" : ""), row.quantity);
    EXPECT_EQ(line.amount, row.amount);
  }
}

// Quantity times unit price reckoned exactly from the decimals as given and
// rounded once: a product that ends in half an øre is not first bent by a
// binary fraction (4,1 is no 4,0999...), and the rest round to the nearest
// øre.
TEST_F(Invoice_calculation_test, LineAmountsAreExactToTheOere) {
  struct Row {
    const char* quantity;
    const char* price;
    const char* amount;
  };
  // In øre, 4,1 x 995 is 4079,5 and goes to the even 4080; 1,005 x 100 is 100,5 and goes to 100,
  // but 1,015 x 100 is 101,5 and goes to 102. 2,675 has no exact double: the nearest one lies just
  // below it and gives 2,67 when rounded to two decimals, not the 2,68 wanted here.
  const Row rows[] = {
      // Exact products that end in half an øre: the tie goes to the even øre.
      {"4,1", "9,95", "40,80"},
      {"0,3", "0,15", "0,04"},
      {"2,675", "1,00", "2,68"},
      {"0,7", "0,05", "0,04"},
      {"4,1", "-9,95", "-40,80"},
      {"0,5", "0,01", "0,00"},
      {"1,005", "1,00", "1,00"},
      {"1,015", "1,00", "1,02"},
      // Products that fall on whole øre or need plain rounding.
      {"1,005", "100,00", "100,50"},
      {"1234,567", "12,50", "15.432,09"},
      {"100000,5", "12,50", "1.250.006,25"},
      {"1234567", "12,50", "15.432.087,50"},
      {"0,333", "10,00", "3,33"},
      {"123,456", "0,01", "1,23"},
      {"0,000001", "1.000.000,00", "1,00"},
      {"10000000000000", "0,80", "8.000.000.000.000,00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.quantity) + " x " + row.price);
    const Invoice_item line = item(book, product("a", 1000, row.price, "U25", "kg"), row.quantity);
    EXPECT_EQ(line.amount, Money(row.amount));
    // The invoice posts what the line shows.
    const auto c = calculate({line});
    // Stops the test here if there are no entries, as front() on an empty vector is undefined.
    ASSERT_FALSE(c.daybook_entries.empty());
    // Sales entries come before the VAT and debtor entries, so the first one belongs to this
    // single line. The rows thereby also show that a line of 0,00 still makes a sales entry, and
    // that a negative sale stays in the credit column as "-40,80" and does not move to the debit
    // side.
    const Daybook_entry& sales = c.daybook_entries.front();
    EXPECT_EQ(sales.credit, row.amount);
  }
}

TEST_F(Invoice_calculation_test, IncompleteLinesHaveNoAmount) {
  struct Row {
    const char* name;
    Product product;
  };
  // Price, account and VAT code are in order in this product and the next; one blank field is
  // enough to leave the line without an amount.
  Product no_uuid = product("a", 1000, "10", "U25");
  no_uuid.uuid.clear();
  Product no_shortcut = product("a", 1000, "10", "U25");
  no_shortcut.shortcut.clear();
  const Row rows[] = {
      {"no uuid", no_uuid},
      {"no shortcut", no_shortcut},
      {"account not in the chart", product("a", 4242, "10", "U25")},
      {"no price", product("a", 1000, "", "U25")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Invoice_item line = item(book, row.product, 2);
    // The amount is null and not 0,00, which sets such a line apart from one with quantity 0,
    // whose amount is 0,00.
    EXPECT_FALSE(line.amount.is_valid());
    EXPECT_TRUE(line.amount.is_null());
  }
  // A text line: left out of the calculation, so only the debtor entry is made.
  Invoice_item text_line;
  text_line.text = "Levering uge 12";
  const auto c = calculate({text_line, item(book, product("a", 4242, "10", "U25"))});
  // Neither the text line nor the line on the unknown account 4242 makes a sales entry or raises
  // an error. The debtor entry then carries "0,00" as its debit, not an empty cell.
  EXPECT_EQ(entries_of(c), (std::vector<Entry>{
                         {"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 0,00", "F7", "-", "0,00", "", ""}}));
  EXPECT_EQ(c.total, Money("0,00"));
}

TEST_F(Invoice_calculation_test, VatRoundedOncePerCode) {
  struct Row {
    const char* subtotal;
    const char* vat;
  };
  // In øre, 25 % of 2 is 0,5 and goes to the even 0; of 6 it is 1,5 and goes to 2; of 10 it is 2,5
  // and also goes to 2. The rule is the same below zero: -6 gives -1,5 and then -2.
  const Row rows[] = {{"1.000,00", "250,00"}, {"0,02", "0,00"}, {"0,06", "0,02"}, {"0,10", "0,02"}, {"-0,06", "-0,02"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subtotal);
    const auto c = calculate({item(book, product("a", 1000, row.subtotal, "U25", ""))});
    // begin() is read next, so the map must not be empty. The code has its place there even in the
    // 0,02 case, where the VAT comes to 0,00.
    ASSERT_EQ(c.vat_per_vat_code.size(), 1u);
    EXPECT_EQ(c.vat_per_vat_code.begin()->second, Money(row.vat));
    EXPECT_EQ(c.total_vat, Money(row.vat));
  }
}

TEST_F(Invoice_calculation_test, InvoiceAndCreditNoteEntries) {
  // The U25 lines give 3 x 0,33 + 2 x 100,00 = 200,99, and 25 % of that is 50,2475, rounded to
  // 50,25. The third line has no unit, so the -1 does not touch its amount of 50,00. The total is
  // 200,99 + 50,25 + 50,00 = 301,24.
  const std::vector<Invoice_item> items = {
      item(book, product("A", 1000, "0,33", "U25"), 3),
      item(book, product("B", 1000, "100,00", "U25"), 2),
      item(book, product("C", 1100, "50,00", "", ""), -1),
  };
  const auto invoice = calculate(items);
  // The order is part of the check: sales by account, then VAT, then the debtor entry, whose
  // account is the invoice number itself. A and B share account 1000 and are posted as one sum.
  EXPECT_EQ(entries_of(invoice),
            (std::vector<Entry>{
                {"F7", "2024-05-10", "Faktura F7", "1000", "-", "", "200,99", ""},
                {"F7", "2024-05-10", "Faktura F7", "1100", "-", "", "50,00", ""},
                {"F7", "2024-05-10", "Faktura F7: moms, kode U25, 25% af 200,99", "6900", "-", "", "50,25", ""},
                {"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 50,00", "F7", "-", "301,24", "", ""},
            }));
  EXPECT_FALSE(invoice.is_credit_note);
  EXPECT_EQ(invoice.vat_liable_subtotal, Money("200,99"));
  EXPECT_EQ(invoice.total_vat, Money("50,25"));
  EXPECT_EQ(invoice.vat_free_subtotal, Money("50,00"));
  EXPECT_EQ(invoice.total, Money("301,24"));
  ASSERT_EQ(invoice.subtotals_less_vat_per_vat_code.size(), 2u);
  EXPECT_EQ(invoice.subtotals_less_vat_per_vat_code.begin()->first.code, "");  // no code sorts first
  EXPECT_EQ(invoice.subtotals_less_vat_per_vat_code.begin()->second, Money("50,00"));
  EXPECT_EQ(invoice.subtotals_less_vat_per_vat_code.rbegin()->second, Money("200,99"));

  // The same lines as a credit note: sales and VAT are debited and the debtor credited. Only the
  // sides and the wording change; amounts and total stay positive.
  const auto credit = calculate(items, true);
  EXPECT_EQ(entries_of(credit),
            (std::vector<Entry>{
                {"F7", "2024-05-10", "KREDITNOTA F7", "1000", "-", "200,99", "", ""},
                {"F7", "2024-05-10", "KREDITNOTA F7", "1100", "-", "50,00", "", ""},
                {"F7", "2024-05-10", "KREDITNOTA F7: moms, kode U25, 25% af 200,99", "6900", "-", "50,25", "", ""},
                {"F7", "2024-05-10", "KREDITNOTA F7 total, heraf momsfri 50,00", "F7", "-", "", "301,24", ""},
            }));
  EXPECT_TRUE(credit.is_credit_note);
  EXPECT_EQ(credit.total, Money("301,24"));
}

TEST_F(Invoice_calculation_test, GroupingByAccountAndCode) {
  // One code on two accounts: two sales entries, one VAT entry on the joint
  // subtotal (0,02 + 0,02 at 25 % is 0,01, not 0,00 + 0,00).
  const auto joint = calculate({item(book, product("a", 1000, "0,02", "U25")), item(book, product("b", 1100, "0,02", "U25"))});
  // The debtor owes both sales and the one øre of joint VAT, 0,05. The VAT text names 0,04, the
  // base across both accounts, which no sales entry shows by itself.
  EXPECT_EQ(entries_of(joint), (std::vector<Entry>{
                             {"F7", "2024-05-10", "Faktura F7", "1000", "-", "", "0,02", ""},
                             {"F7", "2024-05-10", "Faktura F7", "1100", "-", "", "0,02", ""},
                             {"F7", "2024-05-10", "Faktura F7: moms, kode U25, 25% af 0,04", "6900", "-", "", "0,01", ""},
                             {"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 0,00", "F7", "-", "0,05", "", ""},
                         }));

  // Two codes on one account: one sales entry with the sum, one VAT entry per
  // code in code order; the 12.5 % code's account found by its name.
  const auto split =
      calculate({item(book, product("a", 1000, "100,00", "U25")), item(book, product("b", 1000, "100,00", "U12"))});
  // VAT entries follow the sorted codes and not the lines: U12 is on the second line but is posted
  // first. The rate is written with a point, "12.5%", while amounts have a decimal comma.
  EXPECT_EQ(entries_of(split), (std::vector<Entry>{
                             {"F7", "2024-05-10", "Faktura F7", "1000", "-", "", "200,00", ""},
                             {"F7", "2024-05-10", "Faktura F7: moms, kode U12, 12.5% af 100,00", "6950", "-", "", "12,50", ""},
                             {"F7", "2024-05-10", "Faktura F7: moms, kode U25, 25% af 100,00", "6900", "-", "", "25,00", ""},
                             {"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 0,00", "F7", "-", "237,50", "", ""},
                         }));
}

TEST_F(Invoice_calculation_test, VatFreeLines) {
  // No code, the built-in "-", a 0 % code and a code not yet valid at the date
  // all count as VAT-free; none makes a VAT entry or is checked for its account.
  const auto c = calculate({item(book, product("a", 1000, "1,00", "")), item(book, product("b", 1000, "2,00", "-")),
                            item(book, product("c", 1000, "4,00", "F0")), item(book, product("d", 1000, "8,00", "LATE"))});
  // Prices of 1, 2, 4 and 8 give each selection of lines its own sum, so a wrong figure tells
  // which line was lost: 11,00 would mean that the F0 line is missing.
  EXPECT_EQ(entries_of(c), (std::vector<Entry>{
                         {"F7", "2024-05-10", "Faktura F7", "1000", "-", "", "15,00", ""},
                         {"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 15,00", "F7", "-", "15,00", "", ""},
                     }));
  EXPECT_TRUE(c.vat_per_vat_code.empty());
  // Lines free of VAT are not merged under one key; each of the four codes keeps its own subtotal.
  EXPECT_EQ(c.subtotals_less_vat_per_vat_code.size(), 4u);
  EXPECT_EQ(c.vat_liable_subtotal, Money("0,00"));
  EXPECT_EQ(c.vat_free_subtotal, Money("15,00"));
}

TEST_F(Invoice_calculation_test, EmptyAndUndatedDocuments) {
  const Invoice_calculation empty;
  EXPECT_FALSE(empty.is_credit_note);
  EXPECT_TRUE(empty.daybook_entries.empty());
  EXPECT_TRUE(empty.subtotals_less_vat_per_vat_code.empty());
  for (const Money& m : {empty.vat_liable_subtotal, empty.total_vat, empty.vat_free_subtotal, empty.total})
    EXPECT_EQ(m, Money("0,00"));  // valid zeros

  // The line is complete, so the null date alone empties the result. Nothing is thrown and the
  // credit note flag is kept, but not even a debtor entry is made.
  const auto undated = calculate({item(book, product("a", 1000, "10,00", "U25"))}, true, Simple_date());
  EXPECT_TRUE(undated.is_credit_note);
  EXPECT_TRUE(undated.daybook_entries.empty());
  EXPECT_TRUE(undated.subtotals_less_vat_per_vat_code.empty());
  EXPECT_EQ(undated.total, Money("0,00"));

  // With a date the debtor entry is made even when there are no lines at all, unlike the undated
  // document above.
  const auto no_lines = calculate({});
  EXPECT_EQ(entries_of(no_lines), (std::vector<Entry>{{"F7", "2024-05-10", "Faktura F7 total, heraf momsfri 0,00", "F7",
                                                   "-", "0,00", "", ""}}));
}

TEST_F(Invoice_calculation_test, ErrorTexts) {
  struct Row {
    const char* name;
    const char* vat_code;
    std::string error;
  };
  const Row rows[] = {
      {"undefined code", "Q", "Momskode \"Q\" er ikke defineret"},
      {"VAT account missing", "X", "Konto \"9999\" hørende til momskode \"X\" findes ikke."},
      {"deduction factor", "K",
       "Ved fakturering kan momskode 'K' ikke benyttes,\nda denne har en fradragsfaktor, der ikke er 1.\n"
       "Momskoden kan derfor kun benyttes ved indkøb."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The line is made outside error_of, so a bad VAT code must not throw yet at this point; the
    // error has to come from the calculation.
    const std::vector<Invoice_item> items = {item(book, product("a", 1000, "10,00", row.vat_code))};
    EXPECT_EQ(error_of([&] { calculate(items); }), row.error);
  }
}

TEST_F(Invoice_calculation_test, AmountsOutsideTheRangeAreRefused) {
  const std::string too_large = "Beløbet er for stort (højst 10.000.000.000.000,00)";
  const std::string too_small = "Beløbet er for lille (mindst -10.000.000.000.000,00)";
  struct Row {
    const char* name;
    const char* price;
    const char* quantity;
    // Refers to one of the two strings above, which must therefore outlive the rows.
    const std::string& error;
  };
  // The limit of 1e13 kroner itself is allowed. 10000000000000,01 x 1,00 is one øre beyond it, and
  // 1e12 x 10,01 is 1,001e13. The second product is about -9e30, more than a 64-bit integer holds,
  // and must be refused and not wrap round to a plausible amount. The sign of the product decides
  // which message is given.
  const Row rows[] = {
      {"huge quantity", "1,00", "999999999999999999", too_large},
      {"largest quantity times the largest negative price", "-9.000.000.000.000,00", "999999999999999999", too_small},
      {"one hundredth above the range", "1,00", "10000000000000,01", too_large},
      {"one hundredth below the range", "-1,00", "10000000000000,01", too_small},
      {"product above 1e13 kroner", "1.000.000.000.000,00", "10,01", too_large},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Invoice_item line;
    // This reckons an amount with quantity 1, which does not throw because each price is in range
    // on its own. The new quantity takes effect only in update_amount, so the error arises inside
    // error_of.
    line.set_product(product("a", 1000, row.price, "U25"), book.get_layout());
    line.quantity = Quantity(row.quantity);
    // Makes sure that the product is what gets refused, and not a quantity that failed to be read.
    ASSERT_TRUE(line.quantity.is_valid());
    EXPECT_EQ(error_of([&] { line.update_amount(); }), row.error);
    // The amount that set_product had put there must not survive the failed update, or the line
    // would show a figure that does not match its quantity.
    EXPECT_FALSE(line.amount.is_valid());
  }
  // Lines each in range whose sum is not, and a price too large on its own.
  Invoice_item big = item(book, product("a", 1000, "6.000.000.000.000,00", "U25"), 1);
  EXPECT_TRUE(big.amount.is_valid());
  // Each line is valid at 6e12, but two make 1,2e13, so here it is the summing in the calculation
  // that refuses.
  EXPECT_EQ(error_of([&] { calculate({big, big}); }), too_large);
  EXPECT_EQ(error_of([&] { item(book, product("a", 1000, "20000000000000", "", "")); }), too_large);
  // The largest amount is still written and read back.
  const auto largest = calculate({item(book, product("a", 1100, "10.000.000.000.000,00", "", ""))});
  EXPECT_EQ(largest.total, Money("10.000.000.000.000,00"));
}

TEST_F(Invoice_calculation_test, SetProductAndDescription) {
  Product coffee = product("kaffe", 1000, "1.234,56", "U25", "kg");
  coffee.text = "Kaffe";
  Invoice_item line;
  // Fills the line from the product: text, account and its display text, a quantity of 1, the
  // price and the amount, here 1 x 1.234,56.
  line.set_product(coffee, book.get_layout());
  EXPECT_EQ(line.text, "Kaffe");
  EXPECT_EQ(line.account.number, Account_number{1000});
  EXPECT_EQ(line.account_text, "1000, Salg, momskode U25");
  EXPECT_EQ(line.quantity, Quantity("1"));
  EXPECT_EQ(line.amount, Money("1.234,56"));
  EXPECT_EQ(line.description(), "Kaffe, 1 kg à kr 1.234,56");

  line.text = "Kaffe, mørkristet";
  line.quantity = Quantity("2,5");
  line.unit_price = Money("-12,00");
  // Assigning quantity and price does not reckon the amount; this call does, and must follow the
  // edits: 2,5 x -12,00 = -30,00.
  line.update_amount();
  EXPECT_EQ(line.description(), "Kaffe, mørkristet, 2,5 kg à kr -12,00");
  EXPECT_EQ(line.amount, Money("-30,00"));

  // The same content again (another uuid and spare fields do not count)
  // keeps the edits.
  Product same = coffee;
  same.uuid = "other";
  same.extra2 = "x";
  // What counts is whether the product has changed, not whether the line still looks like it:
  // text, quantity and price were edited above, and choosing the same product again must not wipe
  // them.
  line.set_product(same, book.get_layout());
  EXPECT_EQ(line.text, "Kaffe, mørkristet");
  EXPECT_EQ(line.quantity, Quantity("2,5"));
  EXPECT_EQ(line.unit_price, Money("-12,00"));

  // A product differing in one field resets them.
  Product cheaper = coffee;
  // One øre is difference enough: the edited text and the quantity of 2,5 are dropped, and the
  // line starts over from the new product.
  cheaper.unit_price = Money("1.234,55");
  line.set_product(cheaper, book.get_layout());
  EXPECT_EQ(line.text, "Kaffe");
  EXPECT_EQ(line.quantity, Quantity("1"));
  EXPECT_EQ(line.description(), "Kaffe, 1 kg à kr 1.234,55");

  // Without a unit: no quantity, the text alone; an account missing from the
  // chart leaves the account text empty.
  Product service = product("ydelse", 4242, "500,00", "U25", "");
  service.text = "Rådgivning";
  line.set_product(service, book.get_layout());
  EXPECT_FALSE(line.quantity.is_valid());
  EXPECT_FALSE(line.has_unit());
  EXPECT_EQ(line.account_text, "");
  EXPECT_EQ(line.description(), "Rådgivning");
  // The price is in order and no quantity is needed; the account missing from the chart is what
  // leaves the amount invalid.
  EXPECT_FALSE(line.amount.is_valid());

  const Invoice_item fresh;
  EXPECT_FALSE(fresh.quantity.is_valid());
  EXPECT_FALSE(fresh.unit_price.is_valid());
  EXPECT_FALSE(fresh.account.number.is_valid());
  EXPECT_EQ(fresh.description(), "");
}

// Random documents always balance, and their total is the lines plus the VAT;
// a document whose amounts leave the range is refused, never miscalculated.
TEST_F(Invoice_calculation_test, RandomDocumentsBalance) {
  // The fixed seed repeats the same documents on each run of a build, so that a failing round can
  // be run again.
  std::mt19937_64 random(20240510);
  // Gives 0 to n - 1; n must be above zero, because it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Leaves out the codes that ErrorTexts expects to be refused, so that a refusal below can come
  // only from the size of the amounts.
  const char* codes[] = {"", "-", "U25", "U12", "F0"};
  const int accounts[] = {1000, 1100, 4242};
  int calculated = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<Invoice_item> items;
    const int lines = pick(7);
    for (int i = 0; i < lines; ++i) {
      std::string price;
      // Cases 4 and 5 share the default branch of small prices with a zero as first decimal, such
      // as 417,03, so they come up twice as often as each of the others.
      switch (pick(6)) {
        case 0: price = ""; break;                                // invalid price
        case 1: price = "-" + std::to_string(pick(100000)) + ",5"; break;
        case 2: price = std::to_string(pick(1000000)) + "," + std::to_string(10 + pick(90)); break;
        case 3: price = "9.000.000.000.000,00"; break;            // huge
        default: price = std::to_string(pick(1000)) + ",0" + std::to_string(pick(10)); break;
      }
      const bool unit = pick(3) != 0;
      Product p = product("p" + std::to_string(i), accounts[pick(3)], price.c_str(), codes[pick(5)], unit ? "stk" : "");
      Invoice_item line;
      line.set_product(p, book.get_layout());
      if (unit) {
        const char* quantities[] = {"0", "1", "3", "0,5", "2,75", "0,001", "123,456"};
        line.quantity = Quantity(quantities[pick(7)]);
      }
      // 9e12 times 2,75, 3 or 123,456 leaves the range. Only the "too large" text can occur, since
      // negative prices stop at -99999,5 and so stay far from the lower limit.
      try {
        line.update_amount();
      } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Beløbet er for stort (højst 10.000.000.000.000,00)");
      }
      // A line whose update was refused is added too; its amount is no longer valid, so the
      // calculation leaves it out as it does a text line.
      items.push_back(line);
    }
    const bool credit_note = pick(2) == 1;
    try {
      const Invoice_calculation c(book, Invoice_number{1 + pick(9999999)}, Simple_date(2024, 6, 1), items, credit_note);
      ++calculated;
      Money debit(0.0), credit(0.0), lines_sum(0.0);
      for (const auto& e : c.daybook_entries) {
        // An entry leaves one side blank, so only the filled side is read back from its text and
        // added.
        if (!e.debit.empty()) debit += Money(e.debit);
        if (!e.credit.empty()) credit += Money(e.credit);
      }
      EXPECT_EQ(debit, credit);
      for (const auto& line : items)
        if (line.amount.is_valid()) lines_sum += line.amount;
      // Both sides leave out lines without a valid amount. The equation holds for credit notes as
      // well, because their totals are not negated.
      EXPECT_EQ(c.total, lines_sum + c.total_vat);
      ASSERT_FALSE(c.daybook_entries.empty());
      // The debtor entry is recognised by its account being the invoice number, the same text as
      // its voucher.
      EXPECT_EQ(c.daybook_entries.back().account, c.daybook_entries.back().voucher);  // the debtor entry last
      EXPECT_EQ(c.is_credit_note, credit_note);
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "Beløbet er for stort (højst 10.000.000.000.000,00)");
      ++refused;
    }
  }
  // The seed exercises both outcomes.
  EXPECT_GT(calculated, 100);
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace sarnik
