#pragma once
// What the two invoice dialogues share (writing a new invoice or credit note,
// and recording one issued elsewhere): the invoice under preparation, the
// four line operations, the question before an unposted invoice is dropped,
// the checks that run before posting, and the posting itself. The base
// builds no widgets; each dialogue builds its own (partly with the makers
// below), stores its line table in `item_table` and implements `update`.
//
// A dialogue posts in this order: update, check_invoice, (its own steps),
// check_double_posting, check_postings, commit. Every check throws
// std::runtime_error with the Danish text the user sees and changes nothing.
//
// User-interface thread only; the book and the settings outlive the dialogue.
#include <FL/Fl_Check_Button.H>

#include <exception>
#include <string>
#include <vector>

#include "foundation/simple_date.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/daybook_entry.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_engine/journal_entry.hpp"
#include "kolvaro_engine/products.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_gui/debtors/invoice_calculation.hpp"
#include "kolvaro_gui/debtors/invoice_item_dialogue.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Invoice_dialogue_base : public Dialogue_window {
 public:
  // The modal window titled `title`, 162 digits wide, 25 rows high, that
  // never closes by itself: no customer, no lines, unset dates, not a credit
  // note, the empty calculation, a copy of the book's products and the
  // book's next invoice number. Builds no widget.
  Invoice_dialogue_base(Book& book, const General_settings& general_settings, const std::string& title);

  // Esc and the close box: confirm_close.
  void hide() override;
  // Printing an invoice under preparation is not offered: says so.
  virtual void print_handler();
  // Brings the members in step with the widgets, refills the line table and
  // recomputes the calculation.
  virtual void update() = 0;
  // With an invoice date: the calculation made anew from the lines and its
  // four amounts shown; without one: the empty calculation and empty amount
  // labels. Amounts that do not fit (Money::too_large_text) are told ("Fakturaen
  // kunne ikke behandles"), and the invoice stays open with its lines, the
  // empty calculation, empty amount labels and amounts_too_large set, until
  // a change makes them fit. Throws what else the calculation throws.
  void update_amounts();
  // After a calculation that cannot be made: says why ("Fakturaen kunne ikke
  // behandles"), sets closed_by_failure and closes the window without the
  // close question.
  void close_after_failed_calculation(const std::exception& e);

  // The line operations. add_item runs the line dialogue over a new line
  // and appends it when it is kept (a complete product line or a text
  // line). The line dialogue refuses a line with which the invoice's
  // amounts would not fit (check_line_amounts), so the user corrects it there
  // and the invoice is kept. The other three act on the table's cursor row
  // when exactly one row is selected (move_item_up: not on the first row);
  // edit_item replaces the line only when the edited copy is kept. Each ends
  // with update when it changed something.
  void add_item();
  void edit_item();
  void delete_item();
  void move_item_up();
  // Throws Money::too_large_text and "Med denne linje bliver fakturaens
  // beløb for store" when the calculation at the invoice date with `line` in
  // place of the line at `position` (appended when past the end) has an
  // amount that does not fit. Returns without a date, and on any other
  // failure of the calculation, which the invoice itself reports.
  void check_line_amounts(const Invoice_item& line, std::size_t position) const;

  // The header checks ("Kunde ikke valgt", "Ugyldig fakturadato",
  // "Fakturadato er udenfor regnskabsåret", "Ugyldig forfaldsdato" (not for
  // a credit note), "Forfaldsdato kan ikke være før fakturadato",
  // "Fakturalinjer mangler", and amounts_refusal while
  // amounts_too_large), then the invoice number: one the journal holds
  // is refused; one that does not follow the journal's highest invoice
  // number is asked about. Throws at the first failure.
  void check_invoice();
  // What check_invoice says of an invoice date outside the book's year:
  // "Fakturadato er udenfor regnskabsåret".
  virtual std::string out_of_year_refusal() const;
  // Asks about each invoice of the register with the chosen customer, the
  // invoice date and the same signed total; throws "Afbrudt - mulig
  // dobbeltpostering" unless every question is answered "Det er med &vilje".
  void check_double_posting();
  // The posting's dry run (Book::check with `voucher_files` and the invoice
  // number); the refusals the temporary settings can lift get their advice.
  // A reused voucher number here means an inconsistent book: fatal.
  std::vector<Posting> check_postings(const std::vector<Daybook_entry>& entries,
                                      const Daybook_vouchers& voucher_files);
  // Posts the invoice (Book::commit_invoice). When the commit throws after
  // the posting stood (the register holds the invoice: only moving the
  // voucher files failed), the error is shown titled posting_error_title()
  // and the posting counts. Any other failure is thrown, the book unchanged.
  void commit(const Invoice& invoice, Daybook_vouchers& voucher_files, bool issued);
  // With a customer or lines: asks "Fakturaen er ikke bogført!" (Enter and
  // Esc go back to the invoice) and hides only on "&Slet fakturaen".
  // Otherwise hides at once.
  void confirm_close();

  // The calculation's total, negated for a credit note.
  Money signed_total() const;
  // "Fejl ved bogføring af kreditnotaen" or "Fejl ved bogføring af fakturaen".
  std::string posting_error_title() const;
  // "kreditnota" or "faktura" and the like, by is_credit_note.
  const char* document_word() const { return is_credit_note ? "kreditnotaen" : "fakturaen"; }

  // ---- The shared widget makers, at the place under the current group.

  // "(Nummerserie kan ændres i regnskabets stamdata)".
  static Label* add_number_series_label(Place* p, int w, int h);
  // "KREDITNOTA", off, with the change callback.
  static FLButton<Fl_Check_Button>* add_credit_note_button(Place* p, int w, int h, Callback* on_change);
  // The line table over `items` with this dialogue's edit, move-up and
  // delete operations; stored as item_table.
  Invoice_item_table* add_item_table(Place* p, int w, int h);
  // "Tilføj post (F3)", "Vis fakturakladde (F8)", "Bogfør (F10)".
  static Button* add_add_item_button(Place* p, int w, int h, Callback* action, int shortcut);
  static Button* add_show_draft_button(Place* p, int w, int h, Callback* action, int shortcut);
  static Button* add_post_button(Place* p, int w, int h, Callback* action, int shortcut);
  // "Du kan rette fakturalinjer og ændre rækkefølgen af disse\n- højreklik
  // med musen eller brug menutasten".
  static Label* add_line_hint_label(Place* p, int w, int h);
  // Two rows: "Nummer", the number, the number series hint and the credit
  // note button; "Kunde" and the customer field. Labels `label_w` wide, the
  // hint (less where the row would pass the work area) and the customer
  // field `wide_w`. Stored as number_label,
  // credit_note_button and customer_field. Ends on a new row.
  void add_number_and_customer_rows(Place* p, int label_w, int wide_w, int h);
  // The headings "Momspligtigt\nbeløb", "Moms", "Momsfrit\nbeløb", "Total"
  // and the line hint (two rows high), a new row `gap` down, and the four
  // amount labels below the headings, stored for update_amounts. Further
  // widgets follow on the labels' row. Where the hint does not fit beside
  // the headings (a narrow screen, a large text), it stands on a row of its
  // own above them, amount_rows_extra_height more.
  void add_amount_rows(Place* p, int amount_w, int hint_w, int h, int gap);
  // The width an amount label needs for the widest amount an invoice can
  // have (widest_amount_text: "-10.000.000.000.000,00") at the present text
  // size, with a gap to the next.
  static int widest_amount_width();
  bool line_hint_beside_amounts(int amount_w) const;
  int amount_rows_extra_height(int amount_w, int h) const;

  Book& book;
  const General_settings& general_settings;
  std::vector<Product> products;
  Invoice_number invoice_number;
  Invoice_item_table* item_table = nullptr;
  Customer customer;
  std::vector<Invoice_item> items;
  Invoice_calculation invoice_calculation;
  Simple_date invoice_date;
  Simple_date due_date;
  bool is_credit_note = false;
  Callback add_item_action;
  Callback update_action;
  // Set when a calculation that cannot be made closed the window.
  bool closed_by_failure = false;
  // Set while the last calculation failed on an amount that does not fit;
  // amounts_refusal then holds its text (too large or too small).
  bool amounts_too_large = false;
  std::string amounts_refusal;

  Label* number_label = nullptr;
  FLButton<Fl_Check_Button>* credit_note_button = nullptr;
  Customer_display_and_input* customer_field = nullptr;
  Label* vat_liable_label = nullptr;
  Label* vat_label = nullptr;
  Label* vat_free_label = nullptr;
  Label* total_label = nullptr;

 private:
  // The cursor row when the table's selection is exactly one row of items.
  bool selected_line(std::size_t& index);
  // Runs the line dialogue over `item`, to stand at `position` (appended when
  // past the end); true when it is kept.
  bool run_line_dialogue(const std::string& title_end, Invoice_item& item, std::size_t position);

  Callback edit_item_action_;
  Callback move_item_up_action_;
  Callback delete_item_action_;
};

}  // namespace sarnik
