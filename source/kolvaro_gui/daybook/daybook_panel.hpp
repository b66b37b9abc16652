#pragma once
// The daybook view ("kassekladde") of the main window: the daybook table, the
// text under it (whether the daybook balances, and the balances of the
// accounts the chart marks), and a footer with the voucher files (F4), the
// check with simulated postings (F8) and the posting (F10), the option to
// propose the bank/cash account of the line above, and key help.
//
// Built, it first tells the user about the book's state: post-close entries
// waiting to be exported, a read-only book, a closed one. The view is
// read-only for a read-only book and for a closed book while the temporary
// settings do not allow postings in it: then the table is display-only, the
// footer holds only the state labels, no key posts, and the view never
// writes anything.
//
// The lines are saved while the user types (Daybook_autosave): every change
// arms a timer of the user-interface thread, and the save starts from it once
// due, never while a modal window or a menu is open (then it waits). The
// text typed in a cell counts as a change as well, seen by the timer while
// the cell's editor is open: the save takes it as Enter would store it and
// leaves the editor open, so the user types on. The timer only takes the
// lines, sharing those unchanged since the last save (take_lines_to_save);
// they are copied and their files written on a thread of their own
// (Daybook_save), so a big daybook never holds up the keys, and the book
// takes what was written when the timer sees the write ended. One write at
// a time: changes made meanwhile wait for the next. Every other operation of
// the view on the book (posting, checking, voucher files, leaving the view,
// the view's end) first waits for a running write. A failed save is shown
// once, naming the book, and tried again at the next change.
//
// The main window builds one for each visit, calls save() when the view is
// left (every way of leaving: another view, another book, the list of books,
// a backup or restore, the year-end close, the window's end) and print() for
// ctrl+P. User-interface thread only; the main window,
// the settings, the book and the context must outlive the view.
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_save.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/daybook/daybook_autosave.hpp"
#include "kolvaro_gui/daybook/daybook_panel_context.hpp"
#include "kolvaro_gui/daybook/daybook_table.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

class Daybook_panel : public Panel {
 public:
  // Shows the book's state messages, then builds the view under the current
  // group. Precondition: the book is valid.
  Daybook_panel(Main_window_requests& main_window, const Temporary_settings& settings, Book& book,
                Daybook_panel_context& context);
  ~Daybook_panel() override;

  // The smallest size at which the view's buttons show whole and its table
  // a few rows (it scrolls sideways): the main window's least size.
  static std::pair<int, int> minimum_size();
  // The height of a view `width` wide whose table shows `lines` rows whole
  // (under its heading, above a horizontal scroll bar).
  static int height_for_lines(int lines, int width);

  // Prints the daybook table under its print headings.
  void print() override;

  // Waits for a running write, stores a cell being typed in as Enter
  // stores it, then hands the table's lines (without a
  // proposal never filled) to the book, which writes kassekladde.csv when
  // they differ from its daybook, when they changed since the table was
  // filled or last saved. A read-only view saves nothing. Throws the book's
  // errors; the lines are then still unsaved.
  void save();
  // The timer's work: starts the write when a change waits and nothing
  // stands in the way (else looks again a little later); a failure is shown
  // once.
  void save_due();
  // A write of the lines is running.
  bool save_running() const { return running_save_ != nullptr; }
  // A change of the daybook: its save is scheduled.
  void note_change();
  // A cell editor is open: the timer looks at what it holds.
  void edit_seen();

  // "Kassekladde" and the book's name.
  void set_print_headings();
  // The text under the table, from the table's imbalance and balances.
  void update_balance_text();
  // Attaches the files last dropped on the table to the voucher number of
  // their line and reports them.
  void files_added();
  // F4: the daybook's voucher files dialogue.
  void show_voucher_files();
  void propose_same_account_changed();

  // F8: checks the daybook, asks the user to confirm its warnings, shows the
  // postings it would make and posts when asked to there. A refusal is shown
  // as "Kassekladden kunne ikke posteres"; a refusal of a line puts the
  // cursor on it. Changes nothing unless the user posts.
  void check_and_simulate();
  // F10 (and F8's posting, `already_checked`): checks and confirms the
  // warnings unless already checked; in a closed book builds the lines left
  // for the next period; posts; offers to print what was posted, then shows
  // the rest of the daybook. A failure is shown as "Kassekladden kunne ikke
  // bogføres" and changes nothing; a failure to move voucher files after the
  // posting is shown as "Ikke alle bilagsfiler blev overført". Every run ends
  // with the kept cursor reset (a posting resets the option to propose the
  // bank/cash account too, a run that posted nothing keeps it) and, while
  // post-close entries wait, the view built anew.
  void commit_handler(bool already_checked);

  // ---- For the main window and tests

  bool read_only() const { return read_only_; }
  Daybook_table& table() { return *table_; }
  std::string balance_text() const;
  // Null in a read-only view.
  Fl_Check_Button* propose_same_account_button() { return propose_button_; }

 private:
  // The footer at (x, y), its key help in columns of the given widths.
  void build_footer(int x, int y, int w, int h, const int (&help_widths)[3]);
  void arm_save_timer(double seconds);
  static void save_timeout(void* panel);
  // Takes the lines and starts their write.
  void start_save();
  static void save_poll(void* panel);
  // Waits for a running write and lets the book take what it wrote; a failed
  // write leaves the lines to be saved. Returns its error.
  std::optional<std::string> end_running_save();
  // end_running_save, showing a failure once.
  void wait_for_running_save();
  void show_save_failure(const std::string& error);

  Main_window_requests& main_window_;
  const Temporary_settings& settings_;
  Book& book_;
  Daybook_panel_context& context_;
  bool read_only_ = false;
  Daybook_table* table_ = nullptr;
  Fl_Text_Buffer buffer_{0, 1024};
  Fl_Text_Display* display_ = nullptr;
  FLButton<Fl_Check_Button>* propose_button_ = nullptr;
  Callback check_call_;
  Callback voucher_files_call_;
  Callback commit_call_;
  Daybook_autosave autosave_;
  // The write running, and its end (the write's error).
  std::unique_ptr<Daybook_save> running_save_;
  std::future<void> save_written_;
  // The last save ended, with the lines the book let go.
  std::unique_ptr<Daybook_save> spent_save_;
};

// The error of the check of F8: logged, then shown as "Kassekladden kunne
// ikke posteres" with "Fejl ved postering af kassekladde:\n" and the text.
void show_posting_error(const std::string& text);

}  // namespace sarnik
