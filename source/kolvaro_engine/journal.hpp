#pragma once
// The journal of a book: every posting and comment ever added, numbered
// without gaps, stamped, and indexed by account (or invoice) and by voucher.
// It only grows. A journal is a plain value: the book posts on a copy and puts
// the copy in place once the book's files are written.
//
// Entries are held packed (one fixed-size row each, texts in one shared
// buffer, equal consecutive stamps stored once) so that a book of a million
// lines opens in linear time and modest memory; entry() and the queries hand
// out ordinary Journal_entry values.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/journal_entry.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

class Book;
class Daybook_vouchers;
class Vat_codes;
struct General_settings;
struct Temporary_settings;

// A voucher file attached to the daybook, as the daybook check sees it: the
// key it is attached under (possibly invalid) and the user's file name.
struct Attached_voucher_file {
  Transaction_or_invoice_number transaction_number;
  std::string original_filename;
};

// The attached files of a daybook's voucher list, in its order.
std::vector<Attached_voucher_file> attached_voucher_files(const Daybook_vouchers& vouchers);

// Entries of one account or invoice, ordered by date, then sequence number.
using Journal_entries = std::vector<Journal_entry>;

class Journal {
 public:
  // A refusal of the daybook check. The text is "Kassekladde linje <n>: " and
  // the message, or the message alone when the line number is 0.
  class daybook_error : public std::runtime_error {
   public:
    daybook_error(const std::string& message, std::uint32_t line_number);
    std::uint32_t line_number;
  };
  // "Bilagsnummer <n> er allerede benyttet."
  class transaction_number_reused : public daybook_error {
   public:
    transaction_number_reused(const Transaction_or_invoice_number& number, std::uint32_t line_number);
  };
  // "Postering på første eller sidste dag i regnskabsåret bør forbeholdes revisor"
  class first_day_last_day_error : public daybook_error {
   public:
    explicit first_day_last_day_error(std::uint32_t line_number);
  };
  // A voucher older than the settings allow.
  class late_entry : public daybook_error {
   public:
    late_entry(const std::string& message, std::uint32_t line_number);
  };

  // Entries handed out by value, in the order added.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Journal_entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Journal_entry;

    const_iterator() = default;
    const_iterator(const Journal* journal, std::size_t position) : journal_(journal), position_(position) {}
    Journal_entry operator*() const { return journal_->entry(position_); }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++position_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.position_ == b.position_;
    }

   private:
    const Journal* journal_ = nullptr;
    std::size_t position_ = 0;
  };

  // Empty: no entries, the book balance a valid zero, dates unset.
  Journal();

  // ---- The entries

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The entry at a position (0 is the first added). Precondition: position < size().
  Journal_entry entry(std::size_t position) const;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, rows_.size()); }

  // Invalid while the journal is empty.
  Sequence_number last_sequence_number() const { return Sequence_number(last_sequence_); }
  // The latest date of any posting entry; unset while there is none.
  Simple_date latest_date() const;
  Simple_date latest_entry_date() const { return latest_date(); }
  // The date of the posting entry added last; unset while there is none.
  Simple_date balancing_date() const;
  // The sum of all posting entries.
  Money book_balance() const { return book_balance_; }
  // Whether any entry was posted on an invoice number.
  bool has_invoice_entries() const { return has_invoice_entries_; }

  // Positions of the entries filed under a voucher or invoice key, in the
  // order added.
  std::vector<std::size_t> transaction_entries(const Transaction_or_invoice_number& key) const;
  // Every valid voucher and invoice key that occurs in the journal.
  std::set<Transaction_or_invoice_number> transaction_numbers() const;
  // The highest invoice number under which entries are filed (voucher keys
  // do not count); invalid when none is. Read from the key index, in
  // constant time.
  Invoice_number highest_invoice_number() const;
  std::set<Transaction_or_invoice_number> used_numbers() const { return transaction_numbers(); }

  // Room for this many more entries and bytes of text, so that reading a
  // big file does not move what it has read again and again.
  void reserve(std::size_t entries, std::size_t text_bytes);

  // ---- The way back

  // What roll_back needs to drop the entries added after it was taken: the
  // sizes and the few running figures, not the entries (cheap to take).
  class Mark {
   private:
    friend class Journal;
    struct Slot_figures {
      std::uint32_t key;
      std::size_t positions;
      bool in_date_order;
      std::uint32_t earliest_date;
      Money total;
    };
    std::size_t rows = 0;
    std::size_t texts = 0;
    std::size_t stamps = 0;
    std::uint32_t last_sequence = 0;
    std::uint32_t latest_date = 0;
    std::uint32_t balancing_date = 0;
    Money book_balance;
    bool has_invoice_entries = false;
    std::vector<Slot_figures> slots;  // by key
  };
  Mark mark() const;
  // Drops every entry appended since `mark` was taken, so that the journal is
  // as it was then: a posting made on the journal itself is taken back when
  // its files could not be written. Precondition: only appends since (the
  // journal only grows). Out of memory on the way back is fatal.
  void roll_back(const Mark& mark) noexcept;

  // ---- The daybook check

  // Whether the daybook and its voucher files can be posted, and the postings
  // they give: voucher by voucher, each line's postings in the order account,
  // VAT, counter account. Refusals are daybook_error (or a derived kind) and,
  // for a voucher file of a voucher that exists nowhere, std::runtime_error.
  // With a warning sink the warnings are written to it as paragraphs ending in
  // a blank line. Changes nothing.
  std::vector<Posting> check(const Book& book, const std::vector<Daybook_entry>& daybook,
                             const std::vector<Attached_voucher_file>& voucher_files,
                             const Invoices& invoices, const Invoice_number& new_invoice,
                             const Vat_codes& vat_codes, const Simple_date& first_day,
                             const Simple_date& last_day, const General_settings& general_settings,
                             const Temporary_settings& temporary_settings, std::ostream* warnings) const;

  // The same with the daybook's own voucher list.
  std::vector<Posting> check(const Book& book, const std::vector<Daybook_entry>& daybook,
                             const Daybook_vouchers& voucher_files, const Invoices& invoices,
                             const Invoice_number& new_invoice, const Vat_codes& vat_codes,
                             const Simple_date& first_day, const Simple_date& last_day,
                             const General_settings& general_settings, const Temporary_settings& temporary_settings,
                             std::ostream* warnings) const {
    return check(book, daybook, attached_voucher_files(voucher_files), invoices, new_invoice, vat_codes, first_day,
                 last_day, general_settings, temporary_settings, warnings);
  }

  // The settlement warnings of a posting of `amount` on invoice `invoice`
  // (line `line_number`, voucher `voucher`), against the running balances of
  // this daybook, which it updates.
  void check_invoice_settlement(const Book& book, const Invoices& invoices,
                                const Transaction_or_invoice_number& voucher, const Invoice_number& invoice,
                                const Money& amount, std::map<Invoice_number, Money>& running_balances,
                                std::uint32_t line_number, std::ostream& warnings) const;

  // ---- Posting

  // Checks the daybook again (without warnings) and posts it: every posting
  // gets the next sequence number and one common stamp, and every daybook
  // line, blank ones too, is appended to `posted_lines` with that stamp, its
  // texts as the file gives them back (daybook_entry_as_stored).
  // Raises what the check raises, and daybook_error (line 0) when the
  // sequence numbers would run out; nothing is changed then.
  void add(const Book& book, const std::vector<Daybook_entry>& daybook,
           const std::vector<Attached_voucher_file>& voucher_files,
           std::vector<Journaled_daybook_entry>& posted_lines, const Invoices& invoices,
           const Invoice_number& new_invoice, const Vat_codes& vat_codes, const Simple_date& first_day,
           const Simple_date& last_day, const General_settings& general_settings,
           const Temporary_settings& temporary_settings);

  // The same with the daybook's own voucher list.
  void add(const Book& book, const std::vector<Daybook_entry>& daybook, const Daybook_vouchers& voucher_files,
           std::vector<Journaled_daybook_entry>& posted_lines, const Invoices& invoices,
           const Invoice_number& new_invoice, const Vat_codes& vat_codes, const Simple_date& first_day,
           const Simple_date& last_day, const General_settings& general_settings,
           const Temporary_settings& temporary_settings) {
    add(book, daybook, attached_voucher_files(voucher_files), posted_lines, invoices, new_invoice, vat_codes,
        first_day, last_day, general_settings, temporary_settings);
  }

  // Throws daybook_error "Posteringsjournalen er fuld: der er ikke flere
  // sekvensnumre" (line 0) unless `count` more entries can be numbered.
  void check_sequence_numbers_left(std::size_t count) const;

  // Appends one posting as the next entry with the given stamp; the text and
  // the stamp are stored as the journal file gives them back
  // (csv::read_back_field). Precondition: a sequence number is left.
  void add_posting(const Posting& posting, const std::string& stamp);

  // Appends an entry and files it in the indexes. A posting entry whose date
  // differs from the balancing date while the postings so far do not sum to
  // zero is an internal inconsistency (fatal). It does not touch
  // last_sequence_number: the callers set it. An amount sum that would
  // overflow throws before anything changes; running out of memory midway
  // leaves a journal fit only to be dropped (callers post on copies).
  void append(const Journal_entry& entry);
  // Sets the sequence number of the last entry (the reader and the posting
  // operations do so after each append).
  void set_last_sequence_number(const Sequence_number& number) { last_sequence_ = static_cast<std::uint32_t>(number.value()); }

  // "<UTC time, whole seconds>Z|<user>|<computer>", as the journal file gives
  // it back (csv::read_back_field). Precondition: the book is valid.
  static std::string user_stamp(const Book& book);

  // Appends a comment dated today under the key (an invalid key: a comment on
  // the book as a whole), its text as the journal file gives it back
  // (csv::read_back_field: a name of 256 characters in it is cut with the
  // comment, in memory as in the file). A valid key without entries is an internal
  // inconsistency (fatal). Throws std::runtime_error when the sequence
  // numbers have run out.
  void add_comment(const Book& book, const std::string& text, const Transaction_or_invoice_number& key);

  // ---- Queries

  // The entries of a key: none for an invalid key; for the debtor collective
  // account every entry posted on an invoice; else the key's own entries.
  Journal_entries query(const Book& book, const Account_or_invoice_number& key) const;
  Journal_entries account_entries(const Book& book, const Account_number& account) const;
  // Whether entries are filed under the voucher or invoice key.
  bool transaction_exists(const Transaction_or_invoice_number& key) const;
  // An invoice key or a regular account: the sum of its entries; a sum
  // account: the sum of the balances of the regular accounts from its sum-from
  // up to (not including) itself; otherwise (text account, unknown account)
  // an invalid zero. Invalid zero too when nothing was added.
  Money balance(const Book& book, const Account_or_invoice_number& key) const;
  Money invoice_balance(const Book& book, const Invoice_number& invoice) const;
  // Movement within first..last (both included) and balance at `last`, summed
  // like balance(). Both start as invalid zeros.
  void period_balances(const Book& book, const Account_or_invoice_number& key, const Simple_date& first,
                       const Simple_date& last, Money& movement, Money& balance) const;
  // Whether the key has an entry dated on or before the date.
  bool has_entries_until(const Book& book, const Account_or_invoice_number& key, const Simple_date& date) const;

  Money account_balance(const Book& book, const Account_number& account) const;
  Money entries_for_account(const Book& book, const Account_number& account) const {
    return account_balance(book, account);
  }
  // For the debtor collective account: whether anything was posted on an
  // invoice; otherwise whether the account has entries.
  bool account_has_entries(const Book& book, const Account_number& account) const;
  bool account_has_entries_until(const Book& book, const Account_number& account, const Simple_date& date) const;
  // The voucher number of the last entry that has a valid one (invoice keys
  // passed over); invalid when none has.
  Transaction_number last_transaction_number() const;
  // The first voucher number from `from` upwards under which no entry is
  // filed (invoice keys do not count); invalid for an invalid `from` and when
  // every number from it up to 99999999 is used. Logarithmic in the number
  // of runs of consecutive voucher numbers in use.
  Transaction_number first_unused_transaction_number(const Transaction_number& from) const;
  // The date of the last entry; unset for an empty journal.
  Simple_date last_entry_date() const;

  // Entry by entry, index by index.
  friend bool operator==(const Journal& a, const Journal& b);

 private:
  friend class Journal_reader;

  // One entry, packed into 32 bytes. Keys: bit 31 marks an invoice, the low
  // bits hold the number (0: invalid), so the unsigned order is the key
  // order; the account word also carries the amount's validity in bit 30.
  // Dates: year << 9 | month << 5 | day (0: unset), again order-preserving.
  // A text is where its offset points (packed_text.hpp); an entry with the
  // text of the entry before it shares that one.
  struct Row {
    std::uint32_t sequence;
    std::uint32_t transaction;
    std::uint32_t account_and_validity;
    std::uint32_t date;
    std::uint32_t text_offset;
    std::uint32_t stamp;
    std::int64_t amount;
  };
  static_assert(sizeof(Row) == 32);

  // The entries of one account or invoice key.
  struct Account_slot {
    std::vector<std::uint32_t> positions;  // in the order added
    bool in_date_order = true;             // positions also ascend by date, then sequence
    std::uint32_t earliest_date = 0;       // of any entry in the slot
    Money total;                           // sum of the amounts, validity or-ed
    friend bool operator==(const Account_slot&, const Account_slot&) = default;
  };

  void append_row(std::uint32_t sequence, std::string_view stamp, std::uint32_t transaction, std::uint32_t date,
                  std::string_view text, std::uint32_t account, const Money& amount);
  std::uint32_t store_text(std::string_view text);
  std::uint32_t store_stamp(std::string_view stamp);
  void index_transaction(std::uint32_t key, std::uint32_t position);
  void note_voucher_number(std::uint32_t key);
  std::uint32_t next_sequence() const;

  const Account_slot* slot(std::uint32_t key) const;
  void collect(const Book& book, const Account_or_invoice_number& key, std::vector<std::uint32_t>& positions) const;
  Journal_entries entries_at(std::vector<std::uint32_t> positions, bool sorted) const;
  Money selected_total(const Book& book, const Account_or_invoice_number& key) const;
  void period_of_selection(const Book& book, const Account_or_invoice_number& key, std::uint32_t first,
                           std::uint32_t last, Money& movement, Money& balance) const;

  std::vector<Row> rows_;
  std::string texts_;                  // the texts, back to back, each after its length
  std::vector<std::string> stamps_;    // distinct consecutive stamps
  std::uint32_t last_sequence_ = 0;
  std::uint32_t latest_date_ = 0;
  std::uint32_t balancing_date_ = 0;
  Money book_balance_;
  bool has_invoice_entries_ = false;
  std::map<std::uint32_t, Account_slot> accounts_;
  // (key << 32 | position), sorted; keys appended out of order wait in
  // pending_ until it is worth merging them in.
  std::vector<std::uint64_t> by_transaction_;
  std::set<std::uint64_t> pending_transactions_;
  // The voucher numbers in use as runs of consecutive numbers, first -> last.
  std::map<std::uint32_t, std::uint32_t> voucher_runs_;
};

// Packed forms of the keys and dates, in the journal's own order.
std::uint32_t pack_key(const Account_or_invoice_number& key);
std::uint32_t pack_key(const Transaction_or_invoice_number& key);
std::uint32_t pack_date(const Simple_date& date);

}  // namespace sarnik
