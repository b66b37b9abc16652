#pragma once
// The list of books the main window shows until the book-select view is
// built: the names of the book index, one a line. Enter or a double click
// asks the window to open the chosen book (through a posted call, as every
// view asks).
#include <string>
#include <vector>

#include "kolvaro_gui/main_window/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

class Fl_Hold_Browser;

namespace sarnik {

class Book_list_stand_in : public Panel {
 public:
  // Made under the current group (precondition), the first book chosen.
  Book_list_stand_in(Main_window_requests& window, std::vector<std::string> names);
  // The chosen book's name; empty when there is none.
  std::string chosen_name() const;
  Fl_Hold_Browser* list() const { return list_; }

 private:
  Fl_Hold_Browser* list_ = nullptr;
};

}  // namespace sarnik
