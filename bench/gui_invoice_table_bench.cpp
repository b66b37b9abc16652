// The invoice table of a big book: the rows read from the book
// (Book::get_invoices_with_balance: every invoice with its customer's name
// and its open balance from the journal) and the table's update that shows
// them, on a book of 999,998 journal lines (799,998 of two-line vouchers over
// the generator's chart and 200,000 of 100,000 invoices to 1,000 customers).
// Reported: the two together per run, and each alone. Goal: at most 0.5 s.
//
// The book is built in memory once; the table lives in a shown window.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/debtors/invoice_selection_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book held in memory.
class Book_test_access {
 public:
  static void fill(Book& book, Layout layout, Customers customers, Invoices invoices, Journal journal,
                   Debtor_accounting_data debtor) {
    book.name = "Stor bog 2024";
    book.start_date = Simple_date(2024, 1, 1);
    book.end_date = Simple_date(2024, 12, 31);
    book.layout = std::move(layout);
    book.customers = std::move(customers);
    book.invoices = std::move(invoices);
    book.journal = std::move(journal);
    book.debtor_accounting = debtor;
  }
};

namespace {

constexpr int invoice_count = 100'000;
constexpr int customer_count = 1'000;
// With the invoices' two lines each: 999,998 journal lines.
constexpr int journal_vouchers = (999'998 - 2 * invoice_count) / 2;
const Account_number debtor_account{1395};

void initialise_display() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

// The generated journal, then two lines per invoice: its total on its number
// against the first income account; every third invoice is paid in full.
const Book& big_book() {
  static const Book book = [] {
    Layout layout = bench::big_book_chart();
    layout.add_account(Account_description(debtor_account, "Debitorer", Account_type::asset, "&deb", "",
                                           Account_number{}, false, ERST_account_number{}));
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
      invoice.invoice_date = Simple_date(2024, 11, 1 + i % 28);
      invoice.due_date = Simple_date(2024, 12, 1 + i % 28);
      invoice.total = Money::from_hundredths(i % 10 == 0 ? -(5'000 + i) : 10'000 + 37 * i);
      add_invoice(invoices, invoice);
    }
    Journal journal = bench::big_book_journal(bench::big_book_postings(journal_vouchers));
    int sequence = static_cast<int>(journal.size());
    for (const auto& [number, invoice] : invoices) {
      // The invoice's line and, for every third, the payment in the same
      // voucher instead of the income line.
      const Account_or_invoice_number other = number.value() % 3 == 0
                                                  ? Account_or_invoice_number(Account_number{bench::account_number_of(25)})
                                                  : Account_or_invoice_number(Account_number{bench::account_number_of(0)});
      for (const auto& [account, amount] :
           {std::pair{Account_or_invoice_number(number), invoice.total}, std::pair{other, -invoice.total}}) {
        ++sequence;
        journal.append(Journal_entry{Sequence_number{sequence}, "2024-12-01T10:00:00Z|bogholder|kontor-pc",
                                     Transaction_or_invoice_number(number), invoice.invoice_date,
                                     "Faktura " + number.to_string(), account, amount});
        journal.set_last_sequence_number(Sequence_number{sequence});
      }
    }
    Book b;
    Book_test_access::fill(b, std::move(layout), std::move(customers), std::move(invoices), std::move(journal),
                           Debtor_accounting_data{true, debtor_account, Invoice_number{invoice_count + 1}});
    return b;
  }();
  return book;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_invoice_table_100k_invoices_1m_lines(benchmark::State& state) {
  initialise_display();
  const Book& book = big_book();
  if (book.get_journal().size() != 999'998) state.SkipWithError("not 999,998 journal lines");
  std::vector<Invoice_with_balance> rows;
  Invoices_panel_context context;
  context.invoice = Invoice_number{invoice_count / 2};
  Window window(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Fakturaer");
  auto* table = new Invoice_selection_table(0, 0, window.w(), window.h(),
                                            Invoice_selection_callbacks{&rows, &context, {}, {}, {}, false});
  window.end();
  window.show();
  while (!window.visible()) Fl::wait(0.01);
  double read_seconds = 0;
  double update_seconds = 0;
  for (auto _ : state) {
    rows.clear();
    table->update();
    const auto start = std::chrono::steady_clock::now();
    rows = book.get_invoices_with_balance();
    const auto read = std::chrono::steady_clock::now();
    table->update();
    Fl::flush();
    const double total = seconds_since(start);
    read_seconds += std::chrono::duration<double>(read - start).count();
    update_seconds += seconds_since(read);
    state.SetIterationTime(total);
  }
  if (table->number_rows != invoice_count || table->cursor_row() != invoice_count / 2 - 1)
    state.SkipWithError("the table does not show the invoices");
  const double runs = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000.0 * read_seconds / runs;
  state.counters["update_ms"] = 1000.0 * update_seconds / runs;
}

BENCHMARK(BM_invoice_table_100k_invoices_1m_lines)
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
