#pragma once
// The modal chooser of one text out of a list (a standard chart, a book):
// one column without heading, "Fortryd (Esc)" and "OK (Enter)".
// User-interface thread only.
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/selection_table.hpp"

namespace sarnik {

// The text of the row chosen; the empty text when the user cancelled (or the
// list is empty: nothing can be chosen then). The cursor starts on the selection's
// initial row (row 0 when that lies outside the list).
std::string select_from_list(const std::string& title, const Simple_selection_spec& spec);
// The same from row 0, without the typed-text jump.
std::string select_from_list(const std::string& title, const std::vector<std::string>& items);

}  // namespace sarnik
