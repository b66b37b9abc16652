/*
 * Shows the list of books above a row of buttons and turns the user's choice into a request to the
 * main window. Table menu, double click, buttons and shortcut keys all end in the same four small
 * methods of the panel. Those methods read the current row when the action happens and post a
 * deferred call, so the panel can be replaced without being used by its own request.
 */
#include "kolvaro_gui/books/book_select_panel.hpp"

#include <FL/Enumerations.H>

#include <algorithm>
#include <string>
#include <utility>

#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Book_select_table::Book_select_table(int x, int y, int w, int h, const std::vector<std::string>& names, Callback open,
                                     Callback backup, Callback remove)
    : Simple_selection_table(x, y, w, h, Simple_selection_spec{&names, 0, true}),
      open_(std::move(open)),
      backup_(std::move(backup)),
      remove_(std::move(remove)) {
  // The menu items hold the addresses of the callback members, so the callbacks must live in the
  // table and not in the constructor's parameters.
  items_[0] = context_menu_item("Åbn regnskabet (Enter)", &open_);
  items_[0].shortcut_ = FL_Enter;
  items_[1] = context_menu_item("Opret &sikkerhedskopi af regnskabet", &backup_);
  items_[2] = context_menu_item("Slet regnskabet (DEL)", &remove_);
  items_[2].shortcut_ = FL_Delete;
}

// Position and selection are ignored: the same three entries are offered wherever the menu is
// opened. The copies returned still point to this table's callbacks.
std::vector<Fl_Menu_Item> Book_select_table::context_menu_items(const Table_position&, const Table_selection&) {
  return {items_.begin(), items_.end()};
}

Book_select_panel::Book_select_panel(Main_window_requests& main_window, std::vector<std::string> names)
    : main_window_(main_window), names_(std::move(names)) {
  entry_trace("Book_select_panel::Book_select_panel");
  const Look_and_feel& laf = look_and_feel;
  Place place(work_area.x, work_area.y, laf.spacing_, laf.vertical_spacing_);
  // The table gets the member names_, not the parameter, which has been moved from and whose
  // address would not outlast the constructor. With a work area 600 high and a button area of 50,
  // the table takes 550 and the buttons start just below it.
  table_ = Widget_factory::create<Book_select_table>(
      &place, work_area.w, work_area.h - laf.button_area_height_, names_, [this] { open_book(); },
      [this] { backup_book(); }, [this] { delete_book(); });
  table_->double_click_action = [this] { open_book(); };

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + work_area.h - laf.button_area_height_,
                                           work_area.w, laf.button_area_height_);
  Place row(buttons->x(), buttons->y(), laf.spacing_, laf.vertical_spacing_);
  // Each button as wide as its label: the labels are longer than the
  // standard button width and would run over each other.
  auto w = [&](const std::string& label) { return std::max(laf.button_width_, measure_text(label).first); };
  const int h = laf.widget_height_;
  Widget_factory::create<Button>(&row, w("Opret &nyt regnskab"), h, "Opret &nyt regnskab", [this] { new_book(); });
  if (names_.empty()) {
    // Enter creates a book while there is none to open.
    Widget_factory::create<Active_label>(&row, 0, 0, "", [this] { new_book(); }, FL_Enter);
  } else {
    Widget_factory::create<Button>(&row, w("Slet valgte regnskab (DEL)"), h, "Slet valgte regnskab (DEL)",
                                   [this] { delete_book(); }, FL_Delete);
    Widget_factory::create<Return_button>(&row, w("Åbn valgte regnskab (Enter)"), h, "Åbn valgte regnskab (Enter)",
                                          [this] { open_book(); });
  }
  // Closes the inner group before the panel itself is ended; widgets made up to here become
  // children of the button row.
  buttons->end();
  // Extra height goes to the table, while the button row keeps its own. This is set before the
  // size call below, which already distributes space by it.
  resizable(table_);
  end();
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  table_->print_headings = {"Kolvaro: regnskabsoversigt"};
}

void Book_select_panel::print() { table_->print_with_dialogue(); }

std::string Book_select_panel::current_name() { return table_->get_result(); }

// The lambda captures the window and a copy of the name but not this, since the panel may be gone
// when the call runs.
void Book_select_panel::open_book() {
  post_deferred_call([&window = main_window_, name = current_name()] { window.open_book(name); });
}

void Book_select_panel::delete_book() {
  post_deferred_call([&window = main_window_, name = current_name()] { window.delete_book(name); });
}

void Book_select_panel::backup_book() {
  post_deferred_call([&window = main_window_, name = current_name()] { window.backup_book(name); });
}

// Needs no name, so it works the same with an empty list, where Enter leads here.
void Book_select_panel::new_book() {
  post_deferred_call([&window = main_window_] { window.file_new_handler(); });
}

}  // namespace sarnik
