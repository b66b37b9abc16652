/*
 * Builds the balance view and moves the user's choices between its widgets and the shared
 * Balance_panel_context. The date fields, check boxes and Enter lead to update, which stores the
 * widgets' values in the context, replaces the table if the column layout changed, and then lets
 * the table refill itself from the context. The table writes its cursor into that same context, so
 * the constructor and update keep cursor values aside while widgets are made or replaced. The ERST
 * overview takes its period from the context too, so it covers the last period that update
 * accepted.
 */
#include "kolvaro_gui/accounts/balance_panel.hpp"

#include <FL/Fl.H>

#include <exception>
#include <sstream>

#include "foundation/logging.hpp"
#include "kolvaro_gui/accounts/erst_report_dialogue.hpp"
#include "kolvaro_gui/accounts/erst_reporting.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

const char* const erst_warning =
    "Hvis du opretter en indberetningsfil skal du være helt sikker på,\n"
    "at sammenhængen mellem konti i din kontoplan og ERST-kontoplanen\n"
    "er rigtigt opsat.\n"
    "\n"
    "Gennemse omhyggeligt oversigten! Hvis sammenhængen mellem dine konti\n"
    "og ERST-konti ikke er rigtig, så ret ERST-kontonumre i kontoplanen.\n"
    "\n";

const char* const erst_failure_title = "ERST-oversigt kan ikke genereres";

std::string period_text(const Balance_panel_context& context) {
  return "for perioden " + context.from.to_string() + " til " + context.to.to_string();
}

}  // namespace

// The callbacks are filled before the widgets are made, because the fields, buttons and key labels
// get their addresses while the check boxes and the table get copies. The panel keeps references
// to the main window, the book and the context, so all three must outlive it.
Balance_panel::Balance_panel(Main_window_requests& main_window, const Book& book, Balance_panel_context& context)
    : main_window_(main_window), book_(book), context_(context) {
  logging::log_trace() << "sarnik::Balance_panel::Balance_panel, file " << __FILE__ << ", line " << __LINE__ << ' ';
  if (!context_.from.is_set()) context_.from = book_.get_start_date();
  if (!context_.to.is_set()) context_.to = book_.get_end_date();
  // cursor_moved in the table overwrites these two, so they are kept while the widgets are built
  // and put back before update does the first fill.
  const std::int64_t saved_row = context_.cursor_row;
  const std::int64_t saved_column = context_.cursor_column;

  update_call_ = [this] { update(); };
  whole_year_call_ = [this] { whole_year(); };
  show_account_call_ = [this] { show_account_handler(); };
  auditor_setting_call_ = [this] { auditor_setting(); };
  copy_all_call_ = [this] { copy_all(); };
  erst_mapping_call_ = [this] { erst_mapping(); };

  const Look_and_feel& laf = look_and_feel;
  // Four rows of controls, as three take the view's usual button area.
  const int controls_h = laf.button_area_height_ + laf.vertical_spacing_;
  const int table_h = work_area.h - controls_h;
  table_ = make_table(work_area.x, work_area.y, work_area.w, table_h);

  auto* controls = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, controls_h);
  Place place;
  const int h = laf.widget_height_;
  // Row 1: the period and the buttons.
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Fra dato:");
  from_field_ = Widget_factory::create<date_input_field>(&place, laf.button_width_, h, &update_call_);
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Til dato:");
  to_field_ = Widget_factory::create<date_input_field>(&place, laf.button_width_, h, &update_call_);
  Widget_factory::create<Button>(&place, laf.button_width_, h, "h&ele året", &whole_year_call_);
  Widget_factory::create<Button>(&place, laf.button_width_, h, "Vis &konto", &show_account_call_);
  Widget_factory::create<Button>(&place, laf.button_width_, h, "Kopiér &alt", &copy_all_call_);
  place.new_row();
  // Rows 2 and 3: the layout.
  show_all_box_ = make_check_box(place, laf.width_50_, "Vis alle konti - også konti uden posteringer",
                                 context_.show_all_accounts);
  signed_box_ = make_check_box(place, laf.width_40_, "Vis bevægelse og saldo med fortegn", context_.signed_amounts);
  hide_movement_box_ = make_check_box(place, laf.width_25_, "Vis ikke bevægelse", context_.hide_movement);
  place.new_row();
  blank_line_box_ = make_check_box(place, laf.width_50_, "Blank linje efter sumkonti",
                                   context_.blank_line_after_sum_accounts);
  hide_text_and_sums_box_ = make_check_box(place, laf.width_40_, "Vis ikke tekst- og sumkonti",
                                           context_.hide_text_and_sum_accounts);
  place.new_row();
  // Row 4: the keys.
  Widget_factory::create<Active_label>(&place, laf.width_50_, h, "F12: 'revisorindstilling' + kopiér alt",
                                       &auditor_setting_call_, FL_F + 12);
  Widget_factory::create<Active_label>(&place, laf.width_40_, h, "F11: vis tilsvarende ERST-konti",
                                       &erst_mapping_call_, FL_F + 11);
  controls->end();
  wrap_rows_under(*controls, *table_, work_area.x + work_area.w);

  from_field_->set_text(context_.from.to_string());
  to_field_->set_text(context_.to.to_string());

  end();
  resizable(table_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  context_.cursor_row = saved_row;
  context_.cursor_column = saved_column;
  table_->take_focus();
  // The first fill takes the same path as later ones. The boxes were just set from the context, so
  // update finds the layout unchanged and keeps the table made above.
  update();
}

Balance_table* Balance_panel::make_table(int x, int y, int w, int h) {
  return add_widget<Balance_table>(x, y, w, h, book_, context_, show_account_call_);
}

// Setting the value does not run the callback, so auditor_setting can set five boxes and still
// refill the table once.
FLButton<Fl_Check_Button>* Balance_panel::make_check_box(Place& place, int width, const char* label, bool value) {
  auto* box = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, width, look_and_feel.widget_height_, label);
  box->callback_ = update_call_;
  box->value(value ? 1 : 0);
  return box;
}

// Enter is taken here before Panel sees it, and returning 1 tells FLTK that the event is used up.
// With Ctrl or Alt held the key goes to Panel instead; Shift makes no difference.
int Balance_panel::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && Fl::event_state(FL_CTRL | FL_ALT) == 0) {
    update();
    return 1;
  }
  return Panel::handle(event);
}

void Balance_panel::print() { table_->print_with_dialogue(); }

void Balance_panel::update() {
  refresh_input_field(*from_field_);
  refresh_input_field(*to_field_);
  // Leaving before the context is touched keeps its options and period together as one set: a box
  // changed beside an invalid date is not stored either.
  if (!from_field_->is_valid() || !to_field_->is_valid()) return;

  const bool old_signed = context_.signed_amounts;
  const bool old_hide_movement = context_.hide_movement;
  const std::int64_t cursor_column = context_.cursor_column;

  context_.show_all_accounts = show_all_box_->value() != 0;
  context_.signed_amounts = signed_box_->value() != 0;
  context_.hide_movement = hide_movement_box_->value() != 0;
  context_.blank_line_after_sum_accounts = blank_line_box_->value() != 0;
  context_.hide_text_and_sum_accounts = hide_text_and_sums_box_->value() != 0;
  context_.from = from_field_->value();
  context_.to = to_field_->value();

  // The columns are fixed when a table is made: a new layout needs a new table.
  if (context_.signed_amounts != old_signed || context_.hide_movement != old_hide_movement) {
    // Position and child index are read while the old table still exists, so that the new one
    // lands in the same place.
    const int x = table_->x();
    const int y = table_->y();
    const int w = table_->w();
    const int h = table_->h();
    const int index = find(table_);
    remove_widget(this, &table_);
    Fl_Group* const saved = Fl_Group::current();
    Fl_Group::current(this);
    table_ = make_table(x, y, w, h);
    Fl_Group::current(saved);
    insert(*table_, index);
    // The resizable was the removed table, so the panel must be pointed at the new one.
    resizable(table_);
  }
  // Comes after the replacement because the headings belong to the table object, and after the
  // dates are stored because the headings name the period.
  set_print_headings();

  std::ostringstream title;
  title << "Kolvaro - " << book_.get_name() << " - Resultat og balance " << period_text(context_);
  set_window_title_from_stream(this, title);

  context_.cursor_column = cursor_column;
  table_->display();
  table_->take_focus();
  redraw();
}

void Balance_panel::set_print_headings() {
  table_->print_headings = {"Resultat og balance " + period_text(context_), book_.get_name()};
}

void Balance_panel::whole_year() {
  from_field_->set_text(book_.get_start_date().to_string());
  to_field_->set_text(book_.get_end_date().to_string());
  update();
}

void Balance_panel::show_account_handler() {
  logging::log_debug() << "Balance_panel::show_account_handler entry";
  const Account_description account = book_.get_layout().get(context_.cursor_account);
  logging::log_debug() << "Balance_panel::show_account_handler account " << context_.cursor_account.to_string();
  if (account.is_regular_account()) {
    logging::log_debug() << "Balance_panel::show_account_handler calling dispatcher";
    // Posted, so that it runs after this handler has returned. The lambda holds the main window
    // and a copy of the number but not this, so it does not need the panel to exist by then.
    Main_window_requests& main_window = main_window_;
    const Account_number number = account.number;
    post_deferred_call([&main_window, number] { main_window.show_account_number(number); });
  }
  logging::log_debug() << "Balance_panel::show_account_handler exit";
}

// Sets the boxes and not the context, because update would overwrite the context from the boxes.
// copy_all has to follow update, which may have put a new table in table_.
void Balance_panel::auditor_setting() {
  show_all_box_->value(1);
  signed_box_->value(1);
  hide_movement_box_->value(1);
  blank_line_box_->value(0);
  hide_text_and_sums_box_->value(1);
  update();
  table_->copy_all();
  table_->take_focus();
}

void Balance_panel::copy_all() {
  table_->copy_all();
  table_->take_focus();
}

// Starts from an empty mapping on each call and stops at the first step that fails: accounts with
// errors, then records that cannot be made, then a warning that is not accepted.
void Balance_panel::erst_mapping() {
  ERST_mapping mapping(program_erst_chart);
  const std::string errors = add_book_balances(book_, context_.from, context_.to, mapping);
  if (!errors.empty()) {
    show_error_message(erst_failure_title, errors, 0);
    return;
  }
  logging::log_trace() << "sarnik::Balance_panel::erst_mapping, file " << __FILE__ << ", line " << __LINE__ << ' ';
  ERST_records records;
  try {
    records = get_account_records(mapping);
  } catch (const std::exception& e) {
    show_exception_message(erst_failure_title, e);
    return;
  }
  const std::string title = "Kolvaro - " + book_.get_name() + " - ERST format " + period_text(context_);
  // Only 2, the answer of the second button, goes on; any other result ends here without the
  // dialogue.
  if (ask_question(erst_warning, "Nej, fortryd", "&Ja, det er forstået", "", 0) != 2) return;
  run_dialogue<ERST_report_dialogue>([](ERST_report_dialogue&) {}, book_, title, records);
}

}  // namespace sarnik
