/*
 * Holds an invoice or credit note while it is prepared, recalculates its amounts, checks it and
 * posts it. The line operations change `items` and then call the dialogue's own `update`, which is
 * expected to reach `update_amounts`; the result lands in `invoice_calculation`, the single source
 * for the amount labels, the signed total and the entries that `commit` posts. A calculation that
 * overflows leaves `amounts_too_large` behind, and `check_invoice` turns that into a refusal. The
 * amount labels must therefore exist before the first recalculation, and a recalculation must
 * precede the checks.
 */
#include "kolvaro_gui/debtors/invoice_dialogue_base.hpp"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/internal_error.hpp"
#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/daybook/daybook_posting.hpp"
#include "kolvaro_gui/debtors/customer_table.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// The two answers to the questions asked before posting. `intended` is passed first and is the
// answer numbered 1, the only one with which the checks go on.
const char* const intended = "Det er med &vilje";
const char* const mistake = "Nej hov, det er en fejl! (Esc)";

// Shared by the label and by `line_hint_beside_amounts`, so the text measured is the text drawn.
const char* const line_hint =
    "Du kan rette fakturalinjer og ændre rækkefølgen af disse\n- højreklik med musen eller brug menutasten";

// The width of 162 digits of the interface font, two spacings beside, and no
// wider than the screen takes.
int invoice_dialogue_width() {
  return std::min(look_and_feel.text_width(160) + 2 * look_and_feel.spacing_, window_room().w);
}

}  // namespace

// The invoice number is read from the book once, here. Nothing in this class reads it again, so
// `check_invoice` compares it with the journal before posting.
Invoice_dialogue_base::Invoice_dialogue_base(Book& book_, const General_settings& general_settings_,
                                             const std::string& title)
    : Dialogue_window(invoice_dialogue_width(), 25 * look_and_feel.vertical_spacing_, title, -1.0),
      book(book_),
      general_settings(general_settings_),
      products(book_.get_products()),
      invoice_number(book_.get_next_invoice_number()) {
  // The actions are set before a dialogue can build widgets, because the widget makers hand them
  // on. `update` is virtual and runs only when an action fires, by which time the derived dialogue
  // is complete.
  add_item_action = [this] { add_item(); };
  update_action = [this] { update(); };
  edit_item_action_ = [this] { edit_item(); };
  move_item_up_action_ = [this] { move_item_up(); };
  delete_item_action_ = [this] { delete_item(); };
}

// Closing for real takes the qualified call `Dialogue_window::hide()`. A plain `hide()` inside
// `confirm_close` would come back here and recurse.
void Invoice_dialogue_base::hide() { confirm_close(); }

// Writes to all four amount labels on every path, so `add_amount_rows` must have created them. The
// flag is cleared first, which lets a corrected line or a removed date lift an earlier refusal.
void Invoice_dialogue_base::update_amounts() {
  Label* const labels[] = {vat_liable_label, vat_label, vat_free_label, total_label};
  amounts_too_large = false;
  if (!invoice_date.is_set()) {
    invoice_calculation = Invoice_calculation();
    for (Label* l : labels) l->copy_label("");
    return;
  }
  // The new calculation is built completely before it is assigned, so an exception never leaves
  // half a result. Only an amount outside the range is handled here; an undefined VAT code or a
  // missing VAT account passes on to the caller, with the previous calculation still in place.
  try {
    invoice_calculation = Invoice_calculation(book, invoice_number, invoice_date, items, is_credit_note);
  } catch (const std::range_error& e) {
    // The lines typed so far stay: the user corrects or deletes one.
    invoice_calculation = Invoice_calculation();
    for (Label* l : labels) l->copy_label("");
    amounts_too_large = true;
    // The exception is gone once the handler ends, so its text is kept for `check_invoice` to
    // throw later.
    amounts_refusal = e.what();
    show_error_message("Fakturaen kunne ikke behandles",
                       std::string("Der blev fundet følgende fejl:\n") + e.what() +
                           "\nRet eller slet en fakturalinje, før fakturaen bogføres",
                       0);
    return;
  }
  // Must stand in the same order as `labels`, since the two arrays are paired by index: index 1
  // puts `total_vat` in `vat_label`.
  const Money* const amounts[] = {&invoice_calculation.vat_liable_subtotal, &invoice_calculation.total_vat,
                                  &invoice_calculation.vat_free_subtotal, &invoice_calculation.total};
  for (int i = 0; i < 4; ++i) labels[i]->copy_label(money_text(*amounts[i]).c_str());
}

void Invoice_dialogue_base::close_after_failed_calculation(const std::exception& e) {
  show_error_message("Fakturaen kunne ikke behandles",
                     std::string("Der blev fundet følgende fejl:\n") + failure_text_for_user(e) +
                         "\nFakturaberegningen lukkes",
                     0);
  // Set before the window closes, so that whoever sees it closed can tell a failure from the
  // user's own choice.
  closed_by_failure = true;
  Dialogue_window::hide();
}

void Invoice_dialogue_base::print_handler() {
  show_error_message("Funktionen er endnu ikke implementeret", "Funktionen er endnu ikke implementeret", 0);
}

// ---- Lines

bool Invoice_dialogue_base::run_line_dialogue(const std::string& title_end, Invoice_item& item,
                                              std::size_t position) {
  // The callback lets the line dialogue test the edited line against the whole invoice while it is
  // still open, when the user can still correct it.
  run_invoice_item_dialogue("Kolvaro - " + book.get_name() + title_end, book, products, true, item,
                            [this, position](const Invoice_item& line) { check_line_amounts(line, position); });
  // The answer is read from the item as the dialogue left it.
  return is_kept_invoice_line(item);
}

// Tries the line in a copy of the list, so the invoice itself is untouched. With three lines,
// position 1 replaces the second line, while position 3 appends a fourth.
void Invoice_dialogue_base::check_line_amounts(const Invoice_item& line, std::size_t position) const {
  std::vector<Invoice_item> with_line = items;
  if (position < with_line.size())
    with_line[position] = line;
  else
    with_line.push_back(line);
  // An unset date gives the empty calculation, so nothing is thrown then. The `std::range_error`
  // handler must stand before the general one, which would otherwise swallow it; what it throws is
  // not caught by the handler beside it.
  try {
    (void)Invoice_calculation(book, invoice_number, invoice_date, with_line, is_credit_note);
  } catch (const std::range_error& e) {
    // The line's own amount may fit: the VAT or the other lines push a sum
    // over the limit.
    throw std::range_error(std::string(e.what()) + "\nMed denne linje bliver fakturaens beløb for store");
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the invoice reports it on update
  }
}

// Writes `index` only when it returns true, and then it is below `items.size()`, which the callers
// rely on when they index or erase. The row range is half open: rows 2 to 3 mean row 2 alone.
// Before `add_item_table` has run there is no table and thus no selection.
bool Invoice_dialogue_base::selected_line(std::size_t& index) {
  if (item_table == nullptr) return false;
  const Table_selection s = item_table->internal_get_selection();
  if (s.row_end - s.row_begin != 1 || s.column_end - s.column_begin < 1) return false;
  if (s.sr < 0 || s.sr >= static_cast<std::int64_t>(items.size())) return false;
  index = static_cast<std::size_t>(s.sr);
  return true;
}

// Passing `items.size()` as the position makes `check_line_amounts` count the new line as an
// addition. `update` runs even when the line was not kept.
void Invoice_dialogue_base::add_item() {
  Invoice_item item;
  if (run_line_dialogue(" - Tilføj post til faktura", item, items.size())) items.push_back(std::move(item));
  update();
}

void Invoice_dialogue_base::edit_item() {
  std::size_t index = 0;
  if (!selected_line(index)) return;
  // Edited as a copy, so a line that is not kept leaves the invoice as it was.
  Invoice_item copy = items[index];
  if (!run_line_dialogue(" - Redigér fakturalinje", copy, index)) return;
  items[index] = std::move(copy);
  update();
}

void Invoice_dialogue_base::delete_item() {
  std::size_t index = 0;
  if (!selected_line(index)) return;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  update();
}

void Invoice_dialogue_base::move_item_up() {
  std::size_t index = 0;
  // The test for row 0 also keeps the unsigned `index - 1` from wrapping round to a huge index.
  if (!selected_line(index) || index == 0) return;
  std::swap(items[index], items[index - 1]);
  update();
}

// ---- Checks

void Invoice_dialogue_base::check_invoice() {
  // The plain refusals come first, so the question about the number is put only for an invoice
  // that passes everything else.
  if (customer.internal_uuid.empty()) throw std::runtime_error("Kunde ikke valgt");
  if (!invoice_date.is_set()) throw std::runtime_error("Ugyldig fakturadato");
  // Both ends belong to the year: an invoice dated on the start date or the end date passes.
  if (invoice_date < book.get_start_date() || book.get_end_date() < invoice_date)
    throw std::runtime_error(out_of_year_refusal());
  // A credit note needs no due date; one that is given is still checked.
  if (!due_date.is_set()) {
    // Only a missing due date is excused for a credit note. A due date equal to the invoice date
    // passes for both kinds.
    if (!is_credit_note) throw std::runtime_error("Ugyldig forfaldsdato");
  } else if (due_date < invoice_date) {
    throw std::runtime_error("Forfaldsdato kan ikke være før fakturadato");
  }
  if (items.empty()) throw std::runtime_error("Fakturalinjer mangler");
  // Relies on the last `update_amounts`. Without this line the empty calculation left by an
  // overflow would go on towards posting, without any entries.
  if (amounts_too_large) throw std::runtime_error(amounts_refusal);

  const char* const wrong_number = "Afbrudt - forkert fakturanummer\nRet opsætning i regnskabets Stamdata";
  // A book whose next number is not set cannot post under it.
  if (!invoice_number.is_valid()) throw std::runtime_error(wrong_number);
  const Journal& journal = book.get_journal();
  if (journal.transaction_exists(Transaction_or_invoice_number(invoice_number)))
    throw std::runtime_error(
        "Fakturanummer er allerede anvendt!\nKontrollér opsætning af 'Næste fakturanummer' i regnskabets Stamdata");
  const Invoice_number highest = journal.highest_invoice_number();
  if (!highest.is_valid()) return;  // the book's first invoice may have any number
  // With 41 as the highest number, 42 passes silently, while 45 or an unused 40 is asked about. A
  // highest number without a valid successor also leads to the question.
  const Invoice_number successor = highest.next();
  if (successor.is_valid() && successor == invoice_number) return;
  const int answer = ask_question("Foregående fakturanummer var " + highest.to_string() + "\n" +
                                      "Dette fakturanummer er ikke næstfølgende nummer\n",
                                  intended, mistake, "", 0);
  if (answer != 1) throw std::runtime_error(wrong_number);
}

std::string Invoice_dialogue_base::out_of_year_refusal() const { return "Fakturadato er udenfor regnskabsåret"; }

Money Invoice_dialogue_base::signed_total() const {
  // The calculation's total is positive for both kinds, so the sign is put on here: 500,00 becomes
  // -500,00 for a credit note, the form in which totals are compared with the register.
  Money amount = invoice_calculation.total;
  amount.invariant();
  return is_credit_note ? -amount : amount;
}

void Invoice_dialogue_base::check_double_posting() {
  const Money amount = signed_total();
  for (const auto& [number, invoice] : book.get_invoices()) {
    // The sign takes part in the comparison: a credit note of 500,00 counts as -50000 hundredths
    // and does not match an invoice of 50000 for the same customer and date.
    if (invoice.customer_uuid != customer.internal_uuid || !(invoice.invoice_date == invoice_date) ||
        invoice.total.is_valid() != amount.is_valid() || invoice.total.hundredths() != amount.hundredths())
      continue;
    const std::string text = "Der er allerede registreret en " +
                             std::string(invoice.total.hundredths() < 0 ? "kreditnota" : "faktura") +
                             " med nummer " + number.to_string() + " til\n" + customer.name + "\n" +
                             "på beløbet " + amount.to_string(true) + ", udstedt " +
                             invoice.invoice_date.to_string() + "\n" +
                             "- altså samme dato og beløb som indeværende " +
                             (amount.hundredths() < 0 ? "kreditnota" : "faktura") + ". Dobbeltpostering??";
    // Each match gets its own question, and the first one not confirmed stops the posting.
    if (ask_question(text, intended, mistake, "", 0) != 1)
      throw std::runtime_error("Afbrudt - mulig dobbeltpostering");
  }
}

std::vector<Posting> Invoice_dialogue_base::check_postings(const std::vector<Daybook_entry>& entries,
                                                           const Daybook_vouchers& voucher_files) {
  // Rewords the two refusals that have advice for the user as `std::runtime_error`; failures not
  // named here pass through unchanged. The entries should be those of `invoice_calculation`,
  // because `commit` posts these whatever was checked.
  try {
    return book.check(entries, voucher_files, invoice_number, nullptr);
  } catch (const Journal::first_day_last_day_error& e) {
    throw std::runtime_error(first_day_last_day_advice(e));
  } catch (const Journal::late_entry& e) {
    throw std::runtime_error(late_entry_advice(e));
  } catch (const Journal::transaction_number_reused&) {
    // check_invoice refused a used invoice number, so this cannot be.
    fatal_internal_error("Der benyttes et allerede eksisterende bilagsnummer!");
  }
}

void Invoice_dialogue_base::commit(const Invoice& invoice, Daybook_vouchers& voucher_files, bool issued) {
  try {
    book.commit_invoice(invoice, invoice_calculation.daybook_entries, voucher_files, issued);
  } catch (const std::exception& e) {
    // The register changes with the journal in one step, before the voucher
    // files move: holding the invoice, the book has posted it.
    if (!invoice_number_exists(book.get_invoices(), invoice.number)) throw;
    // Returning normally tells the caller that the invoice is posted. Throwing instead would
    // invite a second attempt under a number that is already used.
    show_exception_message(posting_error_title(), e);
  }
}

std::string Invoice_dialogue_base::posting_error_title() const {
  return is_credit_note ? "Fejl ved bogføring af kreditnotaen" : "Fejl ved bogføring af fakturaen";
}

void Invoice_dialogue_base::confirm_close() {
  // Dates alone do not count as work to lose; only a chosen customer or a line brings up the
  // question.
  if (!customer.internal_uuid.empty() || !items.empty()) {
    if (!ask_before_discarding("Fakturaen er ikke bogført!", "Tilbage til fakturaen (Esc)", "&Slet fakturaen"))
      return;
  }
  Dialogue_window::hide();
}

// ---- Widget makers

Label* Invoice_dialogue_base::add_number_series_label(Place* p, int w, int h) {
  return Widget_factory::create<Label>(p, w, h, "(Nummerserie kan ændres i regnskabets stamdata)");
}

FLButton<Fl_Check_Button>* Invoice_dialogue_base::add_credit_note_button(Place* p, int w, int h,
                                                                          Callback* on_change) {
  auto* button = Widget_factory::create<FLButton<Fl_Check_Button>>(p, w, h, "KREDITNOTA");
  button->value(0);
  // Captures the pointer, not the action, so the action must outlive the button. Whatever it holds
  // at the click is what runs.
  if (on_change != nullptr) button->callback_ = [on_change] { (*on_change)(); };
  return button;
}

Invoice_item_table* Invoice_dialogue_base::add_item_table(Place* p, int w, int h) {
  // The table is given the address of `items`, not a copy, and the actions the constructor set.
  item_table = Widget_factory::create<Invoice_item_table>(p, w, h, &items, edit_item_action_, move_item_up_action_,
                                                          delete_item_action_);
  return item_table;
}

// The key in the caption is fixed text, so the caller must pass the matching `shortcut`; the same
// goes for the two makers below.
Button* Invoice_dialogue_base::add_add_item_button(Place* p, int w, int h, Callback* action, int shortcut) {
  auto* button = Widget_factory::create<Button>(p, w, h, "Tilføj post (F3)", action);
  button->shortcut(shortcut);
  return button;
}

Button* Invoice_dialogue_base::add_show_draft_button(Place* p, int w, int h, Callback* action, int shortcut) {
  auto* button = Widget_factory::create<Button>(p, w, h, "Vis fakturakladde (F8)", action);
  button->shortcut(shortcut);
  return button;
}

Button* Invoice_dialogue_base::add_post_button(Place* p, int w, int h, Callback* action, int shortcut) {
  auto* button = Widget_factory::create<Button>(p, w, h, "Bogfør (F10)", action);
  button->shortcut(shortcut);
  return button;
}

Label* Invoice_dialogue_base::add_line_hint_label(Place* p, int w, int h) {
  return Widget_factory::create<Label>(p, w, h, line_hint);
}

void Invoice_dialogue_base::add_number_and_customer_rows(Place* p, int label_w, int wide_w, int h) {
  Widget_factory::create<Label>(p, label_w, h, "Nummer");
  number_label = Widget_factory::create<Label>(p, look_and_feel.text_width(10), h, invoice_number.to_string());
  // On a narrow screen the hint leaves the credit note button its room.
  const int credit_w = look_and_feel.text_width(15);
  // The room left on the row, less two gaps and the button, caps the hint. With a right edge at
  // 1000, the place at 400, gaps of 10 and a button of 150, 430 remain: a `wide_w` of 500 is cut
  // to 430, one of 300 stays.
  add_number_series_label(p, std::min(wide_w, work_area.x + work_area.w - p->x - 2 * p->dx - credit_w), h);
  credit_note_button = add_credit_note_button(p, credit_w, h, &update_action);
  p->new_row();
  Widget_factory::create<Label>(p, label_w, h, "Kunde");
  customer_field = Widget_factory::create<Customer_display_and_input>(
      p, wide_w, h, &book, &update_action, [](const Book& b) { return choose_customer(b); });
  p->new_row();
}

int Invoice_dialogue_base::widest_amount_width() {
  const std::string widest = widest_amount_text();
  // `fl_width` measures in the current font, so the label font must be chosen first. Adding 0.5
  // before the cast rounds to the nearest pixel: 120.6 gives 121.
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  return static_cast<int>(fl_width(widest.c_str(), static_cast<int>(widest.size())) + 0.5) +
         look_and_feel.text_width(0);
}

bool Invoice_dialogue_base::line_hint_beside_amounts(int amount_w) const {
  // Four columns, each with its spacing, are taken off the work area. For a width of 1000, amounts
  // of 150 and a spacing of 10, the hint may be up to 360 wide.
  return work_area.w - 4 * (amount_w + look_and_feel.spacing_) >= measure_text(line_hint).first;
}

// Lets a dialogue reserve height before it builds the rows; it must be given the same `amount_w`
// and `h` as `add_amount_rows`, or the two may choose different layouts.
int Invoice_dialogue_base::amount_rows_extra_height(int amount_w, int h) const {
  return line_hint_beside_amounts(amount_w) ? 0 : h + look_and_feel.vertical_spacing_;
}

void Invoice_dialogue_base::add_amount_rows(Place* p, int amount_w, int hint_w, int h, int gap) {
  const bool beside = line_hint_beside_amounts(amount_w);
  if (!beside) {
    add_line_hint_label(p, std::min(hint_w, work_area.w), 2 * h);
    // Comes to `h + dy`, 30 for a height of 24 and a `dy` of 6, which equals
    // `amount_rows_extra_height` as long as `dy` is the vertical spacing.
    p->new_row(2 * h + p->dy - h);
  }
  Widget_factory::create<Label>(p, amount_w, 2 * h, "Momspligtigt\nbeløb");
  Widget_factory::create<Label>(p, amount_w, 2 * h, "Moms");
  Widget_factory::create<Label>(p, amount_w, 2 * h, "Momsfrit\nbeløb");
  Widget_factory::create<Label>(p, amount_w, 2 * h, "Total");
  if (beside) add_line_hint_label(p, std::min(hint_w, work_area.x + work_area.w - p->x), 2 * h);
  p->new_row(gap);
  // Created in the order and width of the headings, so that each amount stands under its own
  // heading.
  vat_liable_label = Widget_factory::create<Label>(p, amount_w, h);
  vat_label = Widget_factory::create<Label>(p, amount_w, h);
  vat_free_label = Widget_factory::create<Label>(p, amount_w, h);
  total_label = Widget_factory::create<Label>(p, amount_w, h);
}

}  // namespace sarnik
