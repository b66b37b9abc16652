#pragma once
// The main window's menu bar as a table: every entry with its menu, its
// submenu, its label, its shortcut, the command it runs, the view it shows
// (if it shows one) and the rule that decides when it is active. The window
// builds its FLTK menu from this table and binds one command callable per
// entry; a screen step connects its view or command and the entry follows.
#include <FL/Enumerations.H>

#include <span>
#include <string_view>

#include "kolvaro_gui/main_window/showing_type.hpp"

namespace sarnik {

class Book;

// One per menu entry, in the order of the menu bar.
enum class Menu_command {
  file_open_handler,
  file_new_handler,
  backup_book,
  system_backup_handler,
  book_restore_handler,
  book_restore_from_system_backup_handler,
  system_restore_handler,
  file_close_handler,
  show_metadata,
  show_daybook,
  show_layout,
  show_account,
  show_journal,
  show_balance,
  show_invoices,
  show_all_vouchers,
  show_journaled_daybook_entries,
  show_vat_codes,
  show_transaction_numbers,
  book_close_handler,
  post_close_entries_export_handler,
  daybook_entries_import_handler,
  activate_debtor_accounting,
  show_products,
  show_customers,
  show_customer_account_sheet,
  issue_invoice,
  record_invoice,
  edit_company_information,
  temporary_settings_handler,
  setup_autobackup_handler,
  zoom_level_handler,
  print_handler,
  print_accounts_handler,
  help_help_handler,
  help_about_handler,
};

inline constexpr int menu_command_count = static_cast<int>(Menu_command::help_about_handler) + 1;

// When an entry may be active (its command or view must also be connected).
enum class Menu_rule {
  never_inactive,          // "&Luk", the settings and the help: never switched off
  always,                  // switched off only while its own view is shown
  book_open,               // a book is open
  debtors_used,            // a book with debtor accounting is open
  debtors_unused,          // a book without debtor accounting is open
  book_open_for_closing,   // a book that is neither closed nor read-only
  post_close_entries,      // a book with post-close entries to export
  book_writable,           // a book that is not read-only
};

struct Main_menu_entry {
  std::string_view menu;     // "&Filer"
  std::string_view submenu;  // empty, or the submenu inside the menu
  std::string_view label;
  int shortcut;              // 0 for none
  Menu_command command;
  Showing_type shows;        // the view the entry shows; none for other commands
  Menu_rule rule;
};

// The whole menu bar in order: entries of one menu stand together, and so do
// those of one submenu.
std::span<const Main_menu_entry> main_menu_entries();

// The entry of a command.
const Main_menu_entry& menu_entry(Menu_command command);

// Whether the rule lets the entry be active with `book` open (an invalid book:
// none open).
bool rule_allows(Menu_rule rule, const Book& book);

}  // namespace sarnik
