#pragma once
// The rules behind the daybook table's editing aids, apart from the widget:
// stepping a date or voucher number (F5), the proposal for a new line, the
// lines that hold something, the kept cursor and the lines handed back. No
// FLTK; user-interface thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_gui/daybook/daybook_panel_context.hpp"

namespace sarnik {

class Journal;

// The day after (or before) the date the text names; nothing when the text
// names no date or that day lies outside 1900-01-01 to 2099-12-31.
std::optional<Simple_date> step_date(std::string_view text, bool forward);

// n + 1 (for n up to 99999998) or n - 1 (for n from 2) of the voucher number
// the text names; an invalid number otherwise.
Transaction_number step_transaction_number(std::string_view text, bool forward);

// The first voucher number from n upwards that no journal line uses; an
// invalid number when all up to 99999999 are used, an invalid n unchanged.
// Logarithmic: the journal keeps its used numbers as runs.
Transaction_number next_free_transaction_number(const Journal& journal, Transaction_number n);

// What a new line at the end of the daybook starts with.
struct New_line_proposal {
  Transaction_number number;
  Simple_date date;
  friend bool operator==(const New_line_proposal&, const New_line_proposal&) = default;
};

// The proposal for a new line. The reference is the line above's voucher
// number when it is valid, else the journal's last voucher number; the date
// the line above's date when it is set, else the journal's latest date when
// set, else the book's start date. The number is 1 without a reference, the
// reference itself while the daybook is not in balance (the voucher is still
// being typed), else the first number after it that the journal does not use.
New_line_proposal propose_new_line(const Journal& journal, Transaction_number journal_last_number,
                                   const Simple_date& journal_latest_date, const Simple_date& start_date,
                                   Transaction_number above_number, const Simple_date& above_date,
                                   bool in_balance);

// Which lines of a daybook hold something, with counts in logarithmic time
// (a Fenwick tree), so the proposal's checks never walk the lines.
class Filled_lines {
 public:
  std::size_t size() const { return filled_.size(); }
  // New lines are empty; flags beyond n go.
  void resize(std::size_t n);
  // Replaces all flags at once.
  void assign(std::vector<std::uint8_t> filled);
  // Precondition: line < size().
  void set(std::size_t line, bool filled);
  bool filled(std::size_t line) const { return filled_[line] != 0; }
  // Drops the lines [first, end) (clamped); the later ones move up.
  void erase(std::size_t first, std::size_t end);
  // Lines before `line` that hold something.
  std::size_t filled_before(std::size_t line) const;
  std::size_t filled_count() const { return count_; }
  // Every line before `line` holds something and `line` and every line after
  // it are empty: the line is the first empty one after the filled ones.
  bool is_first_empty_after_filled(std::size_t line) const {
    return line < filled_.size() && count_ == line && filled_before(line) == line;
  }

 private:
  void rebuild();
  std::vector<std::uint8_t> filled_;
  std::vector<std::uint32_t> tree_;  // tree_[i - 1] covers the lines (i - lowbit(i), i]
  std::size_t count_ = 0;
};

// A kept cursor made to fit a table of `rows` rows and `columns` columns: a
// row at or past the end becomes the last row (0 without rows) and column 0,
// a negative row row 0 and column 0, otherwise a column outside the table 0.
void clamp_cursor(Daybook_panel_context& context, std::int64_t rows, std::int64_t columns);

// Drops the lines at the end that the user never wrote: all-empty lines;
// with `drop_number_and_date_lines` the lines that hold at most a voucher
// number and a date; and the table's own proposals for new lines while they
// are as proposed (`proposals`: the run of lines proposed one under the
// other, oldest first, each a voucher number, a date and perhaps the
// bank/cash account of the line above). Lines in the middle always stay.
void drop_trailing_lines(std::vector<Daybook_entry>& entries, bool drop_number_and_date_lines,
                         std::span<const Daybook_entry> proposals = {});
// How many of `count` lines drop_trailing_lines would keep, `line(i)` being
// line i: for lines held elsewhere than in one vector.
std::size_t kept_lines(std::size_t count, const std::function<const Daybook_entry&(std::size_t)>& line,
                       bool drop_number_and_date_lines, std::span<const Daybook_entry> proposals);

}  // namespace sarnik
