/*
 * Asks for a range of accounts and a period and prints the account sheets as one document. print()
 * wraps print_sheets(), which checks the fields, collects the accounts, asks for a printer and
 * then sends one invisible table through it once per account. Failures travel as exceptions up to
 * print(), which shows the text and puts the focus in the field at fault, if there is one. The
 * dialogue stays open after a failure or an empty range, so the user can correct the fields and
 * try again.
 */
#include "kolvaro_gui/accounts/print_account_sheets_dialogue.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/logging.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Print_account_sheets_dialogue::Print_account_sheets_dialogue(const Book& book, const std::string& title)
    : Dialogue_window(look_and_feel.wide_dialogue_width_, 9 * look_and_feel.vertical_spacing_, title, -1),
      book_(book),
      layout_(book.get_layout()) {
  // The callbacks are set before the widgets, which are given their addresses.
  close_call_ = [this] { hide(); };
  print_call_ = [this] { print(); };
  refresh_call_ = [this] { refresh_fields(); };
  const Look_and_feel& laf = look_and_feel;
  const int w = laf.button_width_;
  const int h = laf.widget_height_;
  Place place;
  Widget_factory::create<Label>(&place, w, h, "Fra konto:");
  from_account_ = Widget_factory::create<account_number_input_field>(&place, w, h, &refresh_call_, &layout_,
                                                                     "Vælg konto");
  place.new_row();
  Widget_factory::create<Label>(&place, w, h, "Til konto:");
  to_account_ = Widget_factory::create<account_number_input_field>(&place, w, h, &refresh_call_, &layout_,
                                                                   "Vælg konto");
  place.new_row();
  Widget_factory::create<Label>(&place, w, h, "Fra dato:");
  from_date_ = Widget_factory::create<date_input_field>(&place, w, h, &refresh_call_);
  place.new_row();
  Widget_factory::create<Label>(&place, w, h, "Til dato:");
  to_date_ = Widget_factory::create<date_input_field>(&place, w, h, &refresh_call_);
  place.new_row();
  signed_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, laf.width_25_, h, "beløb med fortegn (F12)");
  signed_box_->shortcut(FL_F + 12);
  signed_box_->callback_ = refresh_call_;
  place.new_row();
  place.new_row();
  Widget_factory::create<Cancel_button>(&place, w, h, "Fortryd (Esc)", &close_call_);
  Widget_factory::create<Return_button>(&place, w, h, "Udskriv (Enter)", &print_call_);
  // Closes the dialogue as the current group; print_sheets must therefore make it current again
  // before adding its table.
  end();

  // The proposed values span the chart's regular accounts and the book's whole period, so printing
  // at once takes everything.
  from_account_->set_text(layout_.next_regular_account(Account_number{}).to_string());
  to_account_->set_text(layout_.last_regular_account().to_string());
  from_date_->set_text(book_.get_start_date().to_string());
  to_date_->set_text(book_.get_end_date().to_string());
}

void Print_account_sheets_dialogue::refresh_fields() {
  // The casts to the common base let fields of different types stand in one list.
  for (generic_input_field* field : {static_cast<generic_input_field*>(from_account_),
                                     static_cast<generic_input_field*>(to_account_),
                                     static_cast<generic_input_field*>(from_date_),
                                     static_cast<generic_input_field*>(to_date_)})
    refresh_input_field(*field);
}

void Print_account_sheets_dialogue::print() {
  // Cleared on every try, so that a fault from an earlier one does not draw the focus; a failure
  // in the printing itself leaves it null.
  fault_field_ = nullptr;
  try {
    print_sheets();
  } catch (const std::exception& e) {
    logging::log_debug() << "Print_account_sheets_dialogue::print: " << e.what();
    show_error_message("Kontokort kunne ikke udskrives",
                       std::string("Fejl ved udskrift af kontokort:\n") + failure_text_for_user(e), 0);
    if (fault_field_ != nullptr) fault_field_->take_focus();
  }
}

namespace {

// The account the field names; refuses a text that names no account of the
// chart, the field named as the user sees it.
Account_number named_account(account_number_input_field& field, const char* name, generic_input_field*& fault_field) {
  const Account_number number = field.value();
  if (number.is_valid()) return number;
  // This is the dialogue's fault_field_ by reference; it is set before the throw because print()
  // reads it in its handler.
  fault_field = &field;
  const std::string text = field.get_text();
  throw std::runtime_error(text.empty() ? "\"" + std::string(name) + "\" er tom - angiv en konto fra kontoplanen"
                                        : "\"" + std::string(name) + "\": \"" + text +
                                              "\" er ikke en konto i kontoplanen");
}

}  // namespace

// The fields are checked in the order they stand, and the first fault ends the run, so one message
// concerns one field.
void Print_account_sheets_dialogue::print_sheets() {
  const std::int64_t from_account = named_account(*from_account_, "Fra konto", fault_field_).value();
  const std::int64_t to_account = named_account(*to_account_, "Til konto", fault_field_).value();
  context_.from_date = from_date_->value();
  context_.to_date = to_date_->value();
  context_.signed_amounts = signed_box_->value() != 0;
  if (!context_.from_date.is_set()) {
    fault_field_ = from_date_;
    throw std::runtime_error("\"Fra dato\" er ikke gyldig");
  }
  if (!context_.to_date.is_set()) {
    fault_field_ = to_date_;
    throw std::runtime_error("\"Til dato\" er ikke gyldig");
  }
  // The sheets to print are known before anything is asked: a range without
  // postings asks for no printer or file.
  const Journal& journal = book_.get_journal();
  std::vector<Account_description> accounts;
  for (const auto& entry : layout_) {
    const Account_description& account = entry.second;
    const std::int64_t number = account.number.value();
    // Both ends are included: 1000 to 1999 takes 1000 and 1999 too. A range given backwards
    // matches nothing and ends in the message below.
    if (number < from_account || number > to_account) continue;
    // The period plays no part in this test: an account whose postings all lie outside the chosen
    // dates is still printed.
    if (journal.account_entries(book_, account.number).empty()) {
      logging::log_debug() << "print account sheet " << number << " skipped";
      continue;
    }
    accounts.push_back(account);
  }
  if (accounts.empty()) {
    show_information_with_product_title("Der er intet at udskrive: ingen konto fra " + std::to_string(from_account) +
                                            " til " + std::to_string(to_account) + " har posteringer.",
                                        0);
    // Returns without hiding, so another range can be entered.
    return;
  }

  std::unique_ptr<Text_printer> printer = run_print_dialogue(132);
  if (printer == nullptr || !printer->good()) {
    // Without a usable printer the dialogue closes and nothing is printed.
    hide();
    return;
  }
  // One document: its pages are counted through all the sheets.
  printer->implementation()->number_pages_through_document();
  try {
    // A table is left over when an earlier try failed during printing and the dialogue stayed
    // open.
    if (table_ != nullptr) remove_widget(this, &table_);
    {
      Fl_Group* const saved_group = Fl_Group::current();
      // New widgets go into the current group, so the dialogue is made current for the table and
      // the former group put back afterwards.
      Fl_Group::current(this);
      table_ = add_widget<Invisible_account_sheet_table>(0, 0, 300, 200, book_, Callback{}, Callback{}, context_);
      Fl_Group::current(saved_group);
    }
    for (const Account_description& account : accounts) {
      // The table was given context_ when made, so the account is changed there; this and the
      // headings must be in place before display() and print().
      context_.account = account.number;
      logging::log_debug() << "print account sheet " << account.number.to_string() << " printing";
      table_->print_headings = {"Konto " + account.number.to_string() + ": " + account.name,
                                context_.from_date.to_string() + " til " + context_.to_date.to_string() + " " +
                                    book_.get_name()};
      table_->display();
      table_->print(*printer, std::string{});
    }
    // Ends the document; a printout that failed on the way leaves the chosen
    // file as it was and is reported here.
    printer->finish();
  } catch (const std::exception& e) {
    // Whatever was printed so far is dropped, not ended as a document.
    if (printer->implementation() != nullptr) printer->implementation()->fail(failure_text_for_user(e));
    // Passed on to print(), which tells the user; hide() below is skipped, so the dialogue stays.
    throw;
  }
  // Reached only after finish() has succeeded, so closing means the document was completed.
  hide();
}

void run_print_account_sheets_dialogue(const Book& book) {
  // Declared before the dialogue and so destroyed after it. The dialogue lives for this one call,
  // and its fields start afresh the next time.
  Current_group_guard guard;
  Print_account_sheets_dialogue dialogue(book, "Kolvaro - " + book.get_name() + " - Udskriv kontokort fra-til");
  run_modal_loop(dialogue);
}

}  // namespace sarnik
