/*
 * Shows the balance as a table and keeps its cursor in the panel's context. The constructor fixes
 * the columns from the context's layout options; display then empties the table, adds the texts
 * from balance_rows and puts the cursor where balance_cursor_row says. Cursor movement goes the
 * other way: cursor_moved writes account, row and column to the context, where the next fill and
 * the panel's account command find them.
 */
#include "kolvaro_gui/accounts/balance_table.hpp"

#include <FL/Enumerations.H>

#include <string>
#include <utility>

#include "foundation/logging.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

struct Column_heading {
  const char* upper;
  const char* lower;
  int alignment;
  int width;  // in characters; negative: the column stretches
};

Column_heading heading_of(Balance_column column) {
  const Look_and_feel& laf = look_and_feel;
  switch (column) {
    case Balance_column::account: return {"konto", "", FL_ALIGN_RIGHT, laf.account_column_};
    case Balance_column::name: return {"kontonavn", "", FL_ALIGN_LEFT, laf.text_column_};
    case Balance_column::movement: return {"bevægelse", "", FL_ALIGN_RIGHT, laf.balance_column_};
    case Balance_column::balance: return {"saldo", "", FL_ALIGN_RIGHT, laf.balance_column_};
    case Balance_column::movement_debit: return {"bevægelse", "debet", FL_ALIGN_RIGHT, laf.amount_column_};
    case Balance_column::movement_credit: return {"bevægelse", "kredit", FL_ALIGN_RIGHT, laf.amount_column_};
    case Balance_column::balance_debit: return {"saldo", "debet", FL_ALIGN_RIGHT, laf.amount_column_};
    case Balance_column::balance_credit: return {"saldo", "kredit", FL_ALIGN_RIGHT, laf.amount_column_};
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here.
  return {"", "", FL_ALIGN_LEFT, 1};
}

}  // namespace

Balance_table::Balance_table(int x, int y, int w, int h, const Book& book, Balance_panel_context& context,
                             Callback show_account)
    : General_display_table(x, y, w, h,
                            static_cast<std::int64_t>(
                                balance_columns(context.signed_amounts, context.hide_movement).size()),
                            2),
      book_(book),
      context_(context),
      show_account_(std::move(show_account)),
      columns_(balance_columns(context.signed_amounts, context.hide_movement)) {
  logging::log_trace() << "sarnik::Balance_table::Balance_table, file " << __FILE__ << ", line " << __LINE__
                       << ' ';
  // Setting up the table may move its cursor and so reach cursor_moved, which would overwrite the
  // cursor kept from the last visit. The whole context is therefore copied here and put back at
  // the end.
  const Balance_panel_context saved = context_;
  row_header(1);
  row_header_width(look_and_feel.text_width(5));
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const Column_heading heading = heading_of(columns_[c]);
    set_column_data(static_cast<std::int64_t>(c), heading.upper, heading.lower, heading.alignment, heading.width,
                    nullptr);
  }
  // The heading row is two lines high in every layout, so the rows do not
  // move when the layout changes.
  if (!header_doubled) {
    col_header_height(2 * col_header_height());
    header_doubled = true;
    table_resized();
  }
  context_ = saved;
}

bool Balance_table::fits(const Balance_panel_context& context) const {
  return columns_ == balance_columns(context.signed_amounts, context.hide_movement);
}

void Balance_table::display() {
  remove_rows(0, rows());
  const std::vector<std::vector<std::string>> texts = balance_rows(book_, context_);
  for (const std::vector<std::string>& row : texts) add_row(row);
  fit_columns();
  const std::int64_t row = balance_cursor_row(texts, context_);
  // Column 0 stands in for a column the present layout lacks: 5 is valid among six columns, but
  // after a change to three columns it gives 0.
  const std::int64_t column =
      context_.cursor_column >= 1 && context_.cursor_column < columns() ? context_.cursor_column : 0;
  // -1 leaves the cursor alone. Otherwise the index fits the table, because all of texts was added
  // in order to an emptied table.
  if (row >= 0) cursor_to(row, column);
  redraw();
}

std::vector<Fl_Menu_Item> Balance_table::context_menu_items(const Table_position& position, const Table_selection&) {
  std::vector<Fl_Menu_Item> items;
  if (position.row >= 0 && position.row < rows()) {
    const Account_number number(get_display_text(position.row, 0, true));
    if (book_.get_layout().get(number).is_regular_account())
      items.push_back(context_menu_item("Vis &konto", &show_account_, FL_MENU_DIVIDER));
  }
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

// A row outside the table gives an invalid account, but row and column are stored as they come;
// display checks them at the next fill.
void Balance_table::cursor_moved(std::int64_t row, std::int64_t column) {
  context_.cursor_account =
      row >= 0 && row < rows() ? Account_number(get_display_text(row, 0, true)) : Account_number{};
  context_.cursor_row = row;
  context_.cursor_column = column;
}

}  // namespace sarnik
