// fakturaer.csv, the invoice register, and the order of the invoice list.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kolvaro_engine/invoice_with_balance.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "stream_faults.hpp"

namespace sarnik {
namespace {

// The writer's output is compared with this byte for byte, so the quotes, the semicolons and the
// final line break all count.
const std::string header =
    "\"kunde uuid\";\"fakturanummer\";\"fakturadato\";\"forfaldsdato\";\"fakturatotal\"\n";

Invoices read_text(const std::string& content) {
  std::istringstream in(content);
  return read_invoices(in);
}

// Returns the message of a failed read, or "(no error)", so that accepted and refused rows fit in
// one table.
std::string read_error(const std::string& content) {
  try {
    read_text(content);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string written(const Invoices& invoices) {
  std::ostringstream out;
  write_invoices(out, invoices);
  return out.str();
}

TEST(InvoicesFile, RoundTripIsByteStable) {
  // The second row has an empty due date, written as nothing between two semicolons without
  // quotes, and a negative total. Both forms must survive reading and writing.
  const std::string file = header +
                           "\"u1\";\"F7\";\"2024-05-01\";\"2024-05-31\";\"1.250,00\"\n"
                           "\"u2\";\"F12\";\"2024-05-02\";;\"-500,00\"\n";
  const Invoices invoices = read_text(file);
  ASSERT_EQ(invoices.size(), 2u);
  const Invoice credit = get_invoice(invoices, Invoice_number{std::string("F12")});
  EXPECT_EQ(credit.customer_uuid, "u2");
  EXPECT_EQ(credit.due_date.year(), 0) << "an empty due date is unset";
  EXPECT_EQ(written(invoices), file);
  // Plain digits in the number column read the same numbers.
  EXPECT_EQ(written(read_text(header + "u1;7;2024-05-01;2024-05-31;1250\n"
                                       "u2;f12;2024-05-02;;-500\n")),
            file);
}

TEST(InvoicesFile, Refusals) {
  struct Row {
    const char* name;
    std::string body;
    std::string error;
  };
  // F7 and 7 are the same number, so the first case is a repeat, and the blank line between its
  // rows is skipped. The two dates are treated differently: an invoice date must be valid, while
  // an impossible due date is read as unset.
  const Row rows[] = {
      {"repeated number", "u;F7;2024-01-01;;1\n\nu;7;2024-01-02;;1\n",
       "Intern fejl: fakturanummer F7 findes allerede"},
      {"impossible invoice date", "u;F7;2024-02-30;;1\n", "Datoen er ikke gyldig"},
      {"no invoice date", "u;F7;;;1\n", "Datoen er ikke gyldig"},
      {"impossible due date reads as unset", "u;F7;2024-02-01;2024-02-30;1\n", "(no error)"},
      {"total not an amount", "u;F7;2024-02-01;;ti kroner\n",
       "\"ti kroner\" er ikke et gyldigt beløb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_error(header + row.body), row.error);
  }
  // A number that cannot be read does not stop the reading; the row is kept under an invalid
  // number.
  const Invoices unreadable_number = read_text(header + "u;x;2024-02-01;;1\n");
  EXPECT_FALSE(unreadable_number.begin()->first.is_valid());
}

TEST(Invoices, RegisterAndTexts) {
  Invoices invoices;
  Invoice invoice;
  invoice.customer_uuid = "u";
  invoice.number = Invoice_number{std::string("F3")};
  invoice.invoice_date = Simple_date(2024, 1, 1);
  invoice.total = Money(500.0);
  add_invoice(invoices, invoice);
  EXPECT_TRUE(invoice_number_exists(invoices, Invoice_number{std::string("3")}));
  // The total is changed before the second attempt so that an overwrite would show: the register
  // must still give 500,00 for F3 afterwards.
  invoice.total = Money(-1.0);
  try {
    add_invoice(invoices, invoice);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: fakturanummer F3 findes allerede");
  }
  EXPECT_EQ(get_invoice(invoices, invoice.number).total.to_string(true), "500,00");
  // An unknown number gives a blank invoice instead of an exception, so callers have to test
  // whether its number is valid.
  const Invoice none = get_invoice(invoices, Invoice_number{std::string("F4")});
  EXPECT_FALSE(none.number.is_valid());
  EXPECT_FALSE(none.total.is_valid());
  EXPECT_EQ(none.customer_uuid, "");

  struct Row {
    double total;
    const char* kind;
    const char* text;
  };
  // Only a total below zero makes a credit note; zero still counts as an ordinary invoice.
  const Row rows[] = {{-500, "Kreditnota", "-500,00"}, {0, "Faktura", "0,00"}, {500, "Faktura", "500,00"}};
  for (const Row& row : rows) {
    invoice.total = Money(row.total);
    EXPECT_EQ(invoice_kind_text(invoice), row.kind);
    EXPECT_EQ(money_text(invoice.total), row.text);
  }
  EXPECT_EQ(money_text(Money{}), "");

  // There is room for the header and two more bytes, so writing breaks off in the first row and
  // must be reported by an exception.
  test::Full_disk_buffer small(header.size() + 2);
  std::ostream out(&small);
  EXPECT_THROW(write_invoices(out, invoices), std::runtime_error);
  // The content stops inside the second row. A device error there must throw and not pass for the
  // end of the file.
  test::Broken_device_buffer broken(header + "u;F1;2024-01-01;;1\nu");
  std::istream in(&broken);
  EXPECT_THROW(read_invoices(in), std::runtime_error);
}

// Sets only what the overdue test, the ranking and the customer search need; the other fields keep
// their defaults.
Invoice_with_balance open_invoice(const char* number, Simple_date due, double balance,
                                  const char* uuid = "u") {
  Invoice_with_balance invoice;
  invoice.customer_uuid = uuid;
  invoice.number = Invoice_number{std::string(number)};
  invoice.due_date = due;
  invoice.balance = Money(balance);
  return invoice;
}

TEST(InvoiceWithBalance, OverdueAgainstAnInjectedToday) {
  const Simple_date today(2024, 5, 10);
  struct Row {
    Simple_date due;
    bool overdue;
  };
  // The due date itself already counts as overdue: with today at 10 May, 10 May is overdue and 11
  // May is not. An unset due date is overdue as well.
  const Row rows[] = {
      {Simple_date(2024, 5, 10), true},
      {Simple_date(2024, 5, 9), true},
      {Simple_date(2024, 5, 11), false},
      {Simple_date(), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.due.to_string());
    EXPECT_EQ(open_invoice("F1", row.due, 1).is_overdue(today), row.overdue);
  }
  // Without an argument the real current date is used, so the two due dates lie far enough off for
  // the day of the run not to matter.
  EXPECT_TRUE(open_invoice("F1", Simple_date(1900, 1, 1), 1).is_overdue());
  EXPECT_FALSE(open_invoice("F1", Simple_date(2099, 12, 31), 1).is_overdue());
}

TEST(InvoiceWithBalance, Ranking) {
  const Simple_date today(2024, 5, 10);
  const Invoice_with_balance settled_old = open_invoice("F1", Simple_date(2023, 1, 1), 0);
  const Invoice_with_balance open_next_year = open_invoice("F2", Simple_date(2025, 1, 1), 100);
  const Invoice_with_balance open_overdue = open_invoice("F3", Simple_date(2024, 4, 1), 100);
  const Invoice_with_balance open_overdue_earlier = open_invoice("F4", Simple_date(2024, 3, 1), 100);
  const Invoice_with_balance same_due_larger = open_invoice("F5", Simple_date(2024, 4, 1), 900);
  const Invoice_with_balance credit = open_invoice("F6", Simple_date(2024, 6, 1), -50);
  Invoice_with_balance settled_invalid = open_invoice("F7", Simple_date(2023, 1, 1), 0);
  // A default Money is invalid, which is not the same as the zero balance of a settled invoice and
  // ranks after it.
  settled_invalid.balance = Money{};

  struct Row {
    const char* name;
    const Invoice_with_balance& first;
    const Invoice_with_balance& second;
  };
  const Row rows[] = {
      {"open before settled", open_next_year, settled_old},
      {"overdue before not yet due", open_overdue, open_next_year},
      {"earlier due date", open_overdue_earlier, open_overdue},
      {"larger balance on the same due date", same_due_larger, open_overdue},
      {"a credit note is open", credit, settled_old},
      {"valid balance before invalid", settled_old, settled_invalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each pair is tried both ways, and an invoice is compared with itself below, because
    // std::sort requires a strict order.
    EXPECT_TRUE(invoice_priority_less(row.first, row.second, today));
    EXPECT_FALSE(invoice_priority_less(row.second, row.first, today));
  }
  EXPECT_FALSE(invoice_priority_less(open_overdue, open_overdue, today));

  std::vector<Invoice_with_balance> list{settled_invalid, credit,  settled_old,         open_next_year,
                                         open_overdue,    same_due_larger, open_overdue_earlier};
  std::sort(list.begin(), list.end(), Invoice_priority_order{today});
  std::vector<std::string> order;
  for (const auto& i : list) order.push_back(i.number.to_string());
  // The open invoices come first by due date: F4 in March, then F5 and F3 on 1 April with 900
  // before 100, F6 in June and F2 next year. Settled F1 and invalid F7 close the list.
  EXPECT_EQ(order, (std::vector<std::string>{"F4", "F5", "F3", "F6", "F2", "F1", "F7"}));
}

// The list order decides, not the ranking. Customer a skips the settled F1 and gets F3; customer b
// has nothing open and gets its first invoice, F2. An unknown customer gives an invalid number,
// and case matters in the id.
TEST(InvoiceWithBalance, FirstOpenInvoiceOfCustomer) {
  const std::vector<Invoice_with_balance> list{
      open_invoice("F1", Simple_date(), 0, "a"), open_invoice("F2", Simple_date(), 0, "b"),
      open_invoice("F3", Simple_date(), 10, "a"), open_invoice("F4", Simple_date(), 0, "b"),
      open_invoice("F5", Simple_date(), 20, "a")};
  EXPECT_EQ(first_open_invoice_of_customer(list, "a").to_string(), "F3");
  EXPECT_EQ(first_open_invoice_of_customer(list, "b").to_string(), "F2");
  EXPECT_FALSE(first_open_invoice_of_customer(list, "c").is_valid());
  EXPECT_FALSE(first_open_invoice_of_customer(list, "A").is_valid());
}

}  // namespace
}  // namespace sarnik
