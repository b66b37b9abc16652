#pragma once
// What a view may ask of the main window. Views never call each other: a view
// that wants another view (or a book command) posts a call of one of these
// with post_deferred_call, so it runs after the current event, when the asking
// view may already be gone. Kolvaro_main_window implements them; view tests
// give a recorder. All calls run on the user-interface thread.
#include <string>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace sarnik {

class Main_window_requests {
 public:
  virtual ~Main_window_requests() = default;

  // Daybook and voucher files.
  virtual void show_daybook() = 0;
  virtual void show_journaled_daybook_entries() = 0;
  // An invalid number shows every posted voucher file.
  virtual void show_vouchers(Transaction_or_invoice_number number) = 0;
  virtual void show_all_vouchers() = 0;

  // Account views.
  virtual void show_account() = 0;
  virtual void show_account_number(Account_number number) = 0;
  virtual void show_balance() = 0;
  // A valid number opens the journal in voucher order at that voucher.
  virtual void show_journal(Transaction_or_invoice_number number) = 0;

  // Debtors; customers are named by their uuid text.
  virtual void show_customers() = 0;
  virtual void show_customer(std::string uuid) = 0;
  virtual void show_customer_account_sheet() = 0;
  virtual void show_specific_customer_account_sheet(std::string uuid) = 0;
  virtual void show_invoices() = 0;
  virtual void show_invoice_number(Invoice_number number) = 0;
  virtual void show_invoices_customer(std::string uuid) = 0;

  // Book commands of the book list; an empty name means no row was chosen.
  virtual void open_book(std::string name) = 0;
  virtual void delete_book(std::string name) = 0;
  virtual void backup_book(std::string name) = 0;
  virtual void file_new_handler() = 0;
};

}  // namespace sarnik
