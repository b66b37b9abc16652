#pragma once
// The master-data view ("Stamdata") of the open book: its name, financial
// year, next invoice number (with debtor accounting) and write protection as
// fields, and its last update, backup and remote copy as labels. Edits are
// collected in the fields and applied together by "&Gem ændringer", each
// through the book's own operation; "Fortr&yd ændringer" puts the stored
// values back. Both buttons follow the fields as the user types: inactive
// while the fields hold the stored values, and "&Gem ændringer" only while
// the name is not empty and the dates (and the invoice number) read. A TAB
// pasted into the name (it shows as "^I") is read as a blank, and the book
// renamed under Book::rename's form of it.
//
// A failed save is shown titled "Fejl ved ændring af stamdata"; the fields
// keep the user's input, and the stored values are read again from the book,
// since the changes before the failing one were saved.
//
// User-interface thread only; the book must outlive the view.
#include <FL/Fl_Check_Button.H>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/books/metadata_values.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"

namespace sarnik {

class Metadata_panel : public Panel {
 public:
  // Builds the view under the current group and shows the book's values.
  // `saved`, when given, runs after every save, a failed one too (the
  // changes before the failing one stay): the main window's menu follows
  // the read-only state, its title the name.
  explicit Metadata_panel(Book& book, Callback saved = {});
  ~Metadata_panel() override;

  // The master data through the print dialogue, headed "Stamdata" and the
  // book's name; nothing for a book without a name. A failure is logged as
  // "print_metadata: " and its text and shown as "Fejl ved udskrift".
  void print() override;

  // "Fortr&yd ændringer": the stored values into the fields, the labels
  // refreshed.
  void show_values();
  // "&Gem ændringer": applies the edited values, then shows the book's.
  void save();
  // Every field and the check button: the fields re-judged (dates and the
  // invoice number in their canonical form, or in the error colours), the
  // edited values read and the buttons set.
  void values_changed();

  any_input_field* name_field() const { return name_field_; }
  date_input_field* start_date_field() const { return start_date_field_; }
  date_input_field* end_date_field() const { return end_date_field_; }
  // Null without debtor accounting.
  invoice_number_input_field* next_invoice_number_field() const { return next_invoice_number_field_; }
  Fl_Check_Button* read_only_button() const { return read_only_button_; }
  Fl_Button* undo_button() const { return undo_button_; }
  Fl_Button* save_button() const { return save_button_; }
  Label* last_update_label() const { return last_update_label_; }
  Label* last_backup_label() const { return last_backup_label_; }
  Label* remote_backup_label() const { return remote_backup_label_; }
  const Metadata_values& stored_values() const { return stored_; }
  const Metadata_values& edited_values() const { return edited_; }

 private:
  // The edited values from the fields, and the buttons set from them.
  void read_fields();
  // The update and backup times from the book.
  void show_labels();
  // Makes the field's text box report every keystroke (the buttons follow)
  // and the leaving of the box (values_changed).
  void follow_typing(any_input_field* field);
  static void text_box_event(Fl_Widget* input, void* panel);

  Book* book_;
  any_input_field* name_field_ = nullptr;
  date_input_field* start_date_field_ = nullptr;
  date_input_field* end_date_field_ = nullptr;
  Metadata_values stored_;
  Metadata_values edited_;
  Label* last_update_label_ = nullptr;
  Label* last_backup_label_ = nullptr;
  Label* remote_backup_label_ = nullptr;
  invoice_number_input_field* next_invoice_number_field_ = nullptr;
  FLButton<Fl_Check_Button>* read_only_button_ = nullptr;
  Button* undo_button_ = nullptr;
  Button* save_button_ = nullptr;
  Callback show_values_call_;
  Callback save_call_;
  Callback values_changed_call_;
  Callback saved_;
  // Set while show_values writes the fields.
  bool filling_ = false;
};

}  // namespace sarnik
