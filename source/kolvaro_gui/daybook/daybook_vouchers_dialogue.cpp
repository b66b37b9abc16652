/*
 * Lets the user view, add, rename, renumber, export and remove the files attached to daybook
 * vouchers, in a dialogue built round an editable table. Everything is read from and changed in
 * one Daybook_vouchers list: the caller's own when a pointer to one is given, otherwise the
 * book's. update_table fills the rows and rows_records together from that list, so row n of the
 * table has to belong to rows_records[n]. A finished cell edit comes back through updated(), which
 * compares the rows with their records and has the list carry out the difference. The dialogue's
 * handlers call store_edit first, because a refill closes an open editor.
 */
#include "kolvaro_gui/daybook/daybook_vouchers_dialogue.hpp"

#include <FL/Fl.H>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "foundation/logging.hpp"
#include "foundation/open_file.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/daybook/note_dialogue.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// Used both by the table for dropped files and by the dialogue for chosen files and notes.
const char* const add_error_title = "Fejl ved tilføjelse af bilag";

std::string quoted(const std::string& text) { return '"' + text + '"'; }

// The name without its folder, as UTF-8.
std::string file_name_of(const fs::path& path) { return path_to_utf8(path.filename()); }

void report_shortened(const std::string& asked, const std::string& kept) {
  show_error_message("Filnavnet var for langt",
                     "Filnavnet " + quoted(asked) + "\ner blevet forkortet til " + quoted(kept), 0);
}

}  // namespace

// ---- Names and attaching

bool validate_filename(const std::string& name, const std::string& context) {
  logging::log_debug() << "validate_filename: " << quoted(name);
  if (filename_characters_allowed(name)) return true;
  std::string text;
  if (!context.empty()) text = context + ":\n";
  // A character that shows as nothing is written out, so that the user sees
  // what to take away.
  text += quoted(utf_convert::visible_form(name)) + "\n" + "er ikke et anvendeligt filnavn\n" +
          "kun disse specialtegn samt mellemrum kan anvendes:\n" + "!#$%&'()+,-.;=@[]_`{}";
  show_error_message("Problematisk filnavn", text, 0);
  return false;
}

// Adds the file to `own`, or to the book's list when `own` is null. Exceptions from the list pass
// through to the caller, which decides whether the remaining files are still tried. A shortened
// name is no failure: the file is attached and the user is told the name it got.
void attach_voucher_file(Book& book, Daybook_vouchers* own, const Transaction_or_invoice_number& key,
                         const fs::path& path) {
  const Daybook_vouchers::Add_result result = own != nullptr ? own->add(key, path) : book.add_daybook_voucher(key, path);
  if (!result.truncated) return;
  logging::log_debug() << "file name '" << file_name_of(path) << "' truncated to '" << result.name << "'";
  report_shortened(file_name_of(path), result.name);
}

std::vector<fs::path> choose_voucher_files(const std::string& title, const fs::path& start_folder) {
  return choose_files_to_open(title, "", start_folder);
}

// ---- The table

Daybook_vouchers_table::Daybook_vouchers_table(int x, int y, int w, int h, Book& book, Daybook_vouchers* own,
                                               const Transaction_or_invoice_number& key, Callback show)
    : Expanding_input_table(x, y, w, h, key.is_valid() ? 2 : 3, 1),
      book_(book),
      own_(own),
      key_(key),
      show_action_(std::move(show)) {
  const Look_and_feel& laf = look_and_feel;
  // Without a valid key the files may belong to different vouchers, so a number column comes first
  // and the others move one place right. With a valid key the table has two columns and
  // number_column stays negative, which the methods below test before they touch a number.
  if (!key.is_valid()) {
    number_column = 0;
    name_column = 1;
    type_column = 2;
  }
  // The column is read when the action runs, not here, so both actions follow whichever layout was
  // chosen above.
  edit_number_action_ = [this] { edit_cell(number_column); };
  edit_name_action_ = [this] { edit_cell(name_column); };
  remove_action_ = [this] { remove_selected(); };
  // context_menu_items picks these by index, so a new entry or another order must be matched in
  // the index constants. The entries are given the addresses of the action members, which
  // therefore have to exist for as long as a menu can be open. Both delete entries run the same
  // action and differ only in their text.
  items_ = {context_menu_item("&Vis fil", &show_action_), context_menu_item("&Ret bilagsnummer", &edit_number_action_),
            context_menu_item("Om&døb fil", &edit_name_action_), context_menu_item("Sle&t fil", &remove_action_),
            context_menu_item("Sle&t valgte filer", &remove_action_)};

  col_header(1);
  col_resize(1);
  col_resize_min(20);
  row_header(0);
  accepts_file_drops = true;

  // The editors become hidden children of the table (set_column_data).
  Fl_Group* const saved = Fl_Group::current();
  // FLTK puts new widgets into the current group, so the fields made here become children of the
  // table and are deleted with it. The previous group is restored afterwards, or widgets created
  // later would land in the table too.
  begin();
  generic_input_field* number_field =
      key.is_valid() ? nullptr : new transaction_or_invoice_number_input_field(0, 0, 10, 10, nullptr);
  auto* name_field = new any_input_field(0, 0, 10, 10, nullptr);
  Fl_Group::current(saved);

  if (number_field != nullptr)
    set_column_data(number_column, "bilags-", "nummer", FL_ALIGN_RIGHT, laf.voucher_column_, number_field);
  set_column_data(name_column, "filnavn", "", FL_ALIGN_LEFT, laf.text_column_, name_field);
  // The extension gets no input field: apply_name takes only the stem from the user and puts the
  // record's extension back on.
  set_column_data(type_column, "filtype", "", FL_ALIGN_LEFT, laf.file_type_column_, nullptr);
  set_auto_fit_column(name_column);
  print_headings = {"Oversigt over kladdebilagsfiler", book.get_name()};
  update_table();
}

Daybook_vouchers& Daybook_vouchers_table::list() { return own_ != nullptr ? *own_ : book_.get_daybook_vouchers(); }

// The member book_ is a reference, so even in this const method it gives access to a non-const
// book; as_const makes the call use the const get_daybook_vouchers.
const Daybook_vouchers& Daybook_vouchers_table::voucher_list() const {
  return own_ != nullptr ? *own_ : std::as_const(book_).get_daybook_vouchers();
}

// Rebuilds all rows in the order the list gives them. A value still being typed has to be stored
// by the caller beforehand, and the selection is not kept: the cursor goes to the first row.
void Daybook_vouchers_table::update_table() {
  logging::log_debug() << "Daybook_vouchers_table::update_table() entry";
  // While this is set, updated() returns at once, so the rows removed and added here are not
  // mistaken for edits by the user, and a refill started from updated() cannot start another.
  updating_ = true;
  end_editing(true);
  remove_rows(0, number_rows);
  rows_records.clear();
  for (const Daybook_voucher_record& record : voucher_list().voucher_list()) {
    std::vector<std::string> texts;
    if (number_column >= 0) texts.push_back(record.transaction_number.to_string());
    texts.push_back(path_to_utf8(record.original_filename.stem()));
    texts.push_back(path_to_utf8(record.original_filename.extension()));
    add_row(texts);
    // Added in step with the row, since selected_records, apply_number and apply_name find a row's
    // record by its position.
    rows_records.push_back(record);
  }
  if (number_rows > 0) cursor_to(0, 0);
  redraw();
  fit_columns();
  changed = false;
  updating_ = false;
}

Daybook_vouchers::Record_set Daybook_vouchers_table::selected_records() {
  return selected_rows_of<Daybook_vouchers::Record_set>(*this, rows_records);
}

// Asks once for all selected files. The records are held in a set of their own, so the loop does
// not depend on the list it is shrinking.
void Daybook_vouchers_table::remove_selected() {
  const Daybook_vouchers::Record_set records = selected_records();
  if (records.empty()) return;
  std::string text = "Bekræft fjernelse af disse kladdebilag:\n";
  for (const Daybook_voucher_record& r : records) {
    if (r.transaction_number.is_valid()) text += "bilag " + r.transaction_number.to_string() + ", ";
    text += utf_convert::visible_form(path_to_utf8(r.original_filename)) + "\n";
  }
  if (!ask_before_discarding(text, "Nej, fortryd (Esc)", "Sle&t")) return;
  // One try block surrounds the whole loop, so the first failure leaves the remaining files in
  // place while those already removed stay removed. The refill below then shows what is really
  // left.
  try {
    for (const Daybook_voucher_record& r : records) {
      if (own_ != nullptr)
        own_->remove(r);
      else
        book_.remove_daybook_voucher(r);
    }
  } catch (const std::exception& e) {
    logging::log_error() << "Fejl ved fjernelse af bilagsfiler: " << e.what();
    show_exception_message("Fejl ved fjernelse af bilagsfiler", e);
  }
  logging::log_debug() << "done, update table";
  update_table();
}

void Daybook_vouchers_table::edit_cell(std::int64_t column) {
  const Table_selection s = internal_get_selection();
  // Does nothing unless exactly one existing row is selected; a negative column means the table
  // has no number column.
  if (column < 0 || s.row_end - s.row_begin != 1 || s.row_begin >= number_rows) return;
  cursor_to(s.row_begin, column);
  start_editing(s.row_begin, column, get_display_text(s.row_begin, column, true));
}

// Is not told which cell changed, so it compares the rows with their records; a row that agrees
// with its record costs only the comparison.
void Daybook_vouchers_table::updated() {
  if (updating_) return;
  logging::log_debug() << "Daybook_vouchers_table::updated()";
  bool refill = false;
  // Limits the loop to rows that have a record: with four rows and three records, rows 0 to 2 are
  // looked at.
  const auto rows = std::min<std::int64_t>(number_rows, static_cast<std::int64_t>(rows_records.size()));
  for (std::int64_t row = 0; row < rows; ++row) {
    // A refused number also skips the name of that row. The refill after the loop then sets both
    // cells from the list, and it waits until the loop is done because it replaces the very
    // records the loop is reading.
    if (number_column >= 0 && !apply_number(row)) {
      refill = true;
      continue;
    }
    apply_name(row);
  }
  if (refill) update_table();
}

// Returns false only when the list refused the change, which tells updated() to refill. After a
// successful change the row stays where it is until the next refill.
bool Daybook_vouchers_table::apply_number(std::int64_t row) {
  Daybook_voucher_record& record = rows_records[static_cast<std::size_t>(row)];
  const Transaction_or_invoice_number number(get_display_text(row, number_column, true));
  if (number == record.transaction_number) return true;
  logging::log_debug() << "row " << row << ", transaction number change from " << record.transaction_number << " to "
                       << number;
  try {
    // The list hands back the record as it now stands. It must replace the old one here, because
    // later changes, removals and copies identify the file to the list by this record.
    record = own_ != nullptr ? own_->change_transaction_number(record, number)
                             : book_.change_daybook_voucher_transaction_number(record, number);
    return true;
  } catch (const std::exception& e) {
    logging::log_error() << "Fejl ved ændring af bilagsnummer: " << e.what();
    show_error_message("Fejl ved ændring af bilagsnummer",
                       "Linje " + std::to_string(row + 1) + ": " + failure_text_for_user(e), 0);
    return false;
  }
}

// Only the stem is edited: for "kvittering.pdf" the cell shows "kvittering", and typing "faktura"
// asks the list for "faktura.pdf". On failure the cell is reset here, with no refill of the table.
void Daybook_vouchers_table::apply_name(std::int64_t row) {
  Daybook_voucher_record& record = rows_records[static_cast<std::size_t>(row)];
  const std::string old_stem = path_to_utf8(record.original_filename.stem());
  const std::string text = get_display_text(row, name_column, true);
  if (text == old_stem) return;
  logging::log_debug() << "stem of filename changed from " << quoted(old_stem) << " to " << quoted(text);
  const std::string context = "Linje " + std::to_string(row + 1);
  // Makes the cell agree with the record again. If a refused name stayed in the cell, every later
  // updated() would find the difference and try the same name once more.
  auto put_back = [&](const std::string& stem) { set_display_data(row, name_column, make_display_element(name_column, stem)); };
  try {
    // Thrown only to reach the handler below, which shows the message with the line number and
    // restores the old stem.
    if (text.empty()) throw std::runtime_error("Navnet må ikke være tomt");
    if (!validate_filename(text, context)) {
      logging::log_debug() << "validation failed for new file name";
      put_back(old_stem);
      return;
    }
    logging::log_debug() << "validation ok for new file name";
    const std::string new_name = text + path_to_utf8(record.original_filename.extension());
    logging::log_debug() << "new_original_name '" << new_name << "'";
    record = own_ != nullptr ? own_->change_original_filename(record, fs::path(new_name))
                             : book_.change_daybook_voucher_original_filename(record, fs::path(new_name));
    const std::string kept = path_to_utf8(record.original_filename);
    // A shortened name shows as a difference in length: asking for 15 bytes and getting 11 back is
    // reported, and the cell then takes the stem that was kept.
    if (kept.size() != new_name.size()) {
      report_shortened(new_name, kept);
      put_back(path_to_utf8(record.original_filename.stem()));
    }
  } catch (const std::exception& e) {
    logging::log_error() << "Fejl ved ændring af navn: " << e.what();
    show_error_message("Fejl ved ændring af navn", context + ": " + failure_text_for_user(e), 0);
    put_back(old_stem);
  }
}

void Daybook_vouchers_table::handle_file_drop(const std::vector<std::string>& paths) {
  // A name or number being typed is applied before the table is refilled.
  store_edit();
  for (const std::string& path : paths) {
    logging::log_debug() << "file drop '" << path << "'";
    // The try block is inside the loop, so a file that cannot be attached is reported and the next
    // ones are still tried.
    try {
      attach_voucher_file(book_, own_, key_, fs::path(path));
    } catch (const std::exception& e) {
      logging::log_error() << add_error_title << ": " << e.what();
      show_exception_message(add_error_title, e);
    }
  }
  update_table();
}

std::vector<Fl_Menu_Item> Daybook_vouchers_table::context_menu_items(const Table_position&,
                                                                     const Table_selection& selection) {
  // With several rows selected, or none, only the deletion of the selected files is offered; the
  // other actions are for a single file.
  if (selection.row_end - selection.row_begin != 1) return {items_[remove_all_item]};
  std::vector<Fl_Menu_Item> items{items_[show_item]};
  if (number_column >= 0) items.push_back(items_[edit_number_item]);
  items.push_back(items_[edit_name_item]);
  items.push_back(items_[remove_item]);
  return items;
}

bool Daybook_vouchers_table::handle_print_key() {
  print_with_dialogue();
  return true;
}

// ---- The dialogue

namespace {

// The key help beside the first row of buttons: three lines.
int first_control_row_height() {
  return std::max(look_and_feel.widget_height_, 3 * look_and_feel.line_height_);
}

// Under the table: two rows of controls, each with a margin above.
int controls_height() {
  const Look_and_feel& laf = look_and_feel;
  return 2 * laf.margin_ + first_control_row_height() + laf.widget_height_ + laf.vertical_margin_;
}

// The standard dialogue, taller by what its controls need beyond a button
// area, so the table keeps the standard number of rows.
int dialogue_height() {
  // Continuing that example, a button area of 50 makes the dialogue 60 taller than the standard
  // one; if the controls needed less than the button area, the height would stay standard.
  return look_and_feel.dialogue_height_ + std::max(0, controls_height() - look_and_feel.button_area_height_);
}

}  // namespace

Daybook_vouchers_dialogue::Daybook_vouchers_dialogue(Book& book, Daybook_vouchers* own, const std::string& title,
                                                     const Transaction_or_invoice_number& key,
                                                     const std::string& help_line)
    : Dialogue_window(look_and_feel.dialogue_width_, dialogue_height(), title, -1.0),
      book_(book),
      own_(own),
      key_(key) {
  const Look_and_feel& laf = look_and_feel;
  // These are set before the table is made because show_file_call_ is passed to it by value; an
  // empty one would leave the table's own show action empty. They read table_ only when they run.
  add_files_call_ = [this] { add_files_handler(); };
  add_note_call_ = [this] { add_note_handler(); };
  show_file_call_ = [this] { show_file_handler(); };
  export_call_ = [this] { export_handler(); };

  const int table_height = work_area.h - controls_height();
  table_ = add_widget<Daybook_vouchers_table>(work_area.x, work_area.y, work_area.w, table_height, book, own, key,
                                              show_file_call_);
  // Closes the table as the current group and makes the dialogue current, so the controls that
  // follow do not become children of the table.
  table_->end();
  Fl_Group::current(this);
  remove_selected_call_ = [this] {
    table_->store_edit();
    table_->remove_selected();
  };
  update_table_call_ = [this] {
    table_->store_edit();
    table_->update_table();
  };

  const char* const labels[] = {"&Vis fil (nyt vindue)", "Tilføj fil(er) (F4)", "Tilføj notat (F8)", "Sle&t valgte",
                                "&Eksportér filer"};
  // All buttons get the same width, that of the widest label but never less than the standard
  // button.
  int wide = laf.button_width_;
  for (const char* label : labels) wide = std::max(wide, measure_text(label).first);
  const int h = laf.widget_height_;
  auto* controls = add_widget<Button_group>(work_area.x, work_area.y + table_height, work_area.w, controls_height());
  int x = work_area.x;
  int y = work_area.y + table_height + laf.margin_;
  // Returns the current x and moves it past one control and the spacing. From x 10 with width 100
  // and spacing 5, the three buttons start at 10, 115 and 220, and the help text takes the rest of
  // the line from 325.
  auto next = [&](int width) {
    const int at = x;
    x += width + laf.spacing_;
    return at;
  };
  add_widget<Button>(next(wide), y, wide, h, labels[0], &show_file_call_);
  add_widget<Button>(next(wide), y, wide, h, labels[1], &add_files_call_)->shortcut(FL_F + 4);
  add_widget<Button>(next(wide), y, wide, h, labels[2], &add_note_call_)->shortcut(FL_F + 8);
  auto* help = add_widget<Label>(x, y, work_area.x + work_area.w - x, first_control_row_height(),
                                 "F2: redigér felt\nF5: ordn efter bilagsnummer\n" + help_line);
  help->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  // Has no size, so it only carries the F5 shortcut. Ordering by voucher number has a meaning only
  // when the files can have different numbers, hence the test of the key.
  if (!key.is_valid()) add_widget<Active_label>(0, 0, 0, 0, "", &update_table_call_, FL_F + 5);
  x = work_area.x;
  y += first_control_row_height() + laf.margin_;
  add_widget<Button>(next(wide), y, wide, h, labels[3], &remove_selected_call_);
  add_widget<Button>(next(wide), y, wide, h, labels[4], &export_call_);
  next(wide);  // an empty place one button wide
  add_widget<Label>(x, y, work_area.x + work_area.w - x, h, "Filer kan også tilføjes med \"træk og slip\".");
  controls->end();

  // Height gained or lost when the window is resized goes to the table, and the rows of controls
  // keep theirs.
  resizable(table_);
  end();
  table_->take_focus();
}

void Daybook_vouchers_dialogue::hide() {
  // Closed by its close box (or Esc once no cell is edited), the dialogue
  // first applies a name or number being typed, as Enter would.
  if (table_ != nullptr) table_->store_edit();
  Dialogue_window::hide();
}

// Reports each failure and goes on with the next path. It does not refill the table, so the caller
// must call update_table afterwards.
void Daybook_vouchers_dialogue::attach_all(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    try {
      attach_voucher_file(book_, own_, key_, path);
    } catch (const std::exception& e) {
      logging::log_error() << add_error_title << ": " << e.what();
      show_exception_message(add_error_title, e);
    }
  }
}

void Daybook_vouchers_dialogue::add_files_handler() {
  table_->store_edit();
  Kolvaro_user_files& user_files = book_.get_user_files();
  const std::vector<fs::path> paths =
      choose_voucher_files("Vælg fil(er), der skal tilføjes som bilag", user_files.get_folder_setting("læs_bilag"));
  attach_all(paths);
  // Remembers the folder of the first chosen file for the next time; a cancelled choice gives no
  // paths and leaves the setting alone.
  if (!paths.empty()) user_files.set_folder_setting("læs_bilag", paths.front().parent_path());
  table_->update_table();
  table_->take_focus();
}

void Daybook_vouchers_dialogue::add_note_handler() {
  table_->store_edit();
  fs::path note;
  run_dialogue<Create_note_dialogue>([](Create_note_dialogue&) {}, note);
  // The path stays empty unless the dialogue fills it in, so leaving it without a note attaches
  // nothing.
  if (!note.empty()) attach_all({note});
  table_->update_table();
  table_->take_focus();
}

void Daybook_vouchers_dialogue::show_file_handler() {
  table_->store_edit();
  const Daybook_vouchers& list = table_->voucher_list();
  try {
    for (const Daybook_voucher_record& record : table_->selected_records()) {
      // Each selected file is copied out and the copy is opened, so the program that shows it does
      // not work on the file in the list. A failure ends the loop, and the files after it are not
      // opened.
      const fs::path destination = make_subdir() / record.original_filename.filename();
      list.copy(record, destination);
      logging::log_debug() << "show_file_handler file '" << destination.string() << "'";
      os_open_file(destination);
    }
  } catch (const std::exception& e) {
    show_exception_message("Bilagsfilen kunne ikke vises: ", e);
  }
  table_->redraw();
}

// Exports the whole list, whichever rows are selected. Cancelling the folder choice changes
// nothing, while a chosen folder is remembered even if the copying fails.
void Daybook_vouchers_dialogue::export_handler() {
  table_->store_edit();
  Kolvaro_user_files& user_files = book_.get_user_files();
  const fs::path folder =
      choose_folder("Vælg den mappe hvortil bilagsfilerne skal kopieres", user_files.get_folder_setting("kopi_bilag"));
  if (folder.empty()) return;
  try {
    table_->voucher_list().copy_all_noclobber(folder);
  } catch (const std::exception& e) {
    show_exception_message("Eksport af bilagsfiler mislykkedes", e);
  }
  user_files.set_folder_setting("kopi_bilag", folder);
  table_->redraw();
}

// Passes no list of its own, so the dialogue works directly on the book's files, and an empty key,
// so the table shows the voucher number of each file and lets the user change it.
void run_daybook_vouchers_dialogue(Book& book) {
  run_dialogue<Daybook_vouchers_dialogue>([](Daybook_vouchers_dialogue&) {}, book, nullptr,
                                          "Kolvaro - " + book.get_name() + " - Bilagsfiler hørende til kassekladden",
                                          Transaction_or_invoice_number{}, "Esc: tilbage til kassekladden");
}

}  // namespace sarnik
