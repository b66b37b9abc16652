#pragma once
// A table that records what it tells its owner, and a window around it, for
// the table tests. Include after gui_test_kit.hpp.
#include <FL/Fl_Box.H>
#include <FL/Fl_Scrollbar.H>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik::gui_test {

class Recording_table : public Expanding_input_table {
 public:
  using Expanding_input_table::Expanding_input_table;

  void updated() override { ++updated_count; }
  void cell_changed(std::int64_t r, std::int64_t c) override { changed_cells.emplace_back(r, c); }
  void cursor_moved(std::int64_t r, std::int64_t c) override { cursor_moves.emplace_back(r, c); }
  void handle_file_drop(const std::vector<std::string>& paths) override { drops.push_back(paths); }

  // The popup is answered here: its labels (inactive ones marked "-") and the
  // cursor moves told so far are recorded, and the item labelled
  // `menu_choice` is chosen (none when empty).
  const Fl_Menu_Item* popup_menu(const Fl_Menu_Item* items, int x, int y) override {
    ++menus_opened;
    moves_told_at_menu = cursor_moves;
    menu_labels.clear();
    menu_at = {x, y};
    const Fl_Menu_Item* chosen = nullptr;
    for (const Fl_Menu_Item* item = items; item->text != nullptr; ++item) {
      menu_labels.push_back(std::string(item->active() ? "" : "-") + item->text);
      if (menu_choice == item->text) chosen = item;
    }
    return chosen;
  }

  bool hscrollbar_visible() const { return hscrollbar->visible() != 0; }
  bool vscrollbar_visible() const { return vscrollbar->visible() != 0; }
  int inner_width() const { return tiw; }
  int top_visible_row() const { return toprow; }
  int bottom_visible_row() const { return botrow; }
  int fltk_rows() { return Fl_Table::rows(); }
  // FLTK's own rectangle of a cell; 0 when FLTK knows the cell.
  int fltk_find_cell(int r, int c, Table_rectangle& rect) {
    return find_cell(CONTEXT_CELL, r, c, rect.x, rect.y, rect.w, rect.h);
  }
  bool editing() const { return current_input_field != nullptr; }
  std::pair<std::int64_t, std::int64_t> cursor() {
    const Table_selection s = internal_get_selection();
    return {s.sr, s.sc};
  }

  int updated_count = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> changed_cells;
  std::vector<std::pair<std::int64_t, std::int64_t>> cursor_moves;
  std::vector<std::pair<std::int64_t, std::int64_t>> moves_told_at_menu;
  std::vector<std::vector<std::string>> drops;
  int menus_opened = 0;
  std::vector<std::string> menu_labels;
  std::pair<int, int> menu_at;
  std::string menu_choice;
};

// A window with one table of `columns` columns, each with a free-text editor
// (or none), headings "k0", "k1", ... and width 8.
struct Table_window {
  Table_window(int style, int columns, bool editors = true, int w = 600, int h = 400)
      : window(w, h, "Tabel") {
    table = new Recording_table(10, 10, w - 20, h - 20, columns, style);
    table->end();
    window.end();
    for (int c = 0; c < columns; ++c) {
      any_input_field* editor = nullptr;
      if (editors) {
        Fl_Group::current(&window);
        editor = new any_input_field(0, 0, 50, 20, nullptr);
        Fl_Group::current(nullptr);
      }
      table->set_column_data(c, "k" + std::to_string(c), "", FL_ALIGN_LEFT, 8, editor);
    }
  }
  // Fills rows × columns cells with "r<row>c<column>".
  void fill(int rows) {
    table->set_number_rows(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < table->number_columns; ++c)
        table->set_display_data(r, c, table->make_display_element(c, "r" + std::to_string(r) + "c" + std::to_string(c)));
  }
  std::string text(std::int64_t r, std::int64_t c) { return table->get_display_data(r, c, true).text; }

  Window window;
  Recording_table* table;
};

// A box that receives what FLTK pastes into it.
struct Paste_receiver : Fl_Box {
  Paste_receiver() : Fl_Box(0, 0, 10, 10) {}
  int handle(int event) override {
    if (event == FL_PASTE) {
      text.assign(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
      return 1;
    }
    return Fl_Box::handle(event);
  }
  std::string text;
};

// The text on the clipboard, as a paste into the window receives it.
inline std::string clipboard_text(Fl_Window& window) {
  Fl_Group::current(&window);
  auto* receiver = new Paste_receiver;
  Fl_Group::current(nullptr);
  Fl::paste(*receiver, 1, Fl::clipboard_plain_text);
  pump_until([&] { return !receiver->text.empty(); }, 2.0);
  std::string text = receiver->text;
  window.remove(receiver);
  delete receiver;
  return text;
}

}  // namespace sarnik::gui_test
