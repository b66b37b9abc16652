// F10 in the new-invoice dialogue on a stored debtor book whose journal has
// 999,800 lines of the big-book generator (the first 10,000 of its vouchers
// are invoices F1..F10000, all in the invoice register): from the key to the
// dialogue emptied for the next invoice, with the copy folder chosen and the
// closing message answered through the seams as soon as they are asked. The
// time is the program's: the checks, the PDF, the vouchers, the commit with
// its real syncs, the copy and the clean. Goal: at most 2.5 s.
//
// Beside it: the checks before the commit alone (check_invoice, the
// double-posting walk over the 10,000 invoices and the posting dry run).
// Goal: at most 0.2 s.
//
// The journal is 198 lines short of the generator's largest (999,998): each
// issued invoice adds five lines (three postings and two comments), and
// sequence numbers end at 999,999.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "gui_bench_events.hpp"
#include "stored_big_book.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/debtors/new_invoice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

FL_EXPORT void fl_open_display();

namespace sarnik {

namespace {

constexpr int journal_vouchers = 499'900;  // two lines each
constexpr int invoice_count = 10'000;
constexpr int customer_count = 100;

std::string customer_uuid(int k) { return "kunde-" + std::to_string(k); }

// Voucher v of the generator becomes invoice F<v> for v up to 10,000: its
// first line is posted on the invoice, its second on an income account.
Journal journal_with_invoices(const std::vector<bench::Big_posting>& postings) {
  Journal journal;
  int sequence = 0;
  for (std::size_t i = 0; i < postings.size(); ++i) {
    const bench::Big_posting& p = postings[i];
    const bool invoice = p.voucher <= invoice_count;
    const bool first = i % 2 == 0;
    const std::int64_t hundredths = invoice ? (first ? 1 : -1) * (p.hundredths < 0 ? -p.hundredths : p.hundredths)
                                            : p.hundredths;
    const Transaction_or_invoice_number key =
        invoice ? Transaction_or_invoice_number(Invoice_number{p.voucher})
                : Transaction_or_invoice_number(Transaction_number{p.voucher});
    const Account_or_invoice_number account = invoice && first ? Account_or_invoice_number(Invoice_number{p.voucher})
                                              : invoice ? Account_or_invoice_number(Account_number{1000})
                                                        : Account_or_invoice_number(Account_number{p.account});
    ++sequence;
    journal.append(Journal_entry{Sequence_number{sequence}, bench::big_book_stamp(p.batch), key, p.date,
                                 "Bilag " + std::to_string(p.voucher), account, Money::from_hundredths(hundredths)});
    journal.set_last_sequence_number(Sequence_number{sequence});
  }
  return journal;
}

struct Debtor_book {
  std::filesystem::path scratch = bench::scratch_folder() / "faktura";
  Kolvaro_user_files files{bench::scratch_data_folder(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  Kolvaro_installation_files installation{std::filesystem::path(KOLVARO_INSTALLATION_DIR) / "kolvaro",
                                          bench::scratch_data_folder(), "Kolvaro\n", "v1.0.22"};
  General_settings general;
  Temporary_settings temporary;
  std::optional<Temporary_directory_guard> temporary_folder;
  Book book;

  Debtor_book() {
    general.old_voucher_days = 20000;
    std::filesystem::create_directories(scratch / "kopier");
    temporary_folder.emplace(create_temporary_directory("kolvaro-temp-", scratch));

    Layout chart = bench::big_book_chart();
    chart.add_account(Account_description(Account_number{1395}, "Debitorer", Account_type::asset, std::string("&deb"),
                                          "", Account_number{}, false, ERST_account_number{}));
    chart.add_account(Account_description(Account_number{1495}, "Salgsmoms", Account_type::liability, std::string{},
                                          "", Account_number{}, false, ERST_account_number{}));
    Vat_codes codes;
    Vat_code spec;
    spec.code = "U25";
    spec.vat_account = "1495";
    spec.valid_from = Simple_date(2000, 1, 1);
    spec.percentage = 25.0f;
    spec.deduction_factor = 1.0f;
    codes.specs_per_code["U25"].insert(spec);

    Customers customers;
    for (int k = 0; k < customer_count; ++k) {
      Customer c;
      c.internal_uuid = customer_uuid(k);
      c.shortcut = std::string("k") + std::to_string(k);
      c.name = "Kunde nummer " + std::to_string(k) + " ApS";
      customers.add_or_update(c, false);
    }
    std::vector<Product> products;
    for (int k = 0; k < 3; ++k) {
      Product p;
      p.uuid = "vare-" + std::to_string(k);
      p.shortcut = "v" + std::to_string(k);
      p.text = "Vare " + std::to_string(k);
      p.unit_price = Money::from_hundredths(12'50 + 100 * k);
      p.unit = k == 2 ? "" : "stk";
      p.account = Account_number{1000 + 10 * k};
      p.vat_code = "U25";
      products.push_back(p);
    }
    const std::vector<bench::Big_posting> postings = bench::big_book_postings(journal_vouchers);
    Invoices invoices;
    for (int v = 1; v <= invoice_count; ++v) {
      const bench::Big_posting& p = postings[static_cast<std::size_t>(2 * (v - 1))];
      Invoice invoice;
      invoice.customer_uuid = customer_uuid(v % customer_count);
      invoice.number = Invoice_number{v};
      invoice.invoice_date = p.date;
      invoice.due_date = p.date;
      invoice.total = Money::from_hundredths(p.hundredths < 0 ? -p.hundredths : p.hundredths);
      invoices.emplace(invoice.number, invoice);
    }
    Debtor_accounting_data debtor;
    debtor.used = true;
    debtor.debtor_account = Account_number{1395};
    debtor.next_invoice_number = Invoice_number{invoice_count + 1};
    const std::map<std::string, std::string> company = {
        {"firmanavn", "Stor Handel ApS"}, {"cvr", "12345678"},        {"firmaadr", "Havnegade 1, 5000 Odense C"},
        {"firmabanknavn", "Fynsbank"},    {"firmabankreg", "1234"}, {"firmabankkonto", "0001234567"}};
    book = Book::create_new_book(files, general, temporary, "Stor debitorbog 2024", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), chart, codes, {}, customers, products, invoices, debtor,
                                 company);
    Book_test_access::set_journal(book, journal_with_invoices(postings), bench::big_book_journaled_entries(postings));
  }
};

Debtor_book& debtor_book() {
  static Debtor_book b;
  return b;
}

// The text and title of a message the run did not expect; empty while all is well.
std::string unexpected_dialogue;

// Run by FLTK before each wait: answers the closing message.
void answer_dialogue(void*) {
  Fl_Window* modal = Fl::modal();
  if (modal == nullptr || !modal->visible()) return;
  const std::string title = modal->label() != nullptr ? modal->label() : "";
  Fl_Button* ok = title == "Kolvaro" ? bench::find_button(*modal, "OK") : nullptr;
  if (ok == nullptr) {
    unexpected_dialogue = title;
    modal->hide();
    return;
  }
  ok->do_callback();
}

struct Shown_dialogue {
  std::unique_ptr<New_invoice_dialogue> dialogue;

  explicit Shown_dialogue(Debtor_book& b) {
    fl_open_display();
    install_start_up_look_and_feel(1.0);
    const std::filesystem::path copies = b.scratch / "kopier";
    set_native_chooser(Chooser_kind::folder, [copies](const Chooser_request&) {
      return Chooser_reply{Chooser_reply::Outcome::chosen, {copies.string()}, {}};
    });
    Fl_Group::current(nullptr);
    dialogue = std::make_unique<New_invoice_dialogue>(b.book, b.installation, b.general,
                                                      [] { return Simple_date(2024, 12, 20); });
    dialogue->show();
    Fl::flush();
    Fl::add_check(answer_dialogue);
  }

  // An invoice to a customer, three lines, as the user leaves it before F10.
  void fill(int round) {
    New_invoice_dialogue& d = *dialogue;
    d.customer_field->set_text(std::string("k") + std::to_string(round % customer_count));
    for (int k = 0; k < 3; ++k) {
      Invoice_item item;
      item.set_product(d.products[static_cast<std::size_t>(k)], d.book.get_layout());
      if (item.has_unit()) item.quantity = Quantity::whole(2 + round);
      item.update_amount();
      d.items.push_back(item);
    }
    d.update();
    Fl::flush();
  }

  void press_f10() { bench::press_key(*dialogue, FL_F + 10); }
};

Shown_dialogue& shown_dialogue() {
  static Shown_dialogue shown(debtor_book());
  return shown;
}

// The CPU time of the whole process (every thread) in milliseconds: the
// commit writes its two big files side by side, which the benchmark's own
// CPU column, the main thread's, leaves out.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

void BM_F10_new_invoice_onto_999800_lines_10000_invoices(benchmark::State& state) {
  Debtor_book& b = debtor_book();
  Shown_dialogue& shown = shown_dialogue();
  int round = 0;
  double cpu_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.fill(++round);
    const std::size_t invoices_before = b.book.get_invoices().size();
    state.ResumeTiming();
    const double cpu_before = process_cpu_ms();
    shown.press_f10();
    cpu_ms += process_cpu_ms() - cpu_before;
    if (!unexpected_dialogue.empty()) state.SkipWithError(("unexpected dialogue: " + unexpected_dialogue).c_str());
    if (b.book.get_invoices().size() != invoices_before + 1 || !shown.dialogue->items.empty())
      state.SkipWithError("not issued");
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  state.counters["journal_lines"] = static_cast<double>(b.book.get_journal().size());
  state.counters["invoices"] = static_cast<double>(b.book.get_invoices().size());
}
BENCHMARK(BM_F10_new_invoice_onto_999800_lines_10000_invoices)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_checks_before_the_commit(benchmark::State& state) {
  Shown_dialogue& shown = shown_dialogue();
  New_invoice_dialogue& d = *shown.dialogue;
  shown.fill(1000);
  Daybook_vouchers none;
  for (auto _ : state) {
    d.check_invoice();
    d.check_double_posting();
    benchmark::DoNotOptimize(d.check_postings(d.invoice_calculation.daybook_entries, none));
  }
  if (!unexpected_dialogue.empty()) state.SkipWithError(("unexpected dialogue: " + unexpected_dialogue).c_str());
  d.items.clear();
  d.customer_field->set_text("");
  d.update();
}
BENCHMARK(BM_checks_before_the_commit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
