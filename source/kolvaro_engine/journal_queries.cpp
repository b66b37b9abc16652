// The read-only questions the screens and the book rules ask the journal.
#include <algorithm>
#include <iterator>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/journal.hpp"

namespace sarnik {

namespace {

// The top bit of a packed key marks an invoice, so in accounts_ the invoices sort after every
// plain account key and lower_bound(invoice_bit) finds the first of them.
constexpr std::uint32_t invoice_bit = 0x80000000u;
constexpr std::uint32_t amount_valid_bit = 0x40000000u;

}  // namespace

// Null means that the key has no slot; callers treat that as no entries.
const Journal::Account_slot* Journal::slot(std::uint32_t key) const {
  auto it = accounts_.find(key);
  return it == accounts_.end() ? nullptr : &it->second;
}

// The positions of the entries query selects for a key: every invoice's for
// the debtor collective account, sorted by position; the key's own, in slot
// order, otherwise.
void Journal::collect(const Book& book, const Account_or_invoice_number& key,
                      std::vector<std::uint32_t>& positions) const {
  // Cleared before the validity test, so an invalid key leaves an empty list and not the caller's
  // old positions.
  positions.clear();
  if (!key.is_valid()) return;
  if (book.is_debtor_account(key)) {
    for (auto it = accounts_.lower_bound(invoice_bit); it != accounts_.end(); ++it)
      positions.insert(positions.end(), it->second.positions.begin(), it->second.positions.end());
    // The slots come one invoice at a time, so their positions interleave: slots holding {2, 7}
    // and {4} arrive as 2, 7, 4 and leave as 2, 4, 7.
    std::sort(positions.begin(), positions.end());
    return;
  }
  if (const Account_slot* s = slot(pack_key(key))) positions = s->positions;
}

// With `sorted` the caller vouches that the positions already stand in date order, and they are
// used as given. Otherwise they are sorted by date, then sequence number, on the packed rows, so
// that entries are unpacked just once, in their final order.
Journal_entries Journal::entries_at(std::vector<std::uint32_t> positions, bool sorted) const {
  if (!sorted) {
    std::stable_sort(positions.begin(), positions.end(), [this](std::uint32_t a, std::uint32_t b) {
      const Row& x = rows_[a];
      const Row& y = rows_[b];
      if (x.date != y.date) return x.date < y.date;
      return x.sequence < y.sequence;
    });
  }
  Journal_entries result;
  result.reserve(positions.size());
  for (std::uint32_t position : positions) result.push_back(entry(position));
  return result;
}

Journal_entries Journal::query(const Book& book, const Account_or_invoice_number& key) const {
  if (!key.is_valid()) return {};
  if (book.is_debtor_account(key)) {
    std::vector<std::uint32_t> positions;
    collect(book, key, positions);
    // Positions from collect follow the journal, not the dates, so they need sorting here.
    return entries_at(std::move(positions), false);
  }
  const Account_slot* s = slot(pack_key(key));
  if (s == nullptr) return {};
  // The slot records whether its entries are in date order, which spares most of the work when
  // they are; entries_at takes its own list, so sorting leaves the slot unchanged.
  return entries_at(s->positions, s->in_date_order);
}

Journal_entries Journal::account_entries(const Book& book, const Account_number& account) const {
  return query(book, Account_or_invoice_number(account));
}

// The sum of the selected entries of one key.
Money Journal::selected_total(const Book& book, const Account_or_invoice_number& key) const {
  Money total;
  if (!key.is_valid()) return total;
  if (book.is_debtor_account(key)) {
    // Adds up the total kept in each invoice slot, without visiting a row.
    for (auto it = accounts_.lower_bound(invoice_bit); it != accounts_.end(); ++it) total += it->second.total;
    return total;
  }
  if (const Account_slot* s = slot(pack_key(key))) total = s->total;
  return total;
}

// An invoice or regular account gives its own total, and a sum account adds up the regular
// accounts in its range. Any other kind of account gives an empty Money.
Money Journal::balance(const Book& book, const Account_or_invoice_number& key) const {
  if (key.is_invoice()) return selected_total(book, key);
  const Layout& layout = book.get_layout();
  const Account_description description = layout.get(key.account());
  if (description.is_regular_account()) return selected_total(book, key);
  Money total;
  if (!description.is_sum_account()) return total;
  auto first = layout.account_descriptions.lower_bound(description.sum_from());
  // The range includes sum_from and stops before the sum account's own number: summing from 1000
  // into 1999 covers 1000 to 1998. Sum accounts inside the range are skipped, as their amounts
  // would otherwise count twice.
  auto last = layout.account_descriptions.lower_bound(description.number);
  for (auto it = first; it != last; ++it) {
    if (it->second.is_regular_account()) total += selected_total(book, Account_or_invoice_number(it->first));
  }
  return total;
}

Money Journal::invoice_balance(const Book& book, const Invoice_number& invoice) const {
  return balance(book, Account_or_invoice_number(invoice));
}

// Adds to `movement` and `balance` without resetting them, so that period_balances can call it for
// one account after another. The slot totals cover all dates, hence the walk through the rows.
void Journal::period_of_selection(const Book& book, const Account_or_invoice_number& key, std::uint32_t first,
                                  std::uint32_t last, Money& movement, Money& balance) const {
  auto add = [&](const Account_slot& s) {
    for (std::uint32_t position : s.positions) {
      const Row& row = rows_[position];
      // For February, with 100 in January, 50 in February and 30 in March, movement becomes 50 and
      // balance 150: earlier rows count in the balance alone, later ones in neither.
      if (row.date > last) continue;
      const Money amount = (row.account_and_validity & amount_valid_bit) ? Money::from_hundredths(row.amount) : Money{};
      balance += amount;
      if (row.date >= first) movement += amount;
    }
  };
  if (!key.is_valid()) return;
  if (book.is_debtor_account(key)) {
    for (auto it = accounts_.lower_bound(invoice_bit); it != accounts_.end(); ++it) add(it->second);
    return;
  }
  if (const Account_slot* s = slot(pack_key(key))) add(*s);
}

void Journal::period_balances(const Book& book, const Account_or_invoice_number& key, const Simple_date& first,
                              const Simple_date& last, Money& movement, Money& balance) const {
  movement = Money{};
  balance = Money{};
  // Packed once, as the rows are compared by packed date; this relies on packed dates sorting as
  // calendar dates do.
  const std::uint32_t from = pack_date(first);
  const std::uint32_t to = pack_date(last);
  if (key.is_invoice()) {
    period_of_selection(book, key, from, to, movement, balance);
    return;
  }
  const Layout& layout = book.get_layout();
  const Account_description description = layout.get(key.account());
  if (description.is_regular_account()) {
    period_of_selection(book, key, from, to, movement, balance);
  } else if (description.is_sum_account()) {
    // The same range as in balance, so both select the same accounts for a sum account.
    auto begin = layout.account_descriptions.lower_bound(description.sum_from());
    auto end = layout.account_descriptions.lower_bound(description.number);
    for (auto it = begin; it != end; ++it) {
      if (it->second.is_regular_account())
        period_of_selection(book, Account_or_invoice_number(it->first), from, to, movement, balance);
    }
  }
}

bool Journal::has_entries_until(const Book& book, const Account_or_invoice_number& key, const Simple_date& date) const {
  const std::uint32_t until = pack_date(date);
  if (book.is_debtor_account(key)) {
    // Invoice keys lie at the end of the map, so walking backwards visits them first and can stop
    // at the first key without the bit.
    for (auto it = accounts_.rbegin(); it != accounts_.rend() && (it->first & invoice_bit); ++it) {
      if (!it->second.positions.empty() && it->second.earliest_date <= until) return true;
    }
    return false;
  }
  const Account_slot* s = slot(pack_key(key));
  // The slot's earliest date settles the question without a look at its rows.
  return s != nullptr && !s->positions.empty() && s->earliest_date <= until;
}

Money Journal::account_balance(const Book& book, const Account_number& account) const {
  return balance(book, Account_or_invoice_number(account));
}

bool Journal::account_has_entries(const Book& book, const Account_number& account) const {
  if (book.is_debtor_account_number(account)) return has_invoice_entries_;
  const Account_slot* s = slot(pack_key(Account_or_invoice_number(account)));
  return s != nullptr && !s->positions.empty();
}

bool Journal::account_has_entries_until(const Book& book, const Account_number& account,
                                        const Simple_date& date) const {
  return has_entries_until(book, Account_or_invoice_number(account), date);
}

// The voucher of the latest row that has a plain one, not the highest number: rows with vouchers
// 12, 15, 14 and then an invoice give 14.
Transaction_number Journal::last_transaction_number() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    if (!(it->transaction & invoice_bit) && it->transaction != 0) return Transaction_number(it->transaction);
  }
  return Transaction_number{};
}

// Each element of voucher_runs_ maps the first number of a used run to its last. With runs 1-5 and
// 8-9, asking from 3 gives 6, from 6 gives 6 and from 8 gives 10. Runs that touch must be kept as
// one, or the number after a run could be in use.
Transaction_number Journal::first_unused_transaction_number(const Transaction_number& from) const {
  if (!from.is_valid()) return {};
  const auto key = static_cast<std::uint32_t>(from.value());
  auto next = voucher_runs_.upper_bound(key);
  if (next == voucher_runs_.begin()) return from;
  // The run before upper_bound is the last one starting at or below the key, the only one that can
  // hold it.
  const std::uint32_t last = std::prev(next)->second;
  if (key > last) return from;
  // Widened before adding, since a 32-bit sum would wrap to zero at the largest value.
  return Transaction_number(std::int64_t{last} + 1);
}

// The date of the last row in the journal, which need not be the latest date in it.
Simple_date Journal::last_entry_date() const {
  if (rows_.empty()) return Simple_date{};
  return entry(rows_.size() - 1).date;
}

}  // namespace sarnik
