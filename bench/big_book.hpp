#pragma once
// A generator of big books for the benchmarks: a chart of 50 regular accounts
// and a few sums, and a journal of two-line vouchers spread over one year,
// posted in batches that share a stamp as real postings do.
#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "kolvaro_engine/layout.hpp"

namespace sarnik::bench {

inline constexpr int regular_account_count = 50;

// Account k (0..49) is number 1000 + 10 k: income for k < 10, expense below
// 25, asset below 40, liability above; sum accounts close each group.
inline int account_number_of(int k) { return 1000 + 10 * k; }

inline Layout big_book_chart() {
  Layout layout;
  for (int k = 0; k < regular_account_count; ++k) {
    const Account_type type = k < 10 ? Account_type::income
                              : k < 25 ? Account_type::expense
                              : k < 40 ? Account_type::asset
                                       : Account_type::liability;
    layout.add_account(Account_description(Account_number{account_number_of(k)}, "Konto " + std::to_string(k), type,
                                           std::string{}, "-", Account_number{}, false, ERST_account_number{}));
  }
  const struct {
    int number;
    int from;
    Account_type type;
    const char* name;
  } sums[] = {{1099, 1000, Account_type::sum_income, "Indtægter"},
              {1249, 1100, Account_type::sum_expenses, "Omkostninger"},
              {1399, 1250, Account_type::sum_assets, "Aktiver"},
              {1499, 1400, Account_type::sum_liabilities, "Passiver"},
              {1999, 1000, Account_type::sum_check, "Kontrol"}};
  for (const auto& s : sums)
    layout.add_account(Account_description(Account_number{s.number}, s.name, s.type, std::string{}, "-",
                                           Account_number{s.from}, false, ERST_account_number{}));
  return layout;
}

// The generator's chart as a stored chart must be: no VAT code ("-") on the
// balance and sum accounts.
inline Layout big_book_stored_chart() {
  Layout layout;
  for (const auto& [number, account] : big_book_chart()) {
    layout.add_account(Account_description(number, account.name, account.type, std::string{}, "",
                                           account.sum_from(), false, ERST_account_number{}));
  }
  return layout;
}

// One posting of the generated journal.
struct Big_posting {
  int voucher;
  Simple_date date;
  int account;
  std::int64_t hundredths;
  int batch;
};

// `vouchers` two-line vouchers in date order over 2024, each moving an
// amount from one of the 50 accounts to another; a new stamp every 25
// vouchers. Deterministic.
inline std::vector<Big_posting> big_book_postings(int vouchers) {
  std::vector<Big_posting> result;
  result.reserve(static_cast<std::size_t>(vouchers) * 2);
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> account(0, regular_account_count - 1);
  std::uniform_int_distribution<std::int64_t> amount(1, 5'000'000);
  for (int v = 0; v < vouchers; ++v) {
    // Days 2 .. 365 of 2024, never the first or the last day.
    Simple_date date(2024, 1, 2);
    date.add_days(static_cast<int>(static_cast<std::int64_t>(v) * 363 / vouchers));
    const int from = account(random);
    int to = account(random);
    if (to == from) to = (to + 1) % regular_account_count;
    const std::int64_t hundredths = amount(random);
    result.push_back({v + 1, date, account_number_of(from), hundredths, v / 25});
    result.push_back({v + 1, date, account_number_of(to), -hundredths, v / 25});
  }
  return result;
}

inline std::string big_book_stamp(int batch) {
  return "2024-06-01T10:" + std::to_string(10 + batch / 60 % 50) + ":" + std::to_string(10 + batch % 50) +
         "Z|bogholder|kontor-pc-" + std::to_string(batch % 7);
}

// The journal of the postings, built through the journal's own append.
// Sequence numbers end at 999,999: a longer list is refused, since the journal
// would number on from 1 and never read back.
inline Journal big_book_journal(const std::vector<Big_posting>& postings) {
  if (postings.size() > static_cast<std::size_t>(Sequence_number::upper_bound))
    throw std::length_error("big_book_journal: more postings than sequence numbers");
  Journal journal;
  int sequence = 0;
  for (const Big_posting& p : postings) {
    ++sequence;
    journal.append(Journal_entry{Sequence_number{sequence}, big_book_stamp(p.batch),
                                 Transaction_or_invoice_number(Transaction_number{p.voucher}), p.date,
                                 "Bilag " + std::to_string(p.voucher) + " betaling af regning",
                                 Account_or_invoice_number(Account_number{p.account}),
                                 Money::from_hundredths(p.hundredths)});
    journal.set_last_sequence_number(Sequence_number{sequence});
  }
  return journal;
}

// The posted daybook lines the postings came from: one per journal line,
// under the stamp of its batch.
inline std::vector<Journaled_daybook_entry> big_book_journaled_entries(const std::vector<Big_posting>& postings) {
  std::vector<Journaled_daybook_entry> posted;
  posted.reserve(postings.size());
  for (std::size_t i = 0; i + 1 < postings.size(); i += 2) {
    const Big_posting& p = postings[i];
    const Big_posting& q = postings[i + 1];
    const std::string voucher = std::to_string(p.voucher);
    const std::string date = p.date.to_string();
    const std::string amount = Money::from_hundredths(p.hundredths).to_string();
    const std::string stamp = big_book_stamp(p.batch);
    const std::string text = "Bilag " + voucher + " betaling af regning";
    posted.push_back({Daybook_entry{voucher, date, text, std::to_string(p.account), "", amount, "", ""}, stamp});
    posted.push_back({Daybook_entry{voucher, date, text, std::to_string(q.account), "", "", amount, ""}, stamp});
  }
  return posted;
}

// A daybook of `vouchers` new two-line purchases in December, numbered from
// `first_voucher` on.
inline std::vector<Daybook_entry> big_book_daybook(int first_voucher, int vouchers) {
  std::vector<Daybook_entry> lines;
  lines.reserve(2 * static_cast<std::size_t>(vouchers));
  for (int v = 0; v < vouchers; ++v) {
    const std::string voucher = std::to_string(first_voucher + v);
    const std::string date = "2024-12-" + std::to_string(10 + v % 20);
    const std::string amount = std::to_string(100 + v) + ",50";
    lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(account_number_of(12)), "", amount,
                                  "", ""});
    lines.push_back(Daybook_entry{voucher, date, "Køb af varer", std::to_string(account_number_of(26)), "", "",
                                  amount, ""});
  }
  return lines;
}

// The same postings as a ledger journal: one transaction per voucher.
inline void write_ledger_journal(std::ostream& out, const std::vector<Big_posting>& postings) {
  for (std::size_t i = 0; i + 1 < postings.size(); i += 2) {
    const Big_posting& a = postings[i];
    const Big_posting& b = postings[i + 1];
    char date[16];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", a.date.year(), a.date.month(), a.date.day());
    out << date << " Bilag " << a.voucher << " betaling af regning\n";
    for (const Big_posting* p : {&a, &b}) {
      const std::int64_t h = p->hundredths;
      const std::int64_t whole = (h < 0 ? -h : h) / 100;
      const std::int64_t cents = (h < 0 ? -h : h) % 100;
      char amount[40];
      std::snprintf(amount, sizeof amount, "%s%lld.%02lld DKK", h < 0 ? "-" : "", static_cast<long long>(whole),
                    static_cast<long long>(cents));
      out << "    Konto:" << p->account << "  " << amount << "\n";
    }
    out << "\n";
  }
}

}  // namespace sarnik::bench
