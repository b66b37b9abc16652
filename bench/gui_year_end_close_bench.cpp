// The year-end close of a big book: 999,998 journal lines (979,998 of two-line
// vouchers over the generator's chart and 20,000 of 10,000 invoices, all
// still open, to 1,000 customers), from OK in "Afslut regnskab" to the hidden
// dialogue: the opening entries, the closed state staged, the next book
// written (its daybook of 10,000 invoice lines and more) and the old book
// closed, with the real syncs. Goal: at most 1 s.
//
// Each run closes a fresh copy of the stored book; copying, opening it and
// building the dialogue are not timed.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/books/book_close_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: a big journal without posting it line by line.
class Book_test_access {
 public:
  static void set_journal(Book& book, Journal journal) {
    book.journal = std::move(journal);
    book.save_all();
  }
};

namespace {

namespace fs = std::filesystem;

constexpr int invoice_count = 10'000;
constexpr int customer_count = 1'000;
// With the invoices' two lines each: 999,998 journal lines.
constexpr int journal_vouchers = (999'998 - 2 * invoice_count) / 2;
constexpr const char* book_name = "Stor bog 2024";
constexpr const char* about_text = "Kolvaro version 1.0.22\n";
constexpr const char* short_version = "v1.0.22";

const Account_number income_account{bench::account_number_of(0)};
const Account_number debtor_account{1395};

// The generator's chart as stored, with the period's result (1245 over the
// income and expense accounts), the account it is carried to and the debtor
// collective account.
Layout closing_chart() {
  Layout layout;
  for (const auto& [number, account] : bench::big_book_chart())
    layout.add_account(Account_description(number, account.name, account.type, std::string{}, "",
                                           account.sum_from(), false, ERST_account_number{}));
  layout.add_account(Account_description(Account_number{1245}, "Periodens resultat", Account_type::sum_income, "&pr",
                                         "", Account_number{1000}, false, ERST_account_number{}));
  layout.add_account(Account_description(debtor_account, "Debitorer", Account_type::asset, "&deb", "", Account_number{},
                                         false, ERST_account_number{}));
  layout.add_account(Account_description(Account_number{1495}, "Årets resultat", Account_type::liability, "&or", "",
                                         Account_number{}, false, ERST_account_number{}));
  return layout;
}

// The generated journal, then two lines per invoice: the invoice's total on
// its number against the first income account.
Journal closing_journal(const Invoices& invoices) {
  Journal journal = bench::big_book_journal(bench::big_book_postings(journal_vouchers));
  std::uint32_t sequence = static_cast<std::uint32_t>(journal.size());
  for (const auto& [number, invoice] : invoices) {
    const Transaction_or_invoice_number key(number);
    for (const auto& [account, amount] :
         {std::pair{Account_or_invoice_number(number), invoice.total},
          std::pair{Account_or_invoice_number(income_account), -invoice.total}}) {
      ++sequence;
      journal.append(Journal_entry{Sequence_number{sequence}, "2024-12-01T10:00:00Z|bogholder|kontor-pc", key,
                                   invoice.invoice_date, "Faktura " + number.to_string(), account, amount});
      journal.set_last_sequence_number(Sequence_number{sequence});
    }
  }
  return journal;
}

// The stored book, made once per run in its own data folder.
const fs::path& template_data_folder() {
  static const fs::path folder = [] {
    const fs::path data = bench::scratch_folder() / "template";
    fs::create_directories(data);
    Kolvaro_user_files files(data, about_text, short_version);
    const General_settings general;
    const Temporary_settings temporary;
    Customers customers;
    for (int c = 0; c < customer_count; ++c) {
      Customer customer;
      customer.internal_uuid = "kunde-" + std::to_string(c);
      customer.shortcut = "k" + std::to_string(c);
      customer.name = "Kunde nummer " + std::to_string(c);
      customers.add_or_update(customer, false);
    }
    Invoices invoices;
    for (int i = 1; i <= invoice_count; ++i) {
      Invoice invoice;
      invoice.customer_uuid = "kunde-" + std::to_string(i % customer_count);
      invoice.number = Invoice_number{i};
      invoice.invoice_date = Simple_date(2024, 12, 1);
      invoice.due_date = Simple_date(2024, 12, 31);
      invoice.total = Money::from_hundredths(10'000 + 37 * i);
      add_invoice(invoices, invoice);
    }
    Book book = Book::create_new_book(files, general, temporary, book_name, Simple_date(2024, 1, 1),
                                      Simple_date(2024, 12, 31), closing_chart(), Vat_codes{}, {}, customers, {},
                                      invoices, Debtor_accounting_data{true, debtor_account, Invoice_number{invoice_count + 1}},
                                      {{"firmanavn", "Stor Bog ApS"}});
    Book_test_access::set_journal(book, closing_journal(invoices));
    return data;
  }();
  return folder;
}

void initialise_display() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

// Enter on the dialogue, as the user presses it.
void press_enter(Fl_Window& window) {
  static char text[] = "\r";
  Fl::e_keysym = FL_Enter;
  Fl::e_state = 0;
  Fl::e_text = text;
  Fl::e_length = 1;
  Fl::handle(FL_KEYDOWN, &window);
  Fl::e_length = 0;
  Fl::handle(FL_KEYUP, &window);
}

void BM_year_end_close_1m_lines_10k_open_invoices(benchmark::State& state) {
  initialise_display();
  const fs::path& original = template_data_folder();
  const General_settings general;
  const Temporary_settings temporary;
  std::size_t opening_lines = 0;
  bool closed = true;
  int run = 0;
  for (auto _ : state) {
    const fs::path data = bench::scratch_folder() / ("run" + std::to_string(++run));
    fs::copy(original, data, fs::copy_options::recursive);
    Kolvaro_user_files files(data, about_text, short_version);
    Book book = Book::open_existing_book(files, general, temporary, book_name);
    Book next;
    {
      Current_group_guard guard;
      Book_close_dialogue dialogue(files, general, temporary, book, next, "Kolvaro - Stor bog 2024 - Afslut regnskab");
      dialogue.show();
      while (!dialogue.visible()) Fl::wait(0.01);
      Fl::flush();
      const auto start = std::chrono::steady_clock::now();
      press_enter(dialogue);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(seconds);
      if (dialogue.shown()) state.SkipWithError("the dialogue is still open");
    }
    opening_lines = next.get_daybook().size();
    closed = closed && book.is_closed();
    next = Book();
    book = Book();
    fs::remove_all(data);
  }
  if (!closed || opening_lines < invoice_count) state.SkipWithError("the close did not complete");
  state.counters["opening_lines"] = static_cast<double>(opening_lines);
}

BENCHMARK(BM_year_end_close_1m_lines_10k_open_invoices)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
}  // namespace sarnik

int main(int argc, char** argv) {
  ::setenv("TZ", "Europe/Copenhagen", 1);
  ::tzset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
