#pragma once
// The grid in which the user types the daybook ("kassekladde") of the open
// book: one row per line, eight columns in the order of a Daybook_entry
// (bilag, dato, tekst, konto, moms, til, fra, bank/kasse).
//
// Besides holding the lines it keeps the daybook's imbalance and the running
// balances of the accounts the chart marks to show theirs, after every
// change; fills the VAT code from the account typed; colours unreadable cells
// pink, dates after today white on black and the text of a line whose
// voucher has voucher files green; offers "Vis &Konto" on one account cell;
// accepts files dropped on a row; and has the editing aids:
//
//   F5 / shift+F5  next / previous date or voucher number (from the line
//                  above when the cell is empty or unreadable)
//   F6             the selected cells of the line above (or the first of
//                  several selected lines, the cursor on the last of them)
//   shift+F6       debit and credit of the line above, reversed
//   F7             debit and credit of this line exchanged
//   ctrl+z         the daybook as the table was last filled with it (the
//                  book's daybook when the view was shown or last posted;
//                  the view saves while the user types, so the stored
//                  daybook is no longer the one to go back to); a change,
//                  saved as any other
//   Delete         erases the selected cells; empty lines at the end go
//
// Reaching the voucher cell of the first empty line after the filled ones
// proposes a voucher number and a date (and, with the option, the bank/cash
// account of the line above).
//
// Read-only (a read-only or closed book): display-only style, none of the
// keys above, no proposals.
//
// The daybook view builds one table for its life and sets on_updated (run
// after every recomputation: rebuild the balance text from imbalance() and
// account_balances(), and note the change for saving) and on_files_dropped
// (take the drop with take_dropped_files and attach the files). It saves
// lines_to_save() (or take_lines_to_save() for a write on another thread)
// when `dirty` is set and clears the flag; checking and posting take
// lines_to_post().
//
// Speed: each line's share of the totals is kept and only changed lines are
// recomputed, so an edit costs the same in a daybook of ten lines or of a
// hundred thousand. User-interface thread only; the book, the main window
// and the context must outlive the table.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/daybook_save.hpp"
#include "kolvaro_gui/daybook/daybook_balances.hpp"
#include "kolvaro_gui/daybook/daybook_editing.hpp"
#include "kolvaro_gui/daybook/daybook_panel_context.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {

class Book;

class Daybook_table : public Expanding_input_table {
 public:
  enum Column : std::int64_t { voucher = 0, date = 1, text = 2, account = 3, vat_code = 4, debit = 5, credit = 6,
                               bank = 7 };

  // The table under the current group, filled with the book's stored daybook
  // lines; the cursor starts at the context's cell (made to fit).
  Daybook_table(int x, int y, int w, int h, Main_window_requests& main_window, const Book& book, bool read_only,
                Daybook_panel_context& context);
  ~Daybook_table() override;

  // Replaces the whole content by the entries (an edit in progress is
  // dropped), with one empty line after a last line that holds anything.
  // With `print`, prints exactly the entries through the print dialogue,
  // `text` after the rows. Journal balances are read anew; the cursor goes
  // to the context's cell (made to fit); `dirty` is clear afterwards.
  void load(const std::vector<Daybook_entry>& entries, bool print, const std::string& text);

  // The lines as records of the cells' formatted texts (an edit in progress
  // is stored first, store_edit), without the all-empty lines at the end; with
  // `drop_number_and_date_lines` also without the lines at the end that hold
  // only a voucher number and a date. Lines in the middle always stay.
  std::vector<Daybook_entry> get_result(bool drop_number_and_date_lines);
  // The lines as the book stores them: get_result(false), without the lines
  // at the end that hold nothing but the table's own proposals (a proposed
  // line the user never filled is neither stored nor left in front of lines
  // added to the stored daybook, such as imported ones).
  std::vector<Daybook_entry> lines_to_save();
  // The same lines for a write on another thread, without a copy of those
  // unchanged since the last take: pointers to lines that stay alive and
  // unchanged until the next take or the table's end, and the lines let go
  // of since the last take. The caller ends its write before either. An
  // edit in progress stays open: its line is taken as Enter would store
  // what the editor holds, the cells unchanged.
  Daybook_lines_to_save take_lines_to_save();
  // The lines checking and posting take: get_result(true), also without the
  // untouched proposals at the end (one that holds the bank/cash account of
  // the line above holds more than a number and a date). A line the user
  // typed into is taken whole.
  std::vector<Daybook_entry> lines_to_post();
  // A cell editor is open: its text is not taken in yet.
  bool editing() const { return current_input_field != nullptr; }
  // An edit in progress would store a line other than the last take handed
  // for its row (or the cells hold, for a row changed since).
  bool edit_unsaved();

  // The last drop: the voucher number of the line the files were dropped on
  // (invalid when its cell is empty or unreadable, or the drop was not on a
  // line) and the files, which are moved out.
  struct Dropped_files {
    Transaction_number voucher;
    std::vector<std::string> files;
  };
  Dropped_files take_dropped_files();

  // The sum of the lines that no bank/cash account on the line offsets
  // (a line with errors with its amounts as typed); zero when the daybook
  // balances.
  Money imbalance() const;
  // The lines posting would refuse: those Daybook_balances counts, but for
  // the lines at the end that posting leaves out (lines_to_post). Costs the
  // lines left out.
  std::size_t lines_with_errors() const;
  // The marked accounts in number order, with journal and daybook balances.
  const Daybook_account_balances& account_balances() const;

  // The first voucher number from n upwards that the journal does not use.
  Transaction_number next_free_transaction_number(Transaction_number n) const;

  // Set by every recomputation; cleared by load and by the view once saved.
  bool dirty = false;
  std::function<void()> on_updated;
  std::function<void()> on_files_dropped;
  // Run after an event of the table that leaves a cell editor open (the
  // typing in it reaches the editor, not the table).
  std::function<void()> on_editing;

  // ---- Overrides of the table widget

  bool erase_selected_cells() override;
  void handle_file_drop(const std::vector<std::string>& paths) override;
  Colour_pair cell_colours(std::int64_t row, std::int64_t column, bool is_cursor, bool is_selected,
                           const Display_element& element) override;
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  int handle_keyboard_event() override;
  void updated() override;
  void cursor_moved(std::int64_t row, std::int64_t column) override;
  // Every cell change: a konto cell also sets the line's VAT code to its
  // account's own (empty for none).
  void set_display_data(std::int64_t r, std::int64_t c, const Display_element& element) override;
  void rows_removed(std::int64_t first, std::int64_t end) override;
  void draw_page_start() override;

  // The action of "Vis &Konto": asks the main window for the account sheet
  // of the one selected konto or bank/kasse cell's account.
  void show_account();

 private:
  struct Journal_facts {
    std::size_t journal_size = static_cast<std::size_t>(-1);
    Transaction_number last_number;
    Simple_date latest_date;
  };

  void write_cell(std::int64_t row, std::int64_t column, const std::string& text);
  void mark_changed(std::int64_t row);
  // Takes every row as a save would, sharing the lines the table was filled
  // with where the cells show them as they are: the first save of a big
  // daybook then costs no more than the later ones.
  void take_loaded_lines();
  // Keeps the row's taken line for the next write, if there is one.
  void let_go(std::shared_ptr<const Daybook_entry>& line);
  // Recomputes the lines changed since the last time (and follows rows
  // appended or dropped at the end).
  void refresh_lines();
  void refresh_line(std::int64_t row, const Simple_date& today);
  bool stored_line_is_blank(std::int64_t row) const;
  // The line as get_result hands it back.
  Daybook_entry stored_line(std::int64_t row) const;
  // The edited row's line as it will be once the edit is stored as Enter
  // stores it, its VAT code filled as the cells would fill it. Precondition:
  // editing().
  Daybook_entry line_as_edited();
  std::vector<Daybook_entry> lines_without_proposals(bool drop_number_and_date_lines);
  void propose_line(std::int64_t row);
  const Journal_facts& journal_facts();
  bool one_account_cell_selected(const Table_selection& selection) const;

  // The key commands.
  void step_value(bool backwards);
  void copy_from_line_above();
  void copy_amounts_reversed();
  void exchange_amounts();
  void throw_away_changes();

  Main_window_requests& main_window_;
  const Book& book_;
  Daybook_panel_context& context_;
  std::unique_ptr<Daybook_balances> balances_;
  Filled_lines filled_;
  std::vector<std::uint8_t> pending_flags_;
  std::vector<std::int64_t> pending_;
  bool loading_ = false;
  // What the table was last filled with (ctrl+z goes back to it) and the
  // lines it proposed one under the other, the last at the end, as they
  // were proposed.
  std::vector<std::shared_ptr<const Daybook_entry>> filled_with_;
  std::vector<Daybook_entry> proposals_;
  // Each row as a save takes it; null for a row changed since it was last
  // taken. A line taken may be pointed to by a write still running: when its
  // row changes or goes, it is kept in let_go_ until the next take hands it
  // to the next write.
  std::vector<std::shared_ptr<const Daybook_entry>> taken_;
  std::vector<std::shared_ptr<const Daybook_entry>> let_go_;
  // The line of an edit in progress that the last take handed on, and its
  // row (-1: none).
  std::shared_ptr<const Daybook_entry> edited_line_;
  std::int64_t edited_row_ = -1;
  Journal_facts journal_facts_;
  Simple_date today_;
  Transaction_number dropped_voucher_number_;
  std::vector<std::string> dropped_files_;
  Callback show_account_action_;
  Fl_Menu_Item show_account_item_{};
};

}  // namespace sarnik
