#pragma once
// The view of the posted voucher files ("Bilagsfiler"): one row per file of
// the book's voucher folder with its voucher number and stored name. The user
// opens a copy of a file with its program and copies selected or all files to
// a folder, deciding at each name already there. The view changes nothing in
// the book. User-interface thread only.
#include <cstdint>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_engine/vouchers.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

// Where the view stands, kept by the main window between visits.
struct Vouchers_panel_context {
  // When valid, the next fill puts the cursor on this voucher's first file.
  Transaction_or_invoice_number position_voucher;
  std::int64_t cursor_row = 0;
  std::int64_t cursor_column = 0;
};

class Vouchers_table : public Expanding_input_table {
 public:
  // Builds the columns and fills the table; the context is left as it came
  // in by the set-up and then decides the cursor.
  Vouchers_table(int x, int y, int w, int h, const Book& book, Vouchers_panel_context& context, Callback show,
                 Callback export_selected);

  // Refills the rows from the book's voucher list and places the cursor: on
  // the context's position voucher's first file, else on its kept cell.
  void update_table();
  // The records of the selected rows, in list order.
  Vouchers::Record_set selected_records();
  // The record of the context's cursor row; an empty record when there is
  // no such row.
  Voucher_record current_record() const;

  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Keeps the cursor in the context and forgets its position voucher.
  void cursor_moved(std::int64_t row, std::int64_t column) override;
  bool handle_print_key() override;

  std::vector<Voucher_record> rows_records;

 private:
  const Book& book_;
  Vouchers_panel_context& context_;
  Callback show_action_;
  Callback export_action_;
  enum Item { show_item, export_item, export_selected_item };
  std::vector<Fl_Menu_Item> items_;
};

class Vouchers_panel : public Panel {
 public:
  // `voucher`, when valid, becomes the context's position voucher.
  Vouchers_panel(Book& book, Vouchers_panel_context& context, const Transaction_or_invoice_number& voucher);

  void print() override;

  // "Vis fil (F4)", "&Vis fil" and a double click: a copy of the cursor row's
  // file in a new folder of the temporary folder, opened with its program.
  // A file that does not match its checksum in bilag.csv is named as
  // damaged and neither copied nor opened.
  void show_file_handler();
  // "Eksportér valgte filer (F5)": the selected files.
  void export_selected_handler();
  // "Eksportér alle filer (F6)".
  void export_all_handler();
  // Copies the files into a chosen folder (started in and remembered as
  // "kopi_bilag") under their stored names; at each name already there the
  // user skips it, overwrites it or stops ("Eksport af filer afbrudt"). A
  // failed copy is shown and stops the export. A file that does not match
  // its checksum in bilag.csv is not copied; the others are, and then the
  // damaged ones are named ("Beskadigede bilagsfiler er ikke eksporteret").
  void export_files(const Vouchers::Record_set& records);

  Vouchers_table& table() { return *table_; }

 private:
  Book& book_;
  Vouchers_panel_context& context_;
  Vouchers_table* table_ = nullptr;
  Callback show_file_call_;
  Callback export_selected_call_;
  Callback export_all_call_;
};

}  // namespace sarnik
