#pragma once
// The records of a book's journal: a posting that the daybook check computes,
// an entry of the journal (a posting with its sequence number and stamp, or a
// comment), and a daybook line as it was posted.
#include <string>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

// One amount on one account (or invoice) under one voucher: positive debit,
// negative credit.
struct Posting {
  Transaction_or_invoice_number transaction_number;
  Simple_date date;
  std::string text;
  Account_or_invoice_number account;
  Money amount;

  friend bool operator==(const Posting&, const Posting&) = default;
};

// One entry of the journal. A comment entry has neither a valid account nor a
// valid amount; it records an event of the book and never enters a balance.
struct Journal_entry {
  Sequence_number sequence_number;
  std::string stamp;  // "<UTC time>Z|<user>|<computer>"
  Transaction_or_invoice_number transaction_number;
  Simple_date date;
  std::string text;
  Account_or_invoice_number account;
  Money amount;

  // Neither the account nor the amount is valid.
  bool is_comment() const { return !account.is_valid() && !amount.is_valid(); }

  friend bool operator==(const Journal_entry&, const Journal_entry&) = default;
};

// The order of an account's entries: by date, then by sequence number.
bool entry_date_order(const Journal_entry& a, const Journal_entry& b);

}  // namespace sarnik
