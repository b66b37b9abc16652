#pragma once
// Stored big books for the benchmarks. The posted big book (posted_big_book.hpp:
// 585,001 daybook lines posted in daybooks of 1,000, about 950,000 journal
// lines and as many posted daybook lines as daybook lines) is what the open
// and posting benchmarks use; Stored_big_book keeps one in a scratch data
// folder with daybooks of new vouchers to post onto it. Sequence numbers end
// at 999,999, so the runs of a program may add up to about 40,000 journal
// lines to the one book.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "posted_big_book.hpp"

namespace sarnik {

// The benchmarks' way into a book: a big journal without posting it line by
// line, or a year of daybooks posted without writing the files after each.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal, std::vector<Journaled_daybook_entry> posted) {
    book.journal = std::move(journal);
    book.journaled_daybook_entries.clear();
    book.journaled_daybook_entries.append(posted);
    book.save_all();
  }

  // Posts `lines` in daybooks of about 1,000 lines (whole vouchers) through
  // the journal's posting, then saves the whole book once; with
  // `backed_up` it counts as backed up, so no advice to back up waits.
  static void post(Book& book, const std::vector<Daybook_entry>& lines, bool backed_up) {
    std::vector<Journaled_daybook_entry> posted;
    posted.reserve(lines.size());
    for (std::size_t from = 0; from < lines.size();) {
      std::size_t to = std::min(from + 1000, lines.size());
      while (to < lines.size() && lines[to].voucher == lines[to - 1].voucher) ++to;
      const std::vector<Daybook_entry> daybook(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                               lines.begin() + static_cast<std::ptrdiff_t>(to));
      book.journal.add(book, daybook, std::vector<Attached_voucher_file>{}, posted, book.invoices, Invoice_number{},
                       book.vat_codes, book.start_date, book.end_date, *book.general_settings,
                       *book.temporary_settings);
      from = to;
    }
    book.journaled_daybook_entries.clear();
    book.journaled_daybook_entries.append(posted);
    if (backed_up) book.metadata.set(last_backup_label, "2099-01-01T00:00:00");
    book.save_all();
  }
};

namespace bench {

// The posted big book under `name` in the files' data folder, made once per
// call. `general` must let 2024 be posted (old_voucher_days).
inline Book make_posted_big_book(Kolvaro_user_files& files, const General_settings& general,
                                 const Temporary_settings& temporary, const std::string& name, bool backed_up) {
  Book book = Book::create_new_book(files, general, temporary, name, Simple_date(2024, 1, 1),
                                    Simple_date(2024, 12, 31), posted_book_chart(), posted_book_vat_codes(), {},
                                    Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
  Book_test_access::post(book, posted_book_daybook(posted_book_daybook_lines), backed_up);
  return book;
}

struct Stored_big_book {
  Kolvaro_user_files files{scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general = [] {
    General_settings g;
    g.old_voucher_days = 20000;
    return g;
  }();
  Temporary_settings temporary;
  Book book = make_posted_big_book(files, general, temporary, "Stor bog 2024", false);
  int next_voucher = 900'001;

  // 500 new two-line purchases in December: 1,000 daybook lines.
  std::vector<Daybook_entry> daybook_1000() {
    std::vector<Daybook_entry> lines;
    lines.reserve(1000);
    for (int v = 0; v < 500; ++v) {
      const std::string voucher = std::to_string(next_voucher++);
      const std::string date = "2024-12-" + std::to_string(10 + v % 20);
      const std::string amount = std::to_string(100 + v) + ",50";
      lines.push_back(Daybook_entry{voucher, date, "Køb af varer", "1110", "K25", amount, "", ""});
      lines.push_back(Daybook_entry{voucher, date, "Køb af varer", "1410", "", "", amount, ""});
    }
    return lines;
  }
};

}  // namespace bench
}  // namespace sarnik
