#pragma once
// What the year-end close computes and does, apart from its dialogue: whether
// a book may be closed, the next period it proposes, the opening entries of
// the next book, and the close itself, which writes two books. Needs no
// display; the dialogue (book_close_dialogue.hpp) only shows and forwards.
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/invoices.hpp"

namespace sarnik {

// Refuses (std::runtime_error) a book that cannot be closed, in this order:
// read-only ("Regnskabet er skrivebeskyttet"), closed already ("Regnskabet er
// afsluttet"), a daybook line with anything but a voucher number and a date
// ("Kassekladden indeholder poster, der ikke er bogførte; ..."), voucher
// files in the daybook ("Kassekladden indeholder bilagsfiler, ...").
// Precondition: the book is valid.
void check_book_can_be_closed(const Book& closing);

// The last day of the next period: `end` one year on, the day lowered to the
// month's last when that is shorter (29 February gives 28 February). Throws
// Simple_date::bad_date "Datoen er ikke gyldig" beyond 2099-12-31.
Simple_date proposed_end_date(const Simple_date& end);

// The opening entries of the next book: daybook lines with voucher number
// "1" dated `start_date`, a debit amount in til, a credit amount in fra,
// each unsigned in the Danish form, in this order: one "overført" line per
// asset and liability account with a balance (not the debtor collective
// account), one "overført F<n>" line per invoice with an open balance (konto
// "F<n>"), and the result carried to `carried_result` (both columns "0,00"
// for a zero result). The open invoices go into `open_invoices`, and `total`
// is the sum of all lines, zero when they balance.
struct Opening_entries {
  std::vector<Daybook_entry> lines;
  Invoices open_invoices;
  Money total = Money::from_hundredths(0);
};
Opening_entries make_opening_entries(const Book& closing, const Account_description& result,
                                     const Account_description& carried_result, const Simple_date& start_date);

// The refusal of opening entries that do not sum to zero: "Primoposterne til
// det ny regnskab balancerer ikke!", the difference as "D <amount>" or "K
// <amount>", and what usually causes it.
std::string imbalance_text(const Money& total);

// The close, in this order: the opening entries (refusing an imbalance with
// imbalance_text), the closing book's closed state staged, the next book
// created with the opening entries as its daybook and the closing book's
// chart, VAT codes, customers, products, debtor data and company
// information, and the closed state put in place. A failure up to the
// creation throws and leaves both books as they were (no folder is left).
// Once the new book exists it is returned whatever happens: when closing the
// old book then fails, `close_failure` gets the error's text and the old
// book, in memory and on disk, stays open; otherwise `close_failure` is
// empty.
Book close_book(Kolvaro_user_files& user_files, const General_settings& general_settings,
                const Temporary_settings& temporary_settings, Book& closing, const Account_description& result,
                const Account_description& carried_result, const std::string& new_name, const Simple_date& start_date,
                const Simple_date& end_date, std::string& close_failure);

}  // namespace sarnik
