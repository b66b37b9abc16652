/*
 * Collects a name, a financial year and a chart source, and creates a new book from them in the
 * caller's slot. The constructor empties the slot and builds the fields; the OK button leads
 * through ok_handler to create_book, which checks the fields, gets a path from chart_file, reads
 * the files and assigns the slot as its last act before hiding. Errors travel as exceptions up to
 * ok_handler, so a failed attempt leaves the slot empty and the window open for another try.
 */
#include "kolvaro_gui/books/new_book_dialogue.hpp"

#include <stdexcept>
#include <string>

#include "foundation/logging.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/vat_codes.hpp"
#include "kolvaro_gui/books/choice_widget.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/books/field_refusal.hpp"
#include "kolvaro_gui/books/list_chooser.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// Measured in bytes of UTF-8, so a letter such as "ø" counts twice: 50 of them still pass, 51 are
// refused.
constexpr std::size_t longest_name_bytes = 100;

}  // namespace

New_book_dialogue::New_book_dialogue(const Kolvaro_installation_files& installation_files,
                                     const General_settings& general_settings,
                                     const Temporary_settings& temporary_settings, Kolvaro_user_files& user_files,
                                     Book& book)
    : Dialogue_window(look_and_feel.dialogue_width_, 8 * look_and_feel.vertical_spacing_, "Opret nyt regnskab", -1.0),
      installation_files_(installation_files),
      general_settings_(general_settings),
      temporary_settings_(temporary_settings),
      user_files_(user_files),
      standard_charts_(installation_files),
      book_(book) {
  entry_trace("New_book_dialogue::New_book_dialogue");
  // The standard charts were loaded in the initialiser list, so if that throws, the caller's book
  // has not been emptied yet.
  book_ = Book();
  // The widgets below are handed the addresses of these members, so the callbacks belong to the
  // dialogue and must not be locals.
  cancel_call_ = [this] { hide(); };
  ok_call_ = [this] { ok_handler(); };
  check_dates_call_ = [this] { check_dates(); };

  const Look_and_feel& laf = look_and_feel;
  const int label_w = laf.label_width_;
  const int h = laf.widget_height_;
  Place place(work_area.x, work_area.y, laf.spacing_, laf.vertical_spacing_);
  Widget_factory::create<Label>(&place, label_w, h, "Regnskabsnavn");
  name_field_ = Widget_factory::create<any_input_field>(&place, 2 * laf.width_25_, h, nullptr);
  place.new_row();
  Widget_factory::create<Label>(&place, label_w, h, "Startdato");
  start_date_field_ = Widget_factory::create<date_input_field>(&place, laf.short_field_width_, h, &check_dates_call_);
  place.new_row();
  Widget_factory::create<Label>(&place, label_w, h, "Slutdato");
  end_date_field_ = Widget_factory::create<date_input_field>(&place, laf.short_field_width_, h, &check_dates_call_);
  place.new_row();
  Widget_factory::create<Label>(&place, label_w, h, "Kontoplan");
  chart_choice_ = create_choice(&place, 2 * laf.width_25_, h);
  // chart_file tells the sources apart by position alone: the standard charts must come first,
  // then the copy from another book, then the user's own file.
  for (const std::string& label : standard_charts_.labels()) add_choice_item(*chart_choice_, label);
  add_choice_item(*chart_choice_, "-- Kopiér kontoplan fra et eksisterende regnskab --");
  add_choice_item(*chart_choice_, "-- Indlæs egen kontoplan fra fil (LÆS VEJLEDNINGEN FØRST!) --");
  chart_choice_->value(0);
  place.new_row();
  place.new_row();
  Widget_factory::create<Cancel_button>(&place, label_w, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<OK_button>(&place, label_w, h, &ok_call_);
  end();
}

void New_book_dialogue::check_dates() {
  // Refreshing judges each field by itself and sets its colours, so it has to come before the
  // comparison, which may then override both.
  refresh_input_field(*start_date_field_);
  refresh_input_field(*end_date_field_);
  const Simple_date start = start_date_field_->value();
  const Simple_date end = end_date_field_->value();
  // Equal dates count as wrong too. While either date is unset, only the fields' own judgement
  // shows.
  if (start.is_set() && end.is_set() && !(start < end)) {
    start_date_field_->set_colour(look_and_feel.error_colours_);
    end_date_field_->set_colour(look_and_feel.error_colours_);
  }
}

// Turns the position in the choice into a path. With three standard charts, 0 to 2 are those
// charts, 3 asks for another book and 4 asks for a file; a choice with nothing selected (-1) is
// treated as 0.
std::filesystem::path New_book_dialogue::chart_file(std::optional<Book_owner>& other_book) {
  const int chosen = chart_choice_->value();
  const int standard_count = static_cast<int>(standard_charts_.names().size());
  if (chosen < standard_count) return standard_charts_.get_path(static_cast<std::size_t>(chosen < 0 ? 0 : chosen));
  if (chosen == standard_count) {
    const std::string name =
        select_from_list("Hvilket regnskab skal kontoplan kopieres fra?", user_files_.get_book_names());
    if (name.empty()) return {};
    // Constructed in the caller's optional rather than in a local, so that the lock outlasts this
    // function and still holds while the caller reads the chart.
    other_book.emplace(user_files_, name);
    return chart_of_accounts_file_path(other_book->get_folder());
  }
  return choose_file_to_open("Vælg egen kontoplan", "csv-fil i utf8 format\t*.csv", {});
}

// Each refusal leaves by an exception after noting its field in `fault_field`, so the later checks
// can rely on the earlier ones.
void New_book_dialogue::create_book(generic_input_field*& fault_field) {
  const std::string name = name_field_->input_->value();
  const Simple_date start = start_date_field_->value();
  const Simple_date end = end_date_field_->value();
  if (name.empty()) refuse_field(fault_field, name_field_, "Regnskabet skal have et navn");
  if (name.size() > longest_name_bytes)
    refuse_field(fault_field, name_field_, "Regnskabets navn er temmelig langt - brug venligst et kortere navn");
  if (!start.is_set()) refuse_field(fault_field, start_date_field_, "Ugyldig startdato");
  if (!end.is_set()) refuse_field(fault_field, end_date_field_, "Ugyldig slutdato");
  // Both dates are known to be set here. A year from 2026-01-01 to 2026-01-01 is refused, since
  // the end must be strictly later.
  if (!(start < end)) refuse_field(fault_field, end_date_field_, "Slutdato skal være senere end startdato");

  // The other book's lock is held until its chart is read.
  std::optional<Book_owner> other_book;
  const std::filesystem::path chart_path = chart_file(other_book);
  // The user backed out of choosing a book or a file. That is no error, so it returns without a
  // message and without hiding.
  if (chart_path.empty()) return;
  const Customers customers;
  const Vat_codes vat_codes = read_vat_codes_file(installation_files_.get_vat_codes_file());
  const Layout chart = read_layout_file(chart_path);
  // Checked before the book is created, so an unsuitable chart leaves no new book behind.
  check_chart_for_new_book(chart);
  // The slot is assigned only once creation has returned; an exception from it leaves the slot as
  // the constructor emptied it. The new book starts without customers and invoices.
  book_ = Book::create_new_book(user_files_, general_settings_, temporary_settings_, name, start, end, chart,
                                vat_codes, {}, customers, {}, Invoices{}, Debtor_accounting_data{}, {});
  logging::log_debug() << "New_book_dialogue: created \"" << book_.get_name() << '"';
  hide();
}

void New_book_dialogue::ok_handler() {
  entry_trace("New_book_dialogue::ok_handler");
  generic_input_field* fault_field = nullptr;
  try {
    create_book(fault_field);
  } catch (const std::exception& e) {
    show_exception_message("Fejl ved oprettelse af regnskab", e);
    // `fault_field` is still null when the failure came from a file or from the creation itself;
    // the focus is then left alone.
    if (fault_field != nullptr) fault_field->take_focus();
  }
}

}  // namespace sarnik
