#pragma once
// The self-test group of the bounded numbers of the book registers, 77 cases:
// the bounds of account, voucher and invoice numbers, the invoice number's
// letter, and the kind, number, text and invoice part of the account-or-
// invoice and voucher-or-invoice keys.
#include <cstdint>
#include <span>
#include <string_view>

namespace sarnik {

void post_test_bounded_int();

// What a case of an either-or key looks at.
enum class Key_probe {
  valid,               // the validity of the part the key holds
  valid_named,         // the same, the text handed over in a string object
  first_kind,          // holds an account (voucher) number
  invoice_kind,        // holds an invoice number
  account_from_held,   // an Account_number made from the held number is valid
  invoice_from_held,   // an Invoice_number made from the held number is valid
  held,                // the held number
  text,                // the text form
  invoice_part_valid,  // the invoice part is valid
  invoice_part_text,   // the text of the invoice part
};

// One case: the key made from `input` (the default key for nullptr), the
// probe, and the expected truth value, number or text (as the probe asks).
struct Key_case {
  std::string_view name;
  const char* input;
  Key_probe probe;
  bool expected_truth = false;
  std::int64_t expected_number = 0;
  std::string_view expected_text = {};
};

// Runs the cases on Account_or_invoice_number keys (the chart-of-accounts
// group repeats some of them under its own names).
void check_account_or_invoice_keys(std::span<const Key_case> cases);
// The same on Transaction_or_invoice_number keys.
void check_transaction_or_invoice_keys(std::span<const Key_case> cases);

}  // namespace sarnik
