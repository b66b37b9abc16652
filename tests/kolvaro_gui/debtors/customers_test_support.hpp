#pragma once
// A stored book with debtor accounting for the tests of the customers view,
// its import and the customer account sheet: customers and invoices written
// to the book folder, journal lines added in memory. Include after
// gui_test_kit.hpp.
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::gui_test {

inline Customer customer(const std::string& uuid, const std::string& shortcut, const std::string& name) {
  Customer c;
  c.internal_uuid = uuid;
  c.shortcut = shortcut;
  c.name = name;
  return c;
}

inline Invoice invoice(int number, const std::string& uuid, const char* total) {
  Invoice i;
  i.customer_uuid = uuid;
  i.number = Invoice_number{number};
  i.invoice_date = Simple_date(2024, 2, 1);
  i.due_date = Simple_date(2024, 3, 1);
  i.total = Money(total);
  return i;
}

// A book of 2024 ("Kundebog") over chooser_chart() with 5100 "Debitorer" as
// the debtor account, holding `customers`, `invoices` and `products`, in the
// data folder.
inline Book store_debtor_book(test::Stored_books& data, const std::vector<Customer>& customers,
                              const std::vector<Invoice>& invoices, const std::vector<Product>& products = {}) {
  Book chart_book;
  fill_chooser_book(chart_book, true);
  Customers register_;
  for (const Customer& c : customers) register_.add_or_update(c, false);
  Invoices invoice_register;
  for (const Invoice& i : invoices) add_invoice(invoice_register, i);
  return Book::create_new_book(data.files, data.general, data.temporary, "Kundebog", Simple_date(2024, 1, 1),
                               Simple_date(2024, 12, 31), Book_test_access::layout(chart_book), Vat_codes{}, {},
                               register_, products, invoice_register, Book_test_access::debtor_accounting(chart_book),
                               {});
}

class Debtor_book_test : public Gui_test {
 protected:
  void store_book(const std::vector<Customer>& customers, const std::vector<Invoice>& invoices) {
    book = store_debtor_book(data, customers, invoices);
  }
  // A journal line in memory on `account` and its counter line on 5000
  // (the bank), with the next sequence numbers.
  void post(const char* voucher, const Simple_date& date, const std::string& text, const char* account,
            const char* amount) {
    Journal& journal = Book_test_access::journal(book);
    for (const auto& [key, value] : {std::pair{Account_or_invoice_number(account), Money(amount)},
                                     std::pair{Account_or_invoice_number("5000"), -Money(amount)}}) {
      const Sequence_number sequence{static_cast<int>(journal.size()) + 1};
      journal.append(Journal_entry{sequence, "s", Transaction_or_invoice_number(voucher), date, text, key, value});
      journal.set_last_sequence_number(sequence);
    }
  }
  std::string customers_file() const { return testing::read_bytes(book.get_folder() / "kunder.csv"); }
  // The names of the book's customers in byte order.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const Customer& c : book.get_customers().all()) n.push_back(c.name);
    std::sort(n.begin(), n.end());
    return n;
  }

  test::Stored_books data;
  Book book;
};

// The labels of a table's context menu for its present selection.
inline std::vector<std::string> menu_labels(Expanding_input_table& table) {
  std::vector<std::string> labels;
  const Table_selection s = table.internal_get_selection();
  for (const Fl_Menu_Item& item : table.context_menu_items({s.sr, s.sc, 3}, s))
    labels.push_back(std::string(item.label()) + ((item.flags & FL_MENU_DIVIDER) != 0 ? " ---" : ""));
  return labels;
}

// Runs the context-menu item labelled `label` as the popup does when it is
// chosen; fails the test when the menu has no such item.
inline void choose_menu_item(Expanding_input_table& table, const std::string& label) {
  const Table_selection s = table.internal_get_selection();
  for (const Fl_Menu_Item& item : table.context_menu_items({s.sr, s.sc, 3}, s))
    if (label == item.label()) {
      item.do_callback(&table, item.user_data());
      return;
    }
  fail_test("no context-menu item " + label);
}

// The text of the view's printout, printed to a PDF file through the print
// dialogue (answered with Enter), blanks collapsed.
inline std::string printed_text(Panel& view) {
  testing::Temp_folder folder;
  const auto file = folder.path() / "udskrift.pdf";
  Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {file.string()});
  Modal_driver driver;
  driver.key(FL_Enter);
  view.print();
  EXPECT_TRUE(driver.finished());
  return printing_test::collapse_spaces(printing_test::pdf_text(file));
}

}  // namespace sarnik::gui_test
