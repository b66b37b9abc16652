/*
 * Lets the user pick a row with the cursor or by typing its first character, and paints cells to
 * show the choice. A typed character is folded by first_character_lower and compared with the
 * search column; a hit moves the cursor, and select_row then steers both cursor_row and the
 * colours in paint_choice_cell. Simple_selection_table fills one column from its list and uses the
 * cursor row as the index into it.
 */
#include "kolvaro_gui/toolkit/selection_table.hpp"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <string_view>

#include "foundation/danish_locale.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

// The first character of the text in Danish lower case. A list of thousands
// of customers is searched on every key, so ASCII skips the locale.
std::string first_character_lower(std::string_view text) {
  // The length is in bytes: "Hansen" gives 1 and takes the ASCII path to "h", while "Åse" gives 2,
  // so both bytes of the letter go to to_lower together.
  const std::size_t length = utf_convert::char_length_of_leading_ucs_code_points(text, 1);
  if (length == 1 && static_cast<unsigned char>(text[0]) < 128) {
    char c = text[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string(1, c);
  }
  return to_lower(text.substr(0, length));
}

}  // namespace

Selection_table_base::Selection_table_base(int x, int y, int w, int h, std::int64_t number_columns, int style)
    : Expanding_input_table(x, y, w, h, number_columns, style) {
  row_header(0);
  col_header(1);
  col_resize(1);
  row_resize(0);
  col_resize_min(20);
}

int Selection_table_base::handle_typed_text(const std::string& text) {
  // The cast keeps UTF-8 lead bytes, which can be negative as plain char, above 32.
  if (search_column >= 0 && search_column < number_columns && !text.empty() &&
      static_cast<unsigned char>(text[0]) > 32) {
    const std::string key = first_character_lower(text);
    // Each key searches from row 0 again: with "Anna", "Hans", "Hanne", typing h twice stays on
    // row 1.
    for (std::int64_t row = 0; row < number_rows; ++row) {
      const std::string cell = get_display_text(row, search_column, false);
      if (cell.empty() || first_character_lower(cell) != key) continue;
      collapse_cursor();
      cursor_to(row, 0);
      take_focus();
      fit_columns();
      return 1;
    }
  }
  return Expanding_input_table::handle_typed_text(text);
}

bool Selection_table_base::has_selection() { return true; }

std::int64_t Selection_table_base::cursor_row() const {
  // select_row can lie outside the rows, as in an empty table; callers use the result as an index.
  return select_row >= 0 && select_row < number_rows ? select_row : -1;
}

void Selection_table_base::paint_choice_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h,
                                             bool muted, const std::string& text) {
  const Look_and_feel& laf = look_and_feel;
  const bool at_cursor = row == select_row && (whole_rows || column == select_col);
  const bool in_selection = is_selected(static_cast<int>(row), static_cast<int>(column)) != 0;
  const Colour_pair* colours = &laf.normal_colours_;
  int box = laf.cell_box_;
  // The cursor wins over the selection, and the selection over plain muting; a muted row under the
  // cursor still stands out, in the alternate cursor colours.
  if (at_cursor) {
    colours = muted ? &laf.alternate_cursor_colours_ : &laf.cursor_colours_;
    box = muted ? laf.alternate_cell_box_ : laf.selection_cell_box_;
  } else if (in_selection) {
    colours = muted ? &laf.alternate_selected_colours_ : &laf.selected_colours_;
  } else if (muted) {
    colours = &laf.alternate_colours_;
  }
  const Fl_Color background = to_fl_color(colours->background);
  // Read before the boxes are drawn, since drawing them changes FLTK's current colour; the text
  // colour is set after them for the same reason.
  const Fl_Color saved = fl_color();
  fl_draw_box(FL_FLAT_BOX, x, y, w, h, background);
  fl_draw_box(static_cast<Fl_Boxtype>(box), x, y, w, h, background);
  fl_push_clip(x + 2, y + 2, w - 4, h - 4);
  fl_color(to_fl_color(colours->text));
  const int alignment = get_column_layout(column).alignment;
  const std::string shown = fitted_cell_text(text, alignment, w - 4);
  fl_draw(shown.c_str(), x + 2, y + 2, w - 4, h - 4, static_cast<Fl_Align>(alignment), nullptr,
          0);  // data, not FLTK symbols
  fl_color(saved);
  fl_pop_clip();
}

void Selection_table_base::collapse_cursor() {
  // From row 250 the step aims at row -99749, which ends as row 0.
  move_cursor(-99999, -99999, 0);
}

Simple_selection_table::Simple_selection_table(int x, int y, int w, int h, const Simple_selection_spec& spec)
    : Selection_table_base(x, y, w, h, 1, 3) {
  if (spec.items != nullptr) items = *spec.items;
  col_header(0);
  // A negative width makes the column auto-fit.
  set_column_data(0, "", "", FL_ALIGN_LEFT, -120, nullptr);
  if (spec.typed_search) search_column = 0;
  // Rows are added in list order, so table row n shows items[n]; get_result relies on this.
  for (const std::string& item : items) add_row({item});
  const std::int64_t rows = number_rows;
  // With 3 rows, an initial_row of 5 or -1 becomes 0; an empty list gets no cursor move.
  const std::int64_t row = spec.initial_row >= 0 && spec.initial_row < rows ? spec.initial_row : 0;
  if (rows > 0) cursor_to(row, 0);
  fit_columns();
}

bool Simple_selection_table::has_selection() { return cursor_row() >= 0; }

std::string Simple_selection_table::get_result() {
  const std::int64_t row = cursor_row();
  return row >= 0 ? items[static_cast<std::size_t>(row)] : std::string{};
}

}  // namespace sarnik
