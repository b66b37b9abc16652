/*
 * Builds the form for an invoice issued elsewhere and takes its content from the widgets to the
 * book. update copies the widgets into the members and recalculates; post_invoice calls it first
 * and then works in a fixed order: date warning, checks, voucher files to the invoice's number,
 * trial posting, commit, clean. When a check throws, the input stays in the dialogue for another
 * attempt. The voucher files live in a folder of the dialogue's own, made at construction and
 * removed at destruction.
 */
#include "kolvaro_gui/debtors/record_invoice_dialogue.hpp"

#include <FL/Enumerations.H>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <string>

#include "foundation/logging.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

// The width of n digits of the interface font.
int digits(int n) { return look_and_feel.text_width(n - 2); }

}  // namespace

// temporary_folder is declared before vouchers and is therefore initialised first; the voucher
// list is loaded from that folder and needs its path.
Record_invoice_dialogue::Record_invoice_dialogue(Book& book_, const General_settings& general_settings_,
                                                 const Temporary_settings& temporary_settings_, Today today)
    : Invoice_dialogue_base(book_, general_settings_,
                            "Kolvaro - " + book_.get_name() + " - Bogfør eksisterende faktura/kreditnota"),
      temporary_folder(create_numbered_folder("rinv")),
      vouchers(Daybook_vouchers::load(temporary_folder / "unused", temporary_folder, 0)),
      temporary_settings(temporary_settings_),
      today_(std::move(today)) {
  entry_trace("Record_invoice_dialogue::Record_invoice_dialogue");
  voucher_files_action_ = [this] { show_voucher_files(); };
  post_action_ = [this] { post_invoice(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int label = digits(12);
  Place p;
  add_number_and_customer_rows(&p, label, digits(52), h);
  Widget_factory::create<Label>(&p, label, h, "Dato");
  invoice_date_field = Widget_factory::create<date_input_field>(&p, digits(12), h, &update_action);
  Widget_factory::create<Label>(&p, label, h, "Forfaldsdato");
  due_date_field = Widget_factory::create<date_input_field>(&p, digits(12), h, &update_action);
  p.new_row();

  // The line table takes the height the footer leaves.
  const int amount_w = std::max(digits(17), widest_amount_width());
  // The height kept free below the table. With dy 35, h 30, a margin of 5 and 40 extra it is 140 +
  // 60 + 5 + 40 = 245, so a table starting at 100 in a window 700 high gets 355.
  const int footer = 4 * p.dy + 2 * h + laf.vertical_margin_ + amount_rows_extra_height(amount_w, h);
  add_item_table(&p, work_area.w, this->h() - p.y - footer);
  // Moves past the table plus the gap dy - h: a table 355 high gives 355 + 35 - 30 = 360.
  p.new_row(item_table->h() + p.dy - h);
  add_add_item_button(&p, digits(17), h, &add_item_action, FL_F + 3);
  Widget_factory::create<Button>(&p, digits(42), h, "Vis/tilføj/fjern bilagsfiler (F4)", &voucher_files_action_)
      ->shortcut(FL_F + 4);
  p.new_row();
  add_amount_rows(&p, amount_w, digits(60), h, 2 * h + h / 3);
  p.new_row();
  add_post_button(&p, digits(27), h, &post_action_, FL_F + 10);
  end();
  resizable(item_table);
}

Record_invoice_dialogue::~Record_invoice_dialogue() {
  voucher_files_action_ = nullptr;
  post_action_ = nullptr;
  // The voucher list is replaced by an empty one before its folder goes, so the old list is not
  // still in use when its files disappear.
  vouchers = Daybook_vouchers{};
  remove_quietly(temporary_folder);
}

void Record_invoice_dialogue::show() {
  // Only the first showing places the focus (FLTK shows a window again to
  // raise it).
  const bool first = !shown();
  Invoice_dialogue_base::show();
  if (first) customer_field->take_focus();
}

std::string Record_invoice_dialogue::date_warning() const {
  // The first case that applies wins: a date that is both too old and outside the year gets the
  // age warning, and the year is named only when old vouchers are allowed.
  if ((invoice_date == book.get_start_date() || invoice_date == book.get_end_date()) &&
      !temporary_settings.allow_first_and_last_day)
    return "Posteringer på regnskabsårets første og sidste dag bør forbeholdes\n"
           "revisor til brug for primo- og ultimoposteringer.\n"
           "Hvis du vil postere på en af disse dage, kan du åbne for dette\n"
           "under menupunktet \"Indstillinger\" -> \"Midlertidige indstillinger\"";
  // With 30 days, an invoice of 1 March has the limit 31 March: no age warning on that day, but
  // one from 1 April.
  Simple_date old_limit = invoice_date;
  old_limit.add_days(general_settings.old_voucher_days);
  if (old_limit < today_() && !temporary_settings.allow_old_vouchers)
    return "Fakturadato ligger mere end " + std::to_string(general_settings.old_voucher_days) + " dage tilbage\n" +
           "Bogføring af en allerede udstedt faktura skal ske snarest muligt!\n" +
           "Du kan åbne for bogføring af \"ældre\" bilag under\n" +
           "\"Indstillinger\" -> \"Midlertidige indstillinger\"";
  if (invoice_date < book.get_start_date() || invoice_date > book.get_end_date())
    return "Fakturadato er udenfor regnskabsåret!";
  return {};
}

void Record_invoice_dialogue::warn_about_date() {
  // Warned here, not when the date field is left: a message opened then
  // would take the keys the user types on into the next field.
  if (!invoice_date.is_set() || invoice_date == warned_date) return;
  const std::string warning = date_warning();
  if (warning.empty()) return;
  // Only the latest warned date is kept: posting again with the same date goes on without a
  // message, while another date that calls for a warning takes its place.
  warned_date = invoice_date;
  show_error_message("Pas nu på!", warning, 0);
}

void Record_invoice_dialogue::update() {
  try {
    is_credit_note = credit_note_button->value() != 0;
    customer = customer_field->customer();
    refresh_input_field(*customer_field);
    refresh_input_field(*invoice_date_field);
    refresh_input_field(*due_date_field);
    item_table->update();
    invoice_date = invoice_date_field->value();
    due_date = due_date_field->value();
    // An emptied date field forgets the earlier warning, so the same date entered again is warned
    // about anew. A date equal to today is not coloured as a future one.
    if (!invoice_date.is_set())
      warned_date = Simple_date{};
    else if (invoice_date > today_())
      invoice_date_field->set_colour(look_and_feel.inverse_colours_);
    update_amounts();
    redraw();
  } catch (const std::exception& e) {
    close_after_failed_calculation(e);
  }
}

void Record_invoice_dialogue::post_invoice() {
  entry_trace("Record_invoice_dialogue::post_invoice");
  // Brings the members in line with the widgets, since the steps below read the members.
  update();
  // A calculation that failed has been told already.
  if (closed_by_failure || amounts_too_large) return;
  try {
    warn_about_date();
    check_invoice();
    // Any answer but 1 throws, so it ends in the catch below like a failed check and nothing is
    // posted.
    if (vouchers.empty() && ask_question("Der er ikke vedhæftet nogen bilagsfil!", "Det er med &vilje",
                                         "Hov, det er en fejl! (Esc)", "", 0) != 1)
      throw std::runtime_error("Afbrudt - Vedhæft en bilagsfil");
    // The files wait under a placeholder key; they belong to this invoice.
    const Daybook_vouchers::Record_set waiting = vouchers.voucher_list();
    // Walks a copy because the calls change the list itself. If a later step throws, the files
    // keep the invoice's number, and the next attempt takes them through here again together with
    // any added since under the placeholder key.
    for (const Daybook_voucher_record& record : waiting)
      vouchers.change_transaction_number(record, Transaction_or_invoice_number(invoice_number));
    check_double_posting();
    // Tries the entries together with the vouchers, which must carry the invoice's number by now;
    // what is refused here never reaches commit.
    check_postings(invoice_calculation.daybook_entries, vouchers);
    const Invoice invoice{customer.internal_uuid, invoice_number, invoice_date, due_date, signed_total()};
    // A posting whose voucher files could not be moved has stood: commit
    // shows that failure and returns, and the invoice counts as posted.
    commit(invoice, vouchers, false);
    show_information_with_product_title(is_credit_note ? "Kreditnotaen er bogført" : "Fakturaen er bogført", 0);
    clean();
  } catch (const std::exception& e) {
    show_exception_message(posting_error_title(), e);
  }
}

void Record_invoice_dialogue::clean() {
  entry_trace("Record_invoice_dialogue::clean");
  invoice_number = book.get_next_invoice_number();
  number_label->copy_label(invoice_number.to_string().c_str());
  // Member and button are both reset, because the update below reads the button again and would
  // bring the old value back. The same holds for the customer and the dates.
  is_credit_note = false;
  credit_note_button->value(0);
  customer = Customer{};
  customer_field->clear_text();
  invoice_date = Simple_date{};
  due_date = Simple_date{};
  invoice_date_field->clear_text();
  due_date_field->clear_text();
  items.clear();
  try {
    vouchers.clear();
  } catch (const std::exception& e) {
    // The posted invoice took copies of these files; they must not go to
    // the next invoice as well.
    logging::log_error() << "Record_invoice_dialogue::clean: " << e.what();
    // Walks a copy, since each removal changes the list. Every record has its own try, so one that
    // fails does not keep the others in.
    for (const Daybook_voucher_record& record : Daybook_vouchers::Record_set(vouchers.voucher_list())) {
      try {
        vouchers.remove_no_save(record);
      } catch (const std::exception&) {
      }
    }
  }
  // Recalculates for the emptied form; with the date unset it also clears warned_date.
  update();
  customer_field->take_focus();
}

// The dialogue works on vouchers through the pointer, so there is nothing to copy back when it
// closes. The titles follow is_credit_note as the last update left it.
void Record_invoice_dialogue::show_voucher_files() {
  // New files wait under a placeholder key; posting moves them to the
  // invoice's number.
  run_dialogue<Daybook_vouchers_dialogue>(
      [](Daybook_vouchers_dialogue&) {}, book, &vouchers,
      "Kolvaro - " + book.get_name() +
          (is_credit_note ? " - Bilagsfiler hørende til kreditnotaen" : " - Bilagsfiler hørende til fakturaen"),
      placeholder_key(), is_credit_note ? "Esc: tilbage til kreditnotaen" : "Esc: tilbage til fakturaen");
}

void run_record_invoice_dialogue(Book& book, const General_settings& general_settings,
                                 const Temporary_settings& temporary_settings) {
  run_dialogue<Record_invoice_dialogue>([](Record_invoice_dialogue&) {}, book, general_settings, temporary_settings,
                                        &Simple_date::today);
}

}  // namespace sarnik
