#pragma once
// A small chart and book for the tests of the choosers and the fields that
// open them, and helpers to reach into an open chooser. Include after
// gui_test_kit.hpp.
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_fixture.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik::gui_test {

inline Account_description chart_account(int number, const std::string& name, Account_type type,
                                         std::vector<std::string> shortcuts = {}, int sum_from = 0,
                                         bool show_balance = false, int erst = 0) {
  return Account_description(Account_number{number}, name, type, std::move(shortcuts), "",
                             sum_from == 0 ? Account_number{} : Account_number{sum_from}, show_balance,
                             erst == 0 ? ERST_account_number{} : ERST_account_number{erst});
}

// 1000 "Kasse" (Indtægt, shortcuts "k" and "kas", ERST 1010), 1099 "Sum
// indtægter" (from 1000), 1100 "Overskrift" (Tekst), 5000 "Bankkonto" (Aktiv,
// shortcut "bank", balance shown in the daybook), 6000 "Gæld" (Passiv).
inline Layout chooser_chart() {
  Layout chart;
  chart.add_account(chart_account(1000, "Kasse", Account_type::income, {"k", "kas"}, 0, false, 1010));
  chart.add_account(chart_account(1099, "Sum indtægter", Account_type::sum_income, {}, 1000));
  chart.add_account(chart_account(1100, "Overskrift", Account_type::text));
  chart.add_account(chart_account(5000, "Bankkonto", Account_type::asset, {"bank"}, 0, true));
  chart.add_account(chart_account(6000, "Gæld", Account_type::liability));
  return chart;
}

// A book of 2024 over chooser_chart(); with debtor accounting 5100
// "Debitorer" is its collective account and invoices can be added.
inline void fill_chooser_book(Book& book, bool debtor_accounting) {
  Book_test_access::set_name(book, "Prøvebog");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Book_test_access::layout(book) = chooser_chart();
  if (debtor_accounting) {
    Book_test_access::layout(book).add_account(chart_account(5100, "Debitorer", Account_type::asset, {"&deb"}));
    Debtor_accounting_data& debtor = Book_test_access::debtor_accounting(book);
    debtor.used = true;
    debtor.debtor_account = Account_number{5100};
    debtor.next_invoice_number = Invoice_number{100};
  }
}

inline void add_customer(Book& book, const std::string& uuid, const std::string& shortcut, const std::string& name) {
  Customer c;
  c.internal_uuid = uuid;
  c.shortcut = shortcut;
  c.name = name;
  Book_test_access::customers(book).add_or_update(c, false);
}

inline void add_test_invoice(Book& book, int number, const std::string& customer_uuid, const char* total) {
  Invoice invoice;
  invoice.customer_uuid = customer_uuid;
  invoice.number = Invoice_number{number};
  invoice.invoice_date = Simple_date(2024, 3, number % 28 + 1);
  invoice.due_date = Simple_date(2024, 4, number % 28 + 1);
  invoice.total = Money(total);
  add_invoice(Book_test_access::invoices(book), invoice);
}

// Appends a journal line with the next sequence number.
inline void post(Book& book, const char* account, const char* amount) {
  Journal& journal = Book_test_access::journal(book);
  const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
  journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number("1"), Simple_date(2024, 3, 1), "t",
                               Account_or_invoice_number(account), Money(amount)});
  journal.set_last_sequence_number(sequence);
}

// The first widget of type T under the group (depth first), or null. The
// includer has the test kit (find_child).
template <class T>
T* find_widget(Fl_Group& group) {
  return find_child<T>(group);
}

// The stored texts of one column, top to bottom.
inline std::vector<std::string> column_texts(Expanding_input_table& table, std::int64_t column) {
  std::vector<std::string> texts;
  for (std::int64_t r = 0; r < table.number_rows; ++r) texts.push_back(table.get_display_text(r, column, true));
  return texts;
}

// A double click in the middle of a row's first cell, as FLTK sees one: a
// click, then a click counted as the second (the row must be on screen).
inline void double_click_row(Expanding_input_table& table, std::int64_t row) {
  const Table_rectangle cell = table.cell_rectangle({row, 0, 3});
  click_at(*table.window(), cell.x + cell.w / 2, cell.y + cell.h / 2);
  click_at(*table.window(), cell.x + cell.w / 2, cell.y + cell.h / 2, FL_LEFT_MOUSE, 2);
}

// Counts the calls of an owner's change handler.
struct Change_counter {
  int count = 0;
  Callback handler = [this] { ++count; };
};

// Sets the program-wide ERST chart for one test and puts the old one back.
class Scoped_erst_chart {
 public:
  explicit Scoped_erst_chart(ERST_chart chart) : saved_(program_erst_chart) { program_erst_chart = std::move(chart); }
  Scoped_erst_chart(const Scoped_erst_chart&) = delete;
  Scoped_erst_chart& operator=(const Scoped_erst_chart&) = delete;
  ~Scoped_erst_chart() { program_erst_chart = saved_; }

 private:
  ERST_chart saved_;
};

}  // namespace sarnik::gui_test
