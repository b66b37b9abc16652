/*
 * Sorts a journal without moving its entries: each entry is reduced to a small key, the keys are
 * sorted, and their positions are handed back. The orders differ only in the key's primary part;
 * date and then sequence number break ties in all of them. Posting order is the journal's own and
 * skips the keys.
 */
#include "kolvaro_gui/accounts/journal_order.hpp"

#include <algorithm>
#include <numeric>

namespace sarnik {

std::string_view sort_order_title(Journal_panel_context::Sort_order order) {
  using O = Journal_panel_context::Sort_order;
  switch (order) {
    case O::by_posting: return "posteringsorden";
    case O::by_date: return "datoorden";
    case O::by_voucher: return "bilagsorden";
    case O::by_amount: return "ordnet efter beløb";
    case O::by_account: return "ordnet efter konto- og fakturanummer";
  }
  return "posteringsorden";
}

namespace {

// What an order compares, drawn from an entry once.
struct Sort_key {
  std::uint64_t primary;
  std::uint32_t date;
  std::uint32_t sequence;
  // Index of the entry in the journal; carried along, never compared.
  std::uint32_t position;
};

// Added to invoice numbers so that they sort after the plain numbers: invoice 17 becomes 2^62 +
// 17, above account 9000.
constexpr std::uint64_t second_kind = std::uint64_t{1} << 62;

std::uint64_t primary_key(const Journal_entry& entry, Journal_panel_context::Sort_order order) {
  using O = Journal_panel_context::Sort_order;
  switch (order) {
    case O::by_voucher: {
      const Transaction_or_invoice_number& v = entry.transaction_number;
      return (v.is_invoice() ? second_kind : 0) + static_cast<std::uint64_t>(v.value());
    }
    case O::by_account: {
      const Account_or_invoice_number& a = entry.account;
      return (a.is_invoice() ? second_kind : 0) + static_cast<std::uint64_t>(a.value());
    }
    case O::by_amount: {
      if (!entry.amount.is_valid()) return 0;
      const std::int64_t h = entry.amount.hundredths();
      // Negating after the cast to unsigned is defined even for the smallest int64. The + 1 keeps
      // 0 for invalid amounts: -2.50 gives 251, a valid 0.00 gives 1.
      return (h < 0 ? 0 - static_cast<std::uint64_t>(h) : static_cast<std::uint64_t>(h)) + 1;
    }
    // A constant primary leaves the decision to date and sequence number.
    case O::by_date:
    case O::by_posting: return 0;
  }
  return 0;
}

}  // namespace

std::vector<std::uint32_t> journal_order(const Journal& journal, Journal_panel_context::Sort_order order) {
  std::vector<std::uint32_t> positions(journal.size());
  if (order == Journal_panel_context::Sort_order::by_posting) {
    std::iota(positions.begin(), positions.end(), 0u);
    return positions;
  }
  std::vector<Sort_key> keys;
  keys.reserve(journal.size());
  for (std::size_t i = 0; i < journal.size(); ++i) {
    const Journal_entry entry = journal.entry(i);
    keys.push_back({primary_key(entry, order), pack_date(entry.date),
                    static_cast<std::uint32_t>(entry.sequence_number.value()), static_cast<std::uint32_t>(i)});
  }
  // std::sort is not stable, so equal primaries and dates need the sequence number to give a fixed
  // order.
  std::sort(keys.begin(), keys.end(), [](const Sort_key& a, const Sort_key& b) {
    if (a.primary != b.primary) return a.primary < b.primary;
    if (a.date != b.date) return a.date < b.date;
    return a.sequence < b.sequence;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) positions[i] = keys[i].position;
  return positions;
}

}  // namespace sarnik
