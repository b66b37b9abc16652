#pragma once
// The start view of the main window: the list of the user's books and what a
// user can do with a book while none is open: open it, create a new one, back
// it up and delete it. The view changes nothing itself; each action posts the
// main window's request with a copy of the chosen book's name (empty when no
// row is current), which runs after the current event, when the window
// replaces this view. User-interface thread only.
#include <FL/Fl_Menu_Item.H>

#include <array>
#include <string>
#include <vector>

#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"

namespace sarnik {

// One column of book names without heading, the first row current, typed
// letters jumping to a name. Enter and Delete are left to the view's buttons.
class Book_select_table : public Simple_selection_table {
 public:
  Book_select_table(int x, int y, int w, int h, const std::vector<std::string>& names, Callback open,
                    Callback backup, Callback remove);

  // "Åbn regnskabet (Enter)", "Opret &sikkerhedskopi af regnskabet", "Slet
  // regnskabet (DEL)", and none of the base table's entries.
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

 private:
  Callback open_;
  Callback backup_;
  Callback remove_;
  std::array<Fl_Menu_Item, 3> items_{};
};

class Book_select_panel : public Panel {
 public:
  // Made in the current group (precondition), filling the work area with the
  // list of `names` (in the given order) over a row of buttons: with books,
  // "Opret &nyt regnskab", "Slet valgte regnskab (DEL)" and "Åbn valgte
  // regnskab (Enter)"; without, only "Opret &nyt regnskab", and Enter creates
  // a book. `main_window` must outlive the posted calls.
  Book_select_panel(Main_window_requests& main_window, std::vector<std::string> names);

  // The list through the print dialogue, headed "Kolvaro: regnskabsoversigt".
  void print() override;

  Book_select_table* table() const { return table_; }

 private:
  // The table's current book; empty when no row is current.
  std::string current_name();
  void open_book();
  void delete_book();
  void backup_book();
  void new_book();

  Main_window_requests& main_window_;
  std::vector<std::string> names_;
  Book_select_table* table_ = nullptr;
};

}  // namespace sarnik
