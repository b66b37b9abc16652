#pragma once
// Pieces of the daybook check that stand on their own, and the split of one
// daybook line into the postings it makes. The check (and so F8 and F10) and
// the daybook's live balances split a line through the same functions, so a
// balance shown while typing is the balance posting gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/daybook_entry.hpp"

namespace sarnik {

class Book;
class Vat_codes;

// The VAT share of a gross amount G at rate p percent with deduction factor
// f: V = round(G × p / (p + 100)), then round(V × f), each to whole
// hundredths, halves away from zero. p and f are widened from single
// precision and p / (p + 100) is formed first. The result has G's validity.
// Throws std::range_error (Money::too_large_text) when a product does not fit.
Money posted_vat(const Money& gross, float rate_percent, float deduction_factor);

// ---- One line's split. Every refusal is a Journal::daybook_error with the
// check's text at `line_number`, or the reader's error of an amount or a VAT
// code, which the check puts at the line.

// The account a line posts on: its key and, for an account, its description
// (the default one for an invoice).
struct Daybook_line_account {
  Account_or_invoice_number key;
  Account_description description;
};

// The konto text as posting reads it (a number, name or shortcut; an invoice
// "F<n>" while debtor accounting is used). Refuses an empty text, the debtor
// collective account, an account the chart lacks, a text or sum account and
// an invoice number out of range.
Daybook_line_account daybook_line_account(const Book& book, const std::string& text, std::uint32_t line_number);

// The line's amount, debit less credit. Refuses both amounts given and no
// readable amount; an unreadable amount raises the reader's error.
Money daybook_line_amount(std::string_view debit, std::string_view credit, std::uint32_t line_number);

// What the line's VAT code posts on `date`: nothing for an empty code, "-"
// or a rate of 0; otherwise the rate, the share posted (the deduction factor)
// and the VAT account. Refuses a code on an invoice (line 0, as the check
// does), on a balance account, on an account that takes no VAT or another
// code, and a VAT account that is missing, a text or sum account or the
// debtor collective account; an undefined code raises the register's error.
struct Daybook_line_vat {
  bool posts = false;
  float percentage = 0.0f;
  float deduction_factor = 1.0f;
  Account_number account;
};
Daybook_line_vat daybook_line_vat(const Book& book, const Vat_codes& codes, const std::string& vat_code,
                                  const Daybook_line_account& account, const Simple_date& date,
                                  std::uint32_t line_number);

// The amount split as posting splits it: the VAT posted (posted_vat) and the
// rest on the line's account. Throws Money::too_large_text or
// Money::too_small_text when either lies beyond the bound of typed amounts.
struct Daybook_line_amounts {
  Money net;
  Money vat;
};
Daybook_line_amounts split_daybook_line_amount(const Money& gross, const Daybook_line_vat& vat);

// The bank/cash (counter) account of the bank/kasse text. Refuses the debtor
// collective account, an account that is no regular account, the line's own
// account and an invoice number out of range.
Account_or_invoice_number daybook_line_counter_account(const Book& book, const std::string& text,
                                                       const Account_or_invoice_number& account,
                                                       std::uint32_t line_number);

// The check's verdict on one daybook line on its own: whether the daybook
// check refuses it by a rule the line decides by itself (voucher number,
// date, text, account, amounts, VAT code, bank/cash account, a voucher
// number the journal holds), applied as the check applies it to a line that
// opens a voucher, with the book's registers and settings and `today` as
// the day the check runs. What takes other lines (a date other than its
// voucher's, a voucher number used twice, a voucher that does not balance)
// is the whole check's. Changes nothing.
bool daybook_line_refused(const Book& book, const Daybook_entry& line, const Simple_date& today);
// The same by the rules on the line's voucher number, date and text alone:
// for a line whose accounts, VAT code and amounts are known to pass (the
// rules daybook_line_account, daybook_line_amount, daybook_line_vat and
// daybook_line_counter_account give) and that names no invoice, whose
// existence the whole verdict also asks.
bool daybook_line_heading_refused(const Book& book, const Daybook_entry& line, const Simple_date& today);

}  // namespace sarnik
