/*
 * Collects an invoice or credit note from the user's input, shows it as a draft PDF and issues it.
 * Input runs through update, which copies the widgets' values into members; the draft, the checks
 * and the posting work from those members, not from the widgets. Both kinds of PDF come from
 * generate, which reports its own failures and returns an empty path. issue does everything that
 * can refuse before it commits, then copies the PDF and lets clean prepare the next invoice.
 * Attached files gather in one voucher list, while each issue builds a list of its own in another
 * folder.
 */
#include "kolvaro_gui/debtors/new_invoice_dialogue.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "foundation/logging.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/payment_terms.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"
#include "kolvaro_gui/debtors/invoice_generation.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/file_showing.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

const char* const copy_folder_key = "kopi_faktura";

int digits(int n) { return look_and_feel.text_width(n - 2); }

// A new, empty voucher list whose list file is named by a fresh UUID inside
// `folder`, which holds its files too.
Daybook_vouchers new_voucher_list(const std::filesystem::path& folder) {
  // The fresh name keeps repeated lists in one folder apart, as when an issue fails and is tried
  // again.
  return Daybook_vouchers::load(folder / new_uuid_string(), folder, 0);
}

std::string draft_location_text(const std::filesystem::path& path) {
  return "Fakturakladden kunne ikke vises, da der ikke blev fundet et program, der kan vise pdf-filer.\n\n"
         "Kladden er skrevet til:\n" +
         path_text(path);
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here:
// attachment_folder must stay declared before voucher_files, whose list is made inside it.
New_invoice_dialogue::New_invoice_dialogue(Book& book_, const Kolvaro_installation_files& installation_files_,
                                           const General_settings& general_settings_, Today today)
    : Invoice_dialogue_base(book_, general_settings_, "Kolvaro - " + book_.get_name() + " - Ny faktura/kreditnota"),
      installation_files(installation_files_),
      user_files(book_.get_user_files()),
      company_information(book_.get_company_information()),
      attachment_folder(make_subdir()),
      issue_folder(make_subdir()),
      voucher_files(new_voucher_list(attachment_folder)),
      today_(std::move(today)) {
  entry_trace("New_invoice_dialogue::New_invoice_dialogue");
  show_voucher_files_action_ = [this] { show_voucher_files(); };
  show_draft_action_ = [this] { show_draft(); };
  issue_action_ = [this] { issue(); };
  // The dates must be set before the widgets are made, since the date label and the due date field
  // take their first text from them.
  set_dates();

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int label = digits(16);
  Place p;
  add_number_and_customer_rows(&p, label, digits(50), h);
  Widget_factory::create<Label>(&p, label, h, "Dato");
  date_label = Widget_factory::create<Label>(&p, digits(12), h, invoice_date.to_string());
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "att.");
  att_field = Widget_factory::create<any_input_field>(&p, digits(50), h, &update_action);
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Forfaldsdato");
  due_date_field = Widget_factory::create<date_input_field>(&p, digits(12), h, &update_action);
  due_date_field->set_text(due_date.to_string());
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Kundens ref.");
  reference_field = Widget_factory::create<any_input_field>(&p, digits(50), h, &update_action);
  p.new_row();

  // The table takes the height the rows below it leave.
  // Three buttons in a row, and four amounts with the post button beside
  // them: narrower where the screen is, but never narrower than the widest
  // amount an invoice can have. Where the post button then has no room
  // beside the amounts, it stands on a row of its own below them.
  const int button = std::min(digits(36), (work_area.w - 2 * p.dx) / 3);
  const int amount_w = std::max(std::min(digits(18), (work_area.w - button - 4 * p.dx) / 4), widest_amount_width());
  // With a work area of 1000, dx 10 and buttons of 300, each amount may take (1000 - 300 - 40) / 4
  // = 165, and 4 * 175 + 300 = 1000 just fits. If the widest amount needs 170, the sum is 1020 and
  // the post button moves down.
  const bool post_beside_amounts = 4 * (amount_w + p.dx) + button <= work_area.w;
  // The sixth row is the post button's own; the count must match the extra new_row made before
  // that button, or the table gets the wrong height.
  const int below = (post_beside_amounts ? 5 : 6) * p.dy + laf.vertical_margin_ + amount_rows_extra_height(amount_w, h);
  add_item_table(&p, work_area.w, this->h() - p.y - below);
  // The step is the table's height plus the gap a normal row leaves under its widget: a table of
  // 300 with dy 35 and h 30 gives 305.
  p.new_row(item_table->h() + p.dy - h);
  add_add_item_button(&p, button, h, &add_item_action, FL_F + 3);
  auto* files = Widget_factory::create<Button>(&p, button, h, "Vis/tilføj/fjern bilagsfiler (F4)",
                                               &show_voucher_files_action_);
  files->shortcut(FL_F + 4);
  add_show_draft_button(&p, button, h, &show_draft_action_, FL_F + 8);
  p.new_row();
  add_amount_rows(&p, amount_w, digits(60), h, 2 * h + laf.vertical_spacing_ - laf.widget_height_);
  if (!post_beside_amounts) p.new_row();
  add_post_button(&p, button, h, &issue_action_, FL_F + 10);
  end();
  // When the window is resized, the table takes up the change in height and the rows around it
  // keep theirs.
  resizable(item_table);
}

void New_invoice_dialogue::show() {
  // Only the first showing places the focus (FLTK shows a window again to
  // raise it).
  const bool first = !shown();
  // shown() has to be read before this call, after which it would be true on the first showing as
  // well.
  Invoice_dialogue_base::show();
  if (first) customer_field->take_focus();
}

void New_invoice_dialogue::set_dates() {
  invoice_date = today_();
  due_date = invoice_date;
  // The term counts from the invoice date: with 8 days, an invoice of the 1st is due on the 9th.
  due_date.add_days(static_cast<int>(get_payment_days(company_information).value()));
}

// Until this has run, a change in a widget does not reach the PDF or the posting. The line table
// is updated before the amounts are computed, and an exception from any step closes the dialogue,
// so that it does not go on with half-read values.
void New_invoice_dialogue::update() {
  try {
    is_credit_note = credit_note_button->value() != 0;
    customer = customer_field->customer();
    refresh_input_field(*customer_field);
    refresh_input_field(*due_date_field);
    item_table->update();
    due_date = due_date_field->value();
    att_text = att_field->get_text();
    reference_text = reference_field->get_text();
    update_amounts();
    redraw();
  } catch (const std::exception& e) {
    close_after_failed_calculation(e);
  }
}

std::string New_invoice_dialogue::out_of_year_refusal() const {
  // Both words take the same Danish ending, so "en" can be added to either below: "fakturaen",
  // "kreditnotaen".
  const std::string document = is_credit_note ? "kreditnota" : "faktura";
  return Invoice_dialogue_base::out_of_year_refusal() + ".\n\nEn ny " + document + " får dags dato (" +
         invoice_date.to_string() + ") og hører derfor til i regnskabet for indeværende år: åbn det regnskab, " +
         "og skriv " + document + "en dér.\n\nEn " + document + ", der er udstedt tidligere, " +
         "bogføres med \"Bogfør eksisterende faktura/kreditnota\" i menuen Debitormodul.";
}

// Draft and issued PDF are both built from this, so they differ only by the draft flag handed over
// beside it. A new field of the document has to be filled here to reach either.
Invoice_document_data New_invoice_dialogue::document_data() const {
  Invoice_document_data data;
  data.template_folder = installation_files.get_invoice_template_folder();
  data.company_information = company_information;
  data.att_text = att_text;
  data.reference_text = reference_text;
  data.invoice_number = invoice_number;
  data.invoice_date = invoice_date;
  data.due_date = due_date;
  data.customer = customer;
  data.invoice_calculation = invoice_calculation;
  data.items = items;
  data.is_credit_note = is_credit_note;
  return data;
}

std::filesystem::path New_invoice_dialogue::generate(bool draft, bool with_checks) {
  return run_invoice_generation([&] {
    // The checks run inside the lambda so that their exceptions are handled like those of the PDF
    // writing and end in the same empty path.
    if (with_checks) check_invoice();
    return write_invoice_document(document_data(), draft, temporary_directory());
  });
}

void New_invoice_dialogue::show_draft() {
  const std::filesystem::path path = generate(true, true);
  // An empty path means that the user has already been told of the failure.
  if (path.empty()) return;
  // Without a program for PDF files nothing would open: the user learns
  // where the draft lies.
  show_file_or_tell(path, draft_location_text(path));
}

void New_invoice_dialogue::show_voucher_files() {
  const std::string title = "Kolvaro - " + book.get_name() +
                            (is_credit_note ? " - Bilagsfiler hørende til kreditnotaen"
                                            : " - Bilagsfiler hørende til fakturaen");
  // The dialogue gets the address of voucher_files and edits the list in place, so its changes are
  // there when the invoice is issued.
  run_dialogue<Daybook_vouchers_dialogue>([](Daybook_vouchers_dialogue&) { return 0; }, book, &voucher_files, title,
                                          Transaction_or_invoice_number(invoice_number),
                                          is_credit_note ? "Esc: tilbage til kreditnotaen"
                                                         : "Esc: tilbage til fakturaen");
}

// The order matters: the PDF must exist before it can be added as a voucher, and the checks of the
// postings need the complete voucher list. Everything up to commit may stop the issue by an
// exception or an early return, and the input then stays for another attempt.
void New_invoice_dialogue::issue() {
  // The steps below use the members, so the widgets are read once more first.
  update();
  // A calculation that failed has been told already.
  if (closed_by_failure || amounts_too_large) return;
  try {
    check_invoice();
    const std::filesystem::path stored_folder = user_files.get_folder_setting(copy_folder_key);
    const std::filesystem::path folder =
        choose_folder(is_credit_note ? "Vælg mappe, hvortil kreditnota (pdf-format) kopieres"
                                     : "Vælg mappe, hvortil faktura (pdf-format) kopieres",
                      stored_folder);
    // No folder means that the issue is given up; the exception skips the rest and is shown by the
    // handler at the end.
    if (folder.empty())
      throw std::runtime_error(is_credit_note ? "Mappe til kreditnota ikke valgt" : "Mappe til faktura ikke valgt");
    // The choice is stored before the PDF is made, so it is remembered even if a later step fails.
    user_files.set_folder_setting(copy_folder_key, folder);

    // check_invoice has just run on this state: the generator is not asked to
    // run it (and its questions) again.
    const std::filesystem::path pdf = generate(false, false);
    if (pdf.empty()) return;

    // The vouchers are gathered in a separate list so that the PDF does not end up among the
    // user's attached files: after a failure, voucher_files is as the user left it.
    Daybook_vouchers vouchers = new_voucher_list(issue_folder);
    vouchers.add(Transaction_or_invoice_number(invoice_number), pdf);
    // Added after the PDF, which thereby stays the first voucher.
    vouchers.add(voucher_files);

    check_double_posting();
    check_postings(invoice_calculation.daybook_entries, vouchers);
    const Invoice invoice{customer.internal_uuid, invoice_number, invoice_date, due_date, signed_total()};
    commit(invoice, vouchers, true);

    // The invoice is posted: what follows only tells the user.
    bool copied = true;
    try {
      // copy_options::none gives no leave to overwrite a file of the same name. The inner try
      // keeps a failed copy from being shown under the posting error's title when the invoice is
      // in fact posted; the message below then tells where the PDF can be found.
      copy_file_safely(pdf, folder / pdf.filename(), std::filesystem::copy_options::none);
    } catch (const std::exception& e) {
      show_exception_message("Fejl ved kopiering af pdf-fil til den valgte mappe", e);
      copied = false;
    }
    if (copied)
      show_information_with_product_title(is_credit_note
                                              ? "Kreditnota er bogført, og pdf-filen er kopieret til den valgte mappe."
                                              : "Fakturaen er bogført, og pdf-filen er kopieret til den valgte mappe.",
                                          0);
    else
      show_information_with_product_title(
          is_credit_note ? "Kreditnota er bogført - pdf-filen kan hentes under 'Vis'->'Bilagsfiler'."
                         : "Fakturaen er bogført - pdf-filen kan hentes under 'Vis'->'Bilagsfiler'.",
          0);
    clean();
  } catch (const std::exception& e) {
    show_exception_message(posting_error_title(), e);
  }
}

// Widgets and members are both reset, because the update at the end reads the widgets back: a
// credit note button left on would make the next document a credit note again. The number is
// fetched only after the posting, and the dates are set anew in case the day has changed.
void New_invoice_dialogue::clean() {
  invoice_number = book.get_next_invoice_number();
  is_credit_note = false;
  credit_note_button->value(0);
  number_label->copy_label(invoice_number.to_string().c_str());
  customer = Customer{};
  customer_field->set_text(customer.shortcut);
  set_dates();
  date_label->copy_label(invoice_date.to_string().c_str());
  due_date_field->set_text(due_date.to_string());
  items.clear();
  entry_trace("New_invoice_dialogue::clean");
  try {
    voucher_files.clear();
  } catch (const std::exception& e) {
    // The posted invoice took copies of these files; a list that could not
    // be emptied must not give them to the next invoice as well.
    logging::log_error() << "New_invoice_dialogue::clean: " << e.what();
    // The folder is replaced before the list, which is made inside it.
    attachment_folder = make_subdir();
    voucher_files = new_voucher_list(attachment_folder);
  }
  // Runs once items and the attached files are dealt with, so the line table and the amounts are
  // computed from the emptied invoice.
  update();
  customer_field->take_focus();
}

}  // namespace sarnik
