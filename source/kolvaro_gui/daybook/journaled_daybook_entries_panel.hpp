#pragma once
// The view of the posted daybook lines ("Bogførte kladdeposteringer"): every
// line of bogførte_kladdeposter.csv in posting order with the stamp of its
// posting, read-only. From a line the user opens the journal at its voucher;
// the list can be printed and copied. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/journaled_daybook_entry.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

// The lines' table. Its cells are read from the lines themselves, which must
// outlive the table and keep at least as many lines while it lives (a book's
// posted lines only grow, and not while this view is shown).
class Journaled_daybook_entries_table : public General_display_table {
 public:
  // Ten columns (voucher, date, text, account, VAT code, debit, credit,
  // bank/cash, and from the stamp the posting's local time and the user);
  // one row per line; the cursor on the kept row, made to
  // fit (the last row when beyond, -1 when there are no lines).
  Journaled_daybook_entries_table(int x, int y, int w, int h, const Journaled_daybook_entries& lines,
                                  Callback show_related, std::int64_t& selected_row);

  // The line's text as stored, the stamp as shown_posting_stamp shows it;
  // valid; outside the table fatal as the base.
  Display_element get_display_data(std::int64_t r, std::int64_t c, bool stored) override;
  // The columns are measured from the lines themselves, a line read once.
  void stored_text_lengths(std::int64_t r, const std::vector<std::int64_t>& columns,
                           std::vector<std::size_t>& lengths) override;
  // "&Vis samhørende posteringer", "Kopiér", "Kopiér alt".
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Keeps the cursor row as the kept row.
  void cursor_moved(std::int64_t row, std::int64_t column) override;

 private:
  const Journaled_daybook_entries& lines_;
  std::int64_t& selected_row_;
  Callback show_related_;
  Fl_Menu_Item show_related_item_{};
  Posting_stamp_cache stamps_;  // lines posted together share their stamp
};

class Journaled_daybook_entries_panel : public Panel {
 public:
  // `selected_row` is kept by the main window between visits.
  Journaled_daybook_entries_panel(Main_window_requests& main_window, const Book& book, std::int64_t& selected_row);

  // Through the print dialogue, headed "Kolvaro - <book> - Bogførte kladdeposter".
  void print() override;
  // Asks the main window (after the current event) for the journal at the
  // kept row's voucher or invoice; nothing for no row or no valid number.
  void show_related_entries();

  Journaled_daybook_entries_table& table() { return *table_; }

 private:
  Main_window_requests& main_window_;
  const Journaled_daybook_entries& lines_;
  std::int64_t& selected_row_;
  Callback show_related_call_;
  Journaled_daybook_entries_table* table_ = nullptr;
};

}  // namespace sarnik
