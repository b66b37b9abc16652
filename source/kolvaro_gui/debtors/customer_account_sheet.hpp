#pragma once
// What the customer account sheet shows of one customer: every journal line
// posted on the customer's invoices and credit notes (the invoice postings,
// payments and settlements), by date and, within a date, in posting order,
// each with the balance after it. No display needed.
#include <set>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/journal.hpp"

namespace sarnik {

struct Customer_account_sheet_row {
  Journal_entry line;
  Money balance;  // after this line
};

// The numbers of the customer's invoices and credit notes.
std::set<Invoice_number> customer_invoice_numbers(const Book& book, const std::string& uuid);

// The rows of the lines of the debtor collective account (`lines`, in date and
// posting order) that are posted on one of `invoices`, with the running
// balance from 0,00. A line whose account is not an invoice number has no
// place on a customer's sheet: it is logged and skipped.
std::vector<Customer_account_sheet_row> customer_account_sheet_rows(const Journal_entries& lines,
                                                                    const std::set<Invoice_number>& invoices);

// The sheet of the customer with `uuid`; no rows for an unknown customer or
// one without postings.
std::vector<Customer_account_sheet_row> make_customer_account_sheet(const Book& book, const std::string& uuid);

}  // namespace sarnik
