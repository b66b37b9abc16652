// The main window's views and book commands. A screen step connects its view
// in connect_screens (how its panel is built from the book and its view-state
// record) and, for a view asked for with a position, writes the position into
// the record in its show operation before the view is built.
#include <FL/Fl.H>

#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_gui/accounts/account_sheet_panel.hpp"
#include "kolvaro_gui/accounts/balance_panel.hpp"
#include "kolvaro_gui/accounts/journal_panel.hpp"
#include "kolvaro_gui/accounts/print_account_sheets_dialogue.hpp"
#include "kolvaro_gui/accounts/transaction_numbers_panel.hpp"
#include "kolvaro_gui/accounts/vat_codes_panel.hpp"
#include "kolvaro_gui/books/about_dialogue.hpp"
#include "kolvaro_gui/books/autobackup_dialogue.hpp"
#include "kolvaro_gui/books/book_select_panel.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/books/debtor_activation_dialogue.hpp"
#include "kolvaro_gui/books/layout_panel.hpp"
#include "kolvaro_gui/books/metadata_panel.hpp"
#include "kolvaro_gui/books/new_book_dialogue.hpp"
#include "kolvaro_gui/books/temporary_settings_dialogue.hpp"
#include "kolvaro_gui/books/zoom_level_dialogue.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/daybook/daybook_panel.hpp"
#include "kolvaro_gui/daybook/journaled_daybook_entries_panel.hpp"
#include "kolvaro_gui/daybook/vouchers_panel.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet_panel.hpp"
#include "kolvaro_gui/debtors/customers_panel.hpp"
#include "kolvaro_gui/debtors/invoices_panel.hpp"
#include "kolvaro_gui/debtors/new_invoice_dialogue.hpp"
#include "kolvaro_gui/debtors/products_panel.hpp"
#include "kolvaro_gui/debtors/record_invoice_dialogue.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// Whether the menu offers a view of this kind for the book (the invoices
// only with debtor accounting).
bool menu_offers(Showing_type kind, const Book& book) {
  // One entry with an allowing rule is enough. An entry of the same kind whose rule refuses the
  // book doesn't end the search, so a view reachable from two menus counts as offered while either
  // of them allows it.
  for (const Main_menu_entry& entry : main_menu_entries())
    if (entry.shows == kind && rule_allows(entry.rule, book)) return true;
  return false;
}

// The advice to back up a book just opened: never backed up, or not since
// its last change (a backup in the same second as the change counts as
// after it). A book without an update time gets none.
void show_backup_hint(const Book& book) {
  const Simple_date_time last_backup = book.get_last_backup_time();
  // A book without any backup is advised about even when it has no update time, so this case is
  // settled before the metadata is looked at.
  if (!last_backup.is_set()) {
    show_information_message("Sikkerhedskopiering anbefales", "Du bør oprette en sikkerhedskopi af dette regnskab",
                             0);
    return;
  }
  const Metadata& metadata = book.get_metadata();
  // The label is tested first so that last_update() is asked only of a book that has the value.
  if (metadata.value(last_update_label).empty()) return;
  const Simple_date_time last_update = metadata.last_update();
  // Only a strictly earlier backup leads to the advice: backup 12:00:05 and change 12:00:05 return
  // here, while a change at 12:00:06 goes on to the message.
  if (!(last_backup < last_update)) return;
  logging::log_debug() << book.get_name() << " last update: " << last_update << ", last backup: " << last_backup;
  show_information_message("Sikkerhedskopiering anbefales",
                           "Dette regnskab er ikke blevet sikkerhedskopieret siden sidste ændringer\nDu bør oprette en "
                           "sikkerhedskopi",
                           0);
}


}  // namespace

// The builders capture nothing but this, so they read book_ and view_states_ when a view is built,
// not when it is connected here. The show operations further down depend on that: they write a
// position into view_states_ first, and the builder that runs afterwards picks it up. A builder
// that copied the record at connection time would keep opening at the position held at start.
void Kolvaro_main_window::connect_screens() {
  // The names are moved into the panel, so book_names_ can't be counted on afterwards and has to
  // be filled again before each new building of the list.
  connect_view(Showing_type::book_select, {[this] {
                                             return Built_view{add_widget<Book_select_panel>(
                                                 *this, std::move(book_names_)), {}};
                                           },
                                           true});
  connect_command(Menu_command::file_new_handler, [this] { file_new_handler(); });
  // The daybook saves its lines whenever it is left.
  connect_view(Showing_type::daybook, {[this] {
                                         // The save action keeps a bare pointer to the panel. It
                                         // may therefore run only while the panel exists, which
                                         // means that saving comes before the view is taken down.
                                         // The text beside it names, for the user, the lines that
                                         // are at stake if they aren't saved.
                                         auto* panel = add_widget<Daybook_panel>(*this, temporary_settings_, book_,
                                                                                 view_states_.daybook);
                                         return Built_view{panel, [panel] { panel->save(); },
                                                           "de linjer i kassekladden, der er skrevet eller rettet, "
                                                           "siden den sidst blev gemt"};
                                       },
                                       true});
  connect_view(Showing_type::vouchers, {[this] {
                                          // The position to open at travels in
                                          // view_states_.vouchers, where show_vouchers puts it;
                                          // the number passed beside it is just an empty one.
                                          return Built_view{add_widget<Vouchers_panel>(
                                              book_, view_states_.vouchers, Transaction_or_invoice_number{}), {}};
                                        },
                                        true});
  connect_view(Showing_type::journaled_daybook_entries,
               {[this] {
                  return Built_view{add_widget<Journaled_daybook_entries_panel>(
                                        *this, book_, view_states_.journaled_daybook_entries_row),
                                    {}};
                },
                true});
  connect_command(Menu_command::file_close_handler, [this] { file_close_handler(); });
  connect_command(Menu_command::print_handler, [this] { print_handler(); });
  connect_command(Menu_command::print_accounts_handler, [this] { print_accounts_handler(); });
  // A change of the read-only state (or the name) shows in the menu (and
  // the title) at once.
  connect_view(Showing_type::metadata,
               {[this] {
                  // The callback reads now_showing_type_ when it runs rather than when the panel
                  // is built, so the menu is adapted to the view shown at that moment.
                  return Built_view{add_widget<Metadata_panel>(book_, [this] { adapt_menu(now_showing_type_); }), {}};
                }, false});
  connect_view(Showing_type::layout, {[this] {
                                        return Built_view{add_widget<Layout_panel>(*this, installation_files_,
                                                                                   temporary_settings_, book_,
                                                                                   view_states_.layout_position),
                                                          {}};
                                      },
                                      true});
  connect_view(Showing_type::balance, {[this] {
                                         return Built_view{
                                             add_widget<Balance_panel>(*this, book_, view_states_.balance), {}};
                                       },
                                       true});
  connect_view(Showing_type::transaction_numbers,
               {[this] { return Built_view{add_widget<Transaction_numbers_panel>(book_), {}}; }, true});
  connect_view(Showing_type::vat_codes,
               {[this] { return Built_view{add_widget<Vat_codes_panel>(book_, installation_files_), {}}; }, true});

  // Book administration and settings dialogues.
  connect_command(Menu_command::activate_debtor_accounting, [this] { activate_debtor_accounting(); });
  // Several of these handlers, such as record_invoice and book_close_handler, demand an open book
  // through check_precondition, so their commands must stay out of reach while book_ holds none.
  connect_command(Menu_command::record_invoice, [this] { record_invoice(); });
  connect_command(Menu_command::edit_company_information, [this] { edit_company_information(); });
  connect_command(Menu_command::book_close_handler, [this] { book_close_handler(); });
  connect_command(Menu_command::post_close_entries_export_handler, [this] { post_close_entries_export_handler(); });
  connect_command(Menu_command::daybook_entries_import_handler, [this] { daybook_entries_import_handler(); });
  connect_command(Menu_command::temporary_settings_handler, [this] { temporary_settings_handler(); });
  connect_command(Menu_command::setup_autobackup_handler, [this] { setup_autobackup_handler(); });
  connect_command(Menu_command::zoom_level_handler, [this] { zoom_level_handler(); });
  connect_command(Menu_command::help_help_handler, [this] { help_help_handler(); });
  connect_command(Menu_command::help_about_handler, [this] { help_about_handler(); });
  connect_command(Menu_command::issue_invoice, [this] { issue_invoice(); });

  // Views of a book.
  connect_view(Showing_type::invoices, {[this] {
                                          return Built_view{
                                              add_widget<Invoices_panel>(*this, book_, view_states_.invoices), {}};
                                        },
                                        false});
  // The panel takes its account from the record: show_account_number replaces it beforehand, while
  // show_account alone opens at the account already there.
  connect_view(Showing_type::account, {[this] {
                                         return Built_view{add_widget<Account_sheet_panel>(
                                                               book_, *this, view_states_.account_sheet),
                                                           {}};
                                       },
                                       false});
  connect_view(Showing_type::journal, {[this] {
                                         return Built_view{
                                             add_widget<Journal_panel>(*this, book_, view_states_.journal), {}};
                                       },
                                       true});

  // Customers.
  connect_view(Showing_type::customers, {[this] {
                                           return Built_view{add_widget<Customers_panel>(
                                                                 *this, book_, view_states_.customers_position),
                                                             {}};
                                         },
                                         false});
  // The customer is held as a uuid in the record. show_specific_customer_account_sheet sets it,
  // and the plain show operation reuses the last one.
  connect_view(Showing_type::customer_account_sheet,
               {[this] {
                  return Built_view{add_widget<Customer_account_sheet_panel>(
                                        *this, book_, view_states_.customer_account_sheet_customer),
                                    {}};
                },
                false});
  connect_view(Showing_type::products, {[this] {
                                          return Built_view{
                                              add_widget<Products_panel>(book_, view_states_.products_position), {}};
                                        },
                                        false});
}

// ---- Invoices

void Kolvaro_main_window::issue_invoice() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::issue_invoice";
  check_precondition(book_.is_valid(), "issue_invoice", "book.is_valid()");
  // A view that can't be left stays as it is and the command ends there, with nothing to put back.
  // From here on the window has lost its view, so each way out has to reach show_previous.
  if (!leave_current_view()) return;
  // True means that the refusal has already been told to the user, so the dialogue is skipped
  // without a further message.
  if (!refuse_unwritable_book(closed_book_refusal)) {
    try {
      run_dialogue<New_invoice_dialogue>([](New_invoice_dialogue&) { return 0; }, book_, installation_files_,
                                         general_settings_);
    } catch (const std::exception& e) {
      // The dialogue's working folders could not be made: told as the start
      // tells a temporary folder it cannot use, with why and what to do.
      show_exception_message("Kolvaro", e);
    }
  }
  // Reached after a refusal, an exception and a finished dialogue alike. The view is built anew
  // from the book, so it also takes in what the dialogue changed there.
  show_previous();
}

// ---- Views

void Kolvaro_main_window::show_book_select() { show_view(Showing_type::book_select); }
void Kolvaro_main_window::show_metadata() { show_view(Showing_type::metadata); }
void Kolvaro_main_window::show_daybook() { show_view(Showing_type::daybook); }
void Kolvaro_main_window::show_layout() { show_view(Showing_type::layout); }
void Kolvaro_main_window::show_account() { show_view(Showing_type::account); }
void Kolvaro_main_window::show_account_number(Account_number number) {
  check_precondition(book_.is_valid(), "show_account_number", "book.is_valid()");
  // The record is written before the view is built. In the opposite order the panel would open at
  // the account remembered from last time.
  view_states_.account_sheet.account = number;
  show_account();
}
void Kolvaro_main_window::show_journal(Transaction_or_invoice_number position) {
  check_precondition(book_.is_valid(), "show_journal", "book.is_valid()");
  // A valid position replaces the whole record: asked for voucher 42, the journal opens sorted by
  // voucher at 42, whatever sort order was used before. An empty position leaves the record alone,
  // and the journal comes back the way it was last shown.
  if (position.is_valid())
    view_states_.journal = Journal_panel_context{Journal_panel_context::Sort_order::by_voucher, position,
                                                 Sequence_number{}, false};
  show_view(Showing_type::journal);
}
void Kolvaro_main_window::show_vat_codes() { show_view(Showing_type::vat_codes); }
void Kolvaro_main_window::show_balance() { show_view(Showing_type::balance); }
void Kolvaro_main_window::show_transaction_numbers() { show_view(Showing_type::transaction_numbers); }
void Kolvaro_main_window::show_vouchers(Transaction_or_invoice_number number) {
  check_precondition(book_.is_valid(), "show_vouchers", "book.is_valid()");
  // Just the position is overwritten here, so the rest of the vouchers record survives, unlike in
  // show_journal where the record is replaced as a whole.
  if (number.is_valid()) view_states_.vouchers.position_voucher = number;
  show_view(Showing_type::vouchers);
}
// The empty number skips the assignment in show_vouchers, so a position kept from an earlier visit
// still applies.
void Kolvaro_main_window::show_all_vouchers() { show_vouchers(Transaction_or_invoice_number{}); }
void Kolvaro_main_window::show_customers() { show_view(Showing_type::customers); }
void Kolvaro_main_window::show_customer(std::string uuid) {
  check_precondition(book_.is_valid(), "show_customer", "book.is_valid()");
  // The uuid is passed by value and moved into the record, so the record owns its own text and
  // doesn't depend on a string of the calling panel, which may be gone once the view changes.
  view_states_.customers_position = std::move(uuid);
  show_customers();
}
void Kolvaro_main_window::show_customer_account_sheet() { show_view(Showing_type::customer_account_sheet); }
void Kolvaro_main_window::show_specific_customer_account_sheet(std::string uuid) {
  check_precondition(book_.is_valid(), "show_specific_customer_account_sheet", "book.is_valid()");
  view_states_.customer_account_sheet_customer = std::move(uuid);
  show_customer_account_sheet();
}
void Kolvaro_main_window::show_products() { show_view(Showing_type::products); }
void Kolvaro_main_window::show_invoices() { show_view(Showing_type::invoices); }
void Kolvaro_main_window::show_invoice_number(Invoice_number number) {
  check_precondition(book_.is_valid(), "show_invoice_number", "book.is_valid()");
  // The preset goes through show_invoices_preset rather than straight into the record, because
  // this can be called while an invoices view is already showing.
  show_invoices_preset({Invoices_panel_context::Sort_order::number, number, true});
}
void Kolvaro_main_window::show_invoices_customer(std::string uuid) {
  check_precondition(book_.is_valid(), "show_invoices_customer", "book.is_valid()");
  // The customer's first open invoice becomes the cursor position. It is worked out as an
  // argument, so the book is read before show_invoices_preset leaves the shown view.
  show_invoices_preset({Invoices_panel_context::Sort_order::customer,
                        first_open_invoice_of_customer(book_.get_invoices_with_balance(), uuid), true});
}
void Kolvaro_main_window::show_invoices_preset(const Invoices_panel_context& preset) {
  // When some other view is showing, there is no invoices view that could write its own cursor
  // over the preset, so the record can be set at once and the ordinary show operation does the
  // rest.
  if (now_showing_type_ != Showing_type::invoices || !view_connected(Showing_type::invoices)) {
    view_states_.invoices = preset;
    show_invoices();
    return;
  }
  // An invoices view stores its cursor's invoice in the state as it goes, so
  // the shown one goes before the preset; Escape still returns to the view
  // shown before it.
  const Showing_type before = previous_showing_type_;
  // The record is still untouched at this point, so if the view can't be left, the shown list
  // keeps its own order and cursor.
  if (!leave_current_view()) return;
  // Must follow leave_current_view: set earlier, the preset would be overwritten by the cursor of
  // the view on its way out.
  view_states_.invoices = preset;
  show_invoices();
  // Put back last, because leaving and showing can both change it. A user who went from the
  // journal to the invoices and then asked for another invoice still gets back to the journal, not
  // to the invoices.
  previous_showing_type_ = before;
}
void Kolvaro_main_window::show_journaled_daybook_entries() { show_view(Showing_type::journaled_daybook_entries); }

// Expects an open book in book_. The callers, open_book and file_new_handler, test is_valid()
// first and show the list of books otherwise.
void Kolvaro_main_window::show_first_view_of_book() {
  // The daybook has precedence and is taken without asking menu_offers; the search below matters
  // only when no daybook view is connected.
  if (view_connected(Showing_type::daybook)) {
    show_daybook();
    return;
  }
  // The kinds are tried in the order of the enumeration, from metadata up to showing_type_count.
  // This relies on the enumerators having consecutive values, and a kind placed before metadata is
  // never found here.
  for (int k = static_cast<int>(Showing_type::metadata); k < showing_type_count; ++k) {
    const auto kind = static_cast<Showing_type>(k);
    // Both tests are needed: a connected view can still be wrong for this book, as the invoices
    // are for a book without debtor accounting.
    if (view_connected(kind) && menu_offers(kind, book_)) {
      show_again(kind);
      return;
    }
  }
  // No view of a book yet: the list stays, and the menu and title follow
  // the open book.
  conditionally_activate_menu_items();
  copy_label(("Kolvaro - " + book_.get_name()).c_str());
}

// ---- Book commands

void Kolvaro_main_window::file_open_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::file_open_handler";
  // The view goes before the book, since leaving a daybook saves its lines into book_. If the view
  // can't be left, both the view and the book stay.
  if (!leave_current_view()) return;
  drop_current_book();
  show_book_select();
}

void Kolvaro_main_window::file_close_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::file_close_handler";
  // The exit path leaves the view and drops the book itself, so a view that
  // cannot be saved is asked about there, as at the close box.
  hide();
}

void Kolvaro_main_window::open_book(std::string name) {
  logging::log_trace() << "sarnik::Kolvaro_main_window::open_book " << name;
  // The shown view (a daybook, say) is saved while its book is still open;
  // an empty name (no line chosen in the list) leaves the list shown.
  if (!name.empty() && !leave_current_view()) return;
  // The old book goes before the new one is opened, so a failed opening leaves no book at all and
  // ends at the list. This line also runs for an empty name, where the book is dropped and the
  // method then returns.
  drop_current_book();
  if (name.empty()) return;
  try {
    {
      // The inner block bounds the waiting cursor: it is gone before the backup hint is shown,
      // which waits for the user and not for the program.
      const Hourglass_cursor wait;
      book_ = Book::open_existing_book(user_files_, general_settings_, temporary_settings_, name);
      show_layout_warnings(book_);
    }
    show_backup_hint(book_);
  } catch (const std::exception& e) {
    // Opening can fail for reasons outside the program, such as a damaged or locked book, so the
    // failure is told with its cause and the user stays in the program.
    logging::log_debug() << "select_book_handler exception " << name << ": " << e.what();
    show_error_message("Fejl ved indlæsning af regnskab",
                       "Regnskabet " + in_visible_quotes(name) + " kunne ikke indlæses\n" + told_failure(e), 0);
  }
  // What counts is whether book_ was assigned: if opening threw, it is still empty and the user
  // gets the list to choose another book.
  if (book_.is_valid())
    show_first_view_of_book();
  else
    show_book_select();
}

void Kolvaro_main_window::show_layout_warnings(const Book& book) {
  // All warnings come as one text, shown in one message. They don't stop the opening; an empty
  // text means that there is nothing to tell.
  const std::string warnings = layout_warnings(book.get_layout());
  if (!warnings.empty()) show_error_message("Kolvaro", warnings, 0);
}

// Returns true when the book is protected, after telling the user, so a caller just has to stop.
// The state is read from the stored book's folder, without opening the book. The argument refused
// ends the Danish sentence "kan derfor ikke ...", so it has to be a verb with its full stop, such
// as "slettes.".
bool Kolvaro_main_window::refuse_read_only_stored_book(const std::string& name, const std::string& refused) const {
  if (!stored_book_is_read_only(user_files_.get_book_folder(name))) return false;
  show_error_message("Regnskabet er skrivebeskyttet",
                     read_only_refusal_text("Regnskabet " + in_visible_quotes(name) + " kan derfor ikke " + refused),
                     0);
  return true;
}

void Kolvaro_main_window::delete_book(std::string name) {
  logging::log_trace() << "sarnik::Kolvaro_main_window::delete_book " << name;
  if (name.empty()) return;
  // Finding the book to look at its protection reads the index, which can
  // fail as the deletion can.
  try {
    // The protection is looked at first, so the user isn't asked to confirm a deletion that would
    // then be refused. If it refuses, the question is skipped by the && and the book stays.
    if (!refuse_read_only_stored_book(name, "slettes.") &&
        ask_before_discarding("Bekræft sletning af regnskabet\n" + utf_convert::visible_form(name),
                              "Nej, fortryd (Esc)", "Sle&t")) {
      // Created after the answer, so the waiting cursor covers the deletion alone and not the time
      // the user takes to decide.
      const Hourglass_cursor wait;
      user_files_.delete_book(name);
    }
  } catch (const std::exception& e) {
    logging::log_debug() << "delete_books exception " << name << ": " << e.what();
    show_error_message("Fejl ved sletning af regnskab",
                       "Regnskabet " + in_visible_quotes(name) + " kunne ikke slettes\n" + told_failure(e), 0);
  }
  // The list is built again from the index, whatever the answer.
  show_book_select();
}

void Kolvaro_main_window::file_new_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::file_new_handler";
  if (!leave_current_view()) return;
  drop_current_book();
  // Gives the window a view to show behind the dialogue, as the earlier one was left and its book
  // dropped.
  show_book_select();
  // The dialogue is handed book_ itself and puts the new book there. When it is cancelled, book_
  // stays empty, which is how the test below tells the two outcomes apart.
  run_dialogue<New_book_dialogue>([](New_book_dialogue&) {}, installation_files_, general_settings_,
                                  temporary_settings_, user_files_, book_);
  // Runs after a cancelled dialogue too, so get_name() has to work on a Book that holds no book.
  logging::log_debug() << "file_new_handler new book name " << book_.get_name();
  if (book_.is_valid())
    show_first_view_of_book();
  else
    show_book_select();
}

void Kolvaro_main_window::record_invoice() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::record_invoice";
  check_precondition(book_.is_valid(), "record_invoice", "book.is_valid()");
  if (!leave_current_view()) return;
  // A closed book gets its own text here in place of the closed_book_refusal used by
  // issue_invoice: it tells the user how to enter a forgotten invoice by hand in the daybook.
  if (refuse_unwritable_book(
          "Regnskabet er afsluttet!\nHvis du har glemt at registrere en faktura, må du gøre dette 'manuelt'\ndet vil "
          "sige i kassekladden og uden om debitormodulet. (Tal med din revisor!)\nI Kolvaros standardkontoplan ('den "
          "HELT STORE') findes en hjælpekonto\ntil formålet: konto 56001, 'Efterposteringer debitorsystem'\n")) {
    // The view was already left above, so even a refusal has to bring it back before returning.
    show_previous();
    return;
  }
  try {
    run_record_invoice_dialogue(book_, general_settings_, temporary_settings_);
  } catch (const std::exception& e) {
    // The exception ends here and control goes on to show_previous; passed on, it would leave the
    // window without a view.
    show_exception_message("Kolvaro", e);
  }
  show_previous();
}

}  // namespace sarnik

namespace sarnik {

// ---- Printing

void Kolvaro_main_window::print_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::print_handler";
  // An empty print_current_view_ turns the command into a no-op. The view isn't left, so it is
  // printed as it stands on the screen.
  if (print_current_view_) print_current_view_();
  logging::log_trace() << "sarnik::Kolvaro_main_window::print_handler done";
}

void Kolvaro_main_window::print_accounts_handler() {
  logging::log_trace() << "sarnik::Kolvaro_main_window::print_accounts_handler";
  check_precondition(book_.is_valid(), "print_accounts_handler", "book.is_valid()");
  // The shown view stays in place behind the dialogue and is neither left nor built anew, unlike
  // in the invoice commands.
  run_print_account_sheets_dialogue(book_);
}

}  // namespace sarnik
