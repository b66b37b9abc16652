#pragma once
// The balance ("Resultat og balance") as values: every account of the chart
// in chart order with its movement in a period and its balance at the
// period's end, the chart's headings and subtotals, in one of four column
// layouts. The balance table shows these rows; nothing here needs a display.
// Reads the book, never changes it.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

// What the balance view keeps between visits. The main window holds one for
// the whole run and puts the default record back when it drops the book; an
// unset date is replaced by the book's first or last day when a view is made.
struct Balance_panel_context {
  bool blank_line_after_sum_accounts = true;  // "Blank linje efter sumkonti"
  bool show_all_accounts = false;             // "Vis alle konti - også konti uden posteringer"
  bool hide_text_and_sum_accounts = false;    // "Vis ikke tekst- og sumkonti"
  bool signed_amounts = false;                // "Vis bevægelse og saldo med fortegn"
  bool hide_movement = false;                 // "Vis ikke bevægelse"
  Simple_date from;
  Simple_date to;
  Account_number cursor_account;  // invalid on heading, sum and blank rows
  std::int64_t cursor_row = 0;
  std::int64_t cursor_column = 0;
  friend bool operator==(const Balance_panel_context&, const Balance_panel_context&) = default;
};

enum class Balance_column {
  account,          // "konto"
  name,             // "kontonavn"
  movement,         // "bevægelse", signed
  balance,          // "saldo", signed
  movement_debit,   // "bevægelse" / "debet"
  movement_credit,  // "bevægelse" / "kredit"
  balance_debit,    // "saldo" / "debet"
  balance_credit,   // "saldo" / "kredit"
};

// The columns of a layout, in order: 4 (signed), 3 (signed without
// movement), 6 (debit and credit) or 4 (debit and credit without movement).
std::vector<Balance_column> balance_columns(bool signed_amounts, bool hide_movement);

// The rows of the balance for the context's options and period, one text per
// column of balance_columns(context.signed_amounts, context.hide_movement).
// A regular account shows when it has a line dated on or before `to` (or
// with show_all_accounts); a sum account likewise over the regular accounts
// of its range, followed by an empty row when blank_line_after_sum_accounts
// is on; a Tekst account shows its name alone, unless it is the first account
// (Sum fra) of sum accounts none of which is shown. Sum rows read "*" in the
// account column. Amounts are Danish amount texts; an amount without lines is
// an empty cell; without signed amounts each amount stands unsigned on its
// debit or credit side, a zero on the side of the account's type. With
// hide_text_and_sum_accounts only regular accounts are listed.
std::vector<std::vector<std::string>> balance_rows(const Book& book, const Balance_panel_context& context);

// Where the cursor goes after a fill: the first row whose account cell is an
// account number not below context.cursor_account (when that is valid), else
// context.cursor_row when it lies within the rows; -1 when neither.
std::int64_t balance_cursor_row(const std::vector<std::vector<std::string>>& rows,
                                const Balance_panel_context& context);

}  // namespace sarnik
