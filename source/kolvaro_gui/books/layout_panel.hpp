#pragma once
// The chart-of-accounts view ("Kontoplan"): every account of the open book
// with its settings and balance, in number order. From it the user adds,
// edits and deletes accounts (the account dialogue), adds accounts taken from
// a standard chart of the installation (Insert), fills in ERST numbers from a
// standard chart or another book (F12), and asks the main window for a
// regular account's sheet.
//
// The view changes the book only through the book's own chart operations,
// each of which saves the chart; refusals are shown titled after the action
// ("Fejl ved sletning af konto", "Fejl ved tilføjelse af konti", "Fejl ved
// opdatering af ERST-kontonumre"), and the table is read again from the book
// after every change. A closed book's chart changes only while the temporary
// setting for closed books allows it. The account under the cursor is the
// main window's remembered one, so the view opens again where it was left.
//
// User-interface thread only; the book, settings and installation files must
// outlive the view.
#include <vector>

#include <FL/Fl_Menu_Item.H>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/account_selection_table.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

// The view's table: the chart with balances, every account choosable, and a
// context menu of the view's actions for the cursor row.
class Layout_panel_table : public Account_selection_table {
 public:
  // The four actions are kept as copies.
  Layout_panel_table(int x, int y, int w, int h, const Account_selection_parameters& parameters,
                     Callback insert_account, Callback delete_account, Callback edit_account,
                     Callback show_account);

  // "Vis &konto" for a regular account, "R&edigér konto" for an account of
  // the chart, then "&Indsæt konto" and "Slet konto" (Delete), a divider, and
  // "Kopiér" and "Kopiér alt".
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;

 private:
  Callback insert_call_;
  Callback delete_call_;
  Callback edit_call_;
  Callback show_call_;
  Fl_Menu_Item insert_item_;
  Fl_Menu_Item delete_item_;
  Fl_Menu_Item edit_item_;
  Fl_Menu_Item show_item_;
};

class Layout_panel : public Panel {
 public:
  // Builds the view under the current group with the cursor on the
  // remembered account (the first account at least it).
  Layout_panel(Main_window_requests& main_window, const Kolvaro_installation_files& installation_files,
               const Temporary_settings& temporary_settings, Book& book, Account_number& remembered_account);
  ~Layout_panel() override;

  // The table through the print dialogue, headed "Kontoplan" and the book's
  // name.
  void print() override;

  // "&Ny konto", the menu's "&Indsæt konto": the account dialogue for a new
  // account.
  void new_account_handler();
  // "R&edigér konto": the dialogue for the account under the cursor.
  void edit_account_handler();
  // "Slet konto (DEL)", Delete: asks, then deletes the account under the
  // cursor; the cursor goes to the account before it (after it, when it was
  // the first).
  void delete_account_handler();
  // "Vis &konto", a double click: asks the main window (after the current
  // event) for the sheet of the regular account under the cursor; nothing for
  // a sum or text account. Allowed in a closed book.
  void show_account_handler();
  // "Tilføj konti fra standardkontoplan (INS)", Insert: a standard chart,
  // then the accounts to add, all or none.
  void add_account_handler();
  // "F12: Opdatér kontoplan med ERST numre ...": a standard chart or another
  // book, then every regular account whose ERST number differs there: filled
  // in when it has none, else asked about ("Afbryd (Esc)", "&Behold
  // nuværende", "O&verskriv"). Updates made before an abort stay.
  void erst_update_handler();

  // The dialogue for one account (an invalid number: a new one), then the
  // table read again with the cursor on the saved account (on the remembered
  // one when nothing was saved).
  void edit_account(Account_number number);
  // True, after telling the user, when the book is closed and the temporary
  // setting does not allow chart changes.
  bool refuse_closed_book();
  // True, after telling the user, when the book is read-only; asked before
  // any question or chooser of a change.
  bool refuse_read_only_book();

  Layout_panel_table* table() const { return table_; }

 private:
  // Reads the table again from the book with the cursor on the first account
  // at least `position` (on the remembered account when it is invalid), and
  // gives it the focus.
  void refill(Account_number position);

  Main_window_requests& main_window_;
  const Kolvaro_installation_files& installation_files_;
  const Temporary_settings& temporary_settings_;
  Book& book_;
  Account_number& remembered_account_;
  Layout_panel_table* table_ = nullptr;
  Callback new_call_;
  Callback edit_call_;
  Callback delete_call_;
  Callback show_call_;
  Callback add_call_;
  Callback erst_update_call_;
};

}  // namespace sarnik
