#pragma once
// The account sheet ("kontokort") as values: the posted lines of one account
// within a period, oldest first, with the running balance, an opening balance
// row for what lies before the period, and, when a compare account is chosen,
// the lines of that account that share a line's date and voucher. The sheet
// table and the printing of sheets show these rows; nothing here needs a
// display. Reads the book, never changes it.
#include <cstdint>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/journal_entry.hpp"

namespace sarnik {

// What the account sheet view keeps between visits. The main window holds one
// for the whole run and puts the default record back when it drops the book.
// With use_compare_account set, signed_amounts is set too (the view enforces
// it; the sheet table requires it).
struct Account_sheet_panel_context {
  Account_number account;        // the account shown; invalid: none
  Simple_date from_date;         // unset: no lower bound
  Simple_date to_date;           // unset: no upper bound
  std::int64_t row = 0;          // cursor cell of the sheet
  std::int64_t column = 0;
  bool signed_amounts = false;   // one signed column instead of debit and credit
  bool saved_signed_amounts = false;  // signed_amounts before the comparison was switched on
  bool use_compare_account = false;
  Account_number compare_account;
  friend bool operator==(const Account_sheet_panel_context&, const Account_sheet_panel_context&) = default;
};

struct Account_sheet_row {
  enum class Kind {
    opening_balance,  // entry.date is from_date; balance is the sum before it
    line,             // a line of the account; balance runs on after it
    compare_line,     // a further line of the compare account under the line above
  };
  Kind kind = Kind::line;
  Journal_entry entry;
  Money balance;
  // A line: the amount of its first matching compare line, when it has one;
  // a compare line: its own amount.
  bool has_compare_amount = false;
  Money compare_amount;
};

struct Account_sheet {
  bool account_has_lines = false;  // any line at all, whatever its date
  std::vector<Account_sheet_row> rows;
};

// The sheet of context.account for context.from_date..to_date (both
// included). The opening row is there when from_date is set and a valid
// amount lies before it (a zero sum too). With use_compare_account, a line
// gets every compare line of its date and voucher (same kind and number), in
// journal order: the first one on its own row, the rest as rows of their own
// beneath it; a compare line may so appear under several lines. An invalid
// account or one without lines gives no rows. One merge pass over both
// accounts' lines (each day's compare lines sorted by voucher once) plus the
// rows made.
Account_sheet make_account_sheet(const Book& book, const Account_sheet_panel_context& context);

}  // namespace sarnik
