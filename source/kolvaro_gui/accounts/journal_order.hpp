#pragma once
// The journal view's state and its orders, as values: which of the five
// orders is shown, the posting under the cursor, a one-shot request to open
// at a voucher, and the amount form. No display needed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

// What the journal view keeps between visits. The main window holds one for
// the whole run and puts the start value back when it drops the book.
struct Journal_panel_context {
  enum class Sort_order { by_posting = 0, by_date = 1, by_voucher = 2, by_amount = 3, by_account = 4 };
  Sort_order sort_order = Sort_order::by_posting;
  // At the next fill the cursor goes to the first row of this voucher, once;
  // invalid (a voucher number) when nothing is asked.
  Transaction_or_invoice_number position_voucher;
  // The posting under the cursor, kept up to date as the cursor moves.
  Sequence_number position_sequence_number;
  bool signed_amounts = false;
  friend bool operator==(const Journal_panel_context&, const Journal_panel_context&) = default;
};

// The order's words in the window title: "posteringsorden", "datoorden",
// "bilagsorden", "ordnet efter beløb", "ordnet efter konto- og fakturanummer".
std::string_view sort_order_title(Journal_panel_context::Sort_order order);

// The positions (as Journal::entry takes them) of every entry in the order:
//   by_posting  as posted
//   by_date     date, sequence number
//   by_voucher  voucher (voucher numbers before invoice numbers), date, sequence number
//   by_amount   absolute amount (an invalid amount first), date, sequence number
//   by_account  account (account numbers before invoice numbers), date, sequence number
// The sequence number is unique, so each order is total. n log n in the
// journal's size.
std::vector<std::uint32_t> journal_order(const Journal& journal, Journal_panel_context::Sort_order order);

}  // namespace sarnik
