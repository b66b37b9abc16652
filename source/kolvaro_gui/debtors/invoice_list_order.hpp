#pragma once
// What the invoices view lists, without widgets: its state between visits
// (Invoices_panel_context, kept by the main window), its five orders with
// their texts, and the book's invoices filtered and sorted for one of them.
// Plain values; today's date is a parameter, so the priority order is tested
// at any date.
#include <array>
#include <string_view>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/invoice_with_balance.hpp"

namespace sarnik {

// The invoices view's state that the main window keeps across view switches.
struct Invoices_panel_context {
  enum class Sort_order { priority = 0, number = 1, customer = 2, balance = 3, due_date = 4 };
  Sort_order sort_order = Sort_order::priority;
  // The invoice the table's cursor goes to when it is filled; invalid (or
  // not listed): the first row.
  Invoice_number invoice;
  // Settled invoices (open balance 0,00) are listed too.
  bool show_settled = false;
};

// The orders in the order the view offers them.
inline constexpr std::array<Invoices_panel_context::Sort_order, 5> invoice_orders{
    Invoices_panel_context::Sort_order::priority, Invoices_panel_context::Sort_order::number,
    Invoices_panel_context::Sort_order::customer, Invoices_panel_context::Sort_order::balance,
    Invoices_panel_context::Sort_order::due_date};

// The order's item in the view's choice ("Prioriteret orden").
std::string_view invoice_order_label(Invoices_panel_context::Sort_order order);
// The list's title in that order ("Fakturaer - prioritet orden"), printed
// above the table.
std::string_view invoice_order_title(Invoices_panel_context::Sort_order order);

// Settled: the open balance is exactly 0,00 (an invoice nothing was posted
// on, whose balance is missing, counts as settled too).
bool is_settled(const Invoice_with_balance& invoice);

// Sorts the rows in the order; rows the order does not tell apart keep no
// defined order. `today` decides which invoices are overdue (priority order).
//   number:   the smaller invoice number first;
//   customer: customer names in Danish order, then the greater balance;
//   balance:  the greater balance first;
//   due_date: the earlier due date (an unset one first), then the greater
//             balance;
//   priority: open before settled, overdue (due today or earlier, or without
//             a due date) before not yet due, the earlier due date, the
//             greater balance.
void sort_invoices(std::vector<Invoice_with_balance>& rows, Invoices_panel_context::Sort_order order,
                   const Simple_date& today);

// The rows the view shows for its context: the book's rows (`invoices`), the
// settled ones dropped unless the context shows them, sorted in the
// context's order.
std::vector<Invoice_with_balance> invoices_to_list(std::vector<Invoice_with_balance> invoices,
                                                   const Invoices_panel_context& context, const Simple_date& today);

}  // namespace sarnik
