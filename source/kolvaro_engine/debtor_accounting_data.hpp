#pragma once
// A book's debtor accounting: whether it is on, the debtor collective account
// (the account whose shortcut is "&deb") and the next invoice's number.
#include <string_view>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

// The shortcut that marks the debtor collective account in a chart.
inline constexpr std::string_view debtor_shortcut = "&deb";

struct Debtor_accounting_data {
  bool used = false;
  Account_number debtor_account;
  Invoice_number next_invoice_number;

  friend bool operator==(const Debtor_accounting_data&, const Debtor_accounting_data&) = default;
};

}  // namespace sarnik
