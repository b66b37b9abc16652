/*
 * Lists the book's voucher records in a table and shows or exports copies of the files behind
 * them. The table keeps rows_records in step with its rows, so a row index from the cursor or the
 * selection finds its record. Panel and table share one context by reference: the panel writes the
 * wanted voucher into it before it builds the table, whose constructor fills the rows and places
 * the cursor. Showing and exporting both compare a file with its checksum before it is copied.
 */
#include "kolvaro_gui/daybook/vouchers_panel.hpp"

#include <FL/Fl.H>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/logging.hpp"
#include "foundation/open_file.hpp"
#include "foundation/quoting.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

namespace fs = std::filesystem;

// ---- The table

Vouchers_table::Vouchers_table(int x, int y, int w, int h, const Book& book, Vouchers_panel_context& context,
                               Callback show, Callback export_selected)
    : Expanding_input_table(x, y, w, h, 2, 2),
      book_(book),
      context_(context),
      show_action_(std::move(show)),
      export_action_(std::move(export_selected)) {
  // cursor_moved overwrites the context through the reference, so a cursor move during the set-up
  // would lose the wanted voucher and cell. The copy is put back just before the fill.
  const Vouchers_panel_context entry = context;
  // The order must match the enum Item, since context_menu_items picks entries by those values.
  items_ = {context_menu_item("&Vis fil", &show_action_), context_menu_item("&Eksportér fil", &export_action_, FL_MENU_DIVIDER),
            context_menu_item("&Eksportér valgte filer", &export_action_, FL_MENU_DIVIDER)};
  col_header(1);
  col_resize(1);
  col_resize_min(20);
  row_header(0);
  const Look_and_feel& laf = look_and_feel;
  set_column_data(0, "bilags-", "nummer", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(1, "filnavn", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_auto_fit_column(1);
  double_click_action = show_action_;
  print_headings = {"Oversigt over bilagsfiler", book.get_name()};
  context_ = entry;
  update_table();
}

void Vouchers_table::update_table() {
  // Taken before the rows go: a cursor move during the refill replaces the context and would drop
  // the position voucher before it is used.
  const Vouchers_panel_context kept = context_;
  remove_rows(0, number_rows);
  rows_records.clear();
  std::int64_t found = -1;
  for (const Voucher_record& record : book_.get_vouchers().voucher_list()) {
    // Only the first match counts. A voucher with files on rows 4, 5 and 6 gives 4, as `found` is
    // no longer negative after that.
    if (found < 0 && kept.position_voucher.is_valid() && record.transaction_number == kept.position_voucher)
      found = static_cast<std::int64_t>(rows_records.size());
    // The row and its record are added together; current_record and selected_records rely on equal
    // indexes in both.
    add_row({record.transaction_number.to_string(), record.filename});
    rows_records.push_back(record);
  }
  fit_columns();
  if (number_rows > 0) {
    // The first cell is the fallback when the position voucher has no file in the list. A kept
    // cell is clamped, as the list may have become shorter: kept row 12 with 5 rows left gives row
    // 4.
    cursor_to(0, 0);
    if (!kept.position_voucher.is_valid())
      cursor_to(std::clamp<std::int64_t>(kept.cursor_row, 0, number_rows - 1),
                std::clamp<std::int64_t>(kept.cursor_column, 0, number_columns - 1));
    else if (found >= 0)
      cursor_to(found, 0);
    // The kept cell is where the cursor now stands, so the file keys show is
    // the one the user sees marked, also before the first cursor move.
    const Table_selection s = internal_get_selection();
    context_.cursor_row = s.sr;
    context_.cursor_column = s.sc;
  }
  redraw();
}

Vouchers::Record_set Vouchers_table::selected_records() {
  return selected_rows_of<Vouchers::Record_set>(*this, rows_records);
}

// Goes by the context's cursor row, not the widget's. An empty list leaves an old row in the
// context, so the range check is needed: row 3 with no rows gives an empty record.
Voucher_record Vouchers_table::current_record() const {
  if (context_.cursor_row < 0 || context_.cursor_row >= static_cast<std::int64_t>(rows_records.size())) return {};
  return rows_records[static_cast<std::size_t>(context_.cursor_row)];
}

// row_end is one past the last selected row, so rows 4 to 5 mean a single file. Both export
// entries run the same action; the selection only decides which label is shown.
std::vector<Fl_Menu_Item> Vouchers_table::context_menu_items(const Table_position&, const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items{items_[show_item]};
  items.push_back(items_[selection.row_end - selection.row_begin == 1 ? export_item : export_selected_item]);
  items.push_back(menu_items[select_all_item]);
  items.push_back(menu_items[copy_item]);
  return items;
}

// The voucher is replaced by an invalid one, so a later refill returns to the cell the user moved
// to instead of jumping back to the voucher first asked for.
void Vouchers_table::cursor_moved(std::int64_t row, std::int64_t column) {
  context_ = Vouchers_panel_context{Transaction_or_invoice_number{}, row, column};
}

bool Vouchers_table::handle_print_key() {
  print_with_dialogue();
  return true;
}

// ---- The panel

Vouchers_panel::Vouchers_panel(Book& book, Vouchers_panel_context& context, const Transaction_or_invoice_number& voucher)
    : book_(book), context_(context) {
  // Must come before the table is created, because its constructor already places the cursor from
  // the context. An invalid voucher changes nothing, and the kept cell then decides.
  if (voucher.is_valid()) context_.position_voucher = voucher;
  // Assigned before the table is made, since it takes its callbacks by value and would not see a
  // later assignment.
  show_file_call_ = [this] { show_file_handler(); };
  export_selected_call_ = [this] { export_selected_handler(); };
  export_all_call_ = [this] { export_all_handler(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_height = work_area.h - laf.button_area_height_;
  table_ = add_widget<Vouchers_table>(work_area.x, work_area.y, work_area.w, table_height, book, context,
                                      show_file_call_, export_selected_call_);
  // An FLTK group collects the widgets created after it until it is ended. Without these two lines
  // the button group could become a child of the table instead of the panel.
  table_->end();
  Fl_Group::current(this);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_height, work_area.w,
                                           laf.button_area_height_);
  Place p;
  p.new_row();
  Widget_factory::create<Button>(&p, laf.width_25_, laf.widget_height_, "Vis fil (F4)", &show_file_call_)
      ->shortcut(FL_F + 4);
  Widget_factory::create<Button>(&p, laf.width_25_, laf.widget_height_, "Eksportér valgte filer (F5)",
                                 &export_selected_call_)
      ->shortcut(FL_F + 5);
  Widget_factory::create<Button>(&p, laf.width_25_, laf.widget_height_, "Eksportér alle filer (F6)", &export_all_call_)
      ->shortcut(FL_F + 6);
  p.new_row(laf.widget_height_);
  Widget_factory::create<Label>(&p, work_area.w - 2 * laf.margin_, laf.widget_height_,
                                "Flere funktioner i menutasten/højre musetast");
  buttons->end();

  // Extra height goes to the table, while the button area keeps its own.
  resizable(table_);
  end();
}

void Vouchers_panel::print() { table_->print_with_dialogue(); }

// Works on the cursor row only, whatever is selected. With no such row the filename is empty and
// nothing is opened or reported.
void Vouchers_panel::show_file_handler() {
  try {
    const Voucher_record record = table_->current_record();
    if (!record.filename.empty()) {
      // A file that no longer has the fingerprint bilag.csv holds for it is
      // damaged or changed outside the program: it is named, not opened.
      if (!book_.get_vouchers().file_is_intact(record)) {
        logging::log_error() << "show file: \"" << record.filename << "\" does not match its checksum";
        // Caught below, so a checksum mismatch reaches the user the same way as a failed copy or a
        // failed opening.
        throw std::runtime_error("Bilagsfilen " + in_visible_quotes(record.filename) + " (bilag " +
                                 record.transaction_number.to_string() +
                                 ") stemmer ikke med sin kontrolsum i bilagslisten (bilag.csv);\n"
                                 "den er beskadiget eller ændret uden for Kolvaro og åbnes ikke.");
      }
      // The other program gets a copy, so what the user changes there does not alter the book's
      // own file.
      const fs::path destination = make_subdir() / record.filename;
      book_.get_vouchers().copy(record, destination, fs::copy_options::none);
      os_open_file(destination);
    }
  } catch (const std::exception& e) {
    show_exception_message("Bilagsfilen kunne ikke vises: ", e);
    // The user goes on in the list where the message interrupted.
    table_->take_focus();
  }
  table_->redraw();
}

void Vouchers_panel::export_selected_handler() { export_files(table_->selected_records()); }

void Vouchers_panel::export_all_handler() { export_files(book_.get_vouchers().voucher_list()); }

// A damaged or skipped file only ends its own turn; an abort or a failed copy ends the loop. In
// either case files already copied stay, and the steps after the loop still run.
void Vouchers_panel::export_files(const Vouchers::Record_set& records) {
  Kolvaro_user_files& user_files = book_.get_user_files();
  const fs::path folder =
      choose_folder("Vælg den mappe hvortil bilagsfilerne skal kopieres", user_files.get_folder_setting("kopi_bilag"));
  // Leaves before the setting is stored, so the earlier remembered folder is kept.
  if (folder.empty()) return;
  // A file that no longer has the fingerprint bilag.csv holds for it is
  // damaged: it is not exported, and the user learns which ones.
  std::string damaged;
  for (const Voucher_record& record : records) {
    if (!book_.get_vouchers().file_is_intact(record)) {
      logging::log_error() << "export: \"" << record.filename << "\" does not match its checksum";
      damaged +=
          utf_convert::visible_form(record.filename) + " (bilag " + record.transaction_number.to_string() + ")\n";
      continue;
    }
    const fs::path destination = folder / record.filename;
    std::error_code error;
    // The error_code form does not throw; it answers false when the check itself fails.
    if (fs::exists(destination, error)) {
      // The answers count the buttons from 1: 2 skips this file, 3 overwrites, and the rest,
      // "Afbryd" included, stops the export. Two records with the same filename also lead here, as
      // the second meets the copy of the first.
      const int choice = ask_question("Filen " + in_visible_quotes(destination.string()) + " findes allerede",
                                      "Afbryd (Esc)", "S&pring over", "Overs&kriv", 0);
      logging::log_debug() << "export, choice = " << choice;
      if (choice == 2) continue;
      if (choice != 3) {
        show_error_message("Kolvaro", "Eksport af filer afbrudt", 0);
        break;
      }
    }
    try {
      book_.get_vouchers().copy(record, destination, fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
      show_error_message("Eksport af bilagsfiler mislykkedes",
                         "Fejl ved kopiering af filen " + utf_convert::visible_form(record.filename) + ": " +
                             failure_text_for_user(e),
                         0);
      break;
    }
  }
  // Also reached after a stop, and then names the damaged files met so far; later records were not
  // checked.
  if (!damaged.empty())
    show_error_message("Beskadigede bilagsfiler er ikke eksporteret",
                       "Disse bilagsfiler stemmer ikke med deres kontrolsum i bilagslisten (bilag.csv);\n"
                       "de er beskadiget eller ændret uden for Kolvaro og er ikke eksporteret:\n\n" +
                           damaged,
                       0);
  user_files.set_folder_setting("kopi_bilag", folder);
  table_->redraw();
}

}  // namespace sarnik
