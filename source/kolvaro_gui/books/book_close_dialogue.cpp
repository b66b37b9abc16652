/*
 * Builds the year-end dialogue from the closing book and carries out the close when the user
 * presses OK. The constructor does the refusable work first, then lays out the fields and takes
 * their first values. After that check_period copies the name and end date from the fields into
 * members, and close works from those members alone. Refusals travel as exceptions up to
 * ok_handler, which reports them and leaves the window open.
 */
#include "kolvaro_gui/books/book_close_dialogue.hpp"

#include <stdexcept>

#include "foundation/logging.hpp"
#include "foundation/quoting.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/books/field_refusal.hpp"
#include "kolvaro_gui/books/year_end_close.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

constexpr const char* failure_title = "Fejl ved afslutning af regnskab";

}  // namespace

// The height of five row spacings matches the five rows laid out below: label, name, start date,
// end date and buttons.
Book_close_dialogue::Book_close_dialogue(Kolvaro_user_files& user_files, const General_settings& general_settings,
                                         const Temporary_settings& temporary_settings, Book& closing, Book& new_book,
                                         const std::string& title)
    : Dialogue_window(look_and_feel.dialogue_width_, 5 * look_and_feel.vertical_spacing_, title, -1.0),
      user_files_(user_files),
      general_settings_(general_settings),
      temporary_settings_(temporary_settings),
      closing_(closing),
      new_book_(new_book) {
  entry_trace("Book_close_dialogue::Book_close_dialogue");
  cancel_call_ = [this] { hide(); };
  ok_call_ = [this] { ok_handler(); };
  check_period_call_ = [this] { check_period(); };
  result_account_ = closing_.get_result_account();
  carried_result_account_ = closing_.get_carried_result_account();
  // The next period follows without a gap: a book ending on 31 December 2023 gives a start date of
  // 1 January 2024.
  start_date_ = closing_.get_end_date();
  start_date_.add_days(1);
  // Emptied before the check, so a refusal from there on leaves the caller with an empty book
  // rather than an earlier one.
  new_book_ = Book();
  check_book_can_be_closed(closing_);

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  Place place(work_area.x, work_area.y, laf.spacing_, laf.vertical_spacing_);
  add_new_book_name_label(place.x, place.y, laf.width_50_, h);
  place.new_row();
  name_field_ = Widget_factory::create<any_input_field>(&place, laf.width_50_, h, nullptr);
  name_field_->set_text(closing_.compose_new_book_name());
  place.new_row();
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Startdato");
  start_date_field_ = Widget_factory::create<date_input_field>(&place, laf.short_field_width_, h, nullptr);
  start_date_field_->set_text(start_date_.to_string());
  start_date_field_->set_read_only(true);
  place.new_row();
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Slutdato");
  end_date_field_ =
      Widget_factory::create<date_input_field>(&place, laf.short_field_width_, h, &check_period_call_);
  end_date_field_->set_text(proposed_end_date(closing_.get_end_date()).to_string());
  place.new_row();
  Widget_factory::create<Cancel_button>(&place, laf.label_width_, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<OK_button>(&place, laf.label_width_, h, &ok_call_);
  end();
  // Gives new_name_ and end_date_ the proposed values, and marks the end date at once should it
  // not fit.
  check_period();
}

void Book_close_dialogue::add_new_book_name_label(int x, int y, int w, int h) {
  add_widget<Label>(x, y, w, h, "Navn på det ny regnskab for næste periode:");
}

void Book_close_dialogue::check_period() {
  refresh_input_field(*end_date_field_);
  new_name_ = name_field_->input_->value();
  end_date_ = end_date_field_->value();
  // An end date equal to the start date counts as wrong too. An unset date is not coloured here,
  // but close refuses it.
  if (end_date_.is_set() && !(start_date_ < end_date_)) end_date_field_->set_colour(look_and_feel.error_colours_);
}

void Book_close_dialogue::close(generic_input_field*& fault_field) {
  // The name field has no callback, so new_name_ may be older than what is typed; reading both
  // fields again makes the tests below see the present input.
  check_period();
  if (!end_date_.is_set() || !(start_date_ < end_date_)) refuse_field(fault_field, end_date_field_, "Ugyldig slutdato");
  if (new_name_.empty()) refuse_field(fault_field, name_field_, "Det nye regnskab skal have et navn");
  std::string close_failure;
  // The slot is assigned only when close_book returns. If it throws, the slot stays as the
  // constructor left it and the dialogue stays open for another attempt.
  new_book_ = close_book(user_files_, general_settings_, temporary_settings_, closing_, result_account_,
                         carried_result_account_, new_name_, start_date_, end_date_, close_failure);
  // Shown here instead of thrown, because the next book already exists: an exception would skip
  // hide() and leave an OK button that starts the close again.
  if (!close_failure.empty())
    show_error_message(failure_title,
                       "Regnskabet " + in_visible_quotes(new_book_.get_name()) + " er oprettet, men regnskabet " +
                           in_visible_quotes(closing_.get_name()) + " kunne ikke afsluttes:\n" + close_failure,
                       0);
  hide();
}

void Book_close_dialogue::ok_handler() {
  entry_trace("Book_close_dialogue::ok_handler");
  generic_input_field* fault_field = nullptr;
  try {
    close(fault_field);
  } catch (const std::exception& e) {
    logging::log_error() << failure_title << ": " << e.what();
    show_exception_message(failure_title, e);
    // Stays null when the failure came from close_book rather than from a field, and the focus is
    // then left alone.
    if (fault_field != nullptr) fault_field->take_focus();
  }
}

}  // namespace sarnik
