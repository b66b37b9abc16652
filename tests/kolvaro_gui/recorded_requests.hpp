/*
 * Stands in for the main window by turning each request into one string at the end of a public
 * vector, with no window opened and no book touched. A test reads back both which requests a view
 * made and their order by comparing that vector with the strings it expects.
 */
#pragma once
// A main window stand-in for view tests: records each request a view makes,
// as "name" or "name(argument)", in the order the calls ran.
#include <string>
#include <vector>

#include "kolvaro_gui/common/main_window_requests.hpp"

namespace sarnik::testing {

class Recorded_requests : public Main_window_requests {
 public:
  // Nothing here empties this list, so a test that checks several steps in turn has to clear it
  // between them or compare the whole sequence.
  std::vector<std::string> calls;

  void show_daybook() override { calls.push_back("show_daybook"); }
  void show_journaled_daybook_entries() override { calls.push_back("show_journaled_daybook_entries"); }
  void show_vouchers(Transaction_or_invoice_number n) override { calls.push_back("show_vouchers(" + n.to_string() + ")"); }
  void show_all_vouchers() override { calls.push_back("show_all_vouchers"); }
  void show_account() override { calls.push_back("show_account"); }
  void show_account_number(Account_number n) override { calls.push_back("show_account_number(" + n.to_string() + ")"); }
  void show_balance() override { calls.push_back("show_balance"); }
  void show_journal(Transaction_or_invoice_number n) override { calls.push_back("show_journal(" + n.to_string() + ")"); }
  void show_customers() override { calls.push_back("show_customers"); }
  // The argument goes in without quotes or escaping: "kunde-1" is recorded as
  // "show_customer(kunde-1)", and an empty uuid as "show_customer()", which still differs from the
  // "show_customers" of the request without an argument.
  void show_customer(std::string uuid) override { calls.push_back("show_customer(" + uuid + ")"); }
  void show_customer_account_sheet() override { calls.push_back("show_customer_account_sheet"); }
  void show_specific_customer_account_sheet(std::string uuid) override {
    calls.push_back("show_specific_customer_account_sheet(" + uuid + ")");
  }
  void show_invoices() override { calls.push_back("show_invoices"); }
  void show_invoice_number(Invoice_number n) override { calls.push_back("show_invoice_number(" + n.to_string() + ")"); }
  void show_invoices_customer(std::string uuid) override { calls.push_back("show_invoices_customer(" + uuid + ")"); }
  void open_book(std::string name) override { calls.push_back("open_book(" + name + ")"); }
  void delete_book(std::string name) override { calls.push_back("delete_book(" + name + ")"); }
  void backup_book(std::string name) override { calls.push_back("backup_book(" + name + ")"); }
  void file_new_handler() override { calls.push_back("file_new_handler"); }
};

}  // namespace sarnik::testing
