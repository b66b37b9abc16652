#pragma once
// The daybook's account column editor: names an account (number, name or
// shortcut) or, while the book uses debtor accounting, an invoice ("F17" or
// "f17"). Without debtor accounting "F17" is read as an account text.
//
//   text     debtor accounting, invoice 17 exists   is_valid  format  display
//   "f17"    yes                                    yes       "F17"   "F17"
//   "f17"    on, no invoice 17                      no        "f17"   "F17"
//   "k"      (account 1000 "Kasse", shortcut "k")   yes       "1000"  "1000, Kasse"
//
// "..." or F2 opens the chooser the field was given (an
// Account_or_invoice_chooser: the debtor screens' account-or-invoice window
// for the daybook); a valid choice becomes the text ("1000" or "F17") and the
// owner is told once; either way the field has the focus afterwards. Without
// a chooser the plain account chooser "Vælg konto" opens.
//
// User-interface thread only; the book must outlive the field.
#include <functional>
#include <string>

#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"

namespace sarnik {

// Runs a modal chooser of an account or an invoice of the book; returns the
// choice, invalid (in its kind) when nothing was chosen.
using Account_or_invoice_chooser = std::function<Account_or_invoice_number(const Book& book)>;

class account_or_invoice_number_input_field : public account_or_invoice_number_input_field_base {
 public:
  // `book` is not owned; its chart is the field's chart.
  account_or_invoice_number_input_field(int x, int y, int w, int h, Callback* handler, const Book* book,
                                        Account_or_invoice_chooser chooser);

  bool is_valid_text(const std::string& text) override;
  std::string format(const std::string& text) override;
  using account_or_invoice_number_input_field_base::format;
  std::string display(const std::string& text) override;
  using account_or_invoice_number_input_field_base::display;
  void open_selection_window() override;

  // The text read by the book's chart, invoices allowed with debtor
  // accounting.
  Account_or_invoice_number reading(const std::string& text) const;

  const Book* book_;
  Account_or_invoice_chooser chooser_;
};

}  // namespace sarnik
