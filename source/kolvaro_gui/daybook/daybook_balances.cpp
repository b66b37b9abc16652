/*
 * Turns daybook lines into shares and keeps running totals from them. A caller passes a line's
 * cells to share_of, which tries the engine's split and falls back to the typed amounts, then
 * hands the result to set_share, which takes the old share out and puts the new one in. The totals
 * are changed only through add, with sign 1 or -1, so they match the stored shares as long as a
 * share goes out exactly as it went in. Lookups of accounts, VAT codes and counter accounts are
 * cached by text for the object's whole life, which is why the book must not change meanwhile.
 */
#include "kolvaro_gui/daybook/daybook_balances.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "foundation/contract.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

const Account_description* find_account(const Layout& layout, std::string_view text) {
  const Account_number number = layout.number_of(text);
  if (!number.is_valid()) return nullptr;
  auto it = layout.find(number);
  return it == layout.end() ? nullptr : &it->second;
}

Money to_money(Wide_amount hundredths) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The limits are symmetric: the lowest 64-bit value is left out, so a clamped total can change
  // sign without overflowing.
  if (hundredths > largest) hundredths = largest;
  if (hundredths < -largest) hundredths = -largest;
  return Money::from_hundredths(static_cast<std::int64_t>(hundredths));
}

Daybook_balances::Daybook_balances(const Book& book)
    : book_(book), layout_(book.get_layout()), debtor_account_(book.get_debtor_account()) {
  for (const auto& [number, description] : layout_) {
    if (!description.show_balance_in_daybook) continue;
    const Money journal_balance = book.get_journal().balance(book, Account_or_invoice_number(number));
    const Money start = journal_balance.is_valid() ? journal_balance : Money::from_hundredths(0);
    auto [it, inserted] = records_.emplace(number, Daybook_balance_record{description, journal_balance, start});
    // The size before the push is the new account's place, so index_, marked_ and base_ agree only
    // while these three statements stay together and in this order.
    index_.emplace(number.value(), static_cast<std::uint32_t>(marked_.size()));
    // The pointer stays good while more accounts are added, because a std::map does not move its
    // elements.
    marked_.push_back(&it->second);
    base_.push_back(start.hundredths());
  }
  movement_.assign(marked_.size(), 0);
}

std::uint32_t Daybook_balances::marked_index(const Account_number& number) const {
  auto it = index_.find(number.value());
  return it == index_.end() ? Daybook_line_share::no_account : it->second;
}

const Account_description* Daybook_balances::line_account(const Daybook_cell& cell) const {
  if (!cell.valid) return nullptr;
  const Account_or_invoice_number key(cell.text);
  // An invoice number has no chart entry of its own, so it takes the debtor account's description,
  // including that account's VAT code.
  if (key.is_invoice()) return key.is_valid() && debtor_account_.is_valid() ? &debtor_account_ : nullptr;
  if (!key.is_valid()) return nullptr;
  auto it = layout_.find(key.account());
  return it == layout_.end() ? nullptr : &it->second;
}

Vat_code_fill Daybook_balances::vat_code_fill(const Daybook_line_cells& line) const {
  const Account_description* account = line_account(line.account);
  if (account == nullptr) {
    // An empty cell is already clear, so it is reported as keep and the caller has nothing to
    // change.
    if (line.vat_code.text.empty()) return {};
    return {Vat_code_fill::Kind::clear, {}};
  }
  if (line.vat_code.text.empty() && !account->vat_code.empty()) return {Vat_code_fill::Kind::set, account->vat_code};
  return {};
}

// A refused text is stored as an empty optional, so it is not tried again on the next keystroke.
// The returned reference survives later insertions, since an unordered_map keeps its elements in
// place when it rehashes; split_share relies on this while it looks up the other pieces.
const std::optional<Daybook_line_account>& Daybook_balances::account_of(std::string_view text) {
  auto it = accounts_.find(text);
  if (it != accounts_.end()) return it->second;
  std::optional<Daybook_line_account> account;
  try {
    account = daybook_line_account(book_, std::string(text), 0);
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): a refused account counts nowhere
  }
  return accounts_.emplace(std::string(text), std::move(account)).first->second;
}

const std::optional<Daybook_line_vat>& Daybook_balances::vat_of(std::string_view code, std::string_view account_text,
                                                                const Daybook_line_account& account,
                                                                const Simple_date& date) {
  // The separator keeps different pairs apart: code "1" with account "23" would otherwise give the
  // same key as "12" with "3". key_ is a shared buffer that counter_of overwrites too, so it holds
  // the right key only until the next composed lookup.
  key_.assign(code).append(1, '\x1f').append(account_text).append(1, '\x1f').append(date.to_string());
  auto it = vat_rules_.find(std::string_view(key_));
  if (it != vat_rules_.end()) return it->second;
  std::optional<Daybook_line_vat> vat;
  try {
    vat = daybook_line_vat(book_, book_.get_vat_codes(), std::string(code), account, date, 0);
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): a refused code counts nowhere
  }
  return vat_rules_.emplace(key_, vat).first->second;
}

const std::optional<Account_or_invoice_number>& Daybook_balances::counter_of(std::string_view bank_text,
                                                                             std::string_view account_text,
                                                                             const Account_or_invoice_number& account) {
  key_.assign(bank_text).append(1, '\x1f').append(account_text);
  auto it = counters_.find(std::string_view(key_));
  if (it != counters_.end()) return it->second;
  std::optional<Account_or_invoice_number> counter;
  try {
    counter = daybook_line_counter_account(book_, std::string(bank_text), account, 0);
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): a refused account counts nowhere
  }
  return counters_.emplace(key_, counter).first->second;
}

std::uint32_t Daybook_balances::marked_index_of(const Account_or_invoice_number& key) const {
  // An invoice moves the debtor account's balance, and only if that account is itself marked.
  if (key.is_invoice()) return debtor_account_.is_valid() ? marked_index(debtor_account_.number) : Daybook_line_share::no_account;
  return marked_index(key.account());
}

namespace {

// Debit less credit of the amount cells that read, in hundredths.
Wide_amount typed_amount(const Daybook_line_cells& line) {
  Wide_amount sum = 0;
  // A debit of 10000 and a credit of 3000 hundredths give 7000; if the credit does not read, the
  // sum stays 10000.
  for (const auto& [cell, sign] : {std::pair{&line.debit, 1}, std::pair{&line.credit, -1}}) {
    if (!cell->valid) continue;
    try {
      const Money amount(cell->text);
      if (amount.is_valid()) sum += sign * static_cast<Wide_amount>(amount.hundredths());
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): an amount that does not read counts as 0
    }
  }
  return sum;
}

// Every cell of the line is empty: the check passes over such a line.
bool blank(const Daybook_line_cells& line) {
  for (const Daybook_cell* cell : {&line.voucher, &line.date, &line.text, &line.account, &line.vat_code, &line.debit,
                                   &line.credit, &line.bank})
    if (!cell->text.empty()) return false;
  return true;
}

}  // namespace

bool Daybook_balances::refused_by_check(const Daybook_line_cells& line, bool split, const Simple_date& today) {
  // Posting refuses what it cannot split: an account, VAT code, amount or
  // bank/cash account the check refuses.
  if (!split) return true;
  // The cells are only views, while the check takes an entry that owns its strings.
  const auto text = [](const Daybook_cell& cell) { return std::string(cell.text); };
  const Daybook_entry entry{text(line.voucher), text(line.date),   text(line.text),   text(line.account),
                            text(line.vat_code), text(line.debit), text(line.credit), text(line.bank)};
  // What the split leaves to judge: the voucher number, date and text, and
  // for a line that names an invoice, whether it exists by the line's date.
  const Account_or_invoice_number& account = account_of(line.account.text)->key;
  bool names_invoice = account.is_invoice();
  if (!names_invoice && !line.bank.text.empty()) {
    const std::optional<Account_or_invoice_number>& counter = counter_of(line.bank.text, line.account.text, account);
    names_invoice = counter && counter->is_invoice();
  }
  // The full check is run only for a line that names an invoice, as account or as counter account.
  // For others the successful split has already settled everything but the heading.
  return names_invoice ? daybook_line_refused(book_, entry, today) : daybook_line_heading_refused(book_, entry, today);
}

Daybook_line_share Daybook_balances::share_of(const Daybook_line_cells& line, const Simple_date& today) {
  // The split comes first because its success decides both which imbalance counts and how much the
  // check has left to judge.
  std::optional<Daybook_line_share> split = split_share(line, today);
  Daybook_line_share share;
  if (split)
    share = *split;
  else
    share.imbalance = typed_amount(line);
  // A blank line is tested first, since its split may fail and it would then be counted as an
  // error.
  share.refused = !blank(line) && refused_by_check(line, split.has_value(), today);
  return share;
}

std::optional<Daybook_line_share> Daybook_balances::split_share(const Daybook_line_cells& line,
                                                                 const Simple_date& today) {
  Daybook_line_share share;
  const std::optional<Daybook_line_account>& account = account_of(line.account.text);
  if (!account) return std::nullopt;
  Daybook_line_amounts amounts;
  Money gross;
  std::optional<Account_or_invoice_number> counter;
  try {
    gross = daybook_line_amount(line.debit.text, line.credit.text, 0);
    // A date that is missing or does not read falls back to today for the VAT rule only; judging
    // the date itself is left to refused_by_check.
    const Simple_date dated = line.date.valid ? try_parse_date(line.date.text) : Simple_date{};
    const std::optional<Daybook_line_vat>& vat =
        vat_of(line.vat_code.text, line.account.text, *account, dated.is_set() ? dated : today);
    if (!vat) return std::nullopt;
    amounts = split_daybook_line_amount(gross, *vat);
    // The counter account gets the opposite amount, so the negated gross must also be within
    // bounds; if that check throws, the whole split is given up and no partial share gets out.
    if (!line.bank.text.empty()) {
      counter = counter_of(line.bank.text, line.account.text, account->key);
      if (!counter) return std::nullopt;
      (-gross).check_within_bounds();
    }
    std::size_t next = 0;
    // Unmarked accounts are skipped and the rest packed from the front. At most three calls
    // follow, for account, VAT and counter account, which matches the size of the arrays.
    auto add_to = [&](std::uint32_t index, const Money& amount) {
      if (index == Daybook_line_share::no_account) return;
      share.account[next] = index;
      share.amount[next] = amount.hundredths();
      ++next;
    };
    // If a gross of 12500 splits into net 10000 and VAT 2500, the counter account gets -12500 and
    // the three sum to 0, so the imbalance is 0. Without a counter account the imbalance is the
    // full 12500.
    add_to(marked_index_of(account->key), amounts.net);
    if (vat->posts) add_to(marked_index(vat->account), amounts.vat);
    if (counter) add_to(marked_index_of(*counter), -gross);
    share.imbalance = counter ? 0 : gross.hundredths();
  } catch (const std::exception&) {
    // Amounts posting refuses (unreadable, both or none, too large).
    return std::nullopt;
  }
  return share;
}

void Daybook_balances::add(const Daybook_line_share& share, int sign) {
  imbalance_ += sign * share.imbalance;
  // The counter is unsigned, so the sign picks a branch instead of being multiplied in.
  if (share.refused) lines_with_errors_ = sign > 0 ? lines_with_errors_ + 1 : lines_with_errors_ - 1;
  for (std::size_t i = 0; i < share.account.size(); ++i) {
    const std::uint32_t index = share.account[i];
    if (index == Daybook_line_share::no_account) continue;
    movement_[index] += sign * share.amount[i];
    // The shown balance is worked out anew from the wide sums, not adjusted in place. A balance
    // cut off at the limit of Money therefore comes back exact once the large line is removed. Two
    // entries of a share on the same account simply add up.
    marked_[index]->daybook_balance = to_money(base_[index] + movement_[index]);
  }
}

void Daybook_balances::resize(std::size_t lines) {
  // Dropped shares must leave the totals before the vector forgets them. When growing, the loop
  // does not run, and the default shares added below hold zeros and no account.
  for (std::size_t line = lines; line < shares_.size(); ++line) add(shares_[line], -1);
  shares_.resize(lines);
}

void Daybook_balances::set_share(std::size_t line, const Daybook_line_share& share) {
  PRECONDITION(line < shares_.size());
  // The old share has to be subtracted before it is overwritten, as it is the only record of what
  // the line added.
  add(shares_[line], -1);
  shares_[line] = share;
  add(share, 1);
}

void Daybook_balances::erase(std::size_t first, std::size_t end) {
  // With 5 lines, erase(3, 9) becomes [3, 5) and drops two; a start at or past the end drops none.
  end = std::min(end, shares_.size());
  if (first >= end) return;
  for (std::size_t line = first; line < end; ++line) add(shares_[line], -1);
  shares_.erase(shares_.begin() + static_cast<std::ptrdiff_t>(first),
                shares_.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace sarnik
