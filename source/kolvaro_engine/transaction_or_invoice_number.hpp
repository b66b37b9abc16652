#pragma once
// The key that names either a voucher or an invoice: voucher files and journal
// lines are grouped by it. Its text tells the two apart: "F" or "f" followed by
// a digit is an invoice. Every voucher sorts before every invoice.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

class Transaction_or_invoice_number {
 public:
  // A voucher key with an invalid number.
  Transaction_or_invoice_number() = default;
  // An invoice key when the text starts as an invoice number, otherwise a
  // voucher key read from the whole text (possibly invalid, never an invoice).
  explicit Transaction_or_invoice_number(std::string_view text);
  explicit Transaction_or_invoice_number(const std::string& text)
      : Transaction_or_invoice_number(std::string_view{text}) {}
  explicit Transaction_or_invoice_number(const char* text) : Transaction_or_invoice_number(std::string_view{text}) {}
  explicit Transaction_or_invoice_number(const Transaction_number& transaction)
      : transaction_(transaction) {}
  explicit Transaction_or_invoice_number(const Invoice_number& invoice) : is_transaction_(false), invoice_(invoice) {}

  bool is_transaction() const { return is_transaction_; }
  // The voucher when is_transaction(), else an invalid one.
  Transaction_number transaction() const { return transaction_; }
  // The invoice when !is_transaction(), else an invalid one.
  Invoice_number invoice() const { return invoice_; }
  bool is_invoice() const { return !is_transaction_; }
  // Whether the active part is valid.
  bool is_valid() const { return is_transaction_ ? transaction_.is_valid() : invoice_.is_valid(); }

  // The active part's number; 0 when it is invalid.
  std::int64_t value() const { return is_transaction_ ? transaction_.value() : invoice_.value(); }

  // The active part's text: digits, or "F" and digits; empty when it is invalid.
  std::string to_string() const { return is_transaction_ ? transaction_.to_string() : invoice_.to_string(); }
  std::string text() const { return to_string(); }

  friend bool operator==(const Transaction_or_invoice_number& a, const Transaction_or_invoice_number& b) {
    return a.is_transaction_ == b.is_transaction_ && a.transaction_ == b.transaction_ && a.invoice_ == b.invoice_;
  }
  friend bool operator!=(const Transaction_or_invoice_number& a, const Transaction_or_invoice_number& b) {
    return !(a == b);
  }
  // Vouchers sort before invoices; within a kind the values decide.
  friend bool operator<(const Transaction_or_invoice_number& a, const Transaction_or_invoice_number& b) {
    if (a.is_transaction_ != b.is_transaction_) return a.is_transaction_;
    return a.is_transaction_ ? a.transaction_ < b.transaction_ : a.invoice_ < b.invoice_;
  }

 private:
  bool is_transaction_ = true;
  Transaction_number transaction_;
  Invoice_number invoice_;
};

std::ostream& operator<<(std::ostream& os, const Transaction_or_invoice_number& key);

}  // namespace sarnik
