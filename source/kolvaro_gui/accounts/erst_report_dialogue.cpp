/*
 * Shows the ERST records in a table and writes them to a report file on request. The dialogue owns
 * the records: it builds the table from them once, and write_report passes the same records to
 * write_erst_report_file, so the file matches what is on screen. Nothing changes them in between,
 * which is why the file can be written again.
 */
#include "kolvaro_gui/accounts/erst_report_dialogue.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/logging.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const write_failure_title = "Fejl ved oprettelse af indberetningsfil";

// At most nine tenths of the available screen width: where that is 1000 the limit is 900, however
// large the configured width.
int dialogue_width() { return std::min(look_and_feel.wide_dialogue_width_, Fl::w() * 9 / 10); }
int dialogue_height() { return std::max(look_and_feel.dialogue_height_, look_and_feel.main_window_height_); }

}  // namespace

// The six columns follow the cell order of erst_overview_rows, so a change to one must be made in
// the other.
ERST_reporting_table::ERST_reporting_table(int x, int y, int w, int h, const ERST_records& records)
    : General_display_table(x, y, w, h, 6, 2) {
  const Look_and_feel& laf = look_and_feel;
  row_header(1);
  row_header_width(laf.text_width(5));
  set_column_data(0, "ERST", "konto", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(1, "ERST", "kontonavn", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(2, "konto", "", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(3, "kontonavn", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(4, "saldo", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  set_column_data(5, "ERST", "saldo", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  for (const std::vector<std::string>& row : erst_overview_rows(records)) add_row(row);
  fit_columns();
  if (rows() > 0) cursor_to(0, 0);
}

ERST_report_dialogue::ERST_report_dialogue(const Book& book, const std::string& title, ERST_records records)
    : Dialogue_window(dialogue_width(), dialogue_height(), title, -1.0), book_(book), records_(std::move(records)) {
  const Look_and_feel& laf = look_and_feel;
  write_report_call_ = [this] { write_report(); };
  hide_call_ = [this] { hide(); };
  const int table_h = work_area.h - laf.button_area_height_;
  table_ = add_widget<ERST_reporting_table>(work_area.x, work_area.y, work_area.w, table_h, records_);
  table_->print_headings = {title};
  // The table is an FLTK group, and a new group makes itself current; without this line the
  // buttons could end up inside it.
  Fl_Group::current(this);
  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  place.new_row();
  Widget_factory::create<Button>(&place, laf.width_50_, laf.widget_height_,
                                 "Kopiér ovenstående og opret csv-fil til indberetning (F12)", &write_report_call_)
      ->shortcut(FL_F + 12);
  Widget_factory::create<Cancel_button>(&place, laf.button_width_, laf.widget_height_, "Tilbage (Esc)", &hide_call_);
  buttons->end();
  resizable(table_);
  end();
  table_->take_focus();
}

void ERST_report_dialogue::write_report() {
  // A closed book skips the question. For an open one only 3, the third button, goes on; any other
  // result stops before anything is copied.
  if (!book_.is_closed() &&
      ask_question("Du er ved at oprette en indberetningsfil\nfor et regnskab, der ikke er afsluttet.", "",
                   "&Nej hov, det er en fejl (Esc)", "&Ja, det er meningen", 0) != 3)
    return;
  // Copied before the file is chosen, so the clipboard has the table even when the user then
  // cancels.
  table_->copy_all();
  std::filesystem::path path;
  try {
    path = choose_file_to_save("Vælg navn og placering for indberetningsfil - OBS: SKAL hedde '.csv' til efternavn",
                               "csv-fil\t*.csv", proposed_report_file_name(now(), book_.get_name()), ".csv", {});
  } catch (const std::exception& e) {
    show_exception_message(write_failure_title, e);
    return;
  }
  // An empty path means that no file was chosen.
  if (path.empty()) return;
  // Only a warning: the writing below goes on. The test is exact, so 'rapport.CSV' is warned about
  // as well.
  if (!has_report_extension(path))
    show_error_message("Uhensigtsmæssigt filnavn",
                       "Du har valgt filnavnet '" + path.string() + "'\nDette filnavn slutter ikke på '.csv', "
                           "hvilket gør, at " + erst_reporting_portal + " formentlig ikke kan\n"
                           "genkende filen som en csv-fil.",
                       0);
  try {
    write_erst_report_file(path, records_);
  } catch (const std::exception& e) {
    logging::log_error() << "ERST_report_dialogue::write_report: " << e.what();
    show_exception_message(write_failure_title, e);
  }
}

}  // namespace sarnik
