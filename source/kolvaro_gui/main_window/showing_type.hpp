#pragma once
// The kinds of view the main window shows, one at a time.
#include <string>
#include <string_view>

namespace sarnik {

enum class Showing_type {
  none = 0,
  book_select,
  metadata,
  daybook,
  layout,
  journal,
  account,
  vat_codes,
  balance,
  transaction_numbers,
  vouchers,
  customers,
  customer_account_sheet,
  products,
  invoices,
  journaled_daybook_entries,
};

inline constexpr int showing_type_count = 16;

// The English name in log records ("daybook"); "undefined" for none and for
// any value outside the enumeration.
std::string_view log_name(Showing_type kind);

// The window title while a view of this kind shows the named book:
// "Kolvaro - Vælg regnskab" for the book list, "Kolvaro - <book> - <view>"
// for most views, and an empty text for the journal, the account sheet and
// the balance, which set their titles themselves.
std::string view_title(Showing_type kind, const std::string& book_name);

}  // namespace sarnik
