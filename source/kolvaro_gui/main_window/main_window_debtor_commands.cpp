// The commands of the debtor module that run a dialogue on the open book:
// each leaves the view, refuses a read-only or closed book, runs its dialogue
// and shows the view again, rebuilt with what the dialogue changed.
#include <exception>
#include <string>

#include "foundation/contract.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/books/debtor_activation_dialogue.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

namespace sarnik {

const std::string Kolvaro_main_window::closed_book_refusal = "Regnskabet er afsluttet!\n";

bool Kolvaro_main_window::refuse_unwritable_book(const std::string& closed_text) const {
  if (book_.is_read_only()) {
    show_error_message("Kolvaro", "Regnskabet er skrivebeskyttet!", 0);
    return true;
  }
  if (book_.is_closed()) {
    show_error_message("Kolvaro", closed_text, 0);
    return true;
  }
  return false;
}

void Kolvaro_main_window::activate_debtor_accounting() {
  entry_trace("Kolvaro_main_window::activate_debtor_accounting");
  check_precondition(book_.is_valid() && !book_.debtor_accounting_is_used(), "activate_debtor_accounting",
                     "book.is_valid() && !book.debtor_accounting_is_used()");
  if (!leave_current_view()) return;
  if (!refuse_unwritable_book(closed_book_refusal)) {
    try {
      run_debtor_activation_dialogue(book_);
    } catch (const std::exception& e) {
      show_exception_message("Debitorregnskab kunne ikke aktiveres:", e);
    }
  }
  // The view comes back with the menu of the book as it now is.
  show_previous();
}

void Kolvaro_main_window::edit_company_information() {
  entry_trace("Kolvaro_main_window::edit_company_information");
  check_precondition(book_.is_valid(), "edit_company_information", "book.is_valid()");
  if (!leave_current_view()) return;
  if (!refuse_unwritable_book(closed_book_refusal)) run_company_information_dialogue(book_, nullptr);
  show_previous();
}

}  // namespace sarnik
