/*
 * Shows two windows that come before a posting: possible mistakes for the user to approve, and the
 * accounting entries the postings give. Neither window posts anything. Each reports the user's
 * decision by setting a bool owned by the caller and then hiding, so that bool must outlive the
 * dialogue and is read once the run function has returned. The warnings dialogue clears its bool
 * at the start; the entries dialogue does not, so its caller must begin with false.
 */
#include "kolvaro_gui/daybook/posting_dialogues.hpp"

#include <FL/Enumerations.H>

#include <exception>
#include <source_location>

#include "foundation/logging.hpp"
#include "kolvaro_gui/daybook/daybook_posting.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The default argument is evaluated where trace_point is called, so the logged line is the
// caller's. That is what tells apart the two traces in request_commit, which pass the same name.
void trace_point(std::string_view function, std::source_location where = std::source_location::current()) {
  logging::log_trace() << function << ", file " << where.file_name() << ", line "
                       << static_cast<long long>(where.line()) << ' ';
}

// A read-only display of a text buffer in the look and feel's label font.
Fl_Text_Display* add_text_display(int x, int y, int w, int h, Fl_Text_Buffer& buffer) {
  auto* display = add_widget<Fl_Text_Display>(x, y, w, h);
  display->textfont(look_and_feel.font_);
  display->textsize(look_and_feel.label_size_);
  display->textcolor(to_fl_color(look_and_feel.foreground_));
  // The display keeps a pointer to the buffer and does not own it, so the buffer must outlive the
  // display or be detached first.
  display->buffer(&buffer);
  return display;
}

}  // namespace

// ---- Warnings

Warnings_dialogue::Warnings_dialogue(const std::string& warnings, bool& accepted)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_,
                      "Kolvaro fandt mulige fejltagelser i kassekladden", -1.0),
      accepted_(accepted) {
  const Look_and_feel& laf = look_and_feel;
  // Cleared first, so that every way of closing other than the accept button counts as a no,
  // whatever the caller's variable held before.
  accepted_ = false;
  accept_call_ = [this] {
    // Set before hide, so the answer is in place when the dialogue ends and the caller goes on.
    accepted_ = true;
    hide();
  };
  cancel_call_ = [this] { hide(); };
  buffer_.text(warnings.c_str());
  display_ = add_text_display(work_area.x, work_area.y, work_area.w, work_area.h - laf.button_area_height_, buffer_);
  // Placed from the display's actual position and height, which leaves the button row directly
  // below it.
  auto* buttons = add_widget<Button_group>(work_area.x, display_->y() + display_->h(), work_area.w,
                                           laf.button_area_height_);
  Place p;
  p.new_row();
  Widget_factory::create<Button>(&p, laf.width_25_, laf.widget_height_, "&Ja, det er meningen!", &accept_call_);
  Widget_factory::create<Cancel_button>(&p, laf.width_25_, laf.widget_height_, "Hov - det er en fejl! (Esc)",
                                        &cancel_call_);
  buttons->end();
  resizable(display_);
  end();
}

Warnings_dialogue::~Warnings_dialogue() {
  try {
    // Members are destroyed before the window's child widgets, so the display has to let go of the
    // buffer here. The catch is there because an exception leaving a destructor would end the
    // program.
    if (display_ != nullptr) display_->buffer(nullptr);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the buffer goes all the same
  }
}

void run_warnings_dialogue(const std::string& warnings, bool& accepted) {
  run_dialogue<Warnings_dialogue>([](Warnings_dialogue&) {}, warnings, accepted);
}

// ---- Accounting entries

Accounting_entries_table::Accounting_entries_table(int x, int y, int w, int h, const Book& book,
                                                   const std::vector<Posting>& postings)
    : General_display_table(x, y, w, h, 8, 3) {
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "", "bilagsnr", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(1, "", "dato", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(2, "", "tekst", FL_ALIGN_LEFT, 25, nullptr);
  set_column_data(3, "", "konto", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(4, "", "kontonavn", FL_ALIGN_LEFT, 25, nullptr);
  set_column_data(5, "til", "(debet)", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(6, "fra", "(kredit)", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  set_column_data(7, "", "saldo", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  // Both text columns start at the same width and share the adapting; the figure columns are not
  // part of it.
  set_auto_fit_column(2);
  set_auto_fit_column(4);
  // On a narrow screen the amounts, the voucher and account numbers, the
  // dates and the row numbers take the room of what they show before the
  // texts are cut.
  for (const std::int64_t figures : {0, 1, 3, 5, 6, 7}) set_column_give_way(figures, Give_way::to_widest_figure);
  show_row_numbers(laf.text_width(5), Give_way::to_widest_figure);
  col_header(1);
  col_resize(1);
  col_resize_min(20);
  row_resize(0);

  // Book and postings are used during construction alone: the table stores its own copies of the
  // texts, so later changes to either do not show.
  const std::vector<Accounting_entry_row> rows = accounting_entry_rows(book, postings);
  set_number_rows(0);
  // Added to an emptied table, so the first entry is row 0. The strings go in by position, which
  // means the order inside Accounting_entry_row must match columns 0 to 7 above.
  for (const Accounting_entry_row& row : rows) add_row(std::vector<std::string>(row.begin(), row.end()));
  // Comes after the rows, because the widths depend on what the cells show.
  fit_columns();
  cursor_to(0, 0);
}

Accounting_entries_dialogue::Accounting_entries_dialogue(const std::string& title, const Book& book,
                                                         const std::vector<Posting>& postings,
                                                         bool* commit_requested)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, title, -1.0),
      commit_requested_(commit_requested) {
  trace_point("sarnik::Accounting_entries_dialogue::Accounting_entries_dialogue");
  const Look_and_feel& laf = look_and_feel;
  close_call_ = [this] { hide(); };
  commit_call_ = [this] { request_commit(); };
  // table_ is looked up when the button is pressed, so the callback can be set before the table
  // exists.
  print_call_ = [this] { table_->print_with_dialogue(); };

  table_ = add_widget<Accounting_entries_table>(work_area.x, work_area.y, work_area.w,
                                                work_area.h - laf.button_area_height_, book, postings);
  table_->end();
  table_->print_headings.push_back(title);
  // Makes the dialogue the current group again, so that the button row becomes its child and not
  // the table's.
  Fl_Group::current(this);
  auto* buttons = add_widget<Button_group>(work_area.x, table_->y() + table_->h(), work_area.w,
                                           laf.button_area_height_);
  Place p;
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.width_25_, laf.widget_height_, "Luk (Esc)", &close_call_);
  Widget_factory::create<Print_button>(&p, laf.width_25_, laf.widget_height_, &print_call_);
  auto* commit = Widget_factory::create<Button>(&p, laf.width_25_, laf.widget_height_, "Bogfør kladden (F10)",
                                                &commit_call_);
  // F10 is set separately because this label has no & to give the button an Alt key.
  commit->shortcut(FL_F + 10);
  buttons->end();
  resizable(table_);
  end();
  // Lets the keyboard move through the entries at once, without a click first.
  table_->take_focus();
  logging::log_debug() << "Accounting_entries_dialogue ctor done";
}

void Accounting_entries_dialogue::request_commit() {
  trace_point("sarnik::Accounting_entries_dialogue::request_commit");
  // A null pointer is allowed for a caller that merely shows the entries; the button then closes
  // the window just as Esc does.
  if (commit_requested_ != nullptr) {
    *commit_requested_ = true;
    trace_point("sarnik::Accounting_entries_dialogue::request_commit");
  }
  hide();
}

// After the return, *commit_requested is true if the user asked for posting and otherwise keeps
// the value it came in with. The posting itself is left to the caller.
void run_accounting_entries_dialogue(const std::string& title, const Book& book,
                                     const std::vector<Posting>& postings, bool* commit_requested) {
  run_dialogue<Accounting_entries_dialogue>([](Accounting_entries_dialogue&) {}, title, book, postings,
                                            commit_requested);
}

}  // namespace sarnik
