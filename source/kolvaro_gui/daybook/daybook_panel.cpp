#include "kolvaro_gui/daybook/daybook_panel.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <source_location>
#include <sstream>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/thread_start.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"
#include "kolvaro_gui/daybook/daybook_posting.hpp"
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"
#include "kolvaro_gui/daybook/posting_dialogues.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/hourglass_cursor.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const post_close_title = "Efterposteringer skal overføres!";
const char* const post_close_text =
    "VIGTIGT!\n\nDette regnskab indeholder efterposteringer, der ikke er overført til næste regnskabsperiode\n\n"
    "Med \"Funktioner\"->\"Eksportér fil med efterposteringer\" kan du overføre disse poster\n"
    "til en speciel fil, som du derefter kan importere i regnskabet for næste periode\n"
    "med \"Funktioner\"->\"Importér fil med efterposteringer fra foregående regnskabsperiode\"\n";

const char* const read_only_title = "Regnskabet er skrivebeskyttet";
const char* const read_only_text =
    "Dette regnskab er skrivebeskyttet.\nDu kan derfor ikke ændre i kassekladden.\n\n"
    "Du kan derfor ikke tilføje yderligere poster i kassekladden.\n"
    "Om nødvendigt kan du ophæve skrivebeskyttelsen i regnskabets stamdata\n"
    "(\"Vis\"->\"Stamdata for regnskab\").";

const char* const closed_title = "Regnskabet er afsluttet";
// What both closed-book texts end with.
const char* const closed_text_end =
    "Dette kan ske ved en eksport af kladdeposter fra dette regnskab og en\n"
    "efterfølgende import i regnskabet for næste periode\n\n";
const char* const closed_text_post_close =
    "blive gemt til senere eksport af poster, der kan importeres i regnskabet\n"
    "for den næste periode\n\n"
    "Så længe disse poster ikke er eksporteret, vil du blive spurgt, om du vil eksportere dem,\n"
    "hver gang, du åbner dette regnskab.\n\n"
    "Vær særligt opmærksom på, hvordan du håndterer moms vedrørende fordringer, der\n"
    "først betales efter udløbet af indeværende regnskabsperiode - tal med din revisor.\n\n";

std::string closed_text(bool postings_allowed) {
  if (postings_allowed)
    return std::string("Dette regnskab er afsluttet.\n\n"
                       "Du kan bogføre poster i regnskabet, men vær opmærksom på,\n"
                       "at du skal opdatere tilsvarende i regnskabet for næste periode.\n") +
           closed_text_end + "Når du bogfører kladdeposter i dette regnskab, vil en redigeret udgave af kladdeposterne\n" +
           closed_text_post_close;
  return std::string("Dette regnskab er afsluttet.\nDu kan derfor ikke ændre i kassekladden\n\n"
                     "Du - eller snarere din revisor - kan dog have behov for at bogføre yderligere\n"
                     "poster i regnskabet.\n"
                     "For at åbne for dette skal du i \"Indstillinger\"->\"Midlertidige indstillinger\"\n"
                     "sætte flueben ved \"Tillad posteringer i afsluttet regnskab\"\n\n"
                     "Hvis du bogfører yderligere poster i regnskabet, skal du være opmærksom på,\n"
                     "at du skal opdatere tilsvarende i regnskabet for næste periode.\n") +
         closed_text_end + "Hvis du bogfører kladdeposter i dette regnskab, vil en redigeret udgave af kladdeposterne\n" +
         closed_text_post_close;
}

const char* const key_help[3] = {
    "F2: redigér felt\nF5: næste dato- eller bilagsnummer\nF7: ombyt til/fra\n"
    "Bilagsfiler kan også tilføjes med \"Træk og slip\"",
    "F6: kopiér værdi fra felt ovenfor\nshift+F5: forrige dato- eller bilagsnummer\n"
    "ctrl+z: fortryd seneste ændringer\n",
    "shift+F6: til/fra \"omvendt\" fra felt ovenfor\n\nFlere funktioner i menutasten/højre museknap\n"};

void trace_point(std::source_location where = std::source_location::current()) {
  logging::log_trace() << "sarnik::Daybook_panel::commit_handler, file " << where.file_name() << ", line "
                       << static_cast<long long>(where.line()) << ' ';
}

// The height of the text under the table, and of the footer with `hints`
// as the height of its key help: a row of buttons, the check button and the
// key help.
int footer_height(int hints) {
  const Look_and_feel& laf = look_and_feel;
  return 2 * (laf.widget_height_ + laf.margin_) + hints + 2 * laf.margin_;
}

// Four rows: the key help as tall as its longest column.
int key_help_rows() { return 4 * look_and_feel.row_height_; }

// The footer's buttons, each as wide as its label needs (at most width_40_),
// so the row fits a small screen at a large text size.
struct Footer_button {
  const char* label;
  int shortcut;
};
const Footer_button footer_buttons[3] = {{"Vis/tilføj/fjern bilagsfiler (F4)", FL_F + 4},
                                         {"Check kladden og simulér bogføring (F8)", FL_F + 8},
                                         {"Bogfør kladden (F10)", FL_F + 10}};

int footer_button_width(const char* label) {
  return std::min(measure_text(label).first, look_and_feel.width_40_);
}

// What FLTK leaves between a label's edges and its text.
constexpr int label_inset = 6;

// The columns of key help in a footer whose rows are `width` wide: each
// column as wide as its text (at least width_40_ while the row has room for
// that); where the texts are too wide side by side, the columns share the
// row in proportion to their texts, which then wrap at their blanks. The
// height is that of the tallest column, at least four rows.
struct Key_help_layout {
  int widths[3] = {};
  int height = 0;
};

Key_help_layout key_help_layout(int width) {
  const Look_and_feel& laf = look_and_feel;
  fl_font(laf.font_, laf.label_size_);
  int texts[3] = {};
  int texts_sum = 0;
  for (int i = 0; i < 3; ++i) {
    int w = 0;
    int h = 0;
    fl_measure(key_help[i], w, h, 0);
    texts[i] = w + label_inset;
    texts_sum += texts[i];
  }
  const int room = std::max(width - 2 * laf.spacing_, 3 * label_inset);
  Key_help_layout layout;
  int wide_sum = 0;
  for (const int text : texts) wide_sum += std::max(text, laf.width_40_);
  for (int i = 0; i < 3; ++i) {
    if (wide_sum <= room)
      layout.widths[i] = std::max(texts[i], laf.width_40_);
    else if (texts_sum <= room)
      layout.widths[i] = texts[i] + (room - texts_sum) / 3;
    else
      layout.widths[i] = std::max(room * texts[i] / texts_sum, label_inset + 1);
  }
  layout.height = key_help_rows();
  for (int i = 0; i < 3; ++i) {
    int w = layout.widths[i] - label_inset;
    int h = 0;
    fl_measure(key_help[i], w, h, 0);
    layout.height = std::max(layout.height, h);
  }
  return layout;
}

// The height of the daybook table with its two-line heading, `lines` rows,
// a horizontal scroll bar and its frame.
int table_height(int lines) {
  return (2 + lines) * look_and_feel.row_height_ + Fl::scrollbar_size() + Fl::box_dh(FL_THIN_DOWN_FRAME);
}

}  // namespace

std::pair<int, int> Daybook_panel::minimum_size() {
  const Look_and_feel& laf = look_and_feel;
  int buttons = 0;
  for (const Footer_button& b : footer_buttons) buttons += footer_button_width(b.label) + laf.spacing_;
  const int width = 2 * laf.margin_ + buttons;
  return {width, height_for_lines(3, width)};
}

int Daybook_panel::height_for_lines(int lines, int width) {
  const Look_and_feel& laf = look_and_feel;
  const int footer = footer_height(key_help_layout(width - 4 * laf.margin_).height);
  return 2 * laf.vertical_margin_ + footer_height(key_help_rows()) + footer + table_height(lines);
}

void show_posting_error(const std::string& text) {
  logging::log_debug() << "daybook check error: " << text;
  show_error_message("Kassekladden kunne ikke posteres", "Fejl ved postering af kassekladde:\n" + text, 0);
}

Daybook_panel::Daybook_panel(Main_window_requests& main_window, const Temporary_settings& settings, Book& book,
                             Daybook_panel_context& context)
    : main_window_(main_window), settings_(settings), book_(book), context_(context) {
  logging::log_debug() << "Enter Daybook_panel ctor";
  check_precondition(book.is_valid(), "Daybook_panel", "book.is_valid()");
  if (!book_.get_post_close_entries().empty()) show_error_message(post_close_title, post_close_text, 0);
  const bool closed_and_locked = book_.is_closed() && !settings_.allow_closed_book_postings;
  read_only_ = book_.is_read_only() || closed_and_locked;
  if (book_.is_read_only())
    show_error_message(read_only_title, read_only_text, 0);
  else if (book_.is_closed())
    show_error_message(closed_title, closed_text(settings_.allow_closed_book_postings), 0);

  const Look_and_feel& laf = look_and_feel;
  const Work_area& a = work_area;
  const int text_h = footer_height(key_help_rows());
  const Key_help_layout help = key_help_layout(a.w - 2 * laf.margin_);
  const int footer = read_only_ ? text_h : footer_height(help.height);
  auto* upper = add_widget<Fl_Group>(a.x, a.y, a.w, a.h - footer);
  table_ = add_widget<Daybook_table>(a.x, a.y, a.w, a.h - footer - text_h, main_window_, book_, read_only_,
                                     context_);
  table_->end();
  Fl_Group::current(upper);
  display_ = add_widget<Fl_Text_Display>(a.x, a.y + a.h - footer - text_h, a.w, text_h);
  display_->textfont(laf.font_);
  display_->textsize(laf.label_size_);
  display_->buffer(&buffer_);
  upper->resizable(table_);
  upper->end();
  Fl_Group::current(this);
  build_footer(a.x, a.y + a.h - footer, a.w, footer, help.widths);

  table_->on_updated = [this] {
    update_balance_text();
    note_change();
  };
  table_->on_files_dropped = [this] { files_added(); };
  table_->on_editing = [this] { edit_seen(); };
  // A read-only view takes no files either: attaching them would change
  // the book.
  table_->accepts_file_drops = !read_only_;

  resizable(upper);
  if (parent() != nullptr) resize(parent()->x(), parent()->y(), parent()->w(), parent()->h());
  set_print_headings();
  update_balance_text();
  logging::log_debug() << "Leave Daybook_panel ctor";
}

void Daybook_panel::build_footer(int x, int y, int w, int h, const int (&help_widths)[3]) {
  const Look_and_feel& laf = look_and_feel;
  auto* footer = add_widget<Button_group>(x, y, w, h);
  Place p(x + laf.margin_, y + laf.margin_, laf.spacing_, laf.widget_height_ + laf.margin_);
  if (read_only_) {
    if (book_.is_read_only()) {
      Widget_factory::create<Label>(&p, laf.width_40_, laf.widget_height_, "Regnskabet er skrivebeskyttet");
      p.new_row();
    }
    if (book_.is_closed()) Widget_factory::create<Label>(&p, laf.width_40_, laf.widget_height_, "Regnskabet er afsluttet");
    footer->end();
    return;
  }
  voucher_files_call_ = [this] { show_voucher_files(); };
  check_call_ = [this] { check_and_simulate(); };
  commit_call_ = [this] { commit_handler(false); };
  const Callback* const calls[3] = {&voucher_files_call_, &check_call_, &commit_call_};
  for (int i = 0; i < 3; ++i) {
    const Footer_button& b = footer_buttons[i];
    Widget_factory::create<Button>(&p, footer_button_width(b.label), laf.widget_height_, b.label, *calls[i],
                                   b.shortcut);
  }
  p.new_row();
  propose_button_ = Widget_factory::create<FLButton<Fl_Check_Button>>(
      &p, 2 * laf.width_40_, laf.widget_height_, "Foreslå samme bank/kasse konto som foregående post");
  propose_button_->value(context_.propose_same_account ? 1 : 0);
  propose_button_->callback_ = [this] { propose_same_account_changed(); };
  // Only the table takes the keyboard focus: the keys of the footer are its
  // buttons' shortcuts.
  propose_button_->clear_visible_focus();
  p.new_row();
  // The columns start at one height, however many lines each holds.
  const int help_h = y + h - laf.margin_ - p.y;
  for (int i = 0; i < 3; ++i)
    Widget_factory::create<Label>(&p, help_widths[i], help_h, key_help[i])
        ->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  footer->end();
}

Daybook_panel::~Daybook_panel() {
  Fl::remove_timeout(save_timeout, this);
  // A write still running is joined, and the book takes what it wrote, so
  // the book in memory is the book on disk; its failure leaves the book as
  // it was (the main window has saved what it could before).
  try {
    if (const std::optional<std::string> error = end_running_save())
      logging::log_error() << "saving the daybook of \"" << book_.get_name() << "\" failed: " << *error;
  } catch (...) {  // NOLINT(bugprone-empty-catch): the write has ended all the same
  }
  try {
    if (display_ != nullptr) display_->buffer(nullptr);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the buffer goes all the same
  }
  if (table_ != nullptr) {
    table_->on_updated = nullptr;
    table_->on_files_dropped = nullptr;
    table_->on_editing = nullptr;
  }
  check_call_ = nullptr;
  voucher_files_call_ = nullptr;
  commit_call_ = nullptr;
  if (propose_button_ != nullptr) propose_button_->callback_ = nullptr;
  // The children go before the buffer they show.
  clear();
}

void Daybook_panel::print() { table_->print_with_dialogue(); }

void Daybook_panel::save() {
  logging::log_debug() << "Daybook_panel::save(): read-only: " << (read_only_ ? "yes" : "no")
                       << ", dirty:" << (table_->dirty ? "yes" : "no")
                       << ", editing:" << (table_->editing() ? "yes" : "no");
  // A failed write left the table dirty: its lines are written now, and a
  // failure again is thrown to the caller.
  end_running_save();
  if (read_only_) return;
  // The text being typed in a cell is stored as Enter stores it: a change
  // like any other.
  table_->store_edit();
  if (!table_->dirty) return;
  book_.update_daybook(table_->lines_to_save());
  table_->dirty = false;
}

void Daybook_panel::note_change() {
  if (read_only_) return;
  const Daybook_autosave::Clock::time_point now = Daybook_autosave::Clock::now();
  const std::chrono::duration<double> wait = autosave_.changed(now) - now;
  arm_save_timer(std::max(wait.count(), 0.0));
}

void Daybook_panel::arm_save_timer(double seconds) {
  Fl::remove_timeout(save_timeout, this);
  Fl::add_timeout(seconds, save_timeout, this);
}

void Daybook_panel::save_timeout(void* panel) { static_cast<Daybook_panel*>(panel)->save_due(); }

namespace {
// How often the timer looks whether a write has ended.
constexpr double save_poll_seconds = 0.02;
// How often the timer looks at the text of a cell being typed in.
constexpr double edit_look_seconds = 0.5;
}  // namespace

void Daybook_panel::edit_seen() {
  if (read_only_ || Fl::has_timeout(save_timeout, this) != 0) return;
  arm_save_timer(edit_look_seconds);
}

void Daybook_panel::save_due() {
  if (read_only_) {
    autosave_.taken();
    return;
  }
  // The keys typed in a cell reach its editor, not the table: while one is
  // open, the timer looks at what it would store and counts a difference
  // from the last save as a change, saved with the lines as they are, the
  // editor left open.
  const bool editing = table_->editing();
  const bool edit_unsaved = editing && table_->edit_unsaved();
  if (edit_unsaved) autosave_.changed(Daybook_autosave::Clock::now());
  const auto look_again = [&](double seconds) {
    arm_save_timer(editing ? std::min(seconds, edit_look_seconds) : seconds);
  };
  if (!autosave_.pending()) {
    if (editing) arm_save_timer(edit_look_seconds);
    return;
  }
  const std::chrono::duration<double> wait = autosave_.due() - Daybook_autosave::Clock::now();
  if (wait.count() > 0) {
    look_again(wait.count());
    return;
  }
  if (!table_->dirty && !edit_unsaved) {
    autosave_.taken();
    if (editing) arm_save_timer(edit_look_seconds);
    return;
  }
  // A modal window or a menu runs its own loop inside some operation of the
  // view: the save waits for it. A write still running takes the lines of
  // its start; the later changes follow once it ended.
  if (save_running()) {
    arm_save_timer(save_poll_seconds);
    return;
  }
  if (Fl::modal() != nullptr || Fl::grab() != nullptr) {
    arm_save_timer(0.25);
    return;
  }
  try {
    start_save();
  } catch (const std::exception& e) {
    autosave_.taken();
    show_save_failure(failure_text_for_user(e));
  }
  if (table_->editing()) arm_save_timer(edit_look_seconds);
}

void Daybook_panel::start_save() {
  // Only the lines changed since the last save are copied here; the writing
  // thread copies the rest. The lines taken stay as they are until the next
  // save starts, which waits for this one.
  auto save = std::make_unique<Daybook_save>(book_.begin_daybook_save(table_->take_lines_to_save()));
  Daybook_save* writing = save.get();
  // The last save holds the lines the book let go: freeing a big daybook
  // is left to the writing thread too. Without a thread to be had, both are
  // done here when the poll ends the save.
  save_written_ = start_beside([writing, spent = std::shared_ptr<Daybook_save>(std::move(spent_save_))]() mutable {
    spent.reset();
    writing->write();
  });
  running_save_ = std::move(save);
  table_->dirty = false;
  autosave_.taken();
  Fl::add_timeout(save_poll_seconds, save_poll, this);
}

void Daybook_panel::save_poll(void* data) {
  auto* panel = static_cast<Daybook_panel*>(data);
  if (panel->save_written_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
    Fl::repeat_timeout(save_poll_seconds, save_poll, data);
    return;
  }
  panel->wait_for_running_save();
}

std::optional<std::string> Daybook_panel::end_running_save() {
  if (running_save_ == nullptr) return std::nullopt;
  Fl::remove_timeout(save_poll, this);
  std::optional<std::string> error;
  try {
    save_written_.get();
  } catch (const std::exception& e) {
    error = failure_text_for_user(e);
  } catch (...) {
    error = "ukendt fejl";
  }
  book_.end_daybook_save(*running_save_);
  spent_save_ = std::move(running_save_);
  if (error) {
    // The lines are still to be saved: with the next change, or when the
    // view is left.
    table_->dirty = true;
  } else {
    autosave_.saved();
  }
  return error;
}

void Daybook_panel::wait_for_running_save() {
  if (const std::optional<std::string> error = end_running_save()) show_save_failure(*error);
}

void Daybook_panel::show_save_failure(const std::string& error) {
  logging::log_error() << "saving the daybook of \"" << book_.get_name() << "\" failed: " << error;
  if (!autosave_.failed()) return;
  Fl_Widget* const typing_in = Fl::focus();
  show_error_message("Kassekladden kunne ikke gemmes",
                     "Kassekladden i regnskabet " + in_visible_quotes(book_.get_name()) + " kunne ikke gemmes:\n" +
                         error + "\n\nKolvaro prøver igen ved næste ændring.",
                     0);
  // The user goes on typing where the message interrupted: in the cell
  // still being typed in, or in the table.
  if (typing_in != nullptr && table_->editing() && table_->contains(typing_in))
    typing_in->take_focus();
  else
    table_->take_focus();
}

void Daybook_panel::set_print_headings() {
  table_->print_headings = {"Kassekladde", book_.get_name()};
}

void Daybook_panel::update_balance_text() {
  buffer_.text(
      daybook_balance_text(table_->imbalance(), table_->lines_with_errors(), table_->account_balances()).c_str());
}

std::string Daybook_panel::balance_text() const {
  char* text = const_cast<Fl_Text_Buffer&>(buffer_).text();
  std::string copy(text != nullptr ? text : "");
  std::free(text);
  return copy;
}

void Daybook_panel::files_added() {
  wait_for_running_save();
  const Daybook_table::Dropped_files drop = table_->take_dropped_files();
  const Transaction_or_invoice_number key =
      drop.voucher.is_valid() ? Transaction_or_invoice_number(drop.voucher.to_string()) : Transaction_or_invoice_number{};
  std::string report;
  for (const std::string& file : drop.files) {
    try {
      book_.add_daybook_voucher(key, file);
    } catch (const std::exception& e) {
      show_exception_message("Fejl ved tilføjelse af bilag", e);
      break;
    }
    report += in_visible_quotes(path_to_utf8(std::filesystem::path(file).filename())) + " tilføjet " +
              (key.is_valid() ? "til bilag " + key.to_string() + "\n" : std::string(" uden bilagsnummer\n"));
  }
  if (!report.empty()) show_information_message("Bilagsfiler tilføjet", report, 0);
  note_change();
}

void Daybook_panel::show_voucher_files() {
  wait_for_running_save();
  run_daybook_vouchers_dialogue(book_);
  // The voucher cells show which vouchers have files now.
  table_->take_focus();
  table_->redraw();
  note_change();
}

void Daybook_panel::propose_same_account_changed() {
  context_.propose_same_account = propose_button_ != nullptr && propose_button_->value() != 0;
}

// ---- Checking and posting

void Daybook_panel::check_and_simulate() {
  wait_for_running_save();
  try {
    const std::vector<Daybook_entry> lines = table_->lines_to_post();
    std::ostringstream warnings;
    const std::vector<Posting> postings = check_daybook(book_, lines, &warnings);
    bool ok = true;
    if (!warnings.str().empty()) run_warnings_dialogue(warnings.str(), ok);
    if (ok) {
      bool commit_requested = false;
      run_accounting_entries_dialogue("Kolvaro - " + book_.get_name() + " - Kassekladde posteret", book_, postings,
                                      &commit_requested);
      if (commit_requested) commit_handler(true);
    }
    table_->take_focus();
  } catch (const Journal::daybook_error& e) {
    show_posting_error(e.what());
    table_->take_focus();
    if (e.line_number > 0) table_->cursor_to(static_cast<std::int64_t>(e.line_number) - 1, 0);
  } catch (const std::exception& e) {
    show_posting_error(failure_text_for_user(e));
    table_->take_focus();
  }
}

void Daybook_panel::commit_handler(bool already_checked) {
  logging::log_debug() << "Daybook_panel::commit_handler";
  // Nothing else writes the book while it posts.
  wait_for_running_save();
  const std::vector<Daybook_entry> lines = table_->lines_to_post();
  bool posted = false;
  Daybook_vouchers::Record_set moved;
  std::string posting_time;
  try {
    std::optional<std::vector<Posting>> postings;
    bool go_on = true;
    if (!already_checked) {
      std::ostringstream warnings;
      postings = check_daybook(book_, lines, &warnings);
      if (!warnings.str().empty()) run_warnings_dialogue(warnings.str(), go_on);
    }
    if (go_on) {
      // The lines for the next period are built first: a chart without a
      // carried-result account refuses the posting before anything is
      // written, and they are written with the posting itself.
      std::vector<Daybook_entry> post_close;
      if (book_.is_closed()) {
        if (!postings) postings = check_daybook(book_, lines, nullptr);
        post_close = post_close_lines(book_, *postings);
      }
      trace_point();
      posting_time = to_user_text(now());
      const Hourglass_cursor wait;
      book_.commit_daybook_and_vouchers(lines, book_.get_daybook_vouchers(), post_close, posted, moved);
      trace_point();
    }
  } catch (const std::exception& e) {
    if (posted) {
      logging::log_debug() << "Daybook_paned::commit_handler: failure during voucher commit" << e.what();
      show_error_message("Ikke alle bilagsfiler blev overført",
                         std::string("Der var et problem under overførsel af bilagsfiler\n"
                                     "Ikke alle filer blev overført til bogføringen\n"
                                     "Følgende fejl registreredes:\n") +
                             failure_text_for_user(e),
                         0);
    } else {
      logging::log_debug() << "Daybook_panel::commit_handler: daybook not committed " << e.what();
      show_error_message("Kassekladden kunne ikke bogføres",
                         std::string("Fejl ved bogføring af kassekladde:\n") + failure_text_for_user(e), 0);
    }
  }
  if (posted) {
    int answer = 0;
    run_choice_dialogue("Kolvaro", "Udskriv den bogførte kassekladde?", "Ja (Enter)", "&Nej", "", &answer, "?",
                        look_and_feel.information_icon_colours_, 0);
    // The rest of the daybook starts afresh, at its first line.
    context_ = Daybook_panel_context{};
    if (answer == 1) {
      table_->print_headings = {"Kladdeposter bogført " + posting_time, book_.get_name()};
      table_->load(lines, true, posted_voucher_files_text(moved));
    }
    table_->load(book_.get_daybook(), false, std::string());
    set_print_headings();
  }
  trace_point();
  // The cursor starts afresh. The choice to propose the bank/cash account
  // is the user's: only a posting that went through resets it (with the
  // rest of the view state), and the check box always shows the choice in
  // force.
  const bool propose_same_account = !posted && context_.propose_same_account;
  context_ = Daybook_panel_context{};
  context_.propose_same_account = propose_same_account;
  if (propose_button_ != nullptr) propose_button_->value(propose_same_account ? 1 : 0);
  table_->take_focus();
  if (!book_.get_post_close_entries().empty()) post_deferred_call([&window = main_window_] { window.show_daybook(); });
}

}  // namespace sarnik
