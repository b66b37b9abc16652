#pragma once
// The dialogue that shows, creates or changes one customer: eleven free-text
// fields ("Genvej", "Navn", "Email", "Telefon", "Adresse 1" to "Adresse 4",
// "CVR-nr.", "Note 1", "Note 2"). Show-only: every field read-only, the line
// "Samlet fakturasaldo: <balance> kr" and "Luk (Esc)". Otherwise "&Gem" and
// "Fortryd (Esc)".
//
// Saving refuses, with a message titled "Kolvaro" and the dialogue left open,
// an empty shortcut ("Feltet 'Genvej' må ikke være tomt"), an empty name
// ("Feltet 'Navn' må ikke være tomt") and a name or shortcut that shows like
// another customer's name or shortcut ("Kunde med navn eller genvej '<x>'
// findes allerede", <x> as it would be stored: a no-break space or a TAB
// pasted with it a blank; taken_name_or_shortcut); the customer's own name
// and shortcut do not count. A TAB pasted into any field (it shows as "^I")
// is read as a blank. A save that passes fills the caller's record (a new
// customer gets a new uuid; mere3 and mere4 are kept) and closes. Cancel, Esc and the close box
// leave the caller's record empty, so its uuid tells the caller whether to
// act. The dialogue changes no book.
//
// User-interface thread only.
#include <array>
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Edit_customer_dialogue : public Dialogue_window {
 public:
  static constexpr std::size_t field_count = 11;

  // The fields hold the record's texts; `result` is the caller's record,
  // written only by save and cancel.
  Edit_customer_dialogue(const Book& book, const std::string& title, Customer& result, bool show_only);

  void save();
  void cancel();

  any_input_field& field(std::size_t index) { return *fields_.at(index); }

 private:
  const Book& book_;
  Customer& result_;
  const Customer original_;
  std::array<any_input_field*, field_count> fields_{};
  Callback save_call_;
  Callback cancel_call_;
};

// Runs the dialogue modally (FLTK's current group saved and cleared, shown,
// events served until it hides, the group restored).
void run_edit_customer_dialogue(const Book& book, const std::string& title, Customer& customer, bool show_only);

}  // namespace sarnik
