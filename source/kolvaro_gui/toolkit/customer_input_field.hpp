#pragma once
// The customer field of the customer account sheet and the invoice
// dialogues: shows the customer's name as a label, and while it has the
// focus an input that takes a customer's name or shortcut (Customers::find:
// compared trimmed and in Danish lower case, else as it shows, so that a
// no-break space or a TAB pasted in stands for a blank) with "..."/F2
// opening a customer chooser.
//
// With customer "Bageriet ApS", shortcut "bag": typing "BAG" and leaving the
// field shows "Bageriet ApS", get_text() gives "Bageriet ApS", is_valid() is
// true and the owner's handler runs once. A text that names nobody stays as
// typed on the label and is not valid. set_text and clear_text never run the
// handler. Read-only: the input part takes no typing and opens no chooser.
//
//   auto* field = Widget_factory::create<Customer_display_and_input>(
//       &place, w, h, &book, &on_change, [](const Book& b) { return choose_customer(b); });
//
// (choose_customer: the customer chooser of debtors/customer_table.hpp.)
//
// User-interface thread only; the book must outlive the field.
#include <functional>
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_gui/toolkit/display_and_input_field.hpp"
#include "kolvaro_gui/toolkit/selection_input_field.hpp"

namespace sarnik {

// Runs a modal chooser of one customer of the book; the empty customer when
// none was chosen.
using Customer_chooser = std::function<Customer(const Book& book)>;

// The input part: valid for a text that names a customer.
class customer_input_field : public selection_input_field {
 public:
  customer_input_field(int x, int y, int w, int h, Callback* handler, const Book* book, Customer_chooser chooser);

  // The text part's text, a TAB in it read as a blank.
  std::string get_text() override;
  bool is_valid_text(const std::string& text) override;
  // A chosen customer's name becomes the text and the owner is told.
  void open_selection_window() override;
  // The customer the current text names; the empty customer when none.
  virtual Customer customer();

  const Book* book_;
  const Customers* customers_;
  Customer_chooser chooser_;
};

// Validity is the input part's: its text names a customer.
class Customer_display_and_input : public Display_and_input_part_field {
 public:
  Customer_display_and_input(int x, int y, int w, int h, const Book* book, Callback* handler,
                             Customer_chooser chooser);

  // The input part gets the text; the label shows the customer's name when
  // the text names one, else the text.
  void set_text(const std::string& text) override;
  // The input part reported a change: a named customer is held (and shown) by
  // name, then the owner's handler runs.
  void notify() override;

  Customer customer();

  customer_input_field* input_field_;
};

}  // namespace sarnik
