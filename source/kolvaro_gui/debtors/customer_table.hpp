#pragma once
// The list of customers as a selection table: the list of the customers view
// (style 2, with its row actions in the context menu) and of the customer
// chooser (style 3, no actions).
//
// Columns: "genvej", "navn", "email", "telefon", "saldo" (the customer's open
// balance with its sign; "0,00" without invoices), and with all_fields also
// "adresse1" to "adresse4", "cvr", "note1", "note2". A typed letter jumps to
// the first customer whose shortcut begins with it.
//
// Context menu, for exactly one marked row: "Vis kundek&onto", "Vis
// fak&turaer", "Vis &kunde", and unless read-only "&Redigér kunde" and "Slet
// kunde (DEL)", each only when its action is set, then a divider; for
// several rows (or none), unless read-only, "Slet valgte kunder (DEL)" and a
// divider; always "Kopiér" and "Kopiér alt". Delete runs the delete action
// whenever a delete item is offered.
//
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

struct Customer_table_parameters {
  // The rows in display order; owned by the creator, kept alive and unchanged
  // while the table exists (refilled only together with update).
  const std::vector<Customer>* customers = nullptr;
  // Source of the balances.
  const Book* book = nullptr;
  // Choosing mode: no edit or delete entries.
  bool read_only = true;
  // 12 columns instead of 5.
  bool all_fields = false;
  // Row actions of the customers view; empty in a chooser.
  Callback show_customer;
  Callback edit_customer;
  Callback delete_customers;
  Callback show_invoices;
  Callback show_customer_account;
  // 2 in the customers view, 3 in the chooser.
  int table_style = 3;
};

class Customer_table : public Selection_table_base {
 public:
  using Result = std::vector<Customer>;

  // Built and filled (update with row 0).
  Customer_table(int x, int y, int w, int h, const Customer_table_parameters& parameters);

  // Refills every row from the parameters' list and puts the cursor on `row`
  // when it lies in the table.
  void update(std::int64_t row);
  // Copies of the customers of the selected rows, in row order.
  std::vector<Customer> get_result();

  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Delete runs the delete action when the table is not read-only and has
  // one; every other key as the base.
  int handle_keyboard_event() override;

  Customer_table_parameters parameters;
};

// The selection's debug text: "rb <row begin>, re <row end>, cb <column
// begin>, ce <column end>, cr <cursor row>, cc <cursor column>, sr <anchor
// row>, sc <anchor column>".
std::string describe_selection(const Table_selection& selection);

// Sorts customers by shortcut in the Danish collation.
void sort_customers(std::vector<Customer>& customers);

// Runs the customer chooser modally; on OK the chosen customers are moved into
// `result`, on cancel it is left as it was.
void select_customer(const std::string& title, const Customer_table_parameters& parameters,
                     std::vector<Customer>* result);

// The chooser of the customer field: all customers of the book by shortcut,
// five columns, whole rows, no actions. The first chosen customer, or the
// empty customer when none was chosen.
Customer choose_customer(const Book& book, const std::string& title = {});

}  // namespace sarnik
