#pragma once
// Small books for the benchmarks of a data folder of many: each with a chart
// of two accounts and a daybook of twenty lines, made without syncs, as only
// what is done to them afterwards is timed.
#include <functional>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik::bench {

// Makes `count` books in `files`'s data folder, the b-th (from 0) named
// name_of(b).
inline void make_small_books(Kolvaro_user_files& files, int count, const std::function<std::string(int)>& name_of) {
  const General_settings general;
  const Temporary_settings temporary;
  Layout chart;
  chart.add_account(Account_description(Account_number{1000}, "Salg", Account_type::income, "", "-",
                                        Account_number{}, false, ERST_account_number{}));
  chart.add_account(Account_description(Account_number{5820}, "Bank", Account_type::asset, "", "",
                                        Account_number{}, false, ERST_account_number{}));
  std::vector<Daybook_entry> daybook;
  for (int line = 1; line <= 20; ++line)
    daybook.push_back({std::to_string(line), "2024-03-0" + std::to_string(1 + line % 9), "Salg af varer", "1000",
                       "", "", std::to_string(100 * line) + ",00", "5820"});
  const Scoped_unsynced_files unsynced;
  for (int b = 0; b < count; ++b)
    Book::create_new_book(files, general, temporary, name_of(b), Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                          chart, Vat_codes{}, daybook, Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
}

}  // namespace sarnik::bench
