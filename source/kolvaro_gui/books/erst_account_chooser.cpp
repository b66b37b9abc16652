#include "kolvaro_gui/books/erst_account_chooser.hpp"

namespace sarnik {

bool ERST_account_selection_table::has_selection() { return choice.is_valid(); }

ERST_account_number ERST_account_selection_table::get_result() { return choice; }

}  // namespace sarnik
