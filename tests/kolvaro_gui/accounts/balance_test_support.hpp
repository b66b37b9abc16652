#pragma once
// What the balance, ERST report, voucher-number and VAT code tests share: the
// book of the balance example (a heading, sales, purchases, their sum, bank
// and VAT, each reporting under an ERST account of the installation's chart),
// journal lines posted voucher by voucher, the program's ERST chart, a
// window around a view, a balance view in such a window, and the clipboard
// read back. Include after gui_test_kit.hpp.
#include <FL/Fl_Box.H>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_gui/accounts/balance_panel.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::balance_test {

// The installation's ERST chart as the program's chart (the main window
// loads it at start).
inline void load_installation_erst_chart() {
  if (program_erst_chart.accounts.empty())
    load_program_erst_chart(KOLVARO_SOURCE_DIR "/installation/ERST_kontoplan.csv");
}

inline Account_description account(int number, const std::string& name, Account_type type, int erst = 0,
                                   int sum_from = 0) {
  return Account_description(Account_number{number}, name, type, std::string{}, std::string{},
                             sum_from == 0 ? Account_number{} : Account_number{sum_from}, false,
                             erst == 0 ? ERST_account_number{} : ERST_account_number{erst});
}

// Posts one voucher's lines (they must balance) with the next sequence
// numbers. Accounts are texts ("1100", "F2"); amounts are in hundredths.
inline void post(Book& book, const std::string& voucher, const Simple_date& date,
                 std::initializer_list<std::pair<const char*, std::int64_t>> lines) {
  Journal& journal = Book_test_access::journal(book);
  for (const auto& [account_text, hundredths] : lines) {
    const int sequence = static_cast<int>(journal.last_sequence_number().value()) + 1;
    journal.append(Journal_entry{Sequence_number{sequence}, "S" + std::to_string(sequence),
                                 Transaction_or_invoice_number(voucher), date, "Bilag " + voucher,
                                 Account_or_invoice_number(account_text), Money::from_hundredths(hundredths)});
    journal.set_last_sequence_number(Sequence_number{sequence});
  }
}

// 1000 "Resultat" (Tekst), 1100 "Salg" (Indtægt, ERST 1010), 2100 "Varekøb"
// (Omkostning, ERST 1210), 2999 "Resultat i alt" (Sum indtægter from 1000),
// 5600 "Bank" (Aktiv, ERST 5820), 6910 "Salgsmoms" (Passiv, ERST 7510);
// financial year 2024, "Min bog", no lines.
inline void fill_example_chart(Book& book) {
  Book_test_access::set_name(book, "Min bog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& chart = Book_test_access::layout(book);
  using T = Account_type;
  chart.add_account(account(1000, "Resultat", T::text));
  chart.add_account(account(1100, "Salg", T::income, 1010));
  chart.add_account(account(2100, "Varekøb", T::expense, 1210));
  chart.add_account(account(2999, "Resultat i alt", T::sum_income, 0, 1000));
  chart.add_account(account(5600, "Bank", T::asset, 5820));
  chart.add_account(account(6910, "Salgsmoms", T::liability, 7510));
}

// Voucher 1, 2024-03-01: Bank 1.250,63, Salg -1.000,50, Salgsmoms -250,13.
// Voucher 2, 2024-04-15: Varekøb 400,40, Bank -400,40.
inline void post_example_vouchers(Book& book) {
  post(book, "1", Simple_date(2024, 3, 1), {{"5600", 125063}, {"1100", -100050}, {"6910", -25013}});
  post(book, "2", Simple_date(2024, 4, 15), {{"2100", 40040}, {"5600", -40040}});
}

inline Book example_book() {
  Book book;
  fill_example_chart(book);
  post_example_vouchers(book);
  return book;
}

// A main-window-sized window whose one child the test makes with `make`
// (called with the window as FLTK's current group).
template <class Make>
std::unique_ptr<Window> window_around(Make&& make) {
  auto window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Kolvaro");
  make();
  window->end();
  return window;
}

// A balance view of `book` under `context` in a window of its own, its
// requests to the main window recorded. Tests set the book and the context
// before open().
class Balance_view_test : public gui_test::Gui_test {
 protected:
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }

  // A new view (the former one and its window go first), shown and drawn.
  Balance_panel& open() {
    window.reset();
    window = window_around([&] { panel = new Balance_panel(requests, book, context); });
    gui_test::show_and_draw(*window);
    return *panel;
  }

  Book book;
  Balance_panel_context context;
  testing::Recorded_requests requests;
  std::unique_ptr<Window> window;
  Balance_panel* panel = nullptr;
};

// The plain text on the clipboard, as a paste into a widget of the window
// receives it.
inline std::string clipboard_text(Fl_Window& window) {
  struct Paste_receiver : Fl_Box {
    Paste_receiver() : Fl_Box(0, 0, 10, 10) {}
    int handle(int event) override {
      if (event == FL_PASTE) {
        text.assign(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
        received = true;
        return 1;
      }
      return Fl_Box::handle(event);
    }
    std::string text;
    bool received = false;
  };
  Fl_Group* const saved = Fl_Group::current();
  Fl_Group::current(&window);
  auto* receiver = new Paste_receiver;
  Fl_Group::current(saved);
  Fl::paste(*receiver, 1, Fl::clipboard_plain_text);
  gui_test::pump_until([&] { return receiver->received; }, 5.0, "the clipboard's text");
  std::string text = receiver->text;
  window.remove(receiver);
  delete receiver;
  return text;
}

// The table's cells as texts, row by row.
template <class Table>
std::vector<std::vector<std::string>> table_texts(Table& table) {
  std::vector<std::vector<std::string>> texts;
  for (std::int64_t r = 0; r < table.rows(); ++r) {
    std::vector<std::string>& row = texts.emplace_back();
    for (std::int64_t c = 0; c < table.columns(); ++c) row.push_back(table.get_display_text(r, c, true));
  }
  return texts;
}

// What a view prints: `print` runs with the print dialogue answered "Gem
// som PDF (Enter)" and the file chooser answered with a PDF file, whose text
// comes back as pdftotext reads it, runs of blanks shortened to one.
template <class Print>
std::string printed_text(Print&& print) {
  testing::Temp_folder folder;
  const std::filesystem::path pdf = folder / "udskrift.pdf";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {pdf.string()});
  gui_test::Modal_driver driver;
  driver.dialogue("Kolvaro - udskrift").key(FL_Enter);
  print();
  EXPECT_TRUE(driver.finished());
  return printing_test::collapse_spaces(printing_test::pdf_text(pdf));
}

}  // namespace sarnik::balance_test
