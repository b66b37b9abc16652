/*
 * Checks the number types and the two either-or keys by running tables of texts through them and
 * comparing the outcome with the expected one. The first three tables make a number from a text
 * and ask whether it is valid. The two key tables go through one template, which makes a key from
 * each row and lets the row's probe choose what to compare. The cases share no state, so their
 * order is free.
 */
#include "startup_check/bounded_int_checks.hpp"

#include <string>

#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

// The number is made inside the argument of check_equal. A bad text must therefore give an invalid
// number; an exception would leave the group instead of failing one case.
struct Validity_case {
  std::string_view name;
  const char* text;
  bool valid;
};

// Rows on both sides of each bound: 0 and 100000 are refused, 1 and 99999 accepted.
constexpr Validity_case account_cases[] = {
    {"an0", "-1", false}, {"an1", "1", true}, {"an2", "99999", true}, {"an3", "0", false}, {"an4", "100000", false},
};

constexpr Validity_case transaction_cases[] = {
    {"tn0", "-1", false}, {"tn1", "1", true},           {"tn2", "99999999", true},
    {"tn3", "0", false},  {"tn4", "100000000", false},
};

// The same 1 to 9999999 range is expected with and without the letter, in either case. A letter
// needs a positive number after it: F, F0 and F-1 are invalid.
constexpr Validity_case invoice_cases[] = {
    {"in0", "-1", false},        {"in1", "1", true},          {"in2", "9999999", true},
    {"in3", "0", false},         {"in4", "10000000", false},  {"in5", "F1", true},
    {"in5a", "F-1", false},      {"in6", "F9999999", true},   {"in7", "F0", false},
    {"in8", "F10000000", false}, {"in9", "F", false},         {"in10", "f1", true},
    {"in11", "f9999999", true},  {"in12", "f0", false},       {"in13", "f10000000", false},
    {"in14", "f", false},
};

using enum Key_probe;

// The held number drops the letter (F12345 holds 12345) and the text form puts it back. The
// default key counts as an account key though it is not valid.
constexpr Key_case account_or_invoice_cases[] = {
    {"ai0", nullptr, valid, false},
    {"ai1", "12345", valid, true},
    {"ai1a", "12345", valid_named, true},
    {"ai2", "12345", first_kind, true},
    {"ai3", "12345", invoice_kind, false},
    {"ai4", "12345", account_from_held, true},
    {"ai5", "12345", held, false, 12345},
    {"ai6", "F12345", valid, true},
    {"ai6a", "F12345", valid_named, true},
    {"ai7", "F12345", first_kind, false},
    {"ai8", "F12345", invoice_kind, true},
    {"ai9", "12345", invoice_from_held, true},
    {"ai10", "F12345", held, false, 12345},
    {"ai11", "12345", text, false, 0, "12345"},
    {"ai12", "F1234567", text, false, 0, "F1234567"},
    {"ai13", nullptr, valid, false},
    {"ai14", nullptr, first_kind, true},
    {"ai15", nullptr, account_from_held, false},
    {"ai16", nullptr, invoice_from_held, false},
    {"ai17", "F", valid, false},
    {"ai18", "F", invoice_part_valid, false},
    {"ai19", "F", invoice_part_text, false, 0, ""},
    {"ai20", "123456", valid, false},
    {"ai21", "F123456789", valid, false},
};

// Here the first kind reaches 99999999, so eight digits are valid without the letter but not after
// it. A small f comes out as a capital in the text form.
constexpr Key_case transaction_or_invoice_cases[] = {
    {"ti1", nullptr, valid, false},
    {"ti1", "12345", valid, true},
    {"ti1a", "12345", valid_named, true},
    {"ti2", "12345", first_kind, true},
    {"ti3", "12345", invoice_kind, false},
    {"ti4", "12345", account_from_held, true},
    {"ti5", "12345", held, false, 12345},
    {"ti6", "F12345", valid, true},
    {"ti6a", "F12345", valid_named, true},
    {"ti7", "F12345", first_kind, false},
    {"ti8", "F12345", invoice_kind, true},
    {"ti9", "12345", invoice_from_held, true},
    {"ti10", "F12345", held, false, 12345},
    {"ti11", "12345", text, false, 0, "12345"},
    {"ti12", "f1234567", text, false, 0, "F1234567"},
    {"ti13", nullptr, valid, false},
    {"ti14", nullptr, first_kind, true},
    {"ti15", nullptr, account_from_held, false},
    {"ti16", nullptr, invoice_from_held, false},
    {"ti17", "F", valid, false},
    {"ti18", "F", invoice_part_valid, false},
    {"ti19", "F", invoice_part_text, false, 0, ""},
    {"ti20", "99999999", valid, true},
    {"ti21", "F9999999", valid, true},
    {"ti20", "100000000", valid, false},
    {"ti21", "F12345678", valid, false},
};

// The two key types name their first kind differently; this pair of overloads lets check_keys ask
// both in the same way.
bool holds_first_kind(const Account_or_invoice_number& key) { return key.is_account(); }
bool holds_first_kind(const Transaction_or_invoice_number& key) { return key.is_transaction(); }

// The switch has no default, so a new Key_probe value needs its own case here, or its rows would
// check nothing.
template <class Key>
void check_keys(std::span<const Key_case> cases) {
  for (const Key_case& c : cases) {
    // The null test comes first because a std::string must not be made from a null pointer. The
    // valid_named rows take the string constructor and the other rows the const char* one, so ai1
    // and ai1a cover both with the same text.
    const Key key = c.input == nullptr                ? Key()
                    : c.probe == Key_probe::valid_named ? Key(std::string(c.input))
                                                        : Key(c.input);
    switch (c.probe) {
      case valid:
      case valid_named:
        check_equal(c.name, key.is_valid(), c.expected_truth);
        break;
      case first_kind:
        check_equal(c.name, holds_first_kind(key), c.expected_truth);
        break;
      case invoice_kind:
        check_equal(c.name, key.is_invoice(), c.expected_truth);
        break;
      // Only the bare number is handed on, without its kind: 12345 held as an account also makes a
      // valid invoice number (ai9), while the default key's number makes neither (ai15, ai16).
      case account_from_held:
        check_equal(c.name, Account_number(key.value()).is_valid(), c.expected_truth);
        break;
      case invoice_from_held:
        check_equal(c.name, Invoice_number(key.value()).is_valid(), c.expected_truth);
        break;
      case held:
        check_equal(c.name, key.value(), c.expected_number);
        break;
      case text:
        check_equal(c.name, key.to_string(), std::string(c.expected_text));
        break;
      case invoice_part_valid:
        check_equal(c.name, key.invoice().is_valid(), c.expected_truth);
        break;
      case invoice_part_text:
        check_equal(c.name, key.invoice().to_string(), std::string(c.expected_text));
        break;
    }
  }
}

}  // namespace

// The template is local to this file; these two plain functions are how other groups run their own
// case lists through it.
void check_account_or_invoice_keys(std::span<const Key_case> cases) { check_keys<Account_or_invoice_number>(cases); }

void check_transaction_or_invoice_keys(std::span<const Key_case> cases) {
  check_keys<Transaction_or_invoice_number>(cases);
}

// The tables give 5, 5, 16, 24 and 26 cases and the successor of F117 one more, 77 in all; a new
// row changes the total stated in the header.
void post_test_bounded_int() {
  for (const Validity_case& c : account_cases) check_equal(c.name, Account_number(c.text).is_valid(), c.valid);
  for (const Validity_case& c : transaction_cases)
    check_equal(c.name, Transaction_number(c.text).is_valid(), c.valid);
  for (const Validity_case& c : invoice_cases) check_equal(c.name, Invoice_number(c.text).is_valid(), c.valid);
  check_equal("in15", Invoice_number("F117").next(), Invoice_number("F118"));
  check_account_or_invoice_keys(account_or_invoice_cases);
  check_transaction_or_invoice_keys(transaction_or_invoice_cases);
}

}  // namespace sarnik
