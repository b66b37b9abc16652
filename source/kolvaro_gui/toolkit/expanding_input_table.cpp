// The table's data model and display; the cursor, editing and keyboard are in
// table_editing.cpp, the clipboard and file drops in table_clipboard.cpp.
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <gsl/narrow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"
#include "foundation/logging.hpp"

namespace sarnik {
namespace {

Fl_Menu_Item menu_item(const char* label, int shortcut, Callback* action, int flags) {
  Fl_Menu_Item item{};
  item.text = label;
  item.shortcut_ = shortcut;
  item.callback_ = run_std_function_callback;
  item.user_data_ = action;
  item.flags = flags;
  item.labeltype_ = FL_NORMAL_LABEL;
  item.labelfont_ = static_cast<Fl_Font>(look_and_feel.font_);
  item.labelsize_ = static_cast<Fl_Fontsize>(look_and_feel.label_size_);
  item.labelcolor_ = static_cast<Fl_Color>(to_fl_color(look_and_feel.foreground_));
  return item;
}

void set_style_flags(Expanding_input_table& t, int style) {
  switch (style) {
    case 0: t.rows_editable = true; t.cells_editable = true; t.appends_rows = true; break;
    case 1: t.cells_editable = true; break;
    case 2: break;
    case 3: t.whole_rows = true; break;
    case 4: t.whole_rows = true; t.multi_row = true; break;
    default: fatal_internal_error("Ukendt Style i Expanding_input_table");
  }
}

}  // namespace

Expanding_input_table::Expanding_input_table(int x, int y, int w, int h, std::int64_t columns, int style_)
    : Fl_Table(x, y, w, h), Printable_table_base(columns), style(style_) {
  insert_row_action = [this] { insert_row(); };
  remove_rows_action = [this] { remove_selected_rows(); };
  select_all_action = [this] { select_all(); };
  copy_selection_action = [this] { copy_selection(); };
  copy_all_action = [this] { copy_all(); };
  paste_action = [this] { paste_from_clipboard(); };
  menu_items[insert_item] = menu_item("Indsæt linje", FL_CTRL + 'i', &insert_row_action, 0);
  menu_items[remove_item] = menu_item("Fjern linje", FL_CTRL + 'f', &remove_rows_action, 0);
  menu_items[remove_items_item] = menu_item("Fjern linjer", FL_CTRL + 'f', &remove_rows_action, 0);
  menu_items[select_all_item] = menu_item("Vælg alt", FL_CTRL + 'a', &select_all_action, 0);
  menu_items[copy_item] = menu_item("Kopiér", FL_CTRL + 'c', &copy_selection_action, 0);
  menu_items[copy_all_item] = menu_item("Kopiér alt", FL_CTRL + 'k', &copy_all_action, 0);
  menu_items[paste_item] = menu_item("Sæt ind", FL_CTRL + 'v', &paste_action, 0);

  set_style_flags(*this, style);
  tab_navigation = style == 0 || style == 1;
  col_header(1);
  col_resize(1);
  col_resize_min(20);
  col_header_height(look_and_feel.row_height_);
  table_resized();
  redraw();
  Fl_Table::cols(gsl::narrow<int>(columns));
  end();
  if (!rows_editable) {
    for (int i : {insert_item, remove_item, remove_items_item, paste_item}) menu_items[i].deactivate();
  }
}

Expanding_input_table::~Expanding_input_table() {
  // A focused editor would report its change while FLTK deletes it; nobody is
  // left to hear it.
  current_input_field = nullptr;
  double_click_action = nullptr;
}

void Expanding_input_table::cols(int) { check_precondition(false, "cols", "false"); }

void Expanding_input_table::rows(int n) { set_number_rows(n); }

void Expanding_input_table::resize(int x, int y, int w, int h) {
  Fl_Table::resize(x, y, w, h);
  share_free_width();
}

void Expanding_input_table::draw() { Fl_Table::draw(); }

void Expanding_input_table::hand_rows_to_fltk() {
  const int n = gsl::narrow<int>(number_rows);
  if (n == Fl_Table::rows()) return;
  const int inner_width = tiw;
  // New rows take the height of FLTK's last row: give the first row the
  // table's row height so every row has it.
  if (Fl_Table::rows() == 0) {
    Fl_Table::rows(1);
    Fl_Table::row_height(0, look_and_feel.row_height_);
  }
  const int unchanged = std::min(n, Fl_Table::rows());
  if (n != Fl_Table::rows()) {
    // FLTK sums the row heights for its new height from its top row on, with
    // that row's scroll position as the start. Made the first changed row,
    // with its position (the old height less the rows after it), the sum
    // covers only the rows added or removed; FLTK then finds its real top
    // row again from the scroll bar.
    long position = table_h;
    for (int r = unchanged; r < Fl_Table::rows(); ++r) position -= Fl_Table::row_height(r);
    toprow = unchanged;
    toprow_scrollpos = position;
    Fl_Table::rows(n);
  }
  if (tiw != inner_width) share_free_width();
}

void Expanding_input_table::set_number_rows(std::int64_t n) {
  (void)gsl::narrow<int>(n);
  const std::int64_t before = number_rows;
  number_rows = n;
  if (cells_in_store) display_data.resize(static_cast<std::size_t>(n * number_columns));
  changed = true;
  hand_rows_to_fltk();
  if (n < before) rows_removed(n, before);
}

void Expanding_input_table::add_empty_row() { set_number_rows(number_rows + 1); }

void Expanding_input_table::add_row(const std::vector<std::string>& texts) {
  add_empty_row();
  const std::int64_t r = number_rows - 1;
  const std::int64_t n = std::min<std::int64_t>(number_columns, static_cast<std::int64_t>(texts.size()));
  for (std::int64_t c = 0; c < n; ++c) set_display_data(r, c, make_display_element(c, texts[static_cast<std::size_t>(c)]));
}

bool Expanding_input_table::row_is_blank(std::int64_t r) {
  PRECONDITION(0 <= r && r < rows());
  for (std::int64_t c = 0; c < number_columns; ++c)
    if (!get_display_data(r, c, false).text.empty()) return false;
  return true;
}

void Expanding_input_table::set_auto_fit_column(std::int64_t column) {
  PRECONDITION(0 <= column && column < columns());
  auto_fit_columns.insert(column);
  fit_columns();
}

void Expanding_input_table::set_column_give_way(std::int64_t column, Give_way how) {
  PRECONDITION(0 <= column && column < columns() && !auto_fit_columns.contains(column));
  if (how == Give_way::never) {
    give_way_columns.erase(column);
    col_width(gsl::narrow<int>(column), column_layouts[static_cast<std::size_t>(column)].pixel_width);
  } else {
    give_way_columns[column] = how;
  }
  fit_columns();
}

void Expanding_input_table::show_row_numbers(int width, Give_way how) {
  PRECONDITION(how != Give_way::first);
  row_header(1);
  row_numbers_width = width;
  row_numbers_give_way = how == Give_way::to_widest_figure;
  row_header_width(width);
  fit_columns();
}

bool Expanding_input_table::shares_width() const {
  return !auto_fit_columns.empty() || !give_way_columns.empty() || row_numbers_give_way ||
         !wide_figure_columns.empty();
}

bool Expanding_input_table::aligned_as_figures(int alignment) {
  return (alignment & FL_ALIGN_RIGHT) != 0 && (alignment & FL_ALIGN_LEFT) == 0;
}

bool Expanding_input_table::is_figure_column(std::int64_t column) const {
  if (auto_fit_columns.contains(column)) return false;
  const auto found = give_way_columns.find(column);
  if (found != give_way_columns.end() && found->second == Give_way::first) return false;
  return aligned_as_figures(column_layouts[static_cast<std::size_t>(column)].alignment);
}

int Expanding_input_table::layout_width(std::int64_t column) {
  return std::max(column_layouts[static_cast<std::size_t>(column)].pixel_width, col_resize_min());
}

void Expanding_input_table::fit_columns() {
  std::vector<std::int64_t> figures;
  for (std::int64_t c = 0; c < number_columns; ++c)
    if (is_figure_column(c)) figures.push_back(c);
  if (!shares_width() && figures.empty()) return;
  std::vector<std::int64_t> measured(auto_fit_columns.begin(), auto_fit_columns.end());
  for (const auto& [c, how] : give_way_columns)
    if (how == Give_way::to_widest_figure && !is_figure_column(c)) measured.push_back(c);
  measured.insert(measured.end(), figures.begin(), figures.end());
  const std::vector<int> widths = measure_content_widths(measured);
  for (std::size_t k = 0; k < measured.size(); ++k) content_widths[measured[k]] = widths[k];
  const std::set<std::int64_t> were_wide = std::exchange(wide_figure_columns, {});
  for (const std::int64_t c : figures)
    if (content_widths[c] > layout_width(c)) wide_figure_columns.insert(c);
  // A column of figures that no longer widens and gives way to nothing goes
  // back to its layout's width.
  for (const std::int64_t c : were_wide)
    if (!wide_figure_columns.contains(c) && !give_way_columns.contains(c) && !auto_fit_columns.contains(c))
      col_width(gsl::narrow<int>(c), column_layouts[static_cast<std::size_t>(c)].pixel_width);
  share_free_width();
}

int Expanding_input_table::content_width_limit() { return look_and_feel.text_width(50); }

int Expanding_input_table::heading_width(std::int64_t column) {
  const Column_layout& layout = column_layouts[static_cast<std::size_t>(column)];
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  int widest = 0;
  for (const std::string_view line : {std::string_view(layout.heading1), std::string_view(layout.heading2)})
    if (!line.empty()) widest = std::max(widest, static_cast<int>(fl_width(line.data(), static_cast<int>(line.size()))));
  return widest;
}

std::vector<int> Expanding_input_table::measure_content_widths(const std::vector<std::int64_t>& columns) {
  // A cell's text stands inside 2 pixels on each side; the room of two
  // digits more keeps it off the next column, as the layouts' widths do.
  const int room = look_and_feel.text_width(0);
  // Measuring every cell of a long table would cost a text measurement per
  // row: the stored texts are ranked by their length in bytes, and only the
  // longest few of each column are measured as shown. The rows are read
  // once for all the columns, as they lie in memory.
  constexpr std::size_t measured = 8;
  using Longest = std::vector<std::pair<std::size_t, std::int64_t>>;  // length, row; shortest first
  std::vector<Longest> longest(columns.size());
  std::vector<std::size_t> lengths(columns.size());
  for (std::int64_t r = 0; r < number_rows; ++r) {
    stored_text_lengths(r, columns, lengths);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::size_t length = lengths[k];
      Longest& top = longest[k];
      if (length == 0 || (top.size() == measured && length <= top.front().first)) continue;
      if (top.size() == measured) top.erase(top.begin());
      top.insert(std::upper_bound(top.begin(), top.end(), std::make_pair(length, r)), {length, r});
    }
  }
  std::vector<int> widths;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (!cells_in_store && longest[k].empty()) {
      widths.push_back(0);
      continue;
    }
    int widest = heading_width(columns[k]);
    for (const auto& [length, r] : longest[k]) {
      const std::string shown = get_display_data(r, columns[k], true).display_text;
      widest = std::max(widest, static_cast<int>(fl_width(shown.c_str(), static_cast<int>(shown.size()))));
    }
    widths.push_back(std::min(widest + room, content_width_limit()));
  }
  return widths;
}

int Expanding_input_table::wanted_column_width(std::int64_t column) {
  const Column_layout& layout = column_layouts[static_cast<std::size_t>(column)];
  const auto measured = content_widths.find(column);
  const int content = measured != content_widths.end() ? measured->second : 0;
  return std::max({layout.pixel_width, col_resize_min(), content});
}

void Expanding_input_table::share_free_width() {
  if (!shares_width()) return;
  // The widths of every column at the end of each step of giving way
  // (fit_columns), each at most the one before. An auto-fit column: what it
  // asks for (the larger of its content and its layout's width), its content
  // whole, what it cannot do without as long as there is room (its content,
  // or where that is more its layout's width or a readable width, whichever
  // is more; its layout's width when nothing was measured), a readable
  // width, and its heading. A column of figures: its layout's width, then
  // its widest figure where that is less. A column that gives way first:
  // its layout's width, then its heading where that is less. Any other
  // column keeps its width. Row numbers that give way narrow as a column of
  // figures does, to the widest number.
  enum Step { asked, whole, least, figures, first, readable, heading, steps };
  using Widths = std::array<long, steps>;
  const long room = look_and_feel.text_width(0);
  const long least_width = col_resize_min();
  const long readable_text = look_and_feel.text_width(readable_characters);
  auto heading_or_less = [&](std::int64_t c, long width) {
    return std::min(width, std::max<long>(heading_width(c) + room, least_width));
  };
  auto measured = [&](std::int64_t c) -> long {
    const auto found = content_widths.find(c);
    return found != content_widths.end() ? found->second : 0;
  };
  auto gives_way = [&](int c, Give_way how) {
    const auto found = give_way_columns.find(c);
    return found != give_way_columns.end() && found->second == how;
  };
  const int count = Fl_Table::cols();
  std::vector<Widths> widths(static_cast<std::size_t>(count));
  for (int c = 0; c < count; ++c) {
    Widths& w = widths[static_cast<std::size_t>(c)];
    const long nominal = std::max(column_layouts[static_cast<std::size_t>(c)].pixel_width, col_resize_min());
    if (auto_fit_columns.contains(c)) {
      const long content = measured(c);
      // A text keeps a readable width beyond a narrower layout's until the
      // columns of figures have narrowed.
      const long least =
          content > 0 ? std::max(std::min(content, std::max(nominal, readable_text)), least_width) : nominal;
      const long whole = std::max(least, content);
      const long readable_width = std::min(least, std::max(readable_text, heading_or_less(c, least)));
      w = {wanted_column_width(c), whole, least, least, least, readable_width, heading_or_less(c, readable_width)};
    } else if (gives_way(c, Give_way::to_widest_figure)) {
      // What was measured holds the heading. A figure wider than the layout
      // keeps its width until the texts go down to a readable width.
      const long content = measured(c);
      const long widest = content > 0 ? std::max(std::min(content, nominal), least_width) : nominal;
      const long whole = wide_figure_columns.contains(c) ? content : widest;
      const long asked_width = std::max(nominal, whole);
      w = {asked_width, asked_width, asked_width, whole, whole, widest, widest};
    } else if (gives_way(c, Give_way::first)) {
      const long cut = heading_or_less(c, nominal);
      w = {nominal, nominal, nominal, nominal, cut, cut, cut};
    } else if (wide_figure_columns.contains(c)) {
      const long content = measured(c);
      w = {content, content, content, content, content, nominal, nominal};
    } else {
      w.fill(col_width(c));
    }
  }
  // The row header lies outside the columns' width (tiw) and is shared
  // with them only when it gives way.
  Widths numbers{};
  if (row_numbers_give_way && row_header()) {
    fl_font(look_and_feel.font_, look_and_feel.label_size_);
    const std::string last = std::to_string(std::max<std::int64_t>(number_rows, 1));
    const long nominal = row_numbers_width;
    const long widest = std::min(
        nominal, std::max(static_cast<long>(fl_width(last.c_str(), static_cast<int>(last.size()))) + room, least_width));
    numbers = {nominal, nominal, nominal, widest, widest, widest, widest};
  }
  const long table_width = tiw + (numbers[asked] > 0 ? row_header_width() : 0);
  // The sum of each step's widths of the row numbers and the first `shown`
  // columns.
  auto sums_of = [&](int shown) {
    Widths sums = numbers;
    for (int c = 0; c < shown; ++c)
      for (int s = 0; s < steps; ++s) sums[s] += widths[static_cast<std::size_t>(c)][s];
    return sums;
  };
  // Lays out the first `shown` columns (and the row numbers) in `width`,
  // where step `fitting` is the first whose widths fit in it: each between
  // its widths of that step and the one before, in proportion to the width
  // that is left. The columns after them get their layouts' widths (off to
  // the right, where the table scrolls).
  auto lay_out = [&](int shown, int fitting, const Widths& sums, long width) {
    const long spare = fitting == 0 && !auto_fit_columns.empty()
                           ? (width - sums[asked]) / static_cast<long>(auto_fit_columns.size())
                           : 0;
    auto at_step = [&](const Widths& w) {
      if (fitting == 0) return w[asked];
      const long over = sums[fitting - 1] - sums[fitting];
      return over > 0 ? w[fitting] + (w[fitting - 1] - w[fitting]) * (width - sums[fitting]) / over : w[fitting];
    };
    if (numbers[asked] > 0 && at_step(numbers) != row_header_width())
      Fl_Table::row_header_width(gsl::narrow<int>(at_step(numbers)));
    for (int c = 0; c < count; ++c) {
      if (!auto_fit_columns.contains(c) && !give_way_columns.contains(c) && !wide_figure_columns.contains(c))
        continue;
      const Widths& w = widths[static_cast<std::size_t>(c)];
      long column_width = w[asked];
      if (c < shown) column_width = at_step(w) + (fitting == 0 && auto_fit_columns.contains(c) ? spare : 0);
      col_width(c, gsl::narrow<int>(column_width));
    }
  };
  // Shares the table's width among the first `shown` columns, at most down
  // to the widths of step `last`; false when they do not fit.
  auto share = [&](int shown, int last) {
    const Widths sums = sums_of(shown);
    int fitting = 0;
    while (fitting <= last && sums[fitting] > table_width) ++fitting;
    if (fitting > last) return false;
    lay_out(shown, fitting, sums, table_width);
    return true;
  };
  // Where the readable widths do not fit, the columns that give way first,
  // when they end the table, go off to the right: the table scrolls
  // sideways with only them out of sight. Only then are the texts cut to
  // their headings.
  int shown = count;
  while (shown > 0 && gives_way(shown - 1, Give_way::first)) --shown;
  if (share(count, readable) || share(shown, heading)) return;
  // Narrower still, the narrowest layout stays as it is and the table
  // scrolls sideways: a column that showed there does not move away.
  const Widths sums = sums_of(shown);
  lay_out(shown, heading, sums, sums[heading]);
}

int Expanding_input_table::wanted_width() {
  long columns_width = 0;
  for (int c = 0; c < Fl_Table::cols(); ++c) {
    if (auto_fit_columns.contains(c))
      columns_width += wanted_column_width(c);
    else if (wide_figure_columns.contains(c))
      columns_width += content_widths[c];
    else if (give_way_columns.contains(c))
      columns_width += layout_width(c);
    else
      columns_width += col_width(c);
  }
  // Row numbers that gave way are wanted at their own width.
  if (row_numbers_give_way && row_header()) columns_width += row_numbers_width - row_header_width();
  return gsl::narrow<int>(w() - tiw + columns_width);
}

Display_element Expanding_input_table::get_display_data(std::int64_t r, std::int64_t c, bool stored) {
  if (r < 0 || r >= number_rows || c < 0 || c >= number_columns) {
    logging::log_fatal() << "Expanding_input_table::get_display_data: r = " << static_cast<long long>(r)
                         << ", c = " << static_cast<long long>(c) << ", rows = " << static_cast<long long>(number_rows)
                         << ", colums = " << static_cast<long long>(number_columns);
    check_precondition(false, "get_display_data", "false");
  }
  if (!stored && current_input_field != nullptr && r == edit_position.row && c == edit_position.column)
    return make_display_element(c, current_input_field->get_text());
  const std::size_t i = cell_index(r, c);
  if (i >= display_data.size()) return {};
  return display_data.get(i);
}

std::int64_t Expanding_input_table::set_column_data(std::int64_t column, const std::string& heading1,
                                                    const std::string& heading2, std::int32_t alignment,
                                                    std::int32_t width, generic_input_field* editor,
                                                    std::int32_t screen_width) {
  Printable_table_base::set_column_data(column, heading1, heading2, alignment, width, editor, screen_width);
  const Column_layout& layout = column_layouts[static_cast<std::size_t>(column)];
  col_width(gsl::narrow<int>(column), layout.pixel_width);
  if (editor != nullptr) {
    editor->set_colour(static_cast<Fl_Color>(to_fl_color(look_and_feel.normal_colours_.background)));
    add(editor);
    editor->hide();
  }
  if (layout.two_line_heading && !header_doubled) {
    col_header_height(2 * col_header_height());
    table_resized();
    redraw();
    header_doubled = true;
  }
  if (width < 0 || screen_width < 0) set_auto_fit_column(column);
  return column;
}

void Expanding_input_table::redraw_cell(std::int64_t r, std::int64_t c) {
  const int row = gsl::narrow<int>(r);
  const int column = gsl::narrow<int>(c);
  // Only cells on screen: FLTK draws every cell of a redraw range, and an
  // off-screen cell is drawn anyway when it scrolls in.
  if (row < toprow || row > botrow || column < leftcol || column > rightcol) return;
  redraw_range(row, row, column, column);
}

void Expanding_input_table::draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) {
  try {
    switch (context) {
      case CONTEXT_STARTPAGE: draw_page_start(); break;
      case CONTEXT_ENDPAGE: draw_page_end(); break;
      case CONTEXT_ROW_HEADER: draw_row_header(r, x, y, w, h); break;
      case CONTEXT_COL_HEADER: draw_column_header(c, x, y, w, h); break;
      case CONTEXT_CELL:
        if (r >= 0 && r < number_rows && c >= 0 && c < number_columns &&
            !(current_input_field != nullptr && r == edit_position.row && c == edit_position.column))
          draw_non_edit_cell(r, c, x, y, w, h);
        break;
      case CONTEXT_RC_RESIZE:
        if (current_input_field != nullptr && edit_position.row >= 0 && edit_position.column >= 0) {
          const Table_rectangle rect = cell_rectangle(edit_position);
          if (rect != editor_rectangle) {
            editor_rectangle = rect;
            current_input_field->resize(rect.x, rect.y, rect.w, rect.h);
          }
        }
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    contract_violation("Expanding_input_table::draw_cell", e.what());
  }
}

void Expanding_input_table::draw_non_edit_cell(std::int64_t row, std::int64_t column, int x, int y, int w, int h) {
  try {
    const bool selected = is_selected(gsl::narrow<int>(row), gsl::narrow<int>(column)) != 0;
    const Table_selection s = internal_get_selection();
    const bool is_cursor = row == s.sr && (whole_rows || column == s.sc);
    const Display_element element = get_display_data(row, column, false);
    const Colour_pair colours = cell_colours(row, column, is_cursor, selected, element);
    const Fl_Color background = to_fl_color(colours.background);
    const Fl_Color saved = fl_color();
    fl_color(background);
    fl_draw_box(FL_FLAT_BOX, x, y, w, h, background);
    const int box = is_cursor && !whole_rows ? look_and_feel.cursor_cell_box_ : look_and_feel.cell_box_;
    fl_draw_box(static_cast<Fl_Boxtype>(box), x, y, w, h, background);
    fl_color(saved);
    fl_push_clip(x + 2, y + 2, w - 4, h - 4);
    fl_color(to_fl_color(colours.text));
    const int alignment = column_layouts[static_cast<std::size_t>(column)].alignment;
    const std::string shown = fitted_cell_text(element.display_text, alignment, w - 4);
    // A cell holds data: an '@' in it (an email address) is no FLTK symbol.
    fl_draw(shown.c_str(), x + 2, y + 2, w - 4, h - 4, static_cast<Fl_Align>(alignment), nullptr, 0);
    fl_color(saved);
    fl_pop_clip();
  } catch (const std::exception& e) {
    contract_violation("Expanding_input_table::draw_non_edit_cell", e.what());
  }
}

std::string Expanding_input_table::fitted_cell_text(const std::string& text, int alignment, int room) {
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  if (!aligned_as_figures(alignment)) return text;
  // FLTK places right-aligned text by its rounded width and clips what
  // passes the cell's left edge: the figure's first digits.
  const double width = fl_width(text.c_str(), static_cast<int>(text.size()));
  if (static_cast<int>(width + 0.5) <= room) return text;
  const double marker_width = std::max(fl_width("$", 1), 1.0);
  return std::string(static_cast<std::size_t>(std::max(1.0, room / marker_width)), '$');
}

std::string Expanding_input_table::drawn_cell_text(std::int64_t row, std::int64_t column) {
  const Display_element element = get_display_data(row, column, false);
  return fitted_cell_text(element.display_text, column_layouts[static_cast<std::size_t>(column)].alignment,
                          col_width(gsl::narrow<int>(column)) - 4);
}

Colour_pair Expanding_input_table::cell_colours(std::int64_t, std::int64_t, bool is_cursor, bool is_selected,
                                                const Display_element& element) {
  if (is_cursor) return look_and_feel.cursor_colours_;
  if (is_selected) return look_and_feel.selected_colours_;
  if (element.valid || element.blank) return look_and_feel.normal_colours_;
  return look_and_feel.error_colours_;
}

void Expanding_input_table::draw_column_header(std::int64_t column, int x, int y, int w, int h) {
  fl_push_clip(x, y, w, h);
  const Fl_Color saved = fl_color();
  fl_draw_box(static_cast<Fl_Boxtype>(look_and_feel.column_header_box_), x, y, w, h,
              to_fl_color(look_and_feel.header_colours_.background));
  fl_color(to_fl_color(look_and_feel.header_colours_.text));
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  const std::string& heading = get_column_layout(column).heading;
  fl_draw(heading.c_str(), x + 2, y, w - 4, h, FL_ALIGN_CENTER);
  fl_pop_clip();
  fl_color(saved);
}

void Expanding_input_table::draw_row_header(std::int64_t row, int x, int y, int w, int h) {
  fl_push_clip(x, y, w, h);
  const Fl_Color saved = fl_color();
  fl_draw_box(static_cast<Fl_Boxtype>(look_and_feel.row_header_box_), x, y, w, h,
              to_fl_color(look_and_feel.header_colours_.background));
  fl_color(to_fl_color(look_and_feel.header_colours_.text));
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  const std::string number = std::to_string(row + 1);
  fl_draw(number.c_str(), x + 2, y, w - 4, h, FL_ALIGN_LEFT);
  fl_pop_clip();
  fl_color(saved);
}

void Expanding_input_table::draw_page_start() { fl_font(look_and_feel.font_, look_and_feel.label_size_); }
void Expanding_input_table::draw_page_end() {}

void Expanding_input_table::handle_file_drop(const std::vector<std::string>&) {}
void Expanding_input_table::rows_removed(std::int64_t, std::int64_t) {}
void Expanding_input_table::cell_changed(std::int64_t, std::int64_t) {}
std::string Expanding_input_table::edited_text(const Table_position&, const std::string&,
                                               const std::string& editor_text) {
  return editor_text;
}
void Expanding_input_table::updated() {}
void Expanding_input_table::cursor_moved(std::int64_t, std::int64_t) {}
bool Expanding_input_table::handle_print_key() { return false; }

void Expanding_input_table::stored_text_lengths(std::int64_t row, const std::vector<std::int64_t>& columns,
                                                std::vector<std::size_t>& lengths) {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t i = cell_index(row, columns[k]);
    lengths[k] = i < display_data.size() ? display_data.text(i).size() : 0;
  }
}

}  // namespace sarnik
