/*
 * Turns typed text into a customer of the book and back into that customer's name. The input part
 * looks its text up afresh on each call, so no found customer is stored. The outer field copies
 * the result to its label and, on a change, puts the name in place of the typed text before the
 * owner hears of it.
 */
#include "kolvaro_gui/toolkit/customer_input_field.hpp"

#include <FL/Fl.H>

#include <utility>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

// The book is dereferenced here to reach its customers, so it must not be null.
customer_input_field::customer_input_field(int x, int y, int w, int h, Callback* handler, const Book* book,
                                           Customer_chooser chooser)
    : selection_input_field(x, y, w, h, handler),
      book_(book),
      customers_(&book->get_customers()),
      chooser_(std::move(chooser)) {}

std::string customer_input_field::get_text() { return field_->get_text_tabs_as_blanks(); }

bool customer_input_field::is_valid_text(const std::string& text) { return customers_->name_exists(text); }

void customer_input_field::open_selection_window() {
  const Customer chosen = chooser_ ? chooser_(*book_) : Customer{};
  // An empty internal_uuid stands for no choice, also when no chooser was given: text and owner
  // are then left alone.
  if (!chosen.internal_uuid.empty()) {
    set_text(chosen.name);
    notify();
  }
  // The chooser took the focus, so a display-and-input field around this one
  // shows its label meanwhile; focusing that field edits again.
  if (take_focus() == 0 && parent() != nullptr) parent()->take_focus();
}

Customer customer_input_field::customer() { return customers_->find(get_text()); }

Customer_display_and_input::Customer_display_and_input(int x, int y, int w, int h, const Book* book,
                                                       Callback* handler, Customer_chooser chooser)
    : Display_and_input_part_field(x, y, w, h, handler) {
  input_field_ = add_widget<customer_input_field>(x, y, w, h, &notify_relay_, book, std::move(chooser));
  input_part_ = input_field_;
  input_field_->hide();
  end();
}

void Customer_display_and_input::set_text(const std::string& text) {
  // The text goes in first because customer() looks up what the input part holds.
  input_field_->set_text(text);
  const Customer found = input_field_->customer();
  show_label(found.is_valid() ? found.name : input_field_->get_text());
}

void Customer_display_and_input::notify() {
  const Customer found = input_field_->customer();
  if (found.is_valid()) input_field_->set_text(found.name);
  const std::string shown = found.is_valid() ? found.name : input_field_->get_text();
  if (contains(Fl::focus())) {
    // The focus went from the text part to "...": the field still edits.
    display_->copy_label(literal_label(shown).c_str());
  } else {
    // Focus has left, so the input part is hidden and the next focus starts editing again.
    show_label(shown);
  }
  // Comes last, so a handler that reads the field gets the customer's name and not the typed
  // shortcut.
  Display_and_input_field_base::notify();
}

Customer Customer_display_and_input::customer() { return input_field_->customer(); }

}  // namespace sarnik
