/*
 * Builds a modal form around one customer record and hands the outcome back through the caller's
 * reference. The constructor copies the record and fills one field per member from that copy.
 * Saving reads the fields into a second copy, compares it with the book's customers and only then
 * writes the caller's record, while cancelling empties it. Two parallel tables tie each field
 * index to a member and a label, and save relies on indices 0 and 1 being shortcut and name.
 */
#include "kolvaro_gui/debtors/edit_customer_dialogue.hpp"

#include "foundation/utf_convert.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_gui/debtors/customer_list.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The edited texts in the fields' order.
constexpr std::array<std::string Customer::*, Edit_customer_dialogue::field_count> field_members{
    &Customer::shortcut, &Customer::name,     &Customer::email,    &Customer::phone,
    &Customer::address1, &Customer::address2, &Customer::address3, &Customer::address4,
    &Customer::cvr,      &Customer::note1,    &Customer::note2};
// Must stay in step with field_members: both are read with the same index, so a swap in one table
// alone would save a text under the wrong label.
constexpr std::array<const char*, Edit_customer_dialogue::field_count> field_labels{
    "Genvej",    "Navn",      "Email", "Telefon", "Adresse 1", "Adresse 2",
    "Adresse 3", "Adresse 4", "CVR-nr.", "Note 1", "Note 2"};

int dialogue_width() {
  const Look_and_feel& laf = look_and_feel;
  return laf.label_width_ + laf.spacing_ + laf.width_50_ + 2 * laf.margin_;
}

// Editing takes 11 + 2 = 13 rows; showing takes 11 + 3 = 14, as the balance line is added.
int dialogue_height(bool show_only) {
  const int rows = static_cast<int>(Edit_customer_dialogue::field_count) + (show_only ? 3 : 2);
  return rows * look_and_feel.vertical_spacing_ + 2 * look_and_feel.vertical_margin_;
}

}  // namespace

Edit_customer_dialogue::Edit_customer_dialogue(const Book& book, const std::string& title, Customer& result,
                                               bool show_only)
    : Dialogue_window(dialogue_width(), dialogue_height(show_only), title, -1),
      book_(book),
      result_(result),
      original_(result) {
  // The buttons and the close box are given the addresses of these two members, so they cannot be
  // locals of the constructor.
  save_call_ = [this] { save(); };
  cancel_call_ = [this] { cancel(); };
  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  Place place;
  for (std::size_t i = 0; i < field_count; ++i) {
    Widget_factory::create<Label>(&place, laf.label_width_, h, field_labels[i]);
    fields_[i] = Widget_factory::create<any_input_field>(&place, laf.width_50_, h, nullptr);
    fields_[i]->set_text(original_.*field_members[i]);
    fields_[i]->set_read_only(show_only);
    place.new_row();
  }
  if (show_only) {
    Widget_factory::create<Label>(&place, laf.label_width_ + laf.width_50_, h,
                                  "Samlet fakturasaldo: " + money_text(book_.get_customer_balance(original_)) + " kr");
    place.new_row();
    Widget_factory::create<Cancel_button>(&place, laf.button_width_, h, "Luk (Esc)", &cancel_call_);
  } else {
    place.new_row();
    Widget_factory::create<Cancel_button>(&place, laf.button_width_, h, "Fortryd (Esc)", &cancel_call_);
    Widget_factory::create<Return_button>(&place, laf.button_width_, h, "&Gem", &save_call_);
  }
  end();
  // The close box cancels, as Esc does.
  callback(run_std_function_callback, &cancel_call_);
}

void Edit_customer_dialogue::save() {
  if (utf_convert::is_blank(fields_[0]->get_text())) {
    show_information_with_product_title("Feltet 'Genvej' må ikke være tomt", 0);
    return;
  }
  if (utf_convert::is_blank(fields_[1]->get_text())) {
    show_information_with_product_title("Feltet 'Navn' må ikke være tomt", 0);
    return;
  }
  // Starting from the copy keeps the members that have no field.
  Customer record = original_;
  if (record.internal_uuid.empty()) record.internal_uuid = new_uuid_string();
  // A TAB pasted from a spreadsheet stands for a blank, as kunder.csv gives
  // it back: "Hansen<TAB>Byg ApS" is "Hansen Byg ApS", and judged so.
  for (std::size_t i = 0; i < field_count; ++i) record.*field_members[i] = fields_[i]->get_text_tabs_as_blanks();
  // Runs after the fields are read, so the comparison sees the texts as they would be stored.
  const std::string taken = taken_name_or_shortcut(book_.get_customers(), record);
  if (!taken.empty()) {
    show_information_with_product_title("Kunde med navn eller genvej '" + taken + "' findes allerede", 0);
    return;
  }
  // Reached only when the checks have passed; a refusal above leaves the caller's record
  // unchanged.
  result_ = record;
  hide();
}

// Serves "Luk (Esc)" too, so merely showing a customer also empties the record passed in; a caller
// that still needs it must pass a copy.
void Edit_customer_dialogue::cancel() {
  result_ = Customer{};
  hide();
}

void run_edit_customer_dialogue(const Book& book, const std::string& title, Customer& customer, bool show_only) {
  run_dialogue<Edit_customer_dialogue>([](Edit_customer_dialogue&) {}, book, title, customer, show_only);
}

}  // namespace sarnik
