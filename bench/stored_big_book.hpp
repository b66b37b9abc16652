#pragma once
// A stored book for the posting benchmarks: financial year 2024 in a scratch
// data folder, its journal 990,000 lines of the big-book generator (with the
// posted daybook lines they came from), and daybooks of new vouchers to post
// onto it. Sequence numbers end at 999,999, so the runs of a program may add
// up to about 9,000 lines to the one book.
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal, std::vector<Journaled_daybook_entry> posted) {
    book.journal = std::move(journal);
    book.journaled_daybook_entries = std::move(posted);
    book.save_all();
  }
};

namespace bench {

struct Stored_big_book {
  // Two lines each.
  static constexpr int journal_vouchers = 495'000;

  Kolvaro_user_files files{scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;
  int next_voucher = journal_vouchers + 1;

  Stored_big_book() {
    general.old_voucher_days = 20000;
    book = Book::create_new_book(files, general, temporary, "Stor bog 2024", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), big_book_chart(), Vat_codes{}, {}, Customers{}, {},
                                 Invoices{}, Debtor_accounting_data{}, {});
    const std::vector<Big_posting> postings = big_book_postings(journal_vouchers);
    Book_test_access::set_journal(book, big_book_journal(postings), big_book_journaled_entries(postings));
  }

  // 500 new two-line vouchers in December.
  std::vector<Daybook_entry> daybook_1000() {
    std::vector<Daybook_entry> lines = big_book_daybook(next_voucher, 500);
    next_voucher += 500;
    return lines;
  }
};

}  // namespace bench
}  // namespace sarnik
