#pragma once
// What the daybook's lines add up to while they are typed: the imbalance
// (the amounts of the lines that no bank/cash account on the line itself
// offsets) and a running balance of every account whose chart entry asks to
// show its balance in the daybook ("Saldo i kladdevindue").
//
// A line counts exactly as posting splits it (the engine's line split, so
// the figures shown are the figures F8 shows and F10 posts): its account gets
// the amount (debit - credit) net of the VAT its code posts, the VAT account
// that VAT (the code's rate and deduction factor at the line's date, today's
// date when the line has none), and a bank/cash account on the line minus the
// whole amount, which then balances the line; without one the amount stays in
// the imbalance. A line that posting would refuse for its account, amounts,
// VAT code or bank/cash account cannot be split: it counts with its amounts
// as typed (debit less credit, an unreadable amount as 0) in the imbalance,
// which no bank/cash account offsets, and on no account, so the imbalance
// and the balances always come from the same lines and the daybook never
// shows as balanced by leaving a line out. Every line that is not blank and
// that the daybook check refuses on its own (daybook_line_refused: its
// voucher number, date, text, account, VAT code, amounts or bank/cash
// account) is counted, so the view can say how many lines with errors its
// figures hold; a line holding only a voucher number and a date, or a
// bank/cash account besides, is refused ("Tekst mangler") like any other.
// Which lines at the end posting leaves out is the table's to say: it takes
// them off the count (refused). An invoice number counts on the debtor
// collective account.
//
// Every line's share is kept, so a change of a few lines costs only those
// lines however long the daybook is; totals are summed in 128 bits, so no
// daybook can overflow them (a total beyond the range of Money is shown at
// the nearest amount Money holds). No FLTK; user-interface thread only. The
// book must outlive the object and keep its chart, VAT codes and journal
// while it lives.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/daybook_check.hpp"

namespace sarnik {

class Book;
class Layout;

// Sums of hundredths that no daybook can overflow.
using Wide_amount = __int128;

// One account shown with its balance in the daybook.
struct Daybook_balance_record {
  Account_description description;
  Money journal_balance;  // over the posted journal, as the journal gives it
  Money daybook_balance;  // journal_balance (0 when invalid) plus the daybook's lines
};

using Daybook_account_balances = std::map<Account_number, Daybook_balance_record>;

// A cell as the balances read it: the formatted text and whether the
// column's field accepts it.
struct Daybook_cell {
  std::string_view text;
  bool valid = false;
};

// The cells of a line, in the order of a Daybook_entry.
struct Daybook_line_cells {
  Daybook_cell voucher;
  Daybook_cell date;
  Daybook_cell text;
  Daybook_cell account;
  Daybook_cell vat_code;
  Daybook_cell debit;
  Daybook_cell credit;
  Daybook_cell bank;
};

// What a line's VAT-code cell must become once its account is known: emptied
// when the line has no valid account, the account's own code when the cell
// is empty and the account has a code, else kept.
struct Vat_code_fill {
  enum class Kind { keep, clear, set };
  Kind kind = Kind::keep;
  std::string code;
  friend bool operator==(const Vat_code_fill&, const Vat_code_fill&) = default;
};

// One line's part of the totals, in hundredths. Only marked accounts are
// kept, by their place among the marked accounts.
struct Daybook_line_share {
  static constexpr std::uint32_t no_account = 0xFFFFFFFFu;
  Wide_amount imbalance = 0;
  // A line that posting refuses.
  bool refused = false;
  std::array<std::uint32_t, 3> account{no_account, no_account, no_account};
  std::array<Wide_amount, 3> amount{};
  friend bool operator==(const Daybook_line_share&, const Daybook_line_share&) = default;
};

// The account Layout::get(text) finds (Layout::number_of), without copying
// it; null when there is none.
const Account_description* find_account(const Layout& layout, std::string_view text);

// The nearest amount Money holds.
Money to_money(Wide_amount hundredths);

class Daybook_balances {
 public:
  // No lines; the marked accounts of the book's chart, in number order, with
  // their journal balances.
  explicit Daybook_balances(const Book& book);
  Daybook_balances(const Daybook_balances&) = delete;
  Daybook_balances& operator=(const Daybook_balances&) = delete;

  // What the line's VAT-code cell must become (see Vat_code_fill).
  Vat_code_fill vat_code_fill(const Daybook_line_cells& line) const;
  // The line's share, its VAT-code cell as it stands; for a line whose
  // account, amounts, VAT code or bank/cash account posting refuses, its
  // amounts as typed in the imbalance alone. `today` is the check's day.
  Daybook_line_share share_of(const Daybook_line_cells& line, const Simple_date& today);

  // ---- The lines' shares

  std::size_t size() const { return shares_.size(); }
  // New lines count for nothing; dropped lines leave the totals.
  void resize(std::size_t lines);
  // Replaces the share of a line. Precondition: line < size().
  void set_share(std::size_t line, const Daybook_line_share& share);
  // Drops the lines [first, end) (clamped), the later ones move up.
  void erase(std::size_t first, std::size_t end);

  // ---- Totals

  Money imbalance() const { return to_money(imbalance_); }
  // The lines with errors: those not blank that the check refuses on their
  // own.
  std::size_t lines_with_errors() const { return lines_with_errors_; }
  // Whether the line counts among them. Precondition: line < size().
  bool refused(std::size_t line) const { return shares_[line].refused; }
  const Daybook_account_balances& account_balances() const { return records_; }
  // The place of a marked account; no_account for any other.
  std::uint32_t marked_index(const Account_number& number) const;

 private:
  // Text keys looked up without making a string.
  struct Text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  template <class T>
  using Text_map = std::unordered_map<std::string, T, Text_hash, std::equal_to<>>;

  const Account_description* line_account(const Daybook_cell& cell) const;
  // The engine's split pieces of a line, each looked up once per distinct
  // text (a daybook repeats its accounts, codes and dates); empty: refused.
  const std::optional<Daybook_line_account>& account_of(std::string_view text);
  const std::optional<Daybook_line_vat>& vat_of(std::string_view code, std::string_view account_text,
                                                const Daybook_line_account& account, const Simple_date& date);
  const std::optional<Account_or_invoice_number>& counter_of(std::string_view bank_text, std::string_view account_text,
                                                             const Account_or_invoice_number& account);
  // The place of the account a posting on `key` shows on.
  std::uint32_t marked_index_of(const Account_or_invoice_number& key) const;
  // The share of a line as posting splits it; nothing when posting refuses
  // the line.
  std::optional<Daybook_line_share> split_share(const Daybook_line_cells& line, const Simple_date& today);
  // The check's verdict on the line alone, whose share split_share could
  // (`split`) or could not make.
  bool refused_by_check(const Daybook_line_cells& line, bool split, const Simple_date& today);
  void add(const Daybook_line_share& share, int sign);

  const Book& book_;
  const Layout& layout_;
  Account_description debtor_account_;
  Daybook_account_balances records_;
  std::vector<Daybook_balance_record*> marked_;  // by place
  std::unordered_map<std::int64_t, std::uint32_t> index_;  // place by account number
  std::vector<Wide_amount> base_;                // journal balance of each marked account
  std::vector<Wide_amount> movement_;            // the lines' sum on each marked account
  Wide_amount imbalance_ = 0;
  std::size_t lines_with_errors_ = 0;
  std::vector<Daybook_line_share> shares_;
  Text_map<std::optional<Daybook_line_account>> accounts_;
  Text_map<std::optional<Daybook_line_vat>> vat_rules_;            // by code, konto text and date
  Text_map<std::optional<Account_or_invoice_number>> counters_;  // by bank/kasse and konto text
  std::string key_;                                                // the composed key being looked up
};

}  // namespace sarnik
