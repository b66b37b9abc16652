// What the invoices view lists: the settled filter and the five orders, with
// today's date given. Toolkit-free; needs no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kolvaro_engine/collation.hpp"
#include "kolvaro_gui/debtors/invoice_list_order.hpp"

namespace sarnik {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

const Simple_date today(2024, 5, 10);

Invoice_with_balance row(int number, const std::string& customer, const Simple_date& due, const char* balance) {
  Invoice_with_balance r;
  r.customer_uuid = "u-" + customer;
  r.customer_name = customer;
  r.number = Invoice_number{number};
  r.invoice_date = Simple_date(2024, 4, 1);
  r.due_date = due;
  r.total = Money(balance);
  r.balance = Money(balance);
  return r;
}

std::vector<std::string> numbers(const std::vector<Invoice_with_balance>& rows) {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.number.to_string());
  return texts;
}

std::vector<std::string> sorted(std::vector<Invoice_with_balance> rows, Sort_order order) {
  sort_invoices(rows, order, today);
  return numbers(rows);
}

// Open A due yesterday (500), open B due next month (900), settled C due
// long ago: the open ones first, the overdue one before the one not yet due.
TEST(Invoice_list_order, PriorityPutsOpenAndOverdueFirst) {
  const std::vector<Invoice_with_balance> rows{row(3, "C", Simple_date(2024, 1, 2), "0,00"),
                                               row(2, "B", Simple_date(2024, 6, 10), "900,00"),
                                               row(1, "A", Simple_date(2024, 5, 9), "500,00")};
  EXPECT_EQ(sorted(rows, Sort_order::priority), (std::vector<std::string>{"F1", "F2", "F3"}));
}

// Each row: two invoices, the one that comes first in priority order first.
TEST(Invoice_list_order, PriorityRules) {
  struct Case {
    const char* name;
    Invoice_with_balance first;
    Invoice_with_balance second;
  };
  const Case cases[] = {
      {"due today is overdue, due tomorrow is not", row(1, "A", today, "10,00"),
       row(2, "B", Simple_date(2024, 5, 11), "5000,00")},
      {"no due date counts as overdue", row(1, "A", Simple_date{}, "10,00"),
       row(2, "B", Simple_date(2024, 5, 11), "5000,00")},
      {"both overdue: the earlier due date", row(1, "A", Simple_date(2024, 3, 1), "10,00"),
       row(2, "B", Simple_date(2024, 4, 1), "5000,00")},
      {"both not yet due: the earlier due date", row(1, "A", Simple_date(2024, 6, 1), "10,00"),
       row(2, "B", Simple_date(2024, 7, 1), "5000,00")},
      {"same due date: the greater balance", row(1, "A", Simple_date(2024, 3, 1), "700,00"),
       row(2, "B", Simple_date(2024, 3, 1), "600,00")},
      {"a credit note is open", row(1, "A", Simple_date(2024, 7, 1), "-50,00"),
       row(2, "B", Simple_date(2024, 1, 1), "0,00")},
      {"settled after open whatever the dates", row(1, "A", Simple_date(2024, 12, 1), "1,00"),
       row(2, "B", Simple_date(2024, 1, 1), "0,00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sorted({c.second, c.first}, Sort_order::priority), (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(sorted({c.first, c.second}, Sort_order::priority), (std::vector<std::string>{"F1", "F2"}));
  }
}

TEST(Invoice_list_order, TheOtherOrders) {
  // Names in Danish order: Abe, bager, Zulu, Ærø, Øl, Åen.
  const std::vector<Invoice_with_balance> rows{
      row(4, "Åen", Simple_date(2024, 2, 1), "40,00"),   row(7, "Zulu", Simple_date(2024, 3, 1), "-25,00"),
      row(1, "Øl", Simple_date(2024, 3, 1), "300,00"),   row(6, "bager", Simple_date{}, "0,00"),
      row(2, "Abe", Simple_date(2024, 1, 5), "1200,00"), row(5, "Ærø", Simple_date(2024, 3, 1), "75,50"),
      row(3, "Zulu", Simple_date(2024, 9, 1), "10,00")};
  struct Case {
    Sort_order order;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {Sort_order::number, {"F1", "F2", "F3", "F4", "F5", "F6", "F7"}},
      {Sort_order::customer, {"F2", "F6", "F3", "F7", "F5", "F1", "F4"}},  // Zulu: 10,00 before -25,00
      {Sort_order::balance, {"F2", "F1", "F5", "F4", "F3", "F6", "F7"}},
      // Unset first; 2024-03-01 three times by falling balance.
      {Sort_order::due_date, {"F6", "F2", "F4", "F1", "F5", "F7", "F3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(invoice_order_title(c.order));
    EXPECT_EQ(sorted(rows, c.order), c.expected);
  }
}

// Many invoices of few customers, names repeated in both letter cases and
// one invoice without a customer (empty name): the customer order holds
// between every two neighbours, and no row is lost or doubled.
TEST(Invoice_list_order, CustomerOrderOfManyRows) {
  const char* const names[] = {"", "abe", "Abe", "Æble", "Åen", "Zulu", "bager", "Øl", "aben"};
  std::mt19937 random(33);
  std::vector<Invoice_with_balance> rows;
  for (int n = 1; n <= 300; ++n) {
    const std::string balance = std::to_string(static_cast<int>(random() % 2000) - 500) + ",00";
    rows.push_back(row(n, names[random() % std::size(names)], today, balance.c_str()));
  }
  std::vector<Invoice_with_balance> by_customer = rows;
  sort_invoices(by_customer, Sort_order::customer, today);
  ASSERT_EQ(by_customer.size(), rows.size());
  for (std::size_t i = 1; i < by_customer.size(); ++i) {
    const Invoice_with_balance& a = by_customer[i - 1];
    const Invoice_with_balance& b = by_customer[i];
    SCOPED_TRACE(a.customer_name + " " + a.balance.to_string() + " / " + b.customer_name + " " + b.balance.to_string());
    ASSERT_FALSE(collate_less(b.customer_name, a.customer_name));
    if (a.customer_name == b.customer_name) {
      ASSERT_FALSE(a.balance < b.balance);
    }
  }
  std::vector<std::string> listed = numbers(by_customer);
  std::vector<std::string> all = numbers(rows);
  std::sort(listed.begin(), listed.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(listed, all);
  EXPECT_EQ(by_customer.front().customer_name, "");
  EXPECT_EQ(by_customer.back().customer_name, "Åen");
}

// Settled rows (0,00) are dropped unless asked for; a credit note's negative
// balance is open. The list comes sorted in the context's order.
TEST(Invoice_list_order, SettledOnlyOnRequest) {
  Invoice_with_balance unposted = row(2, "D", Simple_date(2024, 6, 1), "0,00");
  unposted.balance = Money{};  // nothing posted on it yet
  const std::vector<Invoice_with_balance> all{row(4, "B", Simple_date(2024, 6, 1), "0,00"),
                                              row(3, "C", Simple_date(2024, 6, 1), "-40,00"), unposted,
                                              row(1, "A", Simple_date(2024, 6, 1), "100,00")};

  Invoices_panel_context context{Sort_order::number, Invoice_number{}, false};
  EXPECT_EQ(numbers(invoices_to_list(all, context, today)), (std::vector<std::string>{"F1", "F3"}));
  context.show_settled = true;
  EXPECT_EQ(numbers(invoices_to_list(all, context, today)), (std::vector<std::string>{"F1", "F2", "F3", "F4"}));
  // A missing balance is the smallest.
  context.sort_order = Sort_order::balance;
  EXPECT_EQ(numbers(invoices_to_list(all, context, today)), (std::vector<std::string>{"F1", "F4", "F3", "F2"}));
  EXPECT_TRUE(invoices_to_list({}, context, today).empty());
}

TEST(Invoice_list_order, LabelsAndTitles) {
  struct Case {
    Sort_order order;
    const char* label;
    const char* title;
  };
  const Case cases[] = {
      {Sort_order::priority, "Prioriteret orden", "Fakturaer - prioritet orden"},
      {Sort_order::number, "Nummerorden", "Fakturaer - nummerorden"},
      {Sort_order::customer, "Ordnet efter kunde", "Fakturaer - ordnet efter kunde"},
      {Sort_order::balance, "Ordnet efter saldo", "Fakturaer - ordnet efter saldo"},
      {Sort_order::due_date, "Ordnet efter forfaldsdato", "Fakturaer - ordnet efter forfaldsdato"},
  };
  ASSERT_EQ(invoice_orders.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(invoice_orders[i], cases[i].order);
    EXPECT_EQ(invoice_order_label(cases[i].order), cases[i].label);
    EXPECT_EQ(invoice_order_title(cases[i].order), cases[i].title);
  }
  const Invoices_panel_context start;
  EXPECT_EQ(start.sort_order, Sort_order::priority);
  EXPECT_FALSE(start.invoice.is_valid());
  EXPECT_FALSE(start.show_settled);
}

}  // namespace
}  // namespace sarnik
