#pragma once
// Fields that name an account of the chart by number, name or shortcut, and
// the modal account chooser they open.
//
// account_number_input_field (the daybook's cash-and-bank column, the
// account sheet, the product and debtor-activation dialogues): with a chart
// where 1000 is "Kasse" with shortcut "k", the texts "1000", "Kasse" and "k"
// are valid; format gives "1000" (an owner that writes the canonical form back
// turns a name into the number), display gives "1000, Kasse" (what an account
// cell shows when it is not edited). A text that names no account is kept
// as it is and is not valid. "..." or F2 opens the account chooser over the
// chart, titled as the creator said, in which only the four ordinary account
// types can be chosen.
//
//   auto* field = Widget_factory::create<account_number_input_field>(&place, w, h, &on_change,
//                                                                    &book.get_layout(), "Vælg konto");
//
// User-interface thread only; the chart must outlive the field.
#include <string>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/selection_input_field.hpp"

namespace sarnik {

// The part shared by the fields that look accounts up in a chart.
class account_or_invoice_number_input_field_base : public selection_input_field {
 public:
  // `chart` is not owned; `title` (copied) titles the chooser.
  account_or_invoice_number_input_field_base(int x, int y, int w, int h, Callback* handler, const Layout* chart,
                                             const std::string& title);

  const Layout* chart_;
  const std::string title_;
};

class account_number_input_field : public account_or_invoice_number_input_field_base {
 public:
  account_number_input_field(int x, int y, int w, int h, Callback* handler, const Layout* chart,
                             const std::string& title);

  // The text names an account of the chart (name or shortcut first, then
  // number).
  bool is_valid_text(const std::string& text) override;
  // The account's number; the text itself when it names none.
  std::string format(const std::string& text) override;
  using account_or_invoice_number_input_field_base::format;
  // "<number>, <name>" of the account; the text itself when it names none.
  std::string display(const std::string& text) override;
  using account_or_invoice_number_input_field_base::display;
  // The chooser over the chart; a chosen account's number becomes the text
  // and the owner is told once.
  void open_selection_window() override;
  // The account the current text names; invalid when none.
  Account_number value();

  Account_selection_parameters::Style style_ = Account_selection_parameters::Style::select_regular_account;
};

// The modal account chooser over the chart in the style, its cursor starting
// on `focus` (when valid); the chosen account, or an invalid number when the
// user cancelled. Logs "Select_account: returned account number was <n>".
Account_number Select_account(const Layout& chart, Account_number focus, const std::string& title,
                              Account_selection_parameters::Style style);
Account_number Select_account(const Layout& chart, const std::string& title,
                              Account_selection_parameters::Style style);

}  // namespace sarnik
