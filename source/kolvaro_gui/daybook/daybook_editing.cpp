/*
 * Holds the rules for stepping values, proposing a new line, tracking filled lines and trimming
 * the end of the daybook. Filled_lines keeps a flag per line, a Fenwick tree of partial counts
 * over the flags and a total, and every change must leave the three in step. Setting or appending
 * a line updates the tree in place, while shrinking, erasing or replacing flags rebuilds it. The
 * other functions keep no state and work on what they are given.
 */
#include "kolvaro_gui/daybook/daybook_editing.hpp"

#include <algorithm>
#include <utility>

#include "foundation/contract.hpp"
#include "kolvaro_engine/journal.hpp"

namespace sarnik {
namespace {

// For 12 (binary 1100) this gives 4. For 0 it gives 0, which would stop a tree walk from
// advancing, so the loops keep i at 1 or more.
std::size_t lowest_bit(std::size_t i) { return i & (~i + 1); }

}  // namespace

std::optional<Simple_date> step_date(std::string_view text, bool forward) {
  try {
    Simple_date date(text);
    // The step is inside the try as well, so a date that cannot be moved further gives the same
    // empty result as unreadable text.
    date.add_days(forward ? 1 : -1);
    return date;
  } catch (const Simple_date::bad_date&) {
    return std::nullopt;
  }
}

Transaction_number step_transaction_number(std::string_view text, bool forward) {
  const Transaction_number n(text);
  if (!n.is_valid()) return {};
  if (forward) return n.next();
  return n.value() >= 2 ? Transaction_number(n.value() - 1) : Transaction_number{};
}

Transaction_number next_free_transaction_number(const Journal& journal, Transaction_number n) {
  if (!n.is_valid()) return n;
  return journal.first_unused_transaction_number(n);
}

New_line_proposal propose_new_line(const Journal& journal, Transaction_number journal_last_number,
                                   const Simple_date& journal_latest_date, const Simple_date& start_date,
                                   Transaction_number above_number, const Simple_date& above_date,
                                   bool in_balance) {
  Transaction_number reference = above_number.is_valid() ? above_number : journal_last_number;
  New_line_proposal proposal;
  // In balance after voucher 7, the search for a free number starts at 8; out of balance, 7 is
  // proposed again.
  proposal.date = above_date.is_set() ? above_date : journal_latest_date.is_set() ? journal_latest_date : start_date;
  if (!reference.is_valid())
    proposal.number = Transaction_number(1);
  else if (!in_balance)
    proposal.number = reference;
  else
    proposal.number = next_free_transaction_number(journal, reference.next());
  return proposal;
}

// ---- Filled_lines

void Filled_lines::rebuild() {
  const std::size_t n = filled_.size();
  tree_.assign(filled_.begin(), filled_.end());
  count_ = 0;
  // Each node passes its finished sum to its parent, so one ascending pass is enough. Flags 1, 0,
  // 1, 1 give the tree 1, 1, 1, 3.
  for (std::size_t i = 1; i <= n; ++i) {
    count_ += filled_[i - 1];
    const std::size_t j = i + lowest_bit(i);
    if (j <= n) tree_[j - 1] += tree_[i - 1];
  }
}

void Filled_lines::resize(std::size_t n) {
  if (n < filled_.size()) {
    filled_.resize(n);
    rebuild();
    return;
  }
  // An appended empty line covers the lines (i - lowbit(i), i - 1].
  while (filled_.size() < n) {
    const std::size_t i = filled_.size() + 1;
    // With flags 1, 0, 1 the fourth node covers all lines before it and starts at 2 - 0 = 2. The
    // total is unchanged, as the new line is empty.
    const std::size_t covered = filled_before(i - 1) - filled_before(i - lowest_bit(i));
    filled_.push_back(0);
    tree_.push_back(static_cast<std::uint32_t>(covered));
  }
}

void Filled_lines::assign(std::vector<std::uint8_t> filled) {
  // Flags must be 0 or 1, because rebuild adds them up as numbers and set compares against those
  // two values.
  filled_ = std::move(filled);
  rebuild();
}

void Filled_lines::set(std::size_t line, bool filled) {
  PRECONDITION(line < filled_.size());
  const std::uint8_t flag = filled ? 1 : 0;
  // Without this return, setting the same flag twice would count the line twice.
  if (filled_[line] == flag) return;
  filled_[line] = flag;
  if (filled) {
    ++count_;
    for (std::size_t i = line + 1; i <= filled_.size(); i += lowest_bit(i)) ++tree_[i - 1];
  } else {
    --count_;
    for (std::size_t i = line + 1; i <= filled_.size(); i += lowest_bit(i)) --tree_[i - 1];
  }
}

void Filled_lines::erase(std::size_t first, std::size_t end) {
  end = std::min(end, filled_.size());
  if (first >= end) return;
  filled_.erase(filled_.begin() + static_cast<std::ptrdiff_t>(first), filled_.begin() + static_cast<std::ptrdiff_t>(end));
  // The later lines have moved to other tree positions, so the old partial sums no longer fit.
  rebuild();
}

std::size_t Filled_lines::filled_before(std::size_t line) const {
  std::size_t sum = 0;
  for (std::size_t i = std::min(line, filled_.size()); i > 0; i -= lowest_bit(i)) sum += tree_[i - 1];
  return sum;
}

// ---- cursor and result

void clamp_cursor(Daybook_panel_context& context, std::int64_t rows, std::int64_t columns) {
  if (context.cursor_row >= rows) {
    context.cursor_row = rows > 0 ? rows - 1 : 0;
    context.cursor_column = 0;
  } else if (context.cursor_row < 0) {
    context.cursor_row = 0;
    context.cursor_column = 0;
  } else if (context.cursor_column < 0 || context.cursor_column >= columns) {
    context.cursor_column = 0;
  }
}

std::size_t kept_lines(std::size_t count, const std::function<const Daybook_entry&(std::size_t)>& line,
                       bool drop_number_and_date_lines, std::span<const Daybook_entry> proposals) {
  // The proposals are matched from the newest, the line at the very end.
  std::size_t unmatched = proposals.size();
  while (count > 0) {
    const Daybook_entry& last = line(count - 1);
    // Only an exact match uses up a proposal, so an empty line in between does not disturb the
    // matching. An edited proposal that holds data ends the loop, and everything above it stays.
    if (unmatched > 0 && last == proposals[unmatched - 1]) {
      --unmatched;
      --count;
    } else if (last.is_empty() || (drop_number_and_date_lines && !daybook_row_has_data(last))) {
      --count;
    } else {
      break;
    }
  }
  return count;
}

void drop_trailing_lines(std::vector<Daybook_entry>& entries, bool drop_number_and_date_lines,
                         std::span<const Daybook_entry> proposals) {
  entries.resize(kept_lines(
      entries.size(), [&](std::size_t i) -> const Daybook_entry& { return entries[i]; }, drop_number_and_date_lines,
      proposals));
}

}  // namespace sarnik
