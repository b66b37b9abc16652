/*
 * Holds the menu bar as a constant table and answers two questions about it: which entry belongs
 * to a command, and whether an entry's rule allows it for the open book. The lookup uses the
 * command's value as the index, which works because the table's order is checked against the
 * enumeration when the program is compiled. The rules look only at the book; whether a command is
 * connected, and whether its view is already on the screen, is settled by the window.
 */
#include "kolvaro_gui/main_window/main_menu.hpp"

#include <array>

#include "kolvaro_engine/book.hpp"

namespace sarnik {
namespace {

using C = Menu_command;
using S = Showing_type;
using R = Menu_rule;

// The window starts a new menu or submenu whenever the text differs from that of the entry before,
// so entries that share one must stand together with the same spelling, '&' included. It also
// passes the texts on as C strings, so they must stay zero-terminated literals. A new entry needs
// its Menu_command at the same position in the enumeration.
constexpr std::array<Main_menu_entry, menu_command_count> entries = {{
    {"&Filer", "", "Åbn &eksisterende regnskab", FL_CTRL + 'o', C::file_open_handler, S::book_select, R::always},
    {"&Filer", "", "Opret &nyt regnskab", FL_CTRL + 'n', C::file_new_handler, S::none, R::always},
    {"&Filer", "Opret s&ikkerhedskopi", "Enkelt &regnskab", 0, C::backup_book, S::none, R::always},
    {"&Filer", "Opret s&ikkerhedskopi", "S&ystem", 0, C::system_backup_handler, S::none, R::always},
    {"&Filer", "In&dlæs fra sikkerhedskopi", "Enkelt &regnskab", 0, C::book_restore_handler, S::none, R::always},
    {"&Filer", "In&dlæs fra sikkerhedskopi", "Enkelt regnskab fra s&ystemsikkerhedskopi", 0,
     C::book_restore_from_system_backup_handler, S::none, R::always},
    {"&Filer", "In&dlæs fra sikkerhedskopi", "Gendan &alt fra systemsikkerhedskopi", 0, C::system_restore_handler,
     S::none, R::always},
    {"&Filer", "", "&Luk", 0, C::file_close_handler, S::none, R::never_inactive},
    {"&Vis", "", "S&tamdata for regnskab", FL_ALT + '1', C::show_metadata, S::metadata, R::book_open},
    {"&Vis", "", "K&assekladde", FL_ALT + '2', C::show_daybook, S::daybook, R::book_open},
    {"&Vis", "", "Kontop&lan", FL_ALT + '3', C::show_layout, S::layout, R::book_open},
    {"&Vis", "", "K&ontokort", FL_ALT + '4', C::show_account, S::account, R::book_open},
    {"&Vis", "", "Posterings&journal", FL_ALT + '5', C::show_journal, S::journal, R::book_open},
    {"&Vis", "", "&Resultat og balance", FL_ALT + '6', C::show_balance, S::balance, R::book_open},
    {"&Vis", "", "Fa&kturaer/Kreditnotaer", FL_ALT + '7', C::show_invoices, S::invoices, R::debtors_used},
    {"&Vis", "", "&Bilagsfiler", FL_ALT + '9', C::show_all_vouchers, S::vouchers, R::book_open},
    {"&Vis", "", "Bogført&e kladdeposteringer", FL_ALT + '0', C::show_journaled_daybook_entries,
     S::journaled_daybook_entries, R::book_open},
    {"&Vis", "", "&Momskoder", 0, C::show_vat_codes, S::vat_codes, R::book_open},
    {"&Vis", "", "O&versigt over anvendte bilagsnumre", 0, C::show_transaction_numbers, S::transaction_numbers,
     R::book_open},
    {"F&unktioner", "", "&Afslut regnskab", 0, C::book_close_handler, S::none, R::book_open_for_closing},
    {"F&unktioner", "", "&Eksportér fil med efterposteringer", 0, C::post_close_entries_export_handler, S::none,
     R::post_close_entries},
    {"F&unktioner", "", "&Importér fil med efterposteringer fra foregående regnskabsperiode", 0,
     C::daybook_entries_import_handler, S::none, R::book_writable},
    {"&Debitormodul", "", "&Aktivér debitormodul", 0, C::activate_debtor_accounting, S::none, R::debtors_unused},
    {"&Debitormodul", "", "&Varer", 0, C::show_products, S::products, R::debtors_used},
    {"&Debitormodul", "", "&Kunder", 0, C::show_customers, S::customers, R::debtors_used},
    {"&Debitormodul", "", "K&undekonto", 0, C::show_customer_account_sheet, S::customer_account_sheet,
     R::debtors_used},
    {"&Debitormodul", "", "&Ny faktura/kreditnota", 0, C::issue_invoice, S::none, R::debtors_used},
    {"&Debitormodul", "", "&Bogfør eksisterende faktura/kreditnota", 0, C::record_invoice, S::none,
     R::debtors_used},
    {"&Debitormodul", "", "&Redigér faste fakturadata", 0, C::edit_company_information, S::none, R::debtors_used},
    {"&Indstillinger", "", "&Midlertidige indstillinger", 0, C::temporary_settings_handler, S::none,
     R::never_inactive},
    {"&Indstillinger", "", "&Opsætning af automatisk sikkerhedskopiering", 0, C::setup_autobackup_handler, S::none,
     R::never_inactive},
    {"&Indstillinger", "", "Større/mindre &tekst", 0, C::zoom_level_handler, S::none, R::never_inactive},
    {"Ud&skriv", "", "Udskriv", FL_CTRL + 'p', C::print_handler, S::none, R::always},
    {"Ud&skriv", "", "Udskriv &kontokort fra-til", 0, C::print_accounts_handler, S::none, R::book_open},
    {"&Hjælp", "", "Hjælp til &Kolvaro (åbner i browservindue)", FL_F + 1, C::help_help_handler, S::none,
     R::never_inactive},
    {"&Hjælp", "", "&Om Kolvaro", 0, C::help_about_handler, S::none, R::never_inactive},
}};

// The table lists the commands in their enumeration order.
constexpr bool in_command_order() {
  // For example, show_daybook has the value 9 and its entry must be entries[9]. A table with too
  // few entries fails as well: the array fills up with entries whose command has the value 0,
  // which does not match their index.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (static_cast<std::size_t>(entries[i].command) != i) return false;
  return true;
}
// Without this, an entry out of place would make menu_entry return another command's label and
// rule.
static_assert(in_command_order());

}  // namespace

std::span<const Main_menu_entry> main_menu_entries() { return entries; }

// Takes constant time and does no range check, so the command must be one of the enumeration's own
// values.
const Main_menu_entry& menu_entry(Menu_command command) { return entries[static_cast<std::size_t>(command)]; }

// Each rule about a book asks is_valid() first, so the further questions are not put to an empty
// Book when none is open.
bool rule_allows(Menu_rule rule, const Book& book) {
  switch (rule) {
    case Menu_rule::never_inactive:
    // Both are allowed with or without a book. They differ in the window, where
    // deactivate_all_menu_items passes over never_inactive and switches the others off.
    case Menu_rule::always: return true;
    case Menu_rule::book_open: return book.is_valid();
    case Menu_rule::debtors_used: return book.is_valid() && book.debtor_accounting_is_used();
    case Menu_rule::debtors_unused: return book.is_valid() && !book.debtor_accounting_is_used();
    // Stricter than book_writable by one test: a closed book that can still be written may take
    // imported entries but may not be closed again.
    case Menu_rule::book_open_for_closing: return book.is_valid() && !book.is_closed() && !book.is_read_only();
    // Depends on the entries themselves, not on whether the book is closed or read-only.
    case Menu_rule::post_close_entries: return book.is_valid() && !book.get_post_close_entries().empty();
    case Menu_rule::book_writable: return book.is_valid() && !book.is_read_only();
  }
  // Reached only by a value outside the enumeration, which then allows nothing. With no default
  // case above, a compiler can warn when a new rule is left out.
  return false;
}

}  // namespace sarnik
