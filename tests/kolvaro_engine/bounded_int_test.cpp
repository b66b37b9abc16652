/*
 * Reads account, voucher, invoice and other bounded numbers from text or whole numbers and checks
 * that each is either within its bounds or invalid. An invalid number has the value 0 and an empty
 * text. Most tables go through expect_reads, which checks text, validity and value together. Later
 * tests cover successors, ordering and output, and the two key types that hold one of two kinds of
 * number, where the text decides the kind and the kind decides the order before the value does.
 */
#include "kolvaro_engine/bounded_int.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {
namespace {

// Expected text of a number: empty means invalid.
template <typename Number>
void expect_reads(const char* what, std::string_view text, std::string_view shown) {
  const Number n{text};
  EXPECT_EQ(n.to_string(), shown) << what << " from \"" << text << '"';
  EXPECT_EQ(n.is_valid(), !shown.empty()) << what << " from \"" << text << '"';
  // The value is checked only for invalid numbers, and 0 does not prove a number invalid:
  // Respite_days accepts 0 as a real value.
  if (!n.is_valid()) {
    EXPECT_EQ(n.value(), 0) << what << " from \"" << text << '"';
  }
}

TEST(BoundedIntTest, ReadsLeadingNumberWithinBounds) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Leading blanks and one sign are accepted, and reading stops at the first character that is not
  // a digit. So "4 2" gives 4, and "0x10" gives 0, which is below the lowest account number.
  // Numbers too large for 64 bits come out invalid; they are neither wrapped nor cut down to the
  // upper bound.
  const Case accounts[] = {
      {"99999", "99999"}, {"1", "1"},          {"100000", ""},      {"0", ""},
      {"-42", ""},        {"", ""},            {"abc", ""},         {"  42", "42"},
      {"\t\n42", "42"},   {"+42", "42"},       {"42abc", "42"},     {"42 and more", "42"},
      {"4 2", "4"},       {"0x10", ""},        {"00042", "42"},     {"42.9", "42"},
      {"+", ""},          {"-", ""},           {"+-4", ""},         {"- 4", ""},
      {"1234567890123456789012345", ""},      {"-9223372036854775808", ""},
      {"9223372036854775807", ""},            {"9223372036854775808", ""},
  };
  for (const auto& c : accounts) expect_reads<Account_number>("account", c.text, c.shown);

  // The tables from here on test each type at its bound and one step past it.
  const Case others[] = {{"9999", "9999"}, {"10000", ""}};
  for (const auto& c : others) expect_reads<ERST_account_number>("ERST account", c.text, c.shown);
  const Case sequences[] = {{"999999", "999999"}, {"1000000", ""}};
  for (const auto& c : sequences) expect_reads<Sequence_number>("sequence", c.text, c.shown);
  const Case vouchers[] = {{"99999999", "99999999"}, {"100000000", ""}, {"1", "1"}};
  for (const auto& c : vouchers) expect_reads<Transaction_number>("voucher", c.text, c.shown);
  const Case years[] = {{"1899", ""}, {"1900", "1900"}, {"2024", "2024"}, {"2099", "2099"}, {"2100", ""}};
  for (const auto& c : years) expect_reads<Year>("year", c.text, c.shown);
  const Case respite[] = {{"0", "0"}, {"365", "365"}, {"366", ""}, {"-1", ""}, {"x", ""}};
  for (const auto& c : respite) expect_reads<Respite_days>("respite", c.text, c.shown);
  // A refused respite reads as 0 days, the same value as a valid "0", so callers need is_valid to
  // tell them apart.
  EXPECT_EQ(Respite_days{"366"}.value(), 0);
}

TEST(BoundedIntTest, FromWholeNumbers) {
  EXPECT_EQ(Account_number{42}.to_string(), "42");
  EXPECT_FALSE(Account_number{0}.is_valid());
  EXPECT_FALSE(Account_number{-5}.is_valid());
  EXPECT_FALSE(Account_number{100000}.is_valid());
  // Whole numbers meet the same bounds as text: eight nines is the last voucher number.
  EXPECT_EQ(Transaction_number{99999999}.value(), 99999999);
  EXPECT_FALSE(Transaction_number{100000000}.is_valid());
  EXPECT_FALSE(Account_number{}.is_valid());
  EXPECT_EQ(Account_number{}.to_string(), "");
}

TEST(BoundedIntTest, Successors) {
  EXPECT_EQ(Sequence_number{"41"}.next().to_string(), "42");
  // There is no wrapping at the upper bound: the successor of the last number is invalid, and the
  // successor of an invalid number stays invalid.
  EXPECT_FALSE(Sequence_number{"999999"}.next().is_valid());
  EXPECT_FALSE(Sequence_number{}.next().is_valid());
  EXPECT_FALSE(Transaction_number{"99999999"}.next().is_valid());
  EXPECT_FALSE(Transaction_number{}.next().is_valid());
  EXPECT_EQ(Transaction_number{"99999998"}.next().to_string(), "99999999");
  EXPECT_EQ(Invoice_number{"F117"}.next().to_string(), "F118");
  EXPECT_FALSE(Invoice_number{"F9999999"}.next().is_valid());
  // Invoice numbers differ from the others here: the successor of an empty one is the first
  // invoice, F1.
  EXPECT_EQ(Invoice_number{}.next().to_string(), "F1");
}

TEST(BoundedIntTest, EqualityAndOrderByValueAlone) {
  // Both sides are invalid for different reasons but hold the value 0, so they are equal; the text
  // they came from plays no part.
  EXPECT_EQ(Account_number{"junk"}, Account_number{"100000"});
  EXPECT_LT(Account_number{}, Account_number{1});
  EXPECT_FALSE(Account_number{1} < Account_number{});
  EXPECT_LT(Account_number{5}, Account_number{6});
  // The mapped values give the expected place of each key. Order is by number, 3, 20, 100, where
  // order by text would put "100" first.
  std::map<Account_number, int> chart{{Account_number{20}, 2}, {Account_number{3}, 1}, {Account_number{100}, 3}};
  int expected = 1;
  for (const auto& [number, order] : chart) EXPECT_EQ(order, expected++) << number;
}

TEST(InvoiceNumberTest, ReadsWithOrWithoutLetter) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // The letter is optional and may be in either case, but the text form has a capital F. Unlike
  // account numbers, a blank before the letter or after it makes the text invalid, while trailing
  // characters are still ignored, as in "F1x".
  const Case cases[] = {
      {"F117", "F117"},         {"f117", "F117"}, {"117", "F117"}, {"F9999999", "F9999999"},
      {"f9999999", "F9999999"}, {"F10000000", ""}, {"f10000000", ""}, {"F0", ""},
      {"12345", "F12345"},      {"F", ""},        {"F-1", ""},       {"F 1", ""},
      {" F1", ""},              {"FF1", ""},      {"F1x", "F1"},     {"", ""},
  };
  for (const auto& c : cases) expect_reads<Invoice_number>("invoice", c.text, c.shown);
}

TEST(InvoiceNumberTest, TextFormCarriesOverThroughBase) {
  const Invoice_number invoice{"F117"};
  // Code that knows only the base type must still get the letter; without it an invoice would
  // print like a plain number.
  const Invoice_number::base& as_base = invoice;
  EXPECT_EQ(as_base.text(), "F117");
  EXPECT_EQ(as_base.to_string(), "F117");
  std::ostringstream os;
  os << invoice << '|' << as_base << '|' << Invoice_number{};
  EXPECT_EQ(os.str(), "F117|F117|");
}

TEST(AccountOrInvoiceNumberTest, KindFromText) {
  struct Case {
    const char* text;
    bool is_account;
    const char* shown;
  };
  // An F followed by a digit makes the key an invoice, even when the number is too large, as in
  // "F123456789". An F without a digit after it falls back to an account key with an invalid
  // number.
  const Case cases[] = {
      {"F12345", false, "F12345"}, {"f12345", false, "F12345"}, {"12345", true, "12345"},
      {"F", true, ""},             {"F123456789", false, ""},   {"", true, ""},
      {"junk", true, ""},          {"F-1", true, ""},           {" 42", true, "42"},
  };
  for (const auto& c : cases) {
    const Account_or_invoice_number key{c.text};
    EXPECT_EQ(key.is_account(), c.is_account) << c.text;
    EXPECT_EQ(key.to_string(), c.shown) << c.text;
    EXPECT_EQ(key.is_valid(), *c.shown != '\0') << c.text;
    EXPECT_EQ(key.is_invoice(), !c.is_account) << c.text;
    EXPECT_EQ(key.text(), c.shown) << c.text;
    EXPECT_EQ(key.value() == 0, *c.shown == '\0') << c.text;
    // The inactive part is always held invalid.
    EXPECT_FALSE(key.is_account() ? key.invoice().is_valid() : key.account().is_valid()) << c.text;
  }
  EXPECT_EQ(Account_or_invoice_number{Account_number{7}}, Account_or_invoice_number{"7"});
  EXPECT_EQ(Account_or_invoice_number{Invoice_number{7}}, Account_or_invoice_number{"F7"});
  EXPECT_NE(Account_or_invoice_number{"7"}, Account_or_invoice_number{"F7"});
  // Kind is compared before value, so the highest account still sorts before invoice 1.
  EXPECT_LT(Account_or_invoice_number{"99999"}, Account_or_invoice_number{"F1"});
  EXPECT_LT(Account_or_invoice_number{"F1"}, Account_or_invoice_number{"F2"});
  EXPECT_FALSE(Account_or_invoice_number{"F1"} < Account_or_invoice_number{"99999"});
  std::ostringstream os;
  os << Account_or_invoice_number{"f17"} << '|' << Account_or_invoice_number{"17"};
  EXPECT_EQ(os.str(), "F17|17");
}

TEST(TransactionOrInvoiceNumberTest, VouchersSortBeforeInvoices) {
  // Listed in the expected order, and later lines use the positions: keys[1] is voucher 5, keys[3]
  // the last voucher and keys[5] invoice F117. The empty text is an invalid voucher with value 0
  // and so comes first.
  const char* const ordered[] = {"", "5", "6", "99999999", "f1", "F117", "F118", "F9999999"};
  std::vector<Transaction_or_invoice_number> keys;
  for (const char* t : ordered) keys.emplace_back(t);
  // Each neighbouring pair is compared both ways, so keys that count as equal would fail too.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    EXPECT_LT(keys[i], keys[i + 1]) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(keys[i + 1] < keys[i]) << ordered[i + 1] << " < " << ordered[i];
  }
  // "F" is too short for an invoice: a voucher key with an invalid number.
  EXPECT_EQ(Transaction_or_invoice_number{"F"}, keys[0]);
  EXPECT_TRUE(Transaction_or_invoice_number{"F"}.is_transaction());
  EXPECT_TRUE(keys[5].invoice().is_valid());
  EXPECT_FALSE(keys[5].is_transaction());
  EXPECT_FALSE(keys[5].transaction().is_valid());
  EXPECT_EQ(keys[2].transaction().value(), 6);
  EXPECT_EQ(Transaction_or_invoice_number{Transaction_number{5}}, keys[1]);
  EXPECT_EQ(Transaction_or_invoice_number{Invoice_number{117}}, keys[5]);
  // Inserted out of order, so the map itself has to put vouchers 5 and 99999999 ahead of the
  // invoice.
  std::map<Transaction_or_invoice_number, int> files{{keys[5], 3}, {keys[1], 1}, {keys[3], 2}};
  int expected = 1;
  for (const auto& [key, order] : files) EXPECT_EQ(order, expected++) << key;
  std::ostringstream os;
  os << keys[5] << '|' << keys[2] << '|' << keys[0];
  EXPECT_EQ(os.str(), "F117|6|");
}

TEST(BoundedIntTest, InsertersWriteTextOnly) {
  std::ostringstream os;
  // An invalid number writes nothing, which leaves two bars side by side. Money is written the
  // Danish way, with a dot between thousands, a comma before the decimals and two decimals.
  os << Account_number{"4711"} << '|' << ERST_account_number{"123"} << '|' << Account_number{} << '|'
     << Money{"-1234.5"};
  EXPECT_EQ(os.str(), "4711|123||-1.234,50");
}

}  // namespace
}  // namespace sarnik
