#pragma once
// The key of a daybook or journal line that names either an account or an
// invoice. Its text tells the two apart: "F" or "f" followed by a digit is an
// invoice.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"

namespace sarnik {

class Account_or_invoice_number {
 public:
  // An account key with an invalid number.
  Account_or_invoice_number() = default;
  // An invoice key when the text starts as an invoice number, otherwise an
  // account key read from the whole text (possibly invalid, never an invoice).
  explicit Account_or_invoice_number(std::string_view text);
  explicit Account_or_invoice_number(const std::string& text)
      : Account_or_invoice_number(std::string_view{text}) {}
  explicit Account_or_invoice_number(const char* text) : Account_or_invoice_number(std::string_view{text}) {}
  explicit Account_or_invoice_number(const Account_number& account) : account_(account) {}
  explicit Account_or_invoice_number(const Invoice_number& invoice) : is_account_(false), invoice_(invoice) {}

  bool is_account() const { return is_account_; }
  // The account when is_account(), else an invalid one.
  Account_number account() const { return account_; }
  // The invoice when !is_account(), else an invalid one.
  Invoice_number invoice() const { return invoice_; }
  bool is_invoice() const { return !is_account_; }
  // Whether the active part is valid.
  bool is_valid() const { return is_account_ ? account_.is_valid() : invoice_.is_valid(); }

  // The active part's number; 0 when it is invalid.
  std::int64_t value() const { return is_account_ ? account_.value() : invoice_.value(); }

  // The active part's text: digits, or "F" and digits; empty when it is invalid.
  std::string to_string() const { return is_account_ ? account_.to_string() : invoice_.to_string(); }
  std::string text() const { return to_string(); }

  friend bool operator==(const Account_or_invoice_number& a, const Account_or_invoice_number& b) {
    return a.is_account_ == b.is_account_ && a.account_ == b.account_ && a.invoice_ == b.invoice_;
  }
  friend bool operator!=(const Account_or_invoice_number& a, const Account_or_invoice_number& b) {
    return !(a == b);
  }
  // Accounts sort before invoices; within a kind the values decide.
  friend bool operator<(const Account_or_invoice_number& a, const Account_or_invoice_number& b) {
    if (a.is_account_ != b.is_account_) return a.is_account_;
    return a.is_account_ ? a.account_ < b.account_ : a.invoice_ < b.invoice_;
  }

 private:
  bool is_account_ = true;
  Account_number account_;
  Invoice_number invoice_;
};

std::ostream& operator<<(std::ostream& os, const Account_or_invoice_number& key);

}  // namespace sarnik
