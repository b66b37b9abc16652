/*
 * Edits a book's master data in a form that keeps two copies of the values: stored_, as last read
 * from the book, and edited_, as last read from the fields. Typing in a box or leaving it leads
 * through text_box_event() to read_fields(), which compares the two and switches the undo and save
 * buttons. show_values() writes stored_ back into the fields, which is also how undo works. save()
 * applies the edited values and then reads stored_ from the book again, so the next comparison
 * starts from what the book holds.
 */
#include "kolvaro_gui/books/metadata_panel.hpp"

#include <FL/Fl.H>

#include <exception>
#include <string>
#include <utility>

#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Metadata_panel::Metadata_panel(Book& book, Callback saved)
    : book_(&book), stored_(Metadata_values::from_book(book)), edited_(stored_), saved_(std::move(saved)) {
  show_values_call_ = [this] { show_values(); };
  save_call_ = [this] { save(); };
  values_changed_call_ = [this] { values_changed(); };
  entry_trace("Metadata_panel::Metadata_panel", "Metadata_panel ctor");

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int input_w = laf.width_25_;
  const int wide_w = laf.width_50_;
  const int date_w = laf.label_width_;
  auto* group = add_widget<Button_group>(work_area.x, work_area.y, work_area.w, work_area.h);
  Place p;
  auto label = [&](int width, const std::string& text) { return Widget_factory::create<Label>(&p, width, h, text); };

  label(input_w, "Regnskabsnavn");
  name_field_ = Widget_factory::create<any_input_field>(&p, wide_w, h, &values_changed_call_);
  p.new_row();
  label(input_w, "Startdato");
  start_date_field_ = Widget_factory::create<date_input_field>(&p, date_w, h, &values_changed_call_);
  p.new_row();
  label(input_w, "Slutdato");
  end_date_field_ = Widget_factory::create<date_input_field>(&p, date_w, h, &values_changed_call_);
  p.new_row();
  // Created empty to hold its place in the form; show_labels() fills in the text, and does so
  // again after a save.
  last_update_label_ = label(wide_w, {});
  p.new_row();
  last_backup_label_ = label(wide_w, {});
  p.new_row();
  // Without debtor accounting the invoice number field is not created, so the code that uses it
  // tests the pointer first.
  if (book.debtor_accounting_is_used()) {
    label(work_area.w, "Debitorregnskab benyttes, samlekonto er " + book.get_debtor_account().display_text());
    p.new_row();
    label(input_w, "Næste fakturanummer");
    next_invoice_number_field_ =
        Widget_factory::create<invoice_number_input_field>(&p, laf.label_width_, h, &values_changed_call_);
    label(wide_w, "(eventuelle kreditnotaer bruger samme nummerserie)");
    p.new_row();
  }
  if (book.is_closed()) {
    label(input_w, "Regnskabet er afsluttet");
    p.new_row();
  }
  read_only_button_ =
      Widget_factory::create<FLButton<Fl_Check_Button>>(&p, input_w, h, std::string("Regnskabet er skrivebeskyttet"));
  read_only_button_->callback_ = values_changed_call_;
  p.new_row();
  remote_backup_label_ = label(work_area.w, {});
  p.new_row();
  undo_button_ = Widget_factory::create<Button>(&p, input_w, h, "Fortr&yd ændringer", &show_values_call_);
  save_button_ = Widget_factory::create<Button>(&p, input_w, h, "&Gem ændringer", &save_call_);
  group->end();

  // The casts give the list one element type. This runs after the fields are built, because it
  // replaces the callback of their inner text boxes.
  for (any_input_field* field : {name_field_, static_cast<any_input_field*>(start_date_field_),
                                 static_cast<any_input_field*>(end_date_field_),
                                 static_cast<any_input_field*>(next_invoice_number_field_)})
    if (field != nullptr) follow_typing(field);

  resizable(group);
  end();
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  group->take_focus();
  // Comes last because it writes to the fields, labels and buttons made above. It also sets the
  // first state of the undo and save buttons.
  show_values();
}

Metadata_panel::~Metadata_panel() {
  // The text boxes outlive this object's own part (the group deletes them),
  // and losing the focus then must not reach the panel.
  for (any_input_field* field : {name_field_, static_cast<any_input_field*>(start_date_field_),
                                 static_cast<any_input_field*>(end_date_field_),
                                 static_cast<any_input_field*>(next_invoice_number_field_)})
    if (field != nullptr) field->input_->when(FL_WHEN_NEVER);
  show_values_call_ = nullptr;
  save_call_ = nullptr;
  values_changed_call_ = nullptr;
}

void Metadata_panel::follow_typing(any_input_field* field) {
  // Calls back on each change and also when the box loses the focus, even with its text unchanged.
  // text_box_event() tells the two apart by asking who has the focus.
  field->input_->when(FL_WHEN_CHANGED | FL_WHEN_RELEASE_ALWAYS);
  field->input_->callback(text_box_event, this);
}

void Metadata_panel::text_box_event(Fl_Widget* input, void* data) {
  auto* panel = static_cast<Metadata_panel*>(data);
  if (panel->filling_) return;
  // A keystroke while the box has the focus only moves the buttons: the text
  // being typed is not rewritten. Leaving the box judges it.
  if (Fl::focus() == input)
    panel->read_fields();
  else
    panel->values_changed();
}

void Metadata_panel::show_values() {
  entry_trace("Metadata_panel::show_values");
  // Setting a text can call text_box_event(), which does nothing while this is true. Otherwise a
  // half-filled form would be read into edited_.
  filling_ = true;
  name_field_->set_text(stored_.name);
  start_date_field_->set_text(stored_.start_date.to_string());
  end_date_field_->set_text(stored_.end_date.to_string());
  if (next_invoice_number_field_ != nullptr)
    next_invoice_number_field_->set_text(stored_.next_invoice_number.to_string());
  read_only_button_->value(stored_.read_only ? 1 : 0);
  filling_ = false;
  show_labels();
  // Must follow the clearing of filling_ and the last field, so that edited_ is read from the
  // complete form.
  values_changed();
}

void Metadata_panel::show_labels() {
  // copy_label() rather than label(): the string is a temporary, and label() would keep a pointer
  // to it.
  last_update_label_->copy_label(("Senest opdateret: " + last_update_text(*book_)).c_str());
  last_backup_label_->copy_label(("Senest sikkerhedskopieret: " + last_backup_text(*book_)).c_str());
  const std::string remote = remote_backup_text(book_->get_metadata());
  if (!remote.empty()) remote_backup_label_->copy_label(remote.c_str());
  redraw();
}

void Metadata_panel::values_changed() {
  // The fields are refreshed before they are read, so edited_ takes the values they hold
  // afterwards. The name is not refreshed.
  refresh_input_field(*start_date_field_);
  refresh_input_field(*end_date_field_);
  if (next_invoice_number_field_ != nullptr) refresh_input_field(*next_invoice_number_field_);
  read_fields();
}

void Metadata_panel::read_fields() {
  // A TAB pasted into the name is the blank it stands for, as a new book's
  // name takes it (new_book_name_form), not dropped.
  edited_.name = name_field_->get_text_tabs_as_blanks();
  edited_.start_date = start_date_field_->value();
  edited_.end_date = end_date_field_->value();
  if (next_invoice_number_field_ != nullptr) edited_.next_invoice_number = next_invoice_number_field_->value();
  edited_.read_only = read_only_button_->value() != 0;
  // Compares values, not whether something was typed: changing a date and typing the old one back
  // switches both buttons off again.
  if (edited_ == stored_) {
    undo_button_->deactivate();
    save_button_->deactivate();
    return;
  }
  undo_button_->activate();
  // Undo is offered for any difference, saving only for a complete form. With the end date
  // cleared, undo is on and save is off.
  const bool savable = !edited_.name.empty() && edited_.start_date.is_set() && edited_.end_date.is_set() &&
                       (next_invoice_number_field_ == nullptr || edited_.next_invoice_number.is_valid());
  if (savable)
    save_button_->activate();
  else
    save_button_->deactivate();
}

void Metadata_panel::save() {
  entry_trace("Metadata_panel::save");
  // The fields as they are now, also a text still being typed.
  values_changed();
  try {
    // Gets both copies and a question to ask the user. Only answer 2, the second button, consents;
    // Esc counts as no.
    Metadata_values::apply(edited_, stored_, *book_, [] {
      return ask_question(unprotect_question, "Nej! (Esc)", "Ja, &fjern skrivebeskyttelsen", "", -1.0) == 2;
    });
    // Read back from the book instead of copied from edited_, so the form shows what the book
    // holds after the save.
    stored_ = Metadata_values::from_book(*book_);
    edited_ = stored_;
    show_values();
  } catch (const std::exception& e) {
    show_exception_message("Fejl ved ændring af stamdata", e);
    // What the book holds now, with the changes saved before the failing
    // one; the fields keep the user's input.
    stored_ = Metadata_values::from_book(*book_);
    show_labels();
    // Compares the user's input with the new stored_. If the name was saved and the end date
    // failed, only the end date still differs, and the buttons are set for that.
    read_fields();
  }
  // Called after a failure too, since part of the changes may have been saved. The callback may be
  // empty.
  if (saved_) saved_();
}

void Metadata_panel::print() {
  if (!book_->is_valid()) return;
  entry_trace("Metadata_panel::print");
  // The page is written from the book, so input not yet saved is not printed.
  run_printout(
      look_and_feel.print_line_width_,
      [this](std::ostream& printer) {
        Page_formatter page(printer);
        page.add_heading("Stamdata");
        page.add_heading(book_->get_name());
        write_metadata_printout(page, *book_);
      },
      "print_metadata: ");
}

}  // namespace sarnik
