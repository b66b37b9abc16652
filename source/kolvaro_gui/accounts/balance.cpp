/*
 * Turns the book and the panel's options into the text rows of a balance list, and finds the row
 * where the cursor belongs. The regular accounts' amounts are first read from the journal into a
 * list in chart order. One walk through the chart then makes the rows, taking regular amounts from
 * that list in step and adding up ranges of it for sum accounts. A second pass removes headings
 * whose sums were all left out, which is known only after the walk. The cursor search works on the
 * finished texts.
 */
#include "kolvaro_gui/accounts/balance.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/money.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"

namespace sarnik {
namespace {

// Whether the balance is valid decides if an account's row is shown; the movement has no say in
// it.
struct Period_amounts {
  Money movement;
  Money balance;
};

// One regular account's movement and balance, in chart order.
struct Regular_amounts {
  Account_number number;
  Period_amounts amounts;
};

// The journal is read once per regular account; a sum account adds up the
// results of the regular accounts of its range, as the journal's own query
// for a sum account would, without reading their lines again.
std::vector<Regular_amounts> regular_account_amounts(const Book& book, const Simple_date& from,
                                                     const Simple_date& to) {
  std::vector<Regular_amounts> result;
  const Journal& journal = book.get_journal();
  // The list must come out in ascending account number: range_amounts searches it by halving, and
  // balance_rows steps through it alongside the same chart.
  for (const auto& [number, account] : book.get_layout()) {
    if (!account.is_regular_account()) continue;
    Regular_amounts& amounts = result.emplace_back();
    amounts.number = number;
    journal.period_balances(book, Account_or_invoice_number(number), from, to, amounts.amounts.movement,
                            amounts.amounts.balance);
  }
  return result;
}

// Adds the accounts from first up to, but not including, end. With regular accounts 1000, 1010 and
// 2000, the range 1000 to 1999 adds the first two. The number first need not be in the list, as a
// heading's is not; the search then starts at the next higher one. An empty range gives the
// default amounts.
Period_amounts range_amounts(const std::vector<Regular_amounts>& regular, Account_number first,
                             Account_number end) {
  Period_amounts sum;
  auto by_number = [](const Regular_amounts& a, Account_number n) { return a.number < n; };
  auto it = std::lower_bound(regular.begin(), regular.end(), first, by_number);
  for (; it != regular.end() && it->number < end; ++it) {
    sum.movement += it->amounts.movement;
    sum.balance += it->amounts.balance;
  }
  return sum;
}

// The verdict on a heading, reached from the sum accounts that start at it: one shown sum is
// enough to keep it.
enum class Heading_mark { none, keep, drop };

}  // namespace

// The account column comes first in each of the four layouts, and balance_rows relies on that when
// it changes cell 0.
std::vector<Balance_column> balance_columns(bool signed_amounts, bool hide_movement) {
  using C = Balance_column;
  if (signed_amounts) {
    if (hide_movement) return {C::account, C::name, C::balance};
    return {C::account, C::name, C::movement, C::balance};
  }
  if (hide_movement) return {C::account, C::name, C::balance_debit, C::balance_credit};
  return {C::account, C::name, C::movement_debit, C::movement_credit, C::balance_debit, C::balance_credit};
}

std::vector<std::vector<std::string>> balance_rows(const Book& book, const Balance_panel_context& context) {
  const Layout& layout = book.get_layout();
  const std::vector<Balance_column> columns = balance_columns(context.signed_amounts, context.hide_movement);
  const std::vector<Regular_amounts> regular = regular_account_amounts(book, context.from, context.to);
  const bool with_text_and_sums = !context.hide_text_and_sum_accounts;

  struct Row {
    Account_description account;  // the empty description for a blank row
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;
  // Keyed by the heading's number, since a heading's row has already been added when its sum
  // accounts are reached.
  std::map<Account_number, Heading_mark> marks;

  auto amount_row = [&](const Account_description& account, const Period_amounts& amounts) {
    Row& row = rows.emplace_back();
    row.account = account;
    row.cells.reserve(columns.size());
    for (const Balance_column column : columns) {
      switch (column) {
        case Balance_column::account: row.cells.push_back(account.number.to_string()); break;
        case Balance_column::name: row.cells.push_back(account.name); break;
        case Balance_column::movement: row.cells.push_back(amounts.movement.to_string(true)); break;
        case Balance_column::balance: row.cells.push_back(amounts.balance.to_string(true)); break;
        case Balance_column::movement_debit: row.cells.push_back(debit_credit_columns(account, amounts.movement).first); break;
        case Balance_column::movement_credit: row.cells.push_back(debit_credit_columns(account, amounts.movement).second); break;
        case Balance_column::balance_debit: row.cells.push_back(debit_credit_columns(account, amounts.balance).first); break;
        case Balance_column::balance_credit: row.cells.push_back(debit_credit_columns(account, amounts.balance).second); break;
      }
    }
  };

  auto next_regular = regular.begin();
  for (const auto& [number, account] : layout) {
    if (account.is_regular_account()) {
      // The step forward happens before the test for showing the account. If it were skipped for a
      // hidden account, each later account would get the amounts of an earlier one.
      const Period_amounts& amounts = (next_regular++)->amounts;
      if (amounts.balance.is_valid() || context.show_all_accounts) amount_row(account, amounts);
    } else if (account.is_text_account()) {
      if (with_text_and_sums) amount_row(account, Period_amounts{});
    } else if (with_text_and_sums) {
      const Account_number heading = account.sum_from();
      // A range may also start at an account that is not a heading; no mark is set then, so such a
      // row is not dropped on account of its sums.
      const bool heads_range = layout.get(heading).is_text_account();
      const Period_amounts amounts = range_amounts(regular, heading, number);
      if (amounts.balance.is_valid() || context.show_all_accounts) {
        amount_row(account, amounts);
        rows.back().cells[0] = "*";
        // The blank row needs a full set of cells like the others. Its account stays the empty
        // description, which keeps it out of the heading test below. It must be added after the
        // star is set, because rows.back() would otherwise be the blank row.
        if (context.blank_line_after_sum_accounts) rows.emplace_back().cells.resize(columns.size());
        if (heads_range) marks[heading] = Heading_mark::keep;
      } else if (heads_range && !marks.contains(heading)) {
        // Never replaces an earlier mark, while keep above does. If heading 1000 has a hidden sum
        // at 1499 and a shown one at 1999, drop becomes keep; in the opposite order keep stays.
        marks[heading] = Heading_mark::drop;
      }
    }
  }

  std::vector<std::vector<std::string>> result;
  result.reserve(rows.size());
  for (Row& row : rows) {
    if (row.account.is_valid() && row.account.is_text_account()) {
      // A heading without a mark, from which no sum account starts, is kept.
      const auto mark = marks.find(row.account.number);
      if (mark != marks.end() && mark->second == Heading_mark::drop) continue;
      row.cells[0].clear();  // a heading shows its name alone
    }
    result.push_back(std::move(row.cells));
  }
  return result;
}

std::int64_t balance_cursor_row(const std::vector<std::vector<std::string>>& rows,
                                const Balance_panel_context& context) {
  const auto count = static_cast<std::int64_t>(rows.size());
  // Takes the first row at or above the wanted account, so a hidden account leads to its
  // successor: with rows 1010 and 1030, account 1020 gives the row of 1030. Rows whose first cell
  // is not a valid account number are passed over.
  if (context.cursor_account.is_valid()) {
    for (std::int64_t r = 0; r < count; ++r) {
      const std::vector<std::string>& row = rows[static_cast<std::size_t>(r)];
      const Account_number number(row.empty() ? std::string{} : row[0]);
      if (number.is_valid() && number >= context.cursor_account) return r;
    }
  }
  // Reached without a wanted account, and also when it lies above each number shown; the saved row
  // then counts if it still exists.
  if (context.cursor_row >= 0 && context.cursor_row < count) return context.cursor_row;
  return -1;
}

}  // namespace sarnik
