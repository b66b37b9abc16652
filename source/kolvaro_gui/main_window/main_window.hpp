#pragma once
// The program's one top-level window: the menu bar, one view at a time in the
// client area under it, the open book, and the commands on books. main makes
// it after the installation files, the user files and the settings records,
// and deletes it after the event loop has ended, before them.
//
// Views are connected, not built in: each kind of view has a connection (how
// its panel is built from the window's book and view-state records) made in
// connect_screens, and each menu entry that is not a view has a command
// callable. A menu entry whose view or command is not connected stays
// inactive, whatever the menu rules say, and a request for such a view is only
// logged. All of it runs on the user-interface thread.
#include <FL/Fl_Menu_Bar.H>

#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/main_window/main_menu.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/main_window/showing_type.hpp"
#include "kolvaro_gui/main_window/view_states.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Uploader;

class Kolvaro_main_window : public Window, public Main_window_requests {
 public:
  // Builds the menu bar and the client area, loads the program's ERST chart
  // and checks the installation's standard charts against it (a chart that
  // fails is fatal, naming the chart), shows the list of books and the window
  // (argc and argv go to FLTK's show), then the start-up text for 10 s titled
  // "Kolvaro" when it is not empty, then, once, the book index lines that the
  // user files left out. Then, when the uploader's settings switch the
  // remote backup on, the uploader is started and every book that needs a
  // remote backup queued under the wait dialogue "Forbereder
  // fjernsikkerhedskopiering" (a failure is fatal, "forberedelse af
  // fjernkopiering mislykkedes: " and its text), and the 2 s poll of the
  // upload problems begins; switched off, it is only logged once, and
  // nothing is queued or shown. Throws the ERST chart reader's error and
  // Standard_charts' errors.
  Kolvaro_main_window(const Kolvaro_installation_files& installation_files, Kolvaro_user_files& user_files,
                      const General_settings& general_settings, Temporary_settings& temporary_settings,
                      Uploader& uploader, int argc, char** argv, const std::string& start_up_text);
  Kolvaro_main_window(const Kolvaro_main_window&) = delete;
  Kolvaro_main_window& operator=(const Kolvaro_main_window&) = delete;
  // Saves nothing; a book still open is released with its lock. The shown
  // view goes first.
  ~Kolvaro_main_window() override;

  // Escape shows the previous view (never the book list, which would drop the
  // book) and never closes the window.
  int handle(int event) override;
  // The exit path (the close box and "&Luk" end here): stores the PDF
  // folder, leaves the view, saving what it holds, drops the book (a changed
  // one goes to the uploader), backs the changed books up into the
  // "autokopi" folder when one is set (cancellable), lets the uploader
  // finish its transfer (or breaks it off on "Afbryd (Esc)"), shows its last
  // problems and hides the window, which ends the event loop. A view whose
  // save fails asks whether to stay (Enter, Esc: the window stays open on
  // it, nothing lost) or to close without saving, which goes on as above.
  void hide() override;
  // Shows the problems the uploader queued, oldest first, each titled
  // "Problem ved fjernsikkerhedskopiering" and closing after 10 s.
  void poll_upload_problems();
  // The clock of the proposed backup names (local time); tests set their own.
  void set_clock(std::function<Simple_date_time()> clock) { clock_ = std::move(clock); }

  // ---- Connecting screens

  // What a view's builder made: its panel, what must be saved when the
  // view is left (empty: nothing; the daybook saves its lines) and what a
  // close without that save loses, in the words of the question a failed
  // save at close asks ("Lukker du uden at gemme, mister du <lost>.").
  struct Built_view {
    Panel* panel = nullptr;
    Callback save;
    std::string lost_without_save = "det, der er ændret i visningen, siden det sidst blev gemt";
  };
  // How a view of one kind is built. `build` runs with the client area as
  // FLTK's current group and makes the panel there (add_widget).
  struct View_connection {
    std::function<Built_view()> build;
    bool take_focus = false;
  };
  void connect_view(Showing_type kind, View_connection view);
  bool view_connected(Showing_type kind) const;
  // The operation a menu entry that shows no view runs.
  void connect_command(Menu_command command, Callback run);
  // Whether the entry of the command can run: its view or its command is
  // connected.
  bool command_available(Menu_command command) const;

  // ---- Views. Each leaves the current view, builds its panel and records
  // its kind; a view that is not connected is only logged. A view of a book
  // needs an open book (precondition "book.is_valid()"; "show_metadata"
  // without one only logs an error).

  void show_book_select();  // drops the open book first
  void show_metadata();
  void show_daybook() override;
  void show_layout();
  void show_account() override;
  void show_account_number(Account_number number) override;
  void show_journal(Transaction_or_invoice_number position) override;
  void show_vat_codes();
  void show_balance() override;
  void show_transaction_numbers();
  void show_vouchers(Transaction_or_invoice_number number) override;
  void show_all_vouchers() override;
  void show_customers() override;
  void show_customer(std::string uuid) override;
  void show_customer_account_sheet() override;
  void show_specific_customer_account_sheet(std::string uuid) override;
  void show_products();
  void show_invoices() override;
  void show_invoice_number(Invoice_number number) override;
  void show_invoices_customer(std::string uuid) override;
  void show_journaled_daybook_entries() override;

  // ---- Book commands

  // Leaves the view, drops the book, shows the list of books.
  void file_open_handler();
  // Runs the exit path, which leaves the view and drops the book.
  void file_close_handler();
  // Opens the named book (nothing for an empty name) under the wait cursor,
  // shows its chart's warnings and the backup hint, then its daybook; a
  // failure is shown as "Fejl ved indlæsning af regnskab" and the list follows.
  void open_book(std::string name) override;
  // Asks "Bekræft sletning af regnskabet" (Enter and Esc keep the book),
  // deletes it on "Sle&t" and shows the list again; a failure is shown as
  // "Fejl ved sletning af regnskab". Nothing for an empty name.
  void delete_book(std::string name) override;
  // Backs the named book (empty: one the user picks) up into a file the user
  // chooses, on a job thread under a wait dialogue the user may cancel.
  void backup_book(std::string name) override;
  // All books and the index into one file the user chooses.
  void system_backup_handler();
  // A book from its backup, or from a system backup; an existing book of its
  // name is replaced only when the user says so, and only once the copy
  // stands. The restored book is opened.
  void book_restore_handler();
  void book_restore_from_system_backup_handler();
  // Every book and the index from a system backup, after a warning.
  void system_restore_handler();
  void file_new_handler() override;
  // Leaves the view, runs "Bogfør eksisterende faktura/kreditnota" modally
  // over the open book (a failure to start it is shown), shows the view
  // again. Precondition: an open book.
  void record_invoice();
  // "Ny faktura/kreditnota": leaves the view, refuses a read-only or closed
  // book, else runs the new-invoice dialogue over the open book until it
  // closes, then shows the view again. Precondition: an open book.
  void issue_invoice();
  // The chart's warnings of `book` in a message titled "Kolvaro"; nothing
  // when there are none.
  static void show_layout_warnings(const Book& book);

  // ---- Printing

  // Prints the shown view through its own print (nothing without a view).
  void print_handler();
  // "Udskriv kontokort fra-til" over the open book, modally.
  void print_accounts_handler();

  // ---- Debtor module. Each leaves the view, refuses a read-only book
  // ("Regnskabet er skrivebeskyttet!") and then a closed one, titled
  // "Kolvaro", runs its dialogue and shows the view again.

  // Switches debtor accounting on (precondition: not yet in use).
  void activate_debtor_accounting();
  // The fixed invoice data printed on invoices.
  void edit_company_information();

  // ---- End of the period

  // Asks, then closes the book into the next period's book: the list of
  // books follows when the next book was made, else the view comes back.
  void book_close_handler();
  // Writes the closed book's post-close entries to a chosen file and empties
  // them; the chosen folder is remembered (a cancel forgets it).
  void post_close_entries_export_handler();
  // Asks, then appends the daybook lines of a chosen file to the daybook and
  // shows it; a refusal is shown and the view comes back.
  void daybook_entries_import_handler();

  // ---- Settings and help

  // Leaves the view, runs the auditor's permissions for this run and shows
  // the view again, built anew so that it sees them.
  void temporary_settings_handler();
  // The folder of the automatic backup at exit; the view stays.
  void setup_autobackup_handler();
  // The text size: a changed zoom is stored and the window rebuilt in it
  // (right after the menu's callback), showing the view again.
  void zoom_level_handler();
  // Hands the installation's help file to the desktop opener; a failure is
  // only logged.
  void help_help_handler();
  void help_about_handler();

  // ---- View switching, menu state and title

  // Why the view is left: for another view or command, or because the
  // program closes.
  enum class Leaving { for_another, to_close };
  // Saves what the shown view must save and empties the client area. A save
  // that fails is shown (titled "Kolvaro") and the view stays: false then,
  // and the caller stops. At close the failure is told with the choice to
  // stay (false) or to close without saving (the view is left all the same).
  bool leave_current_view(Leaving leaving = Leaving::for_another);
  void remove_client_area_widgets();
  void now_showing(Showing_type kind);
  void show_previous();
  // Closes the open book, if any: a changed one is remembered in
  // changed_books(); every view-state record goes back to its initial value.
  void drop_current_book();
  void deactivate_all_menu_items();
  void conditionally_activate_menu_items();
  void adapt_menu(Showing_type kind);

  // ---- Read access for the commands, the screens and their tests

  Book& book() { return book_; }
  const Book& book() const { return book_; }
  View_states& view_states() { return view_states_; }
  const std::set<std::string>& changed_books() const { return changed_books_; }
  Showing_type now_showing_type() const { return now_showing_type_; }
  Showing_type previous_showing_type() const { return previous_showing_type_; }
  Panel* shown_panel() const { return shown_panel_; }
  Fl_Menu_Bar* menu_bar() const { return menu_bar_; }
  // The index of the menu item that runs `command` (fatal "find_menu_index"
  // when the menu has none).
  int find_menu_index(Menu_command command) const;
  // The callable each menu item runs (its user data).
  const Callback& command_callable(Menu_command command) const;

 private:
  // Each screen connects its view or command here.
  void connect_screens();
  // Builds the menu bar and the client area (again after a zoom change).
  void build_window();
  static void menu_callback(Fl_Widget* widget, void* data);
  // Consistency check of the installation's standard charts of accounts.
  void check_standard_charts() const;
  // Shows what the user files found of the book index (a rebuilt index,
  // skipped lines), once.
  void show_index_messages();
  // The show operation of a kind, with the positions kept in the records.
  void show_again(Showing_type kind);
  // Builds the view of a connected kind: leave, build, record.
  void show_view(Showing_type kind);
  // The daybook when connected, else the first connected view of a book.
  void show_first_view_of_book();
  void set_menu_item_active(Menu_command command, bool active);
  // Shows the invoices view in the given state.
  void show_invoices_preset(const Invoices_panel_context& preset);
  // The refusal of a debtor command on a book that cannot be written:
  // shown, and true, for a read-only book, then for a closed one with
  // `closed_text`.
  bool refuse_unwritable_book(const std::string& closed_text) const;
  // True, after telling the user, when the stored book of this name is
  // read-only: a command that would replace or remove it is refused before
  // it asks anything. `refused` ends the sentence "Regnskabet \"<name>\"
  // kan derfor ikke " ("slettes.").
  bool refuse_read_only_stored_book(const std::string& name, const std::string& refused) const;
  static const std::string closed_book_refusal;
  // The backup and restore entries of "&Filer".
  void connect_backup_commands();
  // "YYYYMMDDTHHMMSS - <part><extension>" at the clock's time.
  std::filesystem::path proposed_backup_name(const std::string& second_part, std::string_view extension) const;
  // Restores the book unpacked in `folder` into the book slot, asking first
  // when a book whose name shows like its name exists (the book the restore
  // then replaces); false when the user declined.
  bool restore_unpacked_book(const std::filesystem::path& folder, const std::filesystem::path& archive);
  void show_daybook_or_book_select();
  // Starts the uploader and queues the books needing a remote backup, then
  // arms the problem poll; logs only, when the remote backup is switched off.
  void start_remote_backup();
  static void upload_problem_timer_callback(void* window);
  static constexpr double upload_problem_poll_seconds = 2.0;
  // Queues a dropped, changed book for the remote backup.
  void hand_to_uploader(const Book& book);
  // What a failure is for the user (failure_text_for_user), remembered as
  // the failure last told, so that the book list shown after it does not
  // tell it again.
  std::string told_failure(const std::exception& e);
  // The names for the book list, read from the index. An index that cannot
  // be read now (its lock held elsewhere, its lock file unusable, the file
  // damaged) leaves the names the list showed last, and the user is told
  // why, unless that was the failure last told: the list is where every
  // failed command returns, so it never fails itself.
  std::vector<std::string> read_book_names();

  const Kolvaro_installation_files& installation_files_;
  const General_settings& general_settings_;
  Temporary_settings& temporary_settings_;
  Kolvaro_user_files& user_files_;
  Uploader& uploader_;
  std::function<Simple_date_time()> clock_ = [] { return now(); };
  Book book_;
  Fl_Menu_Bar* menu_bar_ = nullptr;
  Tab_corrected_group* client_area_ = nullptr;
  std::set<std::string> changed_books_;
  Panel* shown_panel_ = nullptr;
  Callback save_shown_view_;
  std::string lost_without_save_;
  View_states view_states_;
  Showing_type now_showing_type_ = Showing_type::none;
  Showing_type previous_showing_type_ = Showing_type::none;
  Callback print_current_view_;
  // Menu items carry the addresses of these as user data.
  std::array<Callback, menu_command_count> commands_;
  std::array<View_connection, showing_type_count> views_;
  // The names the book list is built from, taken when it is shown.
  std::vector<std::string> book_names_;
  // The names the index gave last.
  std::vector<std::string> read_names_;
  // The failure last told (told_failure, read_book_names); empty once the
  // index has been read again.
  std::string told_failure_;
};

}  // namespace sarnik
