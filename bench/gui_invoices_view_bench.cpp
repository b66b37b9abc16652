// The invoices view on a book of 10,000 and 100,000 invoices and credit notes
// of 2,000 customers (every invoice posted, every other one paid, so half
// are settled): the list the view shows in each order, settled ones
// included (the book's rows with their balances, filtered and sorted), the
// view opened and drawn, and a change of order as the user picks it.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_files.hpp"
#include "big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/debtors/invoices_panel.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "no_requests.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

// The benchmark's way into a book: its registers and journal at once.
class Book_test_access {
 public:
  static void set_debtors(Book& book, Customers customers, Invoices invoices, Journal journal) {
    book.customers = std::move(customers);
    book.invoices = std::move(invoices);
    book.journal = std::move(journal);
  }
};

namespace {

using Sort_order = Invoices_panel_context::Sort_order;

constexpr int customer_count = 2'000;
const Simple_date today(2024, 7, 1);

// Customer names begin with letters from all of the alphabet, Æ, Ø and Å
// included, so the customer order compares real Danish text.
std::string customer_name(int k) {
  static const char* const first[] = {"Åens", "Bager", "Cykel", "Ærø", "Øster", "Zink", "Anker", "Møller",
                                      "Æble", "Hansen", "Ørsted", "Smed", "Købmand", "Lund", "Vester", "Iver"};
  char number[16];
  std::snprintf(number, sizeof number, " %04d ApS", k);
  return std::string(first[k % std::size(first)]) + number;
}

struct Invoice_book {
  Kolvaro_user_files files{[] {
                             const auto folder = bench::scratch_folder() / "data";
                             std::filesystem::create_directories(folder);
                             return folder;
                           }(),
                           "Kolvaro version 1.0.22\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  Book book;

  explicit Invoice_book(int invoice_count) {
    book = Book::create_new_book(files, general, temporary, "Fakturaer " + std::to_string(invoice_count),
                                 Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), bench::big_book_chart(),
                                 Vat_codes{}, {}, Customers{}, {}, Invoices{}, Debtor_accounting_data{}, {});
    Customers customers;
    for (int k = 0; k < customer_count; ++k) {
      Customer c;
      c.internal_uuid = "kunde-" + std::to_string(k);
      c.shortcut = "k" + std::to_string(k);
      c.name = customer_name(k);
      customers.add_or_update(c, false);
    }
    Invoices invoices;
    Journal journal;
    int sequence = 0;
    // A voucher of two lines: the amount on the invoice, its opposite on the
    // account (sales for the invoice, the bank for its payment).
    auto post = [&](const Invoice_number& number, const Simple_date& date, std::int64_t hundredths, int account) {
      for (const auto& [key, amount] : {std::pair{Account_or_invoice_number(number), hundredths},
                                        std::pair{Account_or_invoice_number(Account_number{account}), -hundredths}}) {
        ++sequence;
        journal.append(Journal_entry{Sequence_number{sequence}, bench::big_book_stamp(sequence / 50),
                                     Transaction_or_invoice_number(number), date, "Faktura " + number.to_string(),
                                     key, Money::from_hundredths(amount)});
      }
      journal.set_last_sequence_number(Sequence_number{sequence});
    };
    for (int n = 1; n <= invoice_count; ++n) {
      Invoice invoice;
      invoice.customer_uuid = "kunde-" + std::to_string(n * 7 % customer_count);
      invoice.number = Invoice_number{n};
      invoice.invoice_date = Simple_date(2024, 1, 2);
      invoice.invoice_date.add_days(static_cast<int>(static_cast<std::int64_t>(n) * 360 / invoice_count));
      invoice.due_date = invoice.invoice_date;
      invoice.due_date.add_days(n % 3 == 0 ? 8 : 30);
      // Every twentieth a credit note.
      const std::int64_t hundredths = (n % 20 == 0 ? -1 : 1) * (10'000 + n * 7'919 % 2'000'000);
      invoice.total = Money::from_hundredths(hundredths);
      add_invoice(invoices, invoice);
      post(invoice.number, invoice.invoice_date, hundredths, bench::account_number_of(0));
      if (n % 2 == 0) post(invoice.number, invoice.due_date, -hundredths, bench::account_number_of(30));
    }
    Book_test_access::set_debtors(book, std::move(customers), std::move(invoices), std::move(journal));
  }
};

void initialise() {
  static bool done = false;
  if (done) return;
  done = true;
  fl_open_display();
  install_start_up_look_and_feel(1.0);
}

Book& invoice_book(int invoice_count) {
  static std::map<int, std::unique_ptr<Invoice_book>> books;
  auto& b = books[invoice_count];
  if (!b) b = std::make_unique<Invoice_book>(invoice_count);
  return b->book;
}

// What the view lists on a refresh, without widgets: arguments order, count.
void BM_invoice_list(benchmark::State& state) {
  const auto order = static_cast<Sort_order>(state.range(0));
  const Book& book = invoice_book(static_cast<int>(state.range(1)));
  const Invoices_panel_context context{order, Invoice_number{}, true};
  for (auto _ : state) {
    const std::vector<Invoice_with_balance> rows = invoices_to_list(book.get_invoices_with_balance(), context, today);
    if (rows.size() != static_cast<std::size_t>(state.range(1))) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(std::string(invoice_order_label(order)));
}
BENCHMARK(BM_invoice_list)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The view in a shown window of the main window's size, filled and drawn.
struct Shown_view {
  bench::No_requests requests;
  Invoices_panel_context context;
  std::unique_ptr<Fl_Window> window;
  Invoices_panel* panel = nullptr;

  Shown_view() {
    const Look_and_feel& laf = look_and_feel;
    Fl_Group::current(nullptr);
    window = std::make_unique<Fl_Window>(laf.main_window_width_, laf.main_window_height_, "Fakturaer");
    window->end();
    window->show();
    while (!window->visible()) Fl::wait(0.001);
    Fl::wait(0);
  }
  void open(const Book& book) {
    window->begin();
    panel = add_widget<Invoices_panel>(requests, book, context, [] { return today; });
    window->end();
    window->redraw();
    Fl::flush();
  }
  void close() {
    window->remove(panel);
    delete panel;
    panel = nullptr;
  }
};

Shown_view& shown_view() {
  static Shown_view view;
  return view;
}

// Opening the view (in priority order, the open invoices) and its first
// drawing: argument the book's invoice count.
void BM_view_opened(benchmark::State& state) {
  initialise();
  const Book& book = invoice_book(static_cast<int>(state.range(0)));
  Shown_view& view = shown_view();
  for (auto _ : state) {
    view.context = Invoices_panel_context{};
    view.open(book);
    if (view.panel->rows().size() != static_cast<std::size_t>(state.range(0) / 2)) state.SkipWithError("rows");
    state.PauseTiming();
    view.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_view_opened)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The user ticks the settled switch, then picks the customer order: two
// refreshes, each with its drawing.
void BM_settled_then_customer_order(benchmark::State& state) {
  initialise();
  const Book& book = invoice_book(static_cast<int>(state.range(0)));
  Shown_view& view = shown_view();
  for (auto _ : state) {
    state.PauseTiming();
    view.context = Invoices_panel_context{};
    view.open(book);
    state.ResumeTiming();
    view.panel->settled_box()->value(1);
    view.panel->refresh();
    Fl::flush();
    view.panel->order_choice()->select(Sort_order::customer);
    view.panel->refresh();
    Fl::flush();
    if (view.panel->rows().size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows");
    state.PauseTiming();
    view.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_settled_then_customer_order)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
