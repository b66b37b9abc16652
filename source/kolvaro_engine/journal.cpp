/*
 * Appends postings and comments to a packed in-memory journal and reads them back as ordinary
 * entries. add validates a whole daybook before it changes anything, then hands the postings one
 * by one to add_posting; that, append and add_comment all end in append_row, which writes the row
 * and updates the account slots, the voucher index and the running balance. Voucher lookups read
 * two sorted collections together, a main vector and a small set of late arrivals, so any code
 * that uses one must use the other too. mark records sizes and running figures before a posting,
 * and roll_back cuts everything back to them. Sequence numbers are set by the callers after a
 * successful append, not by append_row.
 */
#include "kolvaro_engine/journal.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

#include "foundation/contract.hpp"
#include "foundation/csv.hpp"
#include "foundation/environment.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/memory_advice.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/packed_text.hpp"

namespace sarnik {

namespace {

constexpr std::uint32_t invoice_bit = 0x80000000u;
// Shares a word with the account key, so account and invoice numbers must stay below 2^30; a
// larger one would be read back as a valid amount on another number.
constexpr std::uint32_t amount_valid_bit = 0x40000000u;

std::string with_line_prefix(const std::string& message, std::uint32_t line_number) {
  if (line_number == 0) return message;
  return "Kassekladde linje " + std::to_string(line_number) + ": " + message;
}

Simple_date unpack_date(std::uint32_t packed) {
  if (packed == 0) return Simple_date{};
  return Simple_date(static_cast<int>(packed >> 9), static_cast<int>((packed >> 5) & 15u),
                     static_cast<int>(packed & 31u));
}

// The validity bit must be masked off before the call, because without the invoice bit the whole
// word is taken as the account number.
Account_or_invoice_number unpack_account(std::uint32_t packed) {
  if (packed & invoice_bit) return Account_or_invoice_number(Invoice_number(packed & ~invoice_bit));
  return Account_or_invoice_number(Account_number(packed));
}

Transaction_or_invoice_number unpack_transaction(std::uint32_t packed) {
  if (packed & invoice_bit) return Transaction_or_invoice_number(Invoice_number(packed & ~invoice_bit));
  return Transaction_or_invoice_number(Transaction_number(packed));
}

}  // namespace

std::uint32_t pack_key(const Account_or_invoice_number& key) {
  return (key.is_invoice() ? invoice_bit : 0u) | static_cast<std::uint32_t>(key.value());
}

std::uint32_t pack_key(const Transaction_or_invoice_number& key) {
  return (key.is_invoice() ? invoice_bit : 0u) | static_cast<std::uint32_t>(key.value());
}

// For example 15 March 2024 gives 2024 * 512 + 3 * 32 + 15 = 1036399. Since the year sits highest
// and the day lowest, packed dates can be compared as plain integers, and an unset date sorts
// before every set one.
std::uint32_t pack_date(const Simple_date& date) {
  if (!date.is_set()) return 0;
  return static_cast<std::uint32_t>(date.year()) << 9 | static_cast<std::uint32_t>(date.month()) << 5 |
         static_cast<std::uint32_t>(date.day());
}

// ---- Failures of the daybook check

Journal::daybook_error::daybook_error(const std::string& message, std::uint32_t line)
    : std::runtime_error(with_line_prefix(message, line)), line_number(line) {}

Journal::transaction_number_reused::transaction_number_reused(const Transaction_or_invoice_number& number,
                                                              std::uint32_t line)
    : daybook_error("Bilagsnummer " + number.to_string() + " er allerede benyttet.", line) {}

Journal::first_day_last_day_error::first_day_last_day_error(std::uint32_t line)
    : daybook_error("Postering på første eller sidste dag i regnskabsåret bør forbeholdes revisor", line) {}

Journal::late_entry::late_entry(const std::string& message, std::uint32_t line) : daybook_error(message, line) {}

// ---- Entries

Journal::Journal() : book_balance_(Money::from_hundredths(0)) {}

Journal_entry Journal::entry(std::size_t position) const {
  PRECONDITION(position < rows_.size());
  const Row& row = rows_[position];
  Journal_entry e;
  e.sequence_number = Sequence_number(row.sequence);
  e.stamp = stamps_[row.stamp];
  e.transaction_number = unpack_transaction(row.transaction);
  e.date = unpack_date(row.date);
  const char* text = texts_.data() + row.text_offset;
  e.text = next_packed_text(text);
  e.account = unpack_account(row.account_and_validity & ~amount_valid_bit);
  // Without the bit the amount stays as Journal_entry's default, so a comment does not come back
  // as a posting of zero.
  if (row.account_and_validity & amount_valid_bit) e.amount = Money::from_hundredths(row.amount);
  return e;
}

Simple_date Journal::latest_date() const { return unpack_date(latest_date_); }
Simple_date Journal::balancing_date() const { return unpack_date(balancing_date_); }

// Both figures are added to what is already held. The advice is given for the full capacity, not
// the current size, because the room is expected to be filled.
void Journal::reserve(std::size_t entries, std::size_t text_bytes) {
  rows_.reserve(rows_.size() + entries);
  texts_.reserve(texts_.size() + text_bytes);
  by_transaction_.reserve(by_transaction_.size() + entries);
  advise_filled_whole(rows_.data(), rows_.capacity() * sizeof(Row));
  advise_filled_whole(texts_.data(), texts_.capacity());
  advise_filled_whole(by_transaction_.data(), by_transaction_.capacity() * sizeof(std::uint64_t));
}

// The cost follows the number of accounts and invoices in use, not the number of entries. The
// slots are copied in the map's ascending key order, which roll_back relies on.
Journal::Mark Journal::mark() const {
  Mark m;
  m.rows = rows_.size();
  m.texts = texts_.size();
  m.stamps = stamps_.size();
  m.last_sequence = last_sequence_;
  m.latest_date = latest_date_;
  m.balancing_date = balancing_date_;
  m.book_balance = book_balance_;
  m.has_invoice_entries = has_invoice_entries_;
  m.slots.reserve(accounts_.size());
  for (const auto& [key, slot] : accounts_)
    m.slots.push_back({key, slot.positions.size(), slot.in_date_order, slot.earliest_date, slot.total});
  return m;
}

void Journal::roll_back(const Mark& m) noexcept {
  PRECONDITION(m.rows <= rows_.size() && m.texts <= texts_.size() && m.stamps <= stamps_.size());
  try {
    // Must be worked out before the resize below, which makes the two sizes equal.
    const bool dropped = m.rows < rows_.size();
    rows_.resize(m.rows);
    texts_.resize(m.texts);
    stamps_.resize(m.stamps);
    last_sequence_ = m.last_sequence;
    latest_date_ = m.latest_date;
    balancing_date_ = m.balancing_date;
    book_balance_ = m.book_balance;
    has_invoice_entries_ = m.has_invoice_entries;
    // Slots made since go; the others get their figures back.
    auto figures = m.slots.begin();
    // Both the map and the saved figures ascend by key, so one pass pairs them. With saved keys 10
    // and 30 and present keys 10, 20 and 30, slot 20 finds figure 30 waiting and is erased, while
    // 10 and 30 are restored.
    for (auto it = accounts_.begin(); it != accounts_.end();) {
      while (figures != m.slots.end() && figures->key < it->first) ++figures;
      if (figures == m.slots.end() || figures->key != it->first) {
        it = accounts_.erase(it);
        continue;
      }
      Account_slot& slot = it->second;
      // Positions are only ever added at the end, so cutting the list to its old length removes
      // just the later ones.
      slot.positions.resize(figures->positions);
      slot.in_date_order = figures->in_date_order;
      slot.earliest_date = figures->earliest_date;
      slot.total = figures->total;
      ++it;
    }
    if (!dropped) return;
    // The low 32 bits of an item are its row position, so everything from m.rows upwards belongs
    // to a dropped row. Both collections are filtered, since a merge after the mark may have moved
    // items from the pending set to the main index.
    const auto added = [&](std::uint64_t item) { return (item & 0xFFFFFFFFu) >= m.rows; };
    std::erase_if(by_transaction_, added);
    std::erase_if(pending_transactions_, added);
    // The runs of voucher numbers, again from the keys that stay (in key
    // order in both indexes).
    voucher_runs_.clear();
    // A run does not remember which numbers joined it or when, so it cannot simply be shortened; a
    // voucher number may also still be used by an older row.
    std::vector<std::uint64_t> pending(pending_transactions_.begin(), pending_transactions_.end());
    std::vector<std::uint64_t> all;
    all.reserve(by_transaction_.size() + pending.size());
    std::merge(by_transaction_.begin(), by_transaction_.end(), pending.begin(), pending.end(),
               std::back_inserter(all));
    // Equal keys lie next to each other in the merged list, so comparing with the previous one
    // notes each number once. Starting at 0 skips key 0, which note_voucher_number ignores anyway.
    std::uint32_t previous = 0;
    for (const std::uint64_t item : all) {
      const auto key = static_cast<std::uint32_t>(item >> 32);
      if (key != previous) note_voucher_number(key);
      previous = key;
    }
  } catch (const std::bad_alloc&) {
    fatal_internal_error("Ikke nok hukommelse til at fortryde en bogføring");
  }
}

// Returns the offset of the text in the shared buffer. Only the last row's text is compared, so a
// text that returns after a different one is stored again.
std::uint32_t Journal::store_text(std::string_view text) {
  // The postings of one daybook line share its text: it is kept once.
  if (!rows_.empty()) {
    const char* last = texts_.data() + rows_.back().text_offset;
    if (next_packed_text(last) == text) return rows_.back().text_offset;
  }
  // Offsets are 32 bits wide, so the buffer must stay within that range. The test comes before the
  // append, so a refused text leaves the buffer unchanged.
  if (text.size() + 8 > std::numeric_limits<std::uint32_t>::max() - texts_.size())
    throw std::runtime_error("Posteringsjournalen er for stor");
  auto offset = static_cast<std::uint32_t>(texts_.size());
  append_packed_text(texts_, text);
  return offset;
}

// Only the latest stamp is compared: stamps A, A, B, A get the indexes 0, 0, 1, 2.
std::uint32_t Journal::store_stamp(std::string_view stamp) {
  if (stamps_.empty() || stamps_.back() != stamp) stamps_.emplace_back(stamp);
  return static_cast<std::uint32_t>(stamps_.size() - 1);
}

// Keeps the runs disjoint and never adjacent, so two runs that come to touch are joined at once.
// Invoice keys and key 0 are left out. With runs 5-7 and 9-9, adding 8 extends the first to 5-9
// and erases the second.
void Journal::note_voucher_number(std::uint32_t key) {
  if (key == 0 || (key & invoice_bit) != 0) return;
  // The first run starting after the key; the run before it is the only one that can contain the
  // key or end just below it.
  auto next = voucher_runs_.upper_bound(key);
  const bool joins_next = next != voucher_runs_.end() && next->first == key + 1;
  if (next != voucher_runs_.begin()) {
    auto run = std::prev(next);
    if (key <= run->second) return;
    if (key == run->second + 1) {
      run->second = joins_next ? next->second : key;
      if (joins_next) voucher_runs_.erase(next);
      return;
    }
  }
  if (joins_next) {
    // The start of a run is its map key and cannot be changed in place, so the run is erased and
    // entered again from the new start. Its end has to be copied out before the erase.
    const std::uint32_t last = next->second;
    voucher_runs_.erase(next);
    voucher_runs_.emplace(key, last);
    return;
  }
  voucher_runs_.emplace(key, key);
}

void Journal::index_transaction(std::uint32_t key, std::uint32_t position) {
  note_voucher_number(key);
  // The key fills the high half, so items sort by key first and then by position: key 12 at
  // position 3 becomes 12 * 2^32 + 3 = 51539607555. Positions differ, so no two items are equal.
  std::uint64_t item = static_cast<std::uint64_t>(key) << 32 | position;
  // Numbers that arrive in ascending order take this cheap path, even while older items wait in
  // the pending set.
  if (by_transaction_.empty() || by_transaction_.back() < item) {
    by_transaction_.push_back(item);
    return;
  }
  pending_transactions_.insert(item);
  // Merging costs the whole index; doing it only when the pending set has
  // grown by a fixed share keeps every append amortised logarithmic.
  if (pending_transactions_.size() > std::max<std::size_t>(1024, by_transaction_.size() / 8)) {
    std::vector<std::uint64_t> merged;
    merged.reserve(by_transaction_.size() + pending_transactions_.size());
    std::merge(by_transaction_.begin(), by_transaction_.end(), pending_transactions_.begin(),
               pending_transactions_.end(), std::back_inserter(merged));
    by_transaction_.swap(merged);
    pending_transactions_.clear();
  }
}

// The one place where a row is written. Text and stamp are stored before the row is pushed,
// because store_text looks at the row that is last at that moment.
void Journal::append_row(std::uint32_t sequence, std::string_view stamp, std::uint32_t transaction,
                         std::uint32_t date, std::string_view text, std::uint32_t account, const Money& amount) {
  const auto position = static_cast<std::uint32_t>(rows_.size());
  // An entry counts as a posting if it has a valid amount or names an account or invoice. A
  // comment has neither, so it passes the balance check below and leaves the balance and both
  // posting dates alone.
  const bool posting = amount.is_valid() || (account & ~invoice_bit) != 0;
  // The date may change only when the postings so far sum to zero. After 100.00 posted on 15
  // March, a posting dated 16 March is fatal until -100.00 has been posted on the 15th.
  if (posting && date != balancing_date_ && !book_balance_.is_null())
    fatal_internal_error("Ubalance i posterinsjournal, dato: " + unpack_date(date).to_string() + ", index " +
                         std::to_string(position));
  // Creates the slot on first use. Comments without an account all gather in the slot of key 0.
  Account_slot& slot = accounts_[account];
  // Both sums first: an overflow must leave the journal as it was.
  const Money new_balance = posting ? book_balance_ + amount : book_balance_;
  const Money new_total = slot.total + amount;
  const std::uint32_t text_offset = store_text(text);
  if (posting) {
    balancing_date_ = date;
    book_balance_ = new_balance;
  }
  Row row{};
  row.sequence = sequence;
  row.transaction = transaction;
  row.account_and_validity = account | (amount.is_valid() ? amount_valid_bit : 0u);
  row.date = date;
  row.text_offset = text_offset;
  row.stamp = store_stamp(stamp);
  row.amount = amount.hundredths();
  rows_.push_back(row);

  // Comparing with the slot's last row is enough, since the flag tells whether each neighbouring
  // pair is in order. One entry dated 15 March after one of 16 March clears it, and later appends
  // do not set it again.
  if (!slot.positions.empty()) {
    const Row& previous = rows_[slot.positions.back()];
    if (date < previous.date || (date == previous.date && sequence < previous.sequence)) slot.in_date_order = false;
    slot.earliest_date = std::min(slot.earliest_date, date);
  } else {
    slot.earliest_date = date;
  }
  slot.positions.push_back(position);
  slot.total = new_total;

  index_transaction(transaction, position);
  if (posting && date > latest_date_) latest_date_ = date;
  if (account & invoice_bit) has_invoice_entries_ = true;
}

void Journal::append(const Journal_entry& e) {
  append_row(static_cast<std::uint32_t>(e.sequence_number.value()), e.stamp, pack_key(e.transaction_number),
             pack_date(e.date), e.text, pack_key(e.account), e.amount);
}

// Sequence number 0 stands for an empty journal, so the first number is given directly. The
// callers treat a result of 0 as no number left.
std::uint32_t Journal::next_sequence() const {
  if (last_sequence_ == 0) return 1;
  return static_cast<std::uint32_t>(Sequence_number(last_sequence_).next().value());
}

void Journal::add_posting(const Posting& posting, const std::string& stamp) {
  const std::uint32_t sequence = next_sequence();
  PRECONDITION(sequence != 0);
  append_row(sequence, csv::read_back_field(stamp), pack_key(posting.transaction_number), pack_date(posting.date),
             csv::read_back_field(posting.text), pack_key(posting.account), posting.amount);
  // Set only after the append has returned, so an append that throws does not use up the number.
  last_sequence_ = sequence;
}

std::vector<std::size_t> Journal::transaction_entries(const Transaction_or_invoice_number& key) const {
  // All items of one key lie between low and high: key 7 covers 7 * 2^32 up to 8 * 2^32 - 1,
  // whatever the position.
  const std::uint64_t low = static_cast<std::uint64_t>(pack_key(key)) << 32;
  const std::uint64_t high = low | 0xFFFFFFFFu;
  std::vector<std::size_t> result;
  auto first = std::lower_bound(by_transaction_.begin(), by_transaction_.end(), low);
  for (auto it = first; it != by_transaction_.end() && *it <= high; ++it) result.push_back(*it & 0xFFFFFFFFu);
  auto pending = pending_transactions_.lower_bound(low);
  if (pending != pending_transactions_.end() && *pending <= high) {
    const std::size_t main_count = result.size();
    for (; pending != pending_transactions_.end() && *pending <= high; ++pending)
      result.push_back(*pending & 0xFFFFFFFFu);
    // Each part is already ascending, so merging them gives the order in which the entries were
    // added, whichever collection they came from.
    std::inplace_merge(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(main_count), result.end());
  }
  return result;
}

bool Journal::transaction_exists(const Transaction_or_invoice_number& key) const {
  const std::uint64_t low = static_cast<std::uint64_t>(pack_key(key)) << 32;
  const std::uint64_t high = low | 0xFFFFFFFFu;
  // The first item not below low is either one of this key's or proves that the main index has
  // none. An invalid key packs to 0 and so matches comments on the book as a whole; callers that
  // need a real voucher test is_valid first.
  auto it = std::lower_bound(by_transaction_.begin(), by_transaction_.end(), low);
  if (it != by_transaction_.end() && *it <= high) return true;
  auto pending = pending_transactions_.lower_bound(low);
  return pending != pending_transactions_.end() && *pending <= high;
}

Invoice_number Journal::highest_invoice_number() const {
  // Invoice keys carry the top bit, so they sort after every voucher key and
  // the highest key of the index is the highest invoice, when there is one.
  std::uint64_t highest = by_transaction_.empty() ? 0 : by_transaction_.back();
  if (!pending_transactions_.empty()) highest = std::max(highest, *pending_transactions_.rbegin());
  const auto key = static_cast<std::uint32_t>(highest >> 32);
  // A highest key without the invoice bit means that no invoice is filed at all, and an invoice
  // key with number 0 is not a valid number.
  if ((key & invoice_bit) == 0 || (key & ~invoice_bit) == 0) return {};
  return Invoice_number(key & ~invoice_bit);
}

std::set<Transaction_or_invoice_number> Journal::transaction_numbers() const {
  std::set<std::uint32_t> keys;
  std::uint32_t previous = 0;
  for (std::uint64_t item : by_transaction_) {
    auto key = static_cast<std::uint32_t>(item >> 32);
    // The index is sorted, so repeats are neighbours and most set lookups are avoided. Key 0 needs
    // no entry, as it is left out of the result below.
    if (key != previous) keys.insert(key);
    previous = key;
  }
  for (std::uint64_t item : pending_transactions_) keys.insert(static_cast<std::uint32_t>(item >> 32));
  std::set<Transaction_or_invoice_number> result;
  for (std::uint32_t key : keys) {
    if ((key & ~invoice_bit) != 0) result.insert(result.end(), unpack_transaction(key));
  }
  return result;
}

// Compares entries as they are handed out rather than the packed rows, and the set of keys rather
// than the two collections, because equal journals may have merged their pending items at
// different times.
bool operator==(const Journal& a, const Journal& b) {
  if (a.size() != b.size() || a.last_sequence_ != b.last_sequence_ || a.latest_date_ != b.latest_date_ ||
      a.balancing_date_ != b.balancing_date_ || !(a.book_balance_ == b.book_balance_) ||
      a.has_invoice_entries_ != b.has_invoice_entries_ || a.accounts_ != b.accounts_)
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a.entry(i) == b.entry(i))) return false;
  }
  return a.transaction_numbers() == b.transaction_numbers();
}

// ---- Posting

std::string Journal::user_stamp(const Book& book) {
  check_precondition(book.is_valid(), "cget_user_files", "is_valid()");
  return csv::read_back_field(utc().to_string() + "Z|" + user_name() + "|" + computer_name());
}

void Journal::add(const Book& book, const std::vector<Daybook_entry>& daybook,
                  const std::vector<Attached_voucher_file>& voucher_files,
                  std::vector<Journaled_daybook_entry>& posted_lines, const Invoices& invoices,
                  const Invoice_number& new_invoice, const Vat_codes& vat_codes, const Simple_date& first_day,
                  const Simple_date& last_day, const General_settings& general_settings,
                  const Temporary_settings& temporary_settings) {
  // Gives the complete list of postings or throws, so a refused daybook leaves both the journal
  // and posted_lines untouched.
  const std::vector<Posting> postings = check(book, daybook, voucher_files, invoices, new_invoice, vat_codes,
                                              first_day, last_day, general_settings, temporary_settings, nullptr);
  // Refusing here, before anything is appended, keeps the journal file one
  // that reads back.
  check_sequence_numbers_left(postings.size());
  // Taken once before the loop, so that the clock cannot give the entries and lines of one daybook
  // different stamps.
  const std::string stamp = user_stamp(book);
  for (const Posting& posting : postings) add_posting(posting, stamp);
  posted_lines.reserve(posted_lines.size() + daybook.size());
  for (const Daybook_entry& line : daybook)
    posted_lines.push_back(Journaled_daybook_entry{daybook_entry_as_stored(line), stamp});
  check_postcondition(book_balance_.is_null(), "add", "book_balance.is_null()");
}

void Journal::check_sequence_numbers_left(std::size_t count) const {
  // The numbers end at 999999.
  if (static_cast<std::uint64_t>(last_sequence_) + count > static_cast<std::uint64_t>(Sequence_number::upper_bound))
    throw daybook_error("Posteringsjournalen er fuld: der er ikke flere sekvensnumre", 0);
}

void Journal::add_comment(const Book& book, const std::string& text, const Transaction_or_invoice_number& key) {
  if (key.is_valid() && !transaction_exists(key))
    fatal_internal_error("Tilføjelse af kommentar til ikke-eksisterende bilag!");
  const std::uint32_t sequence = next_sequence();
  if (sequence == 0) throw std::runtime_error("Posteringsjournalen er fuld: der er ikke flere sekvensnumre");
  const std::string stamp = user_stamp(book);
  // The empty account key and the invalid amount are what make append_row treat this as a comment,
  // so today's date does not become the latest or balancing date.
  append_row(sequence, stamp, pack_key(key), pack_date(Simple_date::today()), csv::read_back_field(text),
             pack_key(Account_or_invoice_number{}), Money{});
  last_sequence_ = sequence;
}

}  // namespace sarnik
