#pragma once
// The overview of used voucher numbers ("Oversigt over anvendte
// bilagsnumre"): the voucher and invoice numbers of the journal as series of
// consecutive numbers, one row per series, so a gap shows as the end of one
// row and the start of the next. Filled once, when the view is made.
// User-interface thread only.
#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {

// Columns "fra nummer", "til nummer" and an empty one that takes the spare
// width; whole rows are marked. Printed under "Oversigt over anvendte
// bilagsnumre" and the book's name.
class Transaction_numbers_table : public General_display_table {
 public:
  Transaction_numbers_table(int x, int y, int w, int h, const Book& book);
  void fill();

 private:
  const Book& book_;
};

class Transaction_numbers_panel : public Panel {
 public:
  // Built under the current group; the table fills the whole panel.
  explicit Transaction_numbers_panel(const Book& book);
  void print() override;
  Transaction_numbers_table* table() const { return table_; }

 private:
  Transaction_numbers_table* table_ = nullptr;
};

}  // namespace sarnik
