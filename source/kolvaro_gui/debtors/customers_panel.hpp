#pragma once
// The customers view ("Kunder"): every customer of the book by shortcut in
// Danish order with its open balance. From it the user shows, adds, edits and
// deletes customers, adds customers from a CSV file, and asks the main window
// for a customer's invoices or account sheet. In a read-only or closed book
// only the show and jump actions and the field switch are offered.
//
// The view changes the book only through the book's own customer
// operations; a refusal or a failed save is shown ("Fejl ved tilføjelse af
// kunde:", "Fejl ved redigering af kunde:", "Fejl ved sletning af kunder:",
// titled "Kolvaro") and leaves the book as it was. The customer under the
// cursor is the main window's remembered one, so the next list opens on it.
//
// User-interface thread only.
#include <FL/Fl_Check_Button.H>

#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

class Customers_panel : public Panel {
 public:
  // Built under the current group, with the cursor on the remembered
  // customer (the first row when it is empty or gone).
  Customers_panel(Main_window_requests& main_window, Book& book, std::string& remembered_customer);
  // Remembers the first selected customer (empty for an empty list).
  ~Customers_panel() override;

  // The list through the print dialogue, headed "Kundeliste" and the book's
  // name.
  void print() override;

  // The actions of the buttons and the context menu. The four that change
  // the book have the precondition "!read_only".
  void add_customer();
  void edit_customer();
  void show_customer();
  void delete_customers();
  // The CSV import: the format, the file chooser, the customers skipped as
  // taken, then all others added at once; any other problem adds nothing
  // ("Fejl ved indlæsning af csv-fil").
  void add_from_file();
  void show_invoices();
  void show_customer_account();
  // "Vis &alle felter": 12 columns instead of 5, on a new table.
  void switch_fields();

  // Reads the book's customers again and puts the cursor on the customer with
  // `uuid` (the first row when none has it).
  void update(const std::string& uuid);
  // (Re)makes the table in the rectangle.
  void make_table(int x, int y, int w, int h);

  Customer_table* table() const { return table_; }
  Fl_Check_Button* all_fields_box() const { return all_fields_box_; }
  bool read_only() const { return read_only_; }
  const std::vector<Customer>& customers() const { return customers_; }

 private:
  Main_window_requests& main_window_;
  Book& book_;
  std::vector<Customer> customers_;
  const bool read_only_;
  bool compact_ = true;
  std::string& remembered_customer_;
  Customer_table* table_ = nullptr;
  FLButton<Fl_Check_Button>* all_fields_box_ = nullptr;
  Callback add_call_;
  Callback add_from_file_call_;
  Callback show_call_;
  Callback edit_call_;
  Callback delete_call_;
  Callback show_invoices_call_;
  Callback show_account_call_;
  Callback switch_fields_call_;
};

}  // namespace sarnik
