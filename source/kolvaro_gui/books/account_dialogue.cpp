/*
 * Lets the user add an account to a book or edit one. A valid number passed to the constructor
 * means editing: the account is looked up in the book's layout and fill_from_account puts it in
 * the fields, locking those its type does not use. The way back is ok_handler, which gathers the
 * raw field contents in an Account_form, has account_from_form turn them into an account and then
 * updates or adds it. Success hides the dialogue; a refusal is shown and leaves it open for
 * another try.
 */
#include "kolvaro_gui/books/account_dialogue.hpp"

#include <FL/Fl.H>

#include <exception>

#include "kolvaro_gui/books/choice_widget.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

constexpr const char* erst_hint =
    "Her kan du eventuelt angive den tilsvarende konto i Erhvervsstyrelsens standardkontoplan version 1\n"
    "til brug for indrapportering. Flere konti kan 'pege på' en og samme konto i ERST-kontoplanen\n";

constexpr const char* error_title = "Fejl ved redigering af konto";

// A field the account's type does not use: empty, read-only and grey.
void lock_unused(any_input_field* field) {
  field->clear_text();
  field->set_read_only(true);
  field->set_colour(unused_field_colours());
}

}  // namespace

// The height allows for 13 steps down: one of space at the top, seven fields, two for the hint,
// the ERST row, an empty row and the buttons. A further row needs a higher factor.
Edit_account_dialogue::Edit_account_dialogue(Book& book, const std::string& title, Account_number number,
                                             Account_number* result, bool type_may_change)
    : Dialogue_window(look_and_feel.dialogue_width_, 13 * look_and_feel.vertical_spacing_, title, -1.0),
      book_(book),
      account_(book.get_layout().get(number)),
      editing_(number.is_valid()),
      result_(result) {
  entry_trace("Edit_account_dialogue::Edit_account_dialogue", number.to_string());
  // A caller that passes result gets its own number back on cancel; only a successful save writes
  // another value. Null means no result is wanted.
  if (result_ != nullptr) *result_ = number;
  cancel_call_ = [this] { hide(); };
  ok_call_ = [this] { ok_handler(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int label_w = laf.width_25_;
  Place p;
  p.y += p.dy;
  auto label = [&](int width, const std::string& text) { return Widget_factory::create<Label>(&p, width, h, text); };

  label(label_w, "Kontonummer");
  number_field_ = Widget_factory::create<any_input_field>(&p, laf.label_width_, h, nullptr);
  p.new_row();
  label(label_w, "Kontonavn");
  name_field_ = Widget_factory::create<any_input_field>(&p, laf.width_40_, h, nullptr);
  p.new_row();
  label(label_w, "Kontotype");
  type_choice_ = create_choice(&p, laf.width_25_, h);
  // Items are added in the order of the type's index, so the position in the menu is the type's
  // number; fill_from_account and ok_handler rely on that.
  for (int i = 0; i <= 9; ++i) add_choice_item(*type_choice_, account_type_table(account_type_from_index(i), true));
  type_choice_->value(0);
  p.new_row();
  label(label_w, "Genvej(e)");
  shortcuts_field_ = Widget_factory::create<any_input_field>(&p, laf.width_25_, h, nullptr);
  label(laf.width_40_, "adskil multiple genveje med ';'");
  p.new_row();
  label(label_w, "Momskode");
  vat_code_field_ = Widget_factory::create<any_input_field>(&p, laf.label_width_, h, nullptr);
  label(laf.width_40_, "(Se momskoder under Vis->Momskoder.)");
  p.new_row();
  label(label_w, "Sumfra");
  sum_from_field_ = Widget_factory::create<any_input_field>(&p, laf.label_width_, h, nullptr);
  p.new_row();
  label(label_w, "Saldovisning i kassekladde");
  balance_display_button_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&p, h, h);
  p.new_row();
  Widget_factory::create<Label>(&p, work_area.w - 2 * laf.margin_, 2 * p.dy, erst_hint);
  // The hint has two lines, so its row is twice as high as the others.
  p.new_row(2 * p.dy);
  label(label_w, "ERST kontonummer");
  erst_field_ = Widget_factory::create<erst_account_number_input_field>(&p, laf.label_width_ + h, h);
  erst_name_label_ = label(laf.width_50_, {});
  p.new_row();
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<Return_button>(&p, laf.button_width_, h, "&Gem", &ok_call_);
  end();

  if (editing_) fill_from_account();
  if (!type_may_change && editing_) {
    // Greys out all ten types and then clears the flag for the account's own: with type 3, items 0
    // to 2 and 4 to 9 stay inactive.
    for (int i = 0; i <= 9; ++i) type_choice_->mode(i, type_choice_->mode(i) | FL_MENU_INACTIVE);
    const int own = static_cast<int>(account_.type);
    type_choice_->mode(own, type_choice_->mode(own) & ~FL_MENU_INACTIVE);
  }
}

Edit_account_dialogue::~Edit_account_dialogue() {
  cancel_call_ = nullptr;
  ok_call_ = nullptr;
}

void Edit_account_dialogue::fill_from_account() {
  number_field_->set_text(account_.number.to_string());
  // The number is fixed while editing, so ok_handler hands update_account the number the dialogue
  // was opened with.
  number_field_->set_read_only(true);
  name_field_->set_text(account_.name);
  type_choice_->value(static_cast<int>(account_.type));
  // Unused fields are emptied and locked, not removed, so ok_handler can read every field without
  // asking for the type and gets empty text here.
  if (account_.is_regular_account())
    shortcuts_field_->set_text(account_.shortcuts_text());
  else
    lock_unused(shortcuts_field_);
  if (account_.is_operating_account())
    vat_code_field_->set_text(account_.vat_code);
  else
    lock_unused(vat_code_field_);
  if (account_.is_sum_account())
    sum_from_field_->set_text(account_.sum_from().to_string());
  else
    lock_unused(sum_from_field_);
  if (account_.is_regular_account()) {
    balance_display_button_->value(account_.show_balance_in_daybook ? 1 : 0);
    erst_field_->set_text(account_.erst_number().to_string());
    erst_name_label_->copy_label(program_erst_chart.get(account_.erst_number()).text.c_str());
  } else {
    // The hidden box keeps its unticked state, which ok_handler reads as false.
    balance_display_button_->hide();
  }
}

void Edit_account_dialogue::show() {
  // Asked before the base class shows the window, because shown() is true afterwards. A later show
  // of the open dialogue thus leaves the focus where the user has it.
  const bool first = !shown();
  Dialogue_window::show();
  if (first) (editing_ ? name_field_ : number_field_)->take_focus();
}

Fl_Widget* Edit_account_dialogue::widget(Account_field field) const {
  switch (field) {
    case Account_field::number: return number_field_;
    case Account_field::name: return name_field_;
    case Account_field::type: return type_choice_;
    case Account_field::shortcuts: return shortcuts_field_;
    case Account_field::vat_code: return vat_code_field_;
    case Account_field::sum_from: return sum_from_field_;
    case Account_field::balance_display: return balance_display_button_;
    case Account_field::erst: return erst_field_;
    case Account_field::none: break;
  }
  // Reached for none, and for any field without a case above; ok_handler then puts the focus back
  // where it was.
  return nullptr;
}

void Edit_account_dialogue::ok_handler() {
  entry_trace("Edit_account_dialogue::ok_handler");
  Account_form form;
  form.number = number_field_->get_text();
  form.name = name_field_->get_text();
  form.type_index = type_choice_->value();
  form.shortcuts = shortcuts_field_->get_text();
  form.vat_code = vat_code_field_->get_text();
  form.sum_from = sum_from_field_->get_text();
  form.balance_display = balance_display_button_->value() != 0;
  form.erst = erst_field_->get_text();
  // Where the user was, for the refusals that name no field.
  Fl_Widget* const focus_before = Fl::focus();
  try {
    // The form is converted before the book is touched, so an input error changes nothing there.
    const Account_description account = account_from_form(form, program_erst_chart);
    if (editing_)
      book_.update_account(account);
    else
      book_.add_account(account);
    // Reached only when the book took the account; an exception skips both lines, and the input
    // stays on screen.
    if (result_ != nullptr) *result_ = account.number;
    hide();
  } catch (const Account_form_error& e) {
    show_exception_message(error_title, e);
    Fl_Widget* const at_fault = widget(e.field());
    if (at_fault != nullptr)
      at_fault->take_focus();
    else if (focus_before != nullptr && contains(focus_before))
      focus_before->take_focus();
  } catch (const std::exception& e) {
    show_exception_message(error_title, e);
    // The focus may have been nowhere or in another window; contains keeps it from being moved
    // outside this dialogue.
    if (focus_before != nullptr && contains(focus_before)) focus_before->take_focus();
  }
}

void run_edit_account_dialogue(Book& book, const std::string& title, Account_number number, Account_number* result,
                               bool type_may_change) {
  run_dialogue<Edit_account_dialogue>([](Edit_account_dialogue&) { return 0; }, book, title, number, result,
                                      type_may_change);
}

}  // namespace sarnik
