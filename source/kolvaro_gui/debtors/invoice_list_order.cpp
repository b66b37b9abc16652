/*
 * Picks the invoice rows to show, puts them in one of five orders and supplies the Danish texts of
 * each order. invoices_to_list drops settled rows unless the context keeps them, then passes the
 * rest to sort_invoices, which chooses a comparison by the order. The customer order takes a
 * longer path, through a rank computed once per name. Nothing is stored here between calls.
 */
#include "kolvaro_gui/debtors/invoice_list_order.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "kolvaro_engine/collation.hpp"

namespace sarnik {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

// Views of string literals, so the label and title handed out stay valid for the whole run.
struct Order_texts {
  std::string_view label;
  std::string_view title;
};

// Indexed by the order's value.
constexpr std::array<Order_texts, 5> order_texts{{
    {"Prioriteret orden", "Fakturaer - prioritet orden"},
    {"Nummerorden", "Fakturaer - nummerorden"},
    {"Ordnet efter kunde", "Fakturaer - ordnet efter kunde"},
    {"Ordnet efter saldo", "Fakturaer - ordnet efter saldo"},
    {"Ordnet efter forfaldsdato", "Fakturaer - ordnet efter forfaldsdato"},
}};

const Order_texts& texts(Sort_order order) {
  // A negative value becomes a huge index in this cast, so the single size test catches values
  // beyond either end. They get the priority texts, just as sort_invoices falls through to the
  // priority sort for them.
  const auto index = static_cast<std::size_t>(order);
  return index < order_texts.size() ? order_texts[index] : order_texts[0];
}

// Money orders a missing amount before every valid one, valid ones by count.
bool greater_balance(const Invoice_with_balance& a, const Invoice_with_balance& b) { return b.balance < a.balance; }

// Customer names in Danish order, then the greater balance. The collation is
// the costly comparison and a book has far fewer customers than invoices, so
// each distinct name is ranked once and the rows are sorted by rank.
void sort_by_customer(std::vector<Invoice_with_balance>& rows) {
  // These views borrow text held by rows, so no row may be moved before the last rank_of call.
  std::vector<std::string_view> names;
  names.reserve(rows.size());
  for (const Invoice_with_balance& row : rows) names.push_back(row.customer_name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string_view> collated = names;
  std::sort(collated.begin(), collated.end(), collate_less);
  // Names the collation does not tell apart share a rank.
  std::vector<std::pair<std::string_view, std::size_t>> rank_of_name;
  rank_of_name.reserve(collated.size());
  std::size_t rank = 0;
  for (std::size_t i = 0; i < collated.size(); ++i) {
    // The rank rises only where a name collates strictly after its predecessor: three names of
    // which the last two compare equal get 0, 1, 1.
    if (i > 0 && collate_less(collated[i - 1], collated[i])) ++rank;
    rank_of_name.emplace_back(collated[i], rank);
  }
  // Back from Danish to plain string order, which the binary search in rank_of compares by.
  std::sort(rank_of_name.begin(), rank_of_name.end());
  const auto rank_of = [&](std::string_view name) {
    // No rank is below 0, so lower_bound lands on the name's own entry. Every row's name was
    // entered above, so the end is never reached.
    return std::lower_bound(rank_of_name.begin(), rank_of_name.end(), std::pair{name, std::size_t{0}})->second;
  };

  std::vector<std::pair<std::size_t, std::size_t>> keyed;  // rank, row
  keyed.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(rank_of(rows[i].customer_name), i);
  // Only index pairs move here; the comparison still reads balances from rows, so the rows are
  // moved afterwards.
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return greater_balance(rows[a.second], rows[b.second]);
  });
  std::vector<Invoice_with_balance> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in keyed, so no row is read again after being moved from.
  for (const auto& [ignored, i] : keyed) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

}  // namespace

std::string_view invoice_order_label(Sort_order order) { return texts(order).label; }
std::string_view invoice_order_title(Sort_order order) { return texts(order).title; }

bool is_settled(const Invoice_with_balance& invoice) { return invoice.balance.hundredths() == 0; }

void sort_invoices(std::vector<Invoice_with_balance>& rows, Sort_order order, const Simple_date& today) {
  switch (order) {
    case Sort_order::number:
      std::sort(rows.begin(), rows.end(),
                [](const Invoice_with_balance& a, const Invoice_with_balance& b) { return a.number < b.number; });
      return;
    case Sort_order::customer:
      sort_by_customer(rows);
      return;
    case Sort_order::balance:
      std::sort(rows.begin(), rows.end(), greater_balance);
      return;
    case Sort_order::due_date:
      std::sort(rows.begin(), rows.end(), [](const Invoice_with_balance& a, const Invoice_with_balance& b) {
        if (a.due_date != b.due_date) return a.due_date < b.due_date;
        return greater_balance(a, b);
      });
      return;
    case Sort_order::priority:
      break;
  }
  std::sort(rows.begin(), rows.end(), Invoice_priority_order{today});
}

std::vector<Invoice_with_balance> invoices_to_list(std::vector<Invoice_with_balance> invoices,
                                                   const Invoices_panel_context& context, const Simple_date& today) {
  if (!context.show_settled) std::erase_if(invoices, is_settled);
  sort_invoices(invoices, context.sort_order, today);
  return invoices;
}

}  // namespace sarnik
