#pragma once
// "Bogfør eksisterende faktura/kreditnota": posts an invoice or credit note
// that was issued elsewhere. The user chooses the customer, types the invoice
// and due dates, enters the lines, attaches the invoice's voucher files (F4)
// and posts with F10; the book then holds the invoice in its register, its
// journal lines ("registreret for ...") and its voucher files under its
// number. The dialogue then empties itself for the next invoice and stays
// open.
//
// An invoice date on the first or last day of the year, more than the
// old-voucher age back, or outside the year is warned about once ("Pas nu
// på!") when the invoice is posted, never while the user types; the
// posting's own checks decide. Posting without a voucher file asks first.
// The voucher files wait in a folder "rinv<n>" of the program's temporary
// folder, which the dialogue's end removes.
//
// User-interface thread only; the book and settings outlive the dialogue,
// and the program's temporary folder exists.
#include <filesystem>
#include <functional>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/debtors/invoice_dialogue_base.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"

namespace sarnik {

class Record_invoice_dialogue : public Invoice_dialogue_base {
 public:
  using Today = std::function<Simple_date()>;

  // Titled "Kolvaro - <book> - Bogfør eksisterende faktura/kreditnota", the
  // focus in the customer field. `today` decides the date warnings.
  Record_invoice_dialogue(Book& book, const General_settings& general_settings,
                          const Temporary_settings& temporary_settings, Today today = &Simple_date::today);
  // Removes the voucher folder with what it holds.
  ~Record_invoice_dialogue() override;

  // The members from the widgets, the line table, the future date's colours
  // and the calculation; it shows no message. A failure is shown
  // ("Fakturaen kunne ikke behandles") and closes the dialogue without a
  // question.
  void update() override;
  // "Bogfør (F10)": the date's warning (once per date), the checks, the
  // voucher-file question, the voucher files to the invoice's number, the
  // dry run, the commit, the message, clean. A failure is shown titled "Fejl
  // ved bogføring af fakturaen" (or "... kreditnotaen") and keeps the input.
  void post_invoice();
  // Ready for the next invoice: the book's next number, no customer, dates,
  // lines or voucher files, the focus in the customer field.
  void clean();
  // "Vis/tilføj/fjern bilagsfiler (F4)": the voucher-file dialogue over
  // `vouchers`, adding under placeholder_key().
  void show_voucher_files();
  void show() override;

  // The key under which the voucher files wait until the posting.
  static Transaction_or_invoice_number placeholder_key() { return Transaction_or_invoice_number(Invoice_number{117}); }

  const std::filesystem::path temporary_folder;
  Daybook_vouchers vouchers;
  const Temporary_settings& temporary_settings;
  date_input_field* invoice_date_field = nullptr;
  date_input_field* due_date_field = nullptr;
  Simple_date warned_date;

 private:
  // The warning the invoice date calls for; empty when none.
  std::string date_warning() const;
  // Shows date_warning() titled "Pas nu på!" unless it is empty or this
  // date was warned about already.
  void warn_about_date();

  Today today_;
  Callback voucher_files_action_;
  Callback post_action_;
};

// Runs the dialogue modally over the book until it hides.
void run_record_invoice_dialogue(Book& book, const General_settings& general_settings,
                                 const Temporary_settings& temporary_settings);

}  // namespace sarnik
