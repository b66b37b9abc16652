#pragma once
// What the daybook view computes around checking and posting, apart from its
// widgets: the check with advice for the refusals the temporary settings can
// lift, the lines a posting in a closed book leaves for the next period, the
// rows of the simulated postings with their running balances, the text under
// the daybook table and the closing text of the print of posted lines.
// No FLTK; user-interface thread only.
#include <array>
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/journal_entry.hpp"
#include "kolvaro_gui/daybook/daybook_balances.hpp"

namespace sarnik {

class Book;

// Book::check of the lines, warnings written to `warnings` when given. A
// reused voucher number, a posting on the first or last day of the year and a
// voucher older than allowed are raised as std::runtime_error with the
// check's text and advice on the temporary setting that allows them (their
// line number is dropped); every other failure passes unchanged.
std::vector<Posting> check_daybook(const Book& book, const std::vector<Daybook_entry>& lines,
                                   std::ostream* warnings);

// The refusal's text and the advice on the temporary setting that allows a
// posting on the first or last day of the year / an old voucher.
std::string first_day_last_day_advice(const std::exception& e);
std::string late_entry_advice(const std::exception& e);

// The lines that the postings of a daybook posted in a closed book leave for
// the next period's book: voucher "1", dated the day after the end date, the
// posting's text, the "no VAT" code "-" and no bank/cash account; the amount
// of an Indtægt or Omkostning account goes to the carried-result account
// instead, every other account keeps its own number and an invoice its "F"
// number. A positive
// amount stands unsigned under til (debet), a negative one under fra
// (kredit), zero as "0,00" under til. Throws the chart's error when the book
// has no usable carried-result account and Simple_date::bad_date when the
// end date is the last date there is, before anything is built.
std::vector<Daybook_entry> post_close_lines(const Book& book, const std::vector<Posting>& postings);

// The text under the daybook table: whether the daybook balances ("Kladden
// er i balance", or "Kladden er ikke i balance; ubalancen er " and the
// imbalance with its side); when lines with errors are in the figures, how
// many, counted with their amounts as typed ("1 linje med fejl er medregnet
// med beløbene som indtastet - ret den før bogføring"); then one line per
// marked account: its number, ", ", its name, ": " and its balance with the
// daybook's lines, with its side. Every line ends in "\n".
std::string daybook_balance_text(const Money& imbalance, std::size_t lines_with_errors,
                                 const Daybook_account_balances& balances);

// What the print of posted lines ends with: empty without moved voucher
// files, else "\nBilagsfiler:\n" and per file, in the set's order, "bilag
// <number>, fil \"<original name>\"\n".
std::string posted_voucher_files_text(const Daybook_vouchers::Record_set& moved);

// The columns of one simulated posting: voucher, date, text, account, account
// name, til (debet), fra (kredit), saldo.
using Accounting_entry_row = std::array<std::string, 8>;

// One row per posting in the given order. An account's name comes from the
// chart; an invoice key shows "Faktura F<n>". The amount stands unsigned on
// its side; a zero on the debit side for an invoice or an account whose type
// keeps zero there (zero_on_debit_side), else on the credit side. The saldo is
// the key's journal balance plus the postings so far, with its side.
std::vector<Accounting_entry_row> accounting_entry_rows(const Book& book, const std::vector<Posting>& postings);

}  // namespace sarnik
