/*
 * Shows the series made by number_series as rows of a table that fills its panel. The table's
 * constructor sets up the columns and then calls fill, which reads the book's journal and writes
 * each series into a row; the panel places the table, gives it the focus and hands print on to it.
 */
#include "kolvaro_gui/accounts/transaction_numbers_panel.hpp"

#include <FL/Enumerations.H>

#include "kolvaro_gui/accounts/transaction_number_series.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Transaction_numbers_table::Transaction_numbers_table(int x, int y, int w, int h, const Book& book)
    : General_display_table(x, y, w, h, 3, 3), book_(book) {
  const Look_and_feel& laf = look_and_feel;
  row_header(1);
  row_header_width(laf.text_width(6));
  set_column_data(0, "fra", "nummer", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(1, "til", "nummer", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(2, "", "", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_auto_fit_column(2);
  print_headings = {"Oversigt over anvendte bilagsnumre", book.get_name()};
  fill();
}

void Transaction_numbers_table::fill() {
  // Rows of an earlier fill go first, so the table can be filled again.
  remove_rows(0, rows());
  const std::vector<Number_series> series = number_series(book_.get_journal().transaction_numbers());
  set_number_rows(static_cast<std::int64_t>(series.size()));
  for (std::size_t r = 0; r < series.size(); ++r) {
    const auto row = static_cast<std::int64_t>(r);
    set_display_data(row, 0, make_display_element(0, series[r].first));
    set_display_data(row, 1, make_display_element(1, series[r].last));
  }
  fit_columns();
  // A journal without numbers leaves no row, and so no cell for the cursor.
  if (rows() > 0) cursor_to(0, 0);
}

Transaction_numbers_panel::Transaction_numbers_panel(const Book& book) {
  table_ = add_widget<Transaction_numbers_table>(x(), y(), w(), h(), book);
  end();
  resizable(table_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  table_->take_focus();
}

void Transaction_numbers_panel::print() { table_->print_with_dialogue(); }

}  // namespace sarnik
