#pragma once
// The modal chooser of one text out of a list (a standard chart, a book):
// one column without heading, "Fortryd (Esc)" and "OK (Enter)".
// User-interface thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kolvaro_gui/toolkit/selection_table.hpp"

namespace sarnik {

// The row chosen, counted from 0 in the list's order; none when the user
// cancelled (or the list is empty: nothing can be chosen then). The cursor
// starts on the selection's initial row (row 0 when that lies outside the
// list). For a list whose texts may repeat: the row tells them apart.
std::optional<std::size_t> select_row_from_list(const std::string& title, const Simple_selection_spec& spec);

// The text of the row chosen by select_row_from_list; the empty text when
// none was chosen.
std::string select_from_list(const std::string& title, const Simple_selection_spec& spec);
// The same from row 0, without the typed-text jump.
std::string select_from_list(const std::string& title, const std::vector<std::string>& items);

}  // namespace sarnik
