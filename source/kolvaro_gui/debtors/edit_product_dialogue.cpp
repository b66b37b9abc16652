/*
 * Lets the user fill in one product and writes it to the caller's object only when a save passes.
 * The field callbacks lead to check_fields, which judges the entries together, lets the account
 * supply or veto the VAT code, and switches the save button. Saving repeats that check, asks about
 * an unusual account type and then copies the fields into the product. A flag set by the VAT
 * field's callback and consumed by save holds back one save when the code was replaced at the last
 * moment.
 */
#include "kolvaro_gui/debtors/edit_product_dialogue.hpp"

#include <FL/Fl.H>

#include "foundation/uuid.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The user is in the field (Tab or a click took the focus there before the
// account reported its change): the text the dialogue put there stands
// selected, so what the user types replaces it instead of joining it.
void select_if_focused(any_input_field& field) {
  // Puts the cursor at the end and the mark at 0, which selects the whole text.
  if (Fl::focus() == field.input_) field.input_->position(field.input_->size(), 0);
}

// The account types a product may be posted to; check_fields marks any other type as an error.
bool is_ordinary(Account_type type) {
  return type == Account_type::income || type == Account_type::expense || type == Account_type::asset ||
         type == Account_type::liability;
}

}  // namespace

Edit_product_dialogue::Edit_product_dialogue(const Book& book, const std::string& title, Product& product,
                                             bool read_only)
    : Dialogue_window(look_and_feel.dialogue_width_, 10 * look_and_feel.vertical_spacing_, title, -1.0),
      book_(book),
      read_only_(read_only),
      product_(product) {
  entry_trace("Edit_product_dialogue::Edit_product_dialogue", title);
  changed_call_ = [this] { check_fields(); };
  vat_changed_call_ = [this] {
    // Read before check_fields, which may put the account's code in the field; comparing the text
    // afterwards tells whether that happened.
    const std::string typed = vat_code_field_->format();
    check_fields();
    // FLTK reports the field left after the focus moved on: to "&Gem" when
    // a key or click presses it, and the save comes next.
    vat_replaced_for_save_ = Fl::focus() == save_button_ && vat_code_field_->get_text() != typed;
  };
  save_call_ = [this] { save(); };
  close_call_ = [this] { hide(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int label_w = laf.button_width_;
  Place p;
  auto label = [&](const char* text) { Widget_factory::create<Label>(&p, label_w, h, text); };
  label("Genvej");
  shortcut_field_ = Widget_factory::create<any_input_field>(&p, laf.width_40_, h, &changed_call_);
  p.new_row();
  label("Tekst");
  text_field_ = Widget_factory::create<any_input_field>(&p, laf.width_40_, h, &changed_call_);
  p.new_row();
  label("Enhedspris/kr");
  price_field_ = Widget_factory::create<money_input_field>(&p, laf.width_40_, h, &changed_call_);
  p.new_row();
  label("Enhed");
  unit_field_ = Widget_factory::create<any_input_field>(&p, laf.width_40_, h, &changed_call_);
  p.new_row();
  label("Konto");
  account_field_ = Widget_factory::create<account_number_input_field>(&p, laf.short_field_width_, h, &changed_call_,
                                                                      &book_.get_layout(), "Vælg konto");
  account_name_label_ = Widget_factory::create<Label>(&p, laf.width_40_, h);
  account_name_label_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  p.new_row();
  label("Momskode");
  vat_code_field_ = Widget_factory::create<vat_code_input_field>(&p, laf.short_field_width_, h, &vat_changed_call_,
                                                                 &book_.get_vat_codes());
  p.new_row();
  p.new_row();
  // Read-only leaves save_button_ null, which is why check_fields tests it before use.
  if (read_only_) {
    Widget_factory::create<Cancel_button>(&p, label_w, h, "Luk (Esc)", &close_call_);
  } else {
    Widget_factory::create<Cancel_button>(&p, label_w, h, "Fortryd (Esc)", &close_call_);
    save_button_ = Widget_factory::create<Return_button>(&p, label_w, h, "&Gem", &save_call_);
  }
  end();
  // The close box leaves the product as it was, as Esc does.
  callback(run_std_function_callback, &close_call_);

  shortcut_field_->set_text(product_.shortcut);
  text_field_->set_text(product_.text);
  price_field_->set_text(money_text(product_.unit_price));
  unit_field_->set_text(product_.unit);
  // A product without a valid account number starts with an empty account field rather than the
  // text of an invalid number.
  account_field_->set_text(product_.account.is_valid() ? product_.account.to_string() : std::string{});
  vat_code_field_->set_text(product_.vat_code);
  for (generic_input_field* field : std::initializer_list<generic_input_field*>{
           shortcut_field_, text_field_, price_field_, unit_field_, account_field_, vat_code_field_})
    field->set_read_only(read_only_);
  // Sets the button's state before the user has touched anything. It may also fill in a VAT code
  // when read-only, but that changes the field alone, not the product.
  check_fields();
}

// The result is gathered rather than returned at the first fault, so the remaining fields are
// still refreshed and coloured. A blank price passes, and the unit is not judged.
bool Edit_product_dialogue::check_fields() {
  // A text of blanks is no name: the fields give their texts trimmed.
  bool result = !shortcut_field_->get_text().empty() && !text_field_->get_text().empty() &&
                (price_field_->is_blank() || price_field_->is_valid()) && account_field_->is_valid();
  // Refreshed before the account and VAT code are judged together, so the error colours set below
  // are applied last.
  refresh_input_field(*price_field_);
  refresh_input_field(*account_field_);
  refresh_input_field(*vat_code_field_);
  if (account_field_->is_valid()) {
    const Account_description account = book_.get_layout().get(account_field_->value());
    if (!is_ordinary(account.type)) {
      account_field_->set_colour(look_and_feel.error_colours_);
      result = false;
    } else {
      account_name_label_->copy_label(literal_label(account.name).c_str());
      account_name_label_->redraw();
      // Only an empty or unknown code is replaced. After a change from an account with code A to
      // one with code B, the field still holds the valid A: it is coloured as an error below, not
      // overwritten.
      if (vat_code_field_->get_text().empty() || !vat_code_field_->is_valid()) {
        vat_code_field_->set_text(account.vat_code);
        refresh_input_field(*vat_code_field_);
        select_if_focused(*vat_code_field_);
      } else {
        const std::string code = vat_code_field_->format();
        // The code must be the account's own or "-"; another code blocks saving even if the book
        // knows it.
        if (code != "-" && code != account.vat_code) {
          vat_code_field_->set_colour(look_and_feel.error_colours_);
          result = false;
        }
      }
    }
  } else {
    account_name_label_->copy_label("");
    account_name_label_->redraw();
    // Without a valid account there is nothing to judge the code against. Clearing it also means
    // that the next valid account fills in its own code.
    vat_code_field_->clear_text();
    refresh_input_field(*vat_code_field_);
    result = false;
  }
  if (save_button_ != nullptr) {
    if (result)
      save_button_->activate();
    else
      save_button_->deactivate();
  }
  return result;
}

// Needs a valid account in the field, since it looks up the field's value without testing it; save
// ensures this by calling check_fields first.
bool Edit_product_dialogue::confirm_account_type() {
  const Account_description account = book_.get_layout().get(account_field_->value());
  if (account.type == Account_type::income) return true;
  const bool balance_account = account.type == Account_type::asset || account.type == Account_type::liability;
  const std::string question = "Du har angivet, at indtægter ved salg af varen\nskal posteres på konto " +
                               account.number.to_string() + ", \"" + account.name + "\".\n" +
                               (balance_account ? "Denne konto er en statuskonto"
                                                : "Denne konto anvendes normalt til udgifter");
  // Only the answer 2, the second button, confirms; with any other answer save stops and the
  // dialogue stays open.
  return ask_question(question, "Nej hov, det er en fejl (Esc)", "&Ja, det er meningen", "", 0) == 2;
}

void Edit_product_dialogue::save() {
  entry_trace("Edit_product_dialogue::save");
  // The first press only moves the user back to the replaced code. Clearing the flag lets the next
  // press save, unless the VAT callback sets it again.
  if (vat_replaced_for_save_) {
    vat_replaced_for_save_ = false;
    vat_code_field_->take_focus();
    select_if_focused(*vat_code_field_);
    return;
  }
  // The entries are judged again here instead of relying on the button's state, and the order
  // matters: the question is put only for entries that pass.
  if (!check_fields() || !confirm_account_type()) return;
  // An existing product keeps its uuid; only a new one, which has none, is given one. Members not
  // assigned below keep their values.
  if (product_.uuid.empty()) product_.uuid = new_uuid_string();
  product_.shortcut = shortcut_field_->get_text();
  product_.text = text_field_->get_text();
  product_.unit = unit_field_->get_text();
  product_.unit_price = price_field_->is_blank() ? Money{} : price_field_->value();
  product_.account = account_field_->value();
  product_.vat_code = vat_code_field_->format();
  hide();
}

void run_edit_product_dialogue(const Book& book, const std::string& title, Product& product, bool read_only) {
  run_dialogue<Edit_product_dialogue>([](Edit_product_dialogue&) {}, book, title, product, read_only);
}

}  // namespace sarnik
