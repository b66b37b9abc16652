#include "kolvaro_gui/accounts/account_sheet.hpp"

#include <algorithm>
#include <utility>

namespace sarnik {
namespace {

// A voucher key in one number: the kind above the value (0 for invalid).
std::uint64_t voucher_key(const Transaction_or_invoice_number& number) {
  return (number.is_invoice() ? std::uint64_t{1} << 40 : 0) | static_cast<std::uint64_t>(number.value());
}

// Walks the compare lines alongside the account's lines, whose dates never
// go down: the compare lines of the current date, ordered by voucher and then
// by their place in the journal, so a voucher's lines are one run.
class Compare_matcher {
 public:
  explicit Compare_matcher(const Journal_entries& lines) : lines_(lines) {}

  struct Run {
    const std::pair<std::uint64_t, std::size_t>* first = nullptr;
    std::size_t size = 0;
  };

  // The compare lines dated `date` with the voucher, in journal order (as
  // positions in the compare lines). Dates asked for must not go down.
  Run matches(const Simple_date& date, const Transaction_or_invoice_number& voucher) {
    if (!has_group_ || date != group_date_) load_group(date);
    const std::uint64_t key = voucher_key(voucher);
    const auto begin = std::lower_bound(group_.begin(), group_.end(), std::pair<std::uint64_t, std::size_t>{key, 0});
    auto end = begin;
    while (end != group_.end() && end->first == key) ++end;
    return {group_.data() + (begin - group_.begin()), static_cast<std::size_t>(end - begin)};
  }

 private:
  void load_group(const Simple_date& date) {
    has_group_ = true;
    group_date_ = date;
    group_.clear();
    while (next_ < lines_.size() && lines_[next_].date < date) ++next_;
    while (next_ < lines_.size() && lines_[next_].date == date) {
      group_.emplace_back(voucher_key(lines_[next_].transaction_number), next_);
      ++next_;
    }
    std::sort(group_.begin(), group_.end());
  }

  const Journal_entries& lines_;
  std::size_t next_ = 0;
  bool has_group_ = false;
  Simple_date group_date_;
  std::vector<std::pair<std::uint64_t, std::size_t>> group_;
};

}  // namespace

Account_sheet make_account_sheet(const Book& book, const Account_sheet_panel_context& context) {
  Account_sheet sheet;
  const Journal& journal = book.get_journal();
  Journal_entries lines = journal.account_entries(book, context.account);
  if (lines.empty()) return sheet;
  sheet.account_has_lines = true;
  Journal_entries compare_lines;
  if (context.use_compare_account) compare_lines = journal.account_entries(book, context.compare_account);
  Compare_matcher matcher(compare_lines);
  sheet.rows.reserve(lines.size() + 1);

  Money balance;
  if (context.from_date.is_set()) {
    Money before;
    for (const Journal_entry& line : lines) {
      if (!(line.date < context.from_date)) break;
      before += line.amount;
    }
    if (before.is_valid()) {
      Account_sheet_row opening;
      opening.kind = Account_sheet_row::Kind::opening_balance;
      opening.entry.date = context.from_date;
      opening.balance = before;
      sheet.rows.push_back(std::move(opening));
    }
    balance = before;
  }

  for (Journal_entry& line : lines) {
    if (context.to_date.is_set() && context.to_date < line.date) break;
    if (context.from_date.is_set() && line.date < context.from_date) continue;
    balance += line.amount;
    const Compare_matcher::Run matches =
        context.use_compare_account ? matcher.matches(line.date, line.transaction_number) : Compare_matcher::Run{};
    Account_sheet_row row;
    row.kind = Account_sheet_row::Kind::line;
    row.balance = balance;
    std::size_t first_extra = 0;
    if (matches.size > 0) {
      row.has_compare_amount = true;
      row.compare_amount = compare_lines[matches.first->second].amount;
      first_extra = 1;
    }
    row.entry = std::move(line);
    sheet.rows.push_back(std::move(row));
    for (std::size_t i = first_extra; i < matches.size; ++i) {
      Account_sheet_row extra;
      extra.kind = Account_sheet_row::Kind::compare_line;
      extra.entry = compare_lines[matches.first[i].second];
      extra.has_compare_amount = true;
      extra.compare_amount = extra.entry.amount;
      sheet.rows.push_back(std::move(extra));
    }
  }
  return sheet;
}

}  // namespace sarnik
