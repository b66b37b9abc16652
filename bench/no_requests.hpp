/*
 * Lets GUI benchmarks run code that needs a Main_window_requests without a real main window behind
 * it, since each request to show a view or to open, delete or back up a book returns at once and
 * does nothing.
 */
#pragma once
// The main window of a GUI benchmark: nobody asks it for other views there.
#include "kolvaro_gui/common/main_window_requests.hpp"

namespace sarnik::bench {

// Adds no state of its own, so a request raised during a measurement costs no more than an empty
// call.
class No_requests : public Main_window_requests {
 public:
  void show_daybook() override {}
  void show_journaled_daybook_entries() override {}
  void show_vouchers(Transaction_or_invoice_number) override {}
  void show_all_vouchers() override {}
  void show_account() override {}
  void show_account_number(Account_number) override {}
  void show_balance() override {}
  void show_journal(Transaction_or_invoice_number) override {}
  void show_customers() override {}
  void show_customer(std::string) override {}
  void show_customer_account_sheet() override {}
  void show_specific_customer_account_sheet(std::string) override {}
  void show_invoices() override {}
  void show_invoice_number(Invoice_number) override {}
  void show_invoices_customer(std::string) override {}
  void open_book(std::string) override {}
  void delete_book(std::string) override {}
  void backup_book(std::string) override {}
  void file_new_handler() override {}
};

}  // namespace sarnik::bench
