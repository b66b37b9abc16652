#pragma once
// A big book as a year of real work leaves it: 585,001 random daybook lines
// (sales and purchases with VAT and a counter account, transfers between
// balance accounts, vouchers of several lines, texts with æøå) posted through
// the journal's own posting in daybooks of 1,000 lines, so that the journal
// (about 950,000 lines) and the posted daybook lines (one per daybook line)
// are what postings make. Also the same transactions as a ledger journal for
// the peer, and that peer's balances read back to compare.
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/vat_codes.hpp"

namespace sarnik::bench {

inline constexpr int posted_book_daybook_lines = 585'001;

// Regular accounts by kind; sums as in big_book_chart.
inline Layout posted_book_chart() {
  Layout layout;
  auto add = [&](int number, const char* name, Account_type type, const char* vat_code) {
    layout.add_account(Account_description(Account_number{number}, name, type, std::string{}, vat_code,
                                           Account_number{}, false, ERST_account_number{}));
  };
  add(1010, "Salg af varer", Account_type::income, "S25");
  add(1020, "Salg af ydelser", Account_type::income, "S25");
  add(1030, "Salg til udlandet", Account_type::income, "");
  add(1110, "Varekøb", Account_type::expense, "K25");
  add(1120, "Kontorartikler", Account_type::expense, "K25");
  add(1130, "Telefon og internet", Account_type::expense, "K25");
  add(1140, "Husleje", Account_type::expense, "");
  add(1150, "Lønninger", Account_type::expense, "");
  add(1160, "Rejser og møder", Account_type::expense, "K25");
  add(1170, "Småanskaffelser", Account_type::expense, "K25");
  add(1260, "Kasse", Account_type::asset, "");
  add(1270, "Bank", Account_type::asset, "");
  add(1280, "Varelager", Account_type::asset, "");
  add(1290, "Købsmoms", Account_type::asset, "");
  add(1410, "Kreditorer", Account_type::liability, "");
  add(1420, "Salgsmoms", Account_type::liability, "");
  add(1430, "Skyldig løn", Account_type::liability, "");
  add(1440, "Egenkapital", Account_type::liability, "");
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
    layout.add_account(Account_description(Account_number{s.number}, s.name, s.type, std::string{}, "",
                                           Account_number{s.from}, false, ERST_account_number{}));
  return layout;
}

inline Vat_codes posted_book_vat_codes() {
  Vat_codes codes;
  for (const auto& [code, account] : {std::pair{"S25", "1420"}, std::pair{"K25", "1290"}}) {
    Vat_code spec;
    spec.code = code;
    spec.vat_account = account;
    spec.valid_from = Simple_date(2000, 1, 1);
    spec.percentage = 25.0f;
    codes.specs_per_code[code].insert(spec);
  }
  return codes;
}

// The daybook lines of the year, vouchers numbered from 1 in date order over
// days 2 .. 364 of 2024. Deterministic.
inline std::vector<Daybook_entry> posted_book_daybook(int lines) {
  static const char* const customers[] = {"Søren Ærø ApS", "Østergård & Co", "Åby Tømrerforretning",
                                          "Blæksprutten I/S", "Hansen og Søn"};
  static const char* const suppliers[] = {"Kontorhuset Århus", "Grøn Energi A/S", "Værktøjsbørsen",
                                          "Fæstningens Trælast", "Løvens Kaffe"};
  std::vector<Daybook_entry> entries;
  entries.reserve(static_cast<std::size_t>(lines));
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> kind_of(0, 99);
  std::uniform_int_distribution<int> pick(0, 4);
  std::uniform_int_distribution<std::int64_t> hundredths(100, 5'000'000);
  auto amount = [](std::int64_t h) { return Money::from_hundredths(h).to_string(false); };
  int voucher = 0;
  while (static_cast<int>(entries.size()) < lines) {
    ++voucher;
    const int left = lines - static_cast<int>(entries.size());
    Simple_date date(2024, 1, 2);
    date.add_days(static_cast<int>(static_cast<std::int64_t>(entries.size()) * 362 / lines));
    const std::string v = std::to_string(voucher);
    const std::string d = date.to_string();
    const int kind = left < 3 ? 0 : kind_of(random);
    if (kind < 12) {  // a sale with VAT, paid into the bank
      const std::string text = "Salg til " + std::string(customers[pick(random)]) + ", faktura " + v;
      entries.push_back({v, d, text, pick(random) < 3 ? "1010" : "1020", "S25", "", amount(hundredths(random)), "1270"});
    } else if (kind < 24) {  // a purchase with VAT on credit
      const std::string text = "Køb hos " + std::string(suppliers[pick(random)]) + ", bilag " + v;
      entries.push_back({v, d, text, pick(random) < 3 ? "1110" : "1120", "K25", amount(hundredths(random)), "", "1410"});
    } else if (kind < 40) {  // a transfer between balance accounts
      entries.push_back({v, d, "Overførsel fra kasse til bank " + v, "1270", "", amount(hundredths(random)), "", "1260"});
    } else if (kind < 70) {  // a payment of two lines
      const std::string a = amount(hundredths(random));
      const std::string text = "Betaling af regning til " + std::string(suppliers[pick(random)]);
      entries.push_back({v, d, text, "1410", "", a, "", ""});
      entries.push_back({v, d, text, "1270", "", "", a, ""});
    } else {  // a purchase of three lines: two costs with VAT, one creditor
      const std::int64_t first = hundredths(random);
      const std::int64_t second = hundredths(random);
      const std::string text = "Indkøb til kontoret, " + std::string(suppliers[pick(random)]);
      entries.push_back({v, d, text, "1170", "K25", amount(first), "", ""});
      entries.push_back({v, d, text, "1160", "K25", amount(second), "", ""});
      entries.push_back({v, d, "Skyldig til leverandør", "1410", "", "", amount(first + second), ""});
    }
  }
  // The last voucher may have run over: it loses the lines past the end,
  // as a whole voucher, replaced by one-line transfers.
  while (static_cast<int>(entries.size()) > lines) {
    const std::string last = entries.back().voucher;
    while (!entries.empty() && entries.back().voucher == last) entries.pop_back();
  }
  while (static_cast<int>(entries.size()) < lines) {
    const std::string v = std::to_string(++voucher);
    entries.push_back({v, "2024-12-30", "Overførsel " + v, "1270", "", "100,00", "", "1260"});
  }
  return entries;
}

// The journal as ledger reads it: one transaction per voucher, each posting
// in kroner with two decimals. Comments are left out.
inline void write_ledger_journal(std::ostream& out, const Journal& journal) {
  std::string key;
  for (const Journal_entry& e : journal) {
    if (!e.account.is_valid()) continue;
    const std::string this_key = e.transaction_number.to_string() + e.stamp;
    if (this_key != key) {
      if (!key.empty()) out << '\n';
      key = this_key;
      char date[16];
      std::snprintf(date, sizeof date, "%04d/%02d/%02d", e.date.year(), e.date.month(), e.date.day());
      out << date << ' ' << e.text << '\n';
    }
    const std::int64_t h = e.amount.hundredths();
    const std::int64_t whole = (h < 0 ? -h : h) / 100;
    const std::int64_t cents = (h < 0 ? -h : h) % 100;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02lld DKK", h < 0 ? "-" : "", static_cast<long long>(whole),
                  static_cast<long long>(cents));
    out << "    Konto:" << e.account.to_string() << "  " << text << '\n';
  }
  out << '\n';
}

// The balances of `ledger bal --flat --empty --no-total` output, in
// hundredths by account number ("Konto:1010"). Throws on a line it cannot read.
inline std::map<std::string, std::int64_t> read_ledger_balances(const std::string& output) {
  std::map<std::string, std::int64_t> balances;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    const std::size_t name = line.find("Konto:");
    if (name == std::string::npos) continue;
    const std::string account = line.substr(name + 6);
    long long whole = 0;
    unsigned cents = 0;
    char sign = '+';
    const std::size_t first = line.find_first_not_of(' ');
    const char* number = line.c_str() + first;
    if (*number == '-') {
      sign = '-';
      ++number;
    }
    if (*number == '0' && number[1] == ' ') {
      balances[account] = 0;
      continue;
    }
    if (std::sscanf(number, "%lld.%2u", &whole, &cents) != 2)
      throw std::runtime_error("ledger: unreadable line \"" + line + "\"");
    const std::int64_t h = whole * 100 + cents;
    balances[account] = sign == '-' ? -h : h;
  }
  return balances;
}

}  // namespace sarnik::bench
