/*
 * Puts the book's posted daybook lines on screen and turns a chosen line into a request for the
 * journal at its voucher. The panel passes the same lines and the same kept-row reference to the
 * table it builds. The table reads its cells from the lines on demand and writes the cursor row
 * into the kept row; the panel reads that row back when related entries are asked for. The kept
 * row belongs to the caller and so carries the position from one visit to the next.
 */
#include "kolvaro_gui/daybook/journaled_daybook_entries_panel.hpp"

#include <FL/Fl.H>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/contract.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

namespace {

// Ten columns come from nine fields of a line: columns 0 to 7 are the fields of the same number,
// while field 8, the stamp, feeds both of the last two. Column numbers are used directly as field
// indexes below, so moving a column means changing the lookups too.
constexpr std::int64_t column_count = 10;
constexpr std::int64_t time_column = 8;
constexpr std::int64_t user_column = 9;

}  // namespace

// ---- The table

Journaled_daybook_entries_table::Journaled_daybook_entries_table(int x, int y, int w, int h,
                                                                 const Journaled_daybook_entries& lines,
                                                                 Callback show_related, std::int64_t& selected_row)
    : General_display_table(x, y, w, h, column_count, 3),
      lines_(lines),
      selected_row_(selected_row),
      show_related_(std::move(show_related)) {
  // The item is given the address of the member, not of the constructor's parameter, because the
  // menu uses it long after the constructor has returned.
  show_related_item_ = context_menu_item("&Vis samhørende posteringer", &show_related_, FL_MENU_DIVIDER);
  // The lines are shown where they are; a million of them take no cells.
  cells_in_store = false;
  col_header(1);
  row_header(0);
  col_resize(1);
  col_resize_min(20);
  row_resize(0);

  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "bilagsnr", "", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(1, "dato", "", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(2, "tekst", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(3, "konto", "", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(4, "moms-", "kode", FL_ALIGN_CENTER, laf.vat_code_column_, nullptr);
  set_column_data(5, "til", "(debet)", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(6, "fra", "kredit", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(7, "bank/", "kasse", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(time_column, "bogført", "", FL_ALIGN_LEFT, laf.posted_column_, nullptr);
  set_column_data(user_column, "bruger", "", FL_ALIGN_LEFT, laf.posting_user_column_, nullptr);
  // Paper keeps its width for the texts.
  set_column_screen_only(user_column);
  // The text column is the one that adapts to the width the others leave.
  set_auto_fit_column(2);
  // On a narrow screen the posting's stamp and user give way before the
  // text is cut, and the amounts, numbers, codes and dates take the room of
  // what they show.
  for (const std::int64_t figures : {0, 1, 3, 4, 5, 6, 7}) set_column_give_way(figures, Give_way::to_widest_figure);
  for (const std::int64_t stamp : {time_column, user_column}) set_column_give_way(stamp, Give_way::first);

  // The row count is taken once, here, and comes before fit_columns because the widths are
  // measured from the rows. The kept row is then brought into range: 12 with 5 lines becomes 4, -1
  // with 5 lines becomes 0, and with no lines it ends as -1 and no cursor is set.
  set_number_rows(static_cast<std::int64_t>(lines.size()));
  fit_columns();
  const std::int64_t rows = number_rows;
  if (selected_row_ >= rows) selected_row_ = rows - 1;
  if (selected_row_ < 0 && rows > 0) selected_row_ = 0;
  if (selected_row_ >= 0) cursor_to(selected_row_, 0);
}

Display_element Journaled_daybook_entries_table::get_display_data(std::int64_t r, std::int64_t c, bool) {
  // Checked before the casts to an unsigned index, where a negative row would turn into a huge
  // one.
  check_precondition(r >= 0 && r < number_rows && c >= 0 && c < number_columns, "get_display_data",
                     "0 <= r && r < number_rows && 0 <= c && c < number_columns");
  const auto line = static_cast<std::size_t>(r);
  if (c == time_column || c == user_column) {
    // Time and user are two halves of the same stamp, so both columns look up field 8 and pick
    // their part from the result.
    const Shown_posting_stamp& stamp = stamps_.get(lines_.field(line, 8));
    const std::string& text = c == time_column ? stamp.time : stamp.user;
    return Display_element{true, text.empty(), text, text, text};
  }
  // Columns 0..7 are the line's daybook texts in their order.
  const std::string text(lines_.field(line, static_cast<std::size_t>(c)));
  return Display_element{true, text.empty(), text, text, text};
}

// Entry k of the result belongs to columns[k], so the caller must hand in `lengths` with at least
// as many entries as `columns`. Sizes are in bytes. The stamp columns go through get_display_data
// because their shown text differs from the stored field: for columns {2, 8} the first length is
// that of the stored text, the second that of the time as displayed.
void Journaled_daybook_entries_table::stored_text_lengths(std::int64_t r, const std::vector<std::int64_t>& columns,
                                                          std::vector<std::size_t>& lengths) {
  const std::array<std::string_view, 8> texts = lines_.daybook_texts(static_cast<std::size_t>(r));
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::int64_t c = columns[k];
    lengths[k] = c == time_column || c == user_column ? get_display_data(r, c, true).text.size()
                                                      : texts[static_cast<std::size_t>(c)].size();
  }
}

std::vector<Fl_Menu_Item> Journaled_daybook_entries_table::context_menu_items(const Table_position&,
                                                                              const Table_selection&) {
  // Position and selection are ignored: the first item works on the kept row, not on the cell the
  // menu was opened over.
  return {show_related_item_, menu_items[copy_item], menu_items[copy_all_item]};
}

void Journaled_daybook_entries_table::cursor_moved(std::int64_t row, std::int64_t) {
  // A row outside the table leaves the kept row as it was, so it stays usable as an index while
  // there are lines.
  if (row >= 0 && row < number_rows) selected_row_ = row;
}

// ---- The panel

Journaled_daybook_entries_panel::Journaled_daybook_entries_panel(Main_window_requests& main_window, const Book& book,
                                                                 std::int64_t& selected_row)
    : main_window_(main_window), lines_(book.get_journaled_daybook_entries()), selected_row_(selected_row) {
  // Set before the table is built, since the table takes its callback by value; assigned later,
  // the table would hold an empty one.
  show_related_call_ = [this] { show_related_entries(); };
  const Look_and_feel& laf = look_and_feel;
  const int table_height = work_area.h - laf.button_area_height_;
  table_ = add_widget<Journaled_daybook_entries_table>(work_area.x, work_area.y, work_area.w, table_height, lines_,
                                                       show_related_call_, selected_row);
  table_->end();
  // FLTK adds a new widget to the current group, so the panel is made current again before the
  // hint is created.
  Fl_Group::current(this);
  table_->print_headings = {"Kolvaro - " + book.get_name() + " - Bogførte kladdeposter"};
  auto* hint = add_widget<Button_group>(work_area.x, work_area.y + table_height, work_area.w, laf.button_area_height_);
  Place p;
  p.new_row();
  Widget_factory::create<Label>(&p, work_area.w - 2 * laf.margin_, laf.widget_height_,
                                "Flere funktioner i menutasten/højre musetast");
  hint->end();
  // Extra height goes to the table, and the hint row keeps its own.
  resizable(table_);
  end();
}

void Journaled_daybook_entries_panel::print() { table_->print_with_dialogue(); }

void Journaled_daybook_entries_panel::show_related_entries() {
  const std::int64_t row = selected_row_;
  // Also covers the empty list, where the kept row is -1.
  if (row < 0 || row >= static_cast<std::int64_t>(lines_.size())) return;
  const Transaction_or_invoice_number number(lines_.field(static_cast<std::size_t>(row), 0));
  if (!number.is_valid()) return;
  // The menu callback of the panel's own table may still be running here; posting lets it return
  // before the main window acts.
  post_deferred_call(make_show_journal_call(&Main_window_requests::show_journal, main_window_, number));
}

}  // namespace sarnik
