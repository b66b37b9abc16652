#include "kolvaro_gui/books/debtor_activation_dialogue.hpp"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "foundation/contract.hpp"
#include "kolvaro_gui/books/company_information_dialogue.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The book's refusals come before anything is built, so a refused dialogue
// leaves no window behind.
const std::string& checked_title(const Book& book, const std::string& title) {
  check_precondition(!book.debtor_accounting_is_used(), "Activate_debtor_accounting_dialogue",
                     "!book.debtor_accounting_is_used()");
  book.check_not_read_only();
  book.check_not_closed();
  return title;
}

// The account the chart finds under "deb", else under "Debitorer"; the empty
// description when neither names one.
Account_description proposed_collective_account(const Layout& chart) {
  Account_description account = chart.get(std::string_view("deb"));
  if (!account.number.is_valid()) account = chart.get(std::string_view("Debitorer"));
  return account;
}

}  // namespace

Activate_debtor_accounting_dialogue::Activate_debtor_accounting_dialogue(Book& book, const std::string& title)
    : Dialogue_window(look_and_feel.dialogue_width_, 20 * look_and_feel.vertical_spacing_,
                      checked_title(book, title), -1.0),
      book_(&book),
      chart_(&book.get_layout()),
      chosen_account_(proposed_collective_account(book.get_layout())) {
  entry_trace("Activate_debtor_accounting_dialogue::Activate_debtor_accounting_dialogue");
  cancel_call_ = [this] { hide(); };
  save_call_ = [this] { save_handler(); };
  update_call_ = [this] { update_fields(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  Place p;
  p.y += p.dy;
  Widget_factory::create<Label>(
      &p, work_area.w, 8 * h,
      "Debitorregnskabet anvender en debitorsamlekonto, hvor den totale saldo for debitorer vises.\n"
      "Kontoen skal være en aktivkonto.\n"
      "Der må ikke findes posteringer på kontoen, når debitormodulet aktiveres.\n"
      "Når debitormodulet er aktiveret, kan kontoen ikke anvendes til andre posteringer\n"
      "Kontoen bliver forsynet med en speciel genvej, '&deb'.\n"
      "I reglen vil kontoen 'Debitorer' i Kolvaros standardkontoplaner være et godt valg.\n\n"
      "Eventuelle kreditnotaer benytter samme nummerserie som fakturaer\n");
  p.new_row(8 * h + p.dy);
  Widget_factory::create<Label>(&p, laf.width_25_, h, "Debitorsamlekonto:");
  account_field_ = Widget_factory::create<account_number_input_field>(&p, laf.label_width_, h, &update_call_,
                                                                      chart_, "Vælg konto");
  account_name_label_ = Widget_factory::create<Label>(&p, laf.width_40_, h);
  p.new_row();
  Widget_factory::create<Label>(&p, laf.width_25_, h, "Første fakturanummer:");
  first_number_field_ = Widget_factory::create<invoice_number_input_field>(&p, laf.button_width_, h, &update_call_);
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<Return_button>(&p, laf.button_width_, h, "&Gem", &save_call_);
  end();

  if (chosen_account_.number.is_valid()) account_field_->set_text(chosen_account_.number.to_string());
  update_fields();
}

void Activate_debtor_accounting_dialogue::show() {
  // Only the first showing chooses the focus (FLTK shows a window again to
  // raise it when one of its widgets takes the focus).
  const bool first = !shown();
  Dialogue_window::show();
  if (first) account_field_->take_focus();
}

void Activate_debtor_accounting_dialogue::update_fields() {
  const Look_and_feel& laf = look_and_feel;
  chosen_account_ = chart_->get(account_field_->value());
  const bool account_usable = chosen_account_.number.is_valid() && chosen_account_.type == Account_type::asset;
  account_field_->set_colour(account_field_->get_text().empty() || account_usable ? laf.normal_colours_
                                                                                   : laf.error_colours_);
  account_name_label_->copy_label(chosen_account_.name.c_str());
  first_number_ = first_number_field_->value();
  first_number_field_->set_colour(!first_number_field_->get_text().empty() && !first_number_.is_valid()
                                      ? laf.error_colours_
                                      : laf.normal_colours_);
  redraw();
}

void Activate_debtor_accounting_dialogue::save_handler() {
  entry_trace("Activate_debtor_accounting_dialogue::save_handler");
  // A key can press "&Gem" while a field still has the focus and has not
  // reported its change: the fields are read as they stand.
  update_fields();
  // The dialogue's own fields are checked before the user is sent on to the
  // fixed invoice data; a refusal puts the focus in the field at fault.
  generic_input_field* at_fault = account_field_;
  try {
    book_->check_debtor_collective_account(chosen_account_);
    at_fault = first_number_field_;
    if (!first_number_.is_valid()) throw std::runtime_error(Book::invalid_first_invoice_number_text);
  } catch (const std::exception& e) {
    show_exception_message("Aktivering af debitormodul fejlede", e);
    at_fault->take_focus();
    return;
  }
  try {
    bool complete = false;
    run_company_information_dialogue(*book_, &complete);
    if (complete) {
      book_->activate_debtor_accounting(chosen_account_, first_number_);
      show_information_with_product_title("Debitormodulet er aktiveret", -1.0);
    } else {
      show_error_with_product_title("Aktivering af debitormodul afbrudt - faste fakturadata ikke udfyldt");
    }
    hide();
  } catch (const std::exception& e) {
    show_exception_message("Aktivering af debitormodul fejlede", e);
  }
}

void run_debtor_activation_dialogue(Book& book) {
  run_dialogue<Activate_debtor_accounting_dialogue>([](Activate_debtor_accounting_dialogue&) { return 0; }, book,
                                                    "Kolvaro - " + book.get_name() + " - Aktivér debitorregnskab");
}

}  // namespace sarnik
