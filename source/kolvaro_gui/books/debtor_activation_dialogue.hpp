#pragma once
// The dialogue that switches debtor accounting (customers, products and
// invoices) on for the open book. The user names the debtor collective
// account (an asset account without postings; the chart's "deb", else its
// "Debitorer", is proposed) and the first invoice number. "&Gem" (Enter)
// first checks these two as the book will (a refusal puts the focus in the
// field at fault), then runs the company information dialogue, since
// invoices need the fixed invoice data; only when those are complete does it
// ask the book to switch debtor accounting on. A refusal is shown titled
// "Aktivering af debitormodul fejlede" and the dialogue stays open.
//
//   run_debtor_activation_dialogue(book);   // throws for a read-only or closed book
//
// User-interface thread only; the book must outlive the dialogue.
#include <string>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Activate_debtor_accounting_dialogue : public Dialogue_window {
 public:
  // Builds the dialogue (not shown) with the caller's title. Throws "Regnskabet
  // er skrivebeskyttet" and "Regnskabet er afsluttet" before anything is
  // built. Precondition (fatal): the book does not use debtor accounting.
  Activate_debtor_accounting_dialogue(Book& book, const std::string& title);

  // Shows the window with the focus in the account field.
  void show() override;
  // The change action of both fields: takes the account the account field
  // names (the empty description when none) and shows its name, reads the
  // first invoice number, and colours each field that holds a text it cannot
  // use (an account that is not an asset account, a number that is no
  // invoice number).
  void update_fields();
  // "&Gem": the check of the two fields, the company information dialogue,
  // then the activation and its message; or the message that the fixed
  // invoice data are missing.
  void save_handler();

  account_number_input_field* account_field() const { return account_field_; }
  invoice_number_input_field* first_number_field() const { return first_number_field_; }
  Label* account_name_label() const { return account_name_label_; }
  const Account_description& chosen_account() const { return chosen_account_; }

 private:
  Book* book_;
  const Layout* chart_;
  Account_description chosen_account_;
  Invoice_number first_number_;
  account_number_input_field* account_field_ = nullptr;
  invoice_number_input_field* first_number_field_ = nullptr;
  Label* account_name_label_ = nullptr;
  Callback cancel_call_;
  Callback save_call_;
  Callback update_call_;
};

// Runs the dialogue modally over the open book, titled "Kolvaro - <book
// name> - Aktivér debitorregnskab", and destroys it. Throws as the
// constructor.
void run_debtor_activation_dialogue(Book& book);

}  // namespace sarnik
