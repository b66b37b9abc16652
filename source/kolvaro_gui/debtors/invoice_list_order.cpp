#include "kolvaro_gui/debtors/invoice_list_order.hpp"

#include <algorithm>
#include <cstddef>

#include "kolvaro_engine/collation.hpp"

namespace sarnik {
namespace {

using Sort_order = Invoices_panel_context::Sort_order;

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
  const auto index = static_cast<std::size_t>(order);
  return index < order_texts.size() ? order_texts[index] : order_texts[0];
}

// Money orders a missing amount before every valid one, valid ones by count.
bool greater_balance(const Invoice_with_balance& a, const Invoice_with_balance& b) { return b.balance < a.balance; }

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
      std::sort(rows.begin(), rows.end(), [](const Invoice_with_balance& a, const Invoice_with_balance& b) {
        if (collate_less(a.customer_name, b.customer_name)) return true;
        if (collate_less(b.customer_name, a.customer_name)) return false;
        return greater_balance(a, b);
      });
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
