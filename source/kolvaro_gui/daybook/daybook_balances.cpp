#include "kolvaro_gui/daybook/daybook_balances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/contract.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {
namespace {

Wide_amount hundredths_of(const Daybook_cell& cell) {
  if (!cell.valid) return 0;
  return Money(cell.text).hundredths();
}

}  // namespace

const Account_description* find_account(const Layout& layout, std::string_view text) {
  Account_number number = layout.number_by_name(text);
  if (!number.is_valid()) number = Account_number{text};
  if (!number.is_valid()) return nullptr;
  auto it = layout.find(number);
  return it == layout.end() ? nullptr : &it->second;
}

Wide_amount vat_share(Wide_amount hundredths, double rate) {
  const double vat = std::nearbyint(static_cast<double>(hundredths) * rate / (rate + 100.0));
  if (!std::isfinite(vat)) return 0;
  return static_cast<Wide_amount>(vat);
}

Money to_money(Wide_amount hundredths) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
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
    index_.emplace(number.value(), static_cast<std::uint32_t>(marked_.size()));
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
  if (key.is_invoice()) return key.is_valid() && debtor_account_.is_valid() ? &debtor_account_ : nullptr;
  if (!key.is_valid()) return nullptr;
  auto it = layout_.find(key.account());
  return it == layout_.end() ? nullptr : &it->second;
}

Vat_code_fill Daybook_balances::vat_code_fill(const Daybook_line_cells& line) const {
  const Account_description* account = line_account(line.account);
  if (account == nullptr) {
    if (line.vat_code.text.empty()) return {};
    return {Vat_code_fill::Kind::clear, {}};
  }
  if (line.vat_code.text.empty() && !account->vat_code.empty()) return {Vat_code_fill::Kind::set, account->vat_code};
  return {};
}

const Daybook_balances::Vat_definition& Daybook_balances::vat_definition(std::string_view code,
                                                                         const Simple_date& date) {
  auto key = std::make_pair(std::string(code), date);
  auto it = vat_cache_.find(key);
  if (it != vat_cache_.end()) return it->second;
  const Vat_code spec = book_.get_vat_codes().get(code, date);
  Vat_definition definition;
  definition.rate = static_cast<double>(spec.percentage);
  if (const Account_description* account = find_account(layout_, spec.vat_account))
    definition.account = marked_index(account->number);
  return vat_cache_.emplace(std::move(key), definition).first->second;
}

Daybook_line_share Daybook_balances::share_of(const Daybook_line_cells& line, const Simple_date& today) {
  Daybook_line_share share;
  std::size_t next = 0;
  auto add_to = [&](std::uint32_t index, Wide_amount amount) {
    if (index == Daybook_line_share::no_account) return;
    share.account[next] = index;
    share.amount[next] = amount;
    ++next;
  };
  const Wide_amount amount = hundredths_of(line.debit) - hundredths_of(line.credit);
  share.imbalance = amount;
  const Account_description* account = line_account(line.account);
  const Account_description* bank = line.bank.valid ? find_account(layout_, line.bank.text) : nullptr;
  Wide_amount net = amount;
  if (line.vat_code.valid) {
    const Simple_date date = line.date.valid ? try_parse_date(line.date.text) : today;
    const Vat_definition& definition = vat_definition(line.vat_code.text, date.is_set() ? date : today);
    if (definition.rate != 0.0) {
      const Wide_amount vat = vat_share(amount, definition.rate);
      add_to(definition.account, vat);
      net = amount - vat;
    }
  }
  if (account != nullptr) add_to(marked_index(account->number), net);
  if (account != nullptr && bank != nullptr) {
    share.imbalance = 0;
    add_to(marked_index(bank->number), -amount);
  }
  return share;
}

void Daybook_balances::add(const Daybook_line_share& share, int sign) {
  imbalance_ += sign * share.imbalance;
  for (std::size_t i = 0; i < share.account.size(); ++i) {
    const std::uint32_t index = share.account[i];
    if (index == Daybook_line_share::no_account) continue;
    movement_[index] += sign * share.amount[i];
    marked_[index]->daybook_balance = to_money(base_[index] + movement_[index]);
  }
}

void Daybook_balances::resize(std::size_t lines) {
  for (std::size_t line = lines; line < shares_.size(); ++line) add(shares_[line], -1);
  shares_.resize(lines);
}

void Daybook_balances::set_share(std::size_t line, const Daybook_line_share& share) {
  PRECONDITION(line < shares_.size());
  add(shares_[line], -1);
  shares_[line] = share;
  add(share, 1);
}

void Daybook_balances::erase(std::size_t first, std::size_t end) {
  end = std::min(end, shares_.size());
  if (first >= end) return;
  for (std::size_t line = first; line < end; ++line) add(shares_[line], -1);
  shares_.erase(shares_.begin() + static_cast<std::ptrdiff_t>(first),
                shares_.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace sarnik
