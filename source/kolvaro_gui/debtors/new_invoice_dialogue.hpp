#pragma once
// "Ny faktura/kreditnota": the modal dialogue in which the user writes an
// invoice or credit note to a customer, views it as a draft PDF (F8),
// attaches voucher files (F4) and issues it (F10): the PDF is written, the
// invoice is posted with the PDF as its first voucher and the attached files
// after it, the PDF is copied to a folder the user chooses (remembered as
// "kopi_faktura"), and the dialogue empties itself for the next invoice.
//
//   New_invoice_dialogue dialogue(book, installation_files, general_settings);
//   run_modal_loop(dialogue);
//
// The attached files and the issued vouchers are kept in two folders of
// their own inside the program's temporary folder, which must exist.
// User-interface thread only; everything given outlives the dialogue.
#include <FL/Fl_Check_Button.H>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/debtors/invoice_document.hpp"
#include "kolvaro_gui/debtors/invoice_dialogue_base.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"

namespace sarnik {

class New_invoice_dialogue : public Invoice_dialogue_base {
 public:
  using Today = std::function<Simple_date()>;

  // Titled "Kolvaro - <book> - Ny faktura/kreditnota"; the invoice dated
  // `today()`, due after the company's payment term; the customer field has
  // the focus. The amounts stay empty until the first change. Throws the
  // folder errors of making the two temporary folders.
  New_invoice_dialogue(Book& book, const Kolvaro_installation_files& installation_files,
                       const General_settings& general_settings, Today today = &Simple_date::today);

  // Shows the window with the focus in the customer field.
  void show() override;
  // Reads the widgets, refills the line table and recomputes the amounts. A
  // calculation that fails is shown ("Fakturaen kunne ikke behandles") and
  // closes the window without the close question.
  void update() override;
  // F8: the draft PDF, opened with its program. A failure (the invoice's
  // checks among them) is shown titled "generering af faktura mislykkedes";
  // when no program could show the draft, a message says where it was
  // written.
  void show_draft();
  // F4: the voucher-files dialogue over the files attached to this invoice,
  // which are added under its number.
  void show_voucher_files();
  // F10: checks, copy folder, PDF, vouchers, double-posting question, dry
  // run, posting, copy of the PDF, message, clean. A failure before the
  // posting is shown titled posting_error_title() and changes nothing.
  void issue();
  // After an issue: the next number, no customer, no lines, no attached
  // files, today's dates; att. and reference kept.
  void clean();

  // A new invoice carries today's date: in a book whose year does not hold
  // it, the refusal says where the invoice belongs and how one issued
  // earlier is posted.
  std::string out_of_year_refusal() const override;

  // The document as the PDF writer takes it, from the last update.
  Invoice_document_data document_data() const;

  const Kolvaro_installation_files& installation_files;
  Kolvaro_user_files& user_files;
  const std::map<std::string, std::string>& company_information;
  std::filesystem::path attachment_folder;
  std::filesystem::path issue_folder;
  Daybook_vouchers voucher_files;
  std::string att_text;
  std::string reference_text;

  Label* date_label = nullptr;
  any_input_field* att_field = nullptr;
  date_input_field* due_date_field = nullptr;
  any_input_field* reference_field = nullptr;

 private:
  // The PDF in the temporary folder, a draft or the issued one; empty after
  // a failure, which was shown. The invoice's checks run first when asked.
  std::filesystem::path generate(bool draft, bool with_checks);
  // Today's date and the due date by the payment term.
  void set_dates();

  Today today_;
  Callback show_voucher_files_action_;
  Callback show_draft_action_;
  Callback issue_action_;
};

}  // namespace sarnik
