#include "kolvaro_gui/books/list_chooser.hpp"

#include "kolvaro_gui/toolkit/selection_window.hpp"

namespace sarnik {

std::string select_from_list(const std::string& title, const Simple_selection_spec& spec) {
  std::string result;
  run_selection_window<Simple_selection_table>(title, &result, Selection_print_options{}, spec);
  return result;
}

std::string select_from_list(const std::string& title, const std::vector<std::string>& items) {
  return select_from_list(title, Simple_selection_spec{&items, 0, false});
}

}  // namespace sarnik
