#pragma once
// The voucher files of daybook lines before they are posted: the modal
// dialogue in which the user adds files (chooser or drop), writes notes that
// become "notat.pdf", types a file's voucher number or name in place, removes
// files, opens copies and exports all files.
//
// Two settings: the daybook's, on the book's own list with a voucher-number
// column, every change through the book's operations (which refuse a
// read-only book and record a new saved state); and the invoice dialogues',
// on a list of their own keyed by the invoice number, without the number
// column, changed directly. User-interface thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/daybook_vouchers.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// Whether `name` may be a voucher file's name (filename_characters_allowed).
// A refused name is shown in "Problematisk filnavn": `context` and ":\n"
// (when the context is not empty), the name in double quotes (every
// character that shows as nothing written out, utf_convert::visible_form)
// and the characters that may be used.
bool validate_filename(const std::string& name, const std::string& context);

// Attaches a copy of the file at `path` under `key`: to `own` when given,
// else to the book's daybook (Book::add_daybook_voucher). A name that had to
// be shortened is shown in "Filnavnet var for langt". Throws what attaching
// throws (a refused kind of file, a read-only book, a failed copy or write).
void attach_voucher_file(Book& book, Daybook_vouchers* own, const Transaction_or_invoice_number& key,
                         const std::filesystem::path& path);

// The files chosen in the multi-file chooser (all kinds of file listed);
// empty when cancelled.
std::vector<std::filesystem::path> choose_voucher_files(const std::string& title,
                                                        const std::filesystem::path& start_folder);

// The table of the dialogue: one row per voucher file (voucher number, stem of
// the name, extension), in list order; the number and the name are edited in
// place, and the rows keep their places until the next refill.
class Daybook_vouchers_table : public Expanding_input_table {
 public:
  // Builds the columns and fills the table from `own`, or the book's list
  // when `own` is null. `key` is given to files added here; an invalid key
  // shows the voucher-number column. `show` opens the selected files.
  Daybook_vouchers_table(int x, int y, int w, int h, Book& book, Daybook_vouchers* own,
                         const Transaction_or_invoice_number& key, Callback show);

  // Refills the table from the list, in list order, cursor on the first cell.
  void update_table();
  // Removes the files of the selected rows after "Bekræft fjernelse af disse
  // kladdebilag:" was answered "Sle&t"; a failure is shown as "Fejl ved
  // fjernelse af bilagsfiler" and stops the removal. Refills the table.
  void remove_selected();
  // The records of the selected rows, in list order.
  Daybook_vouchers::Record_set selected_records();
  // The list the table shows.
  const Daybook_vouchers& voucher_list() const;

  // Applies edited cells: a changed voucher number moves the file ("Fejl ved
  // ændring af bilagsnummer" and a refill on failure), a changed name renames
  // it (an empty or unusable name, or a failure, puts the old name back).
  void updated() override;
  void handle_file_drop(const std::vector<std::string>& paths) override;
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  bool handle_print_key() override;

  // The column of each part; number_column is -1 without the number column.
  std::int64_t number_column = -1;
  std::int64_t name_column = 0;
  std::int64_t type_column = 1;
  // The record of each row.
  std::vector<Daybook_voucher_record> rows_records;

 private:
  Daybook_vouchers& list();
  // Starts editing the one selected row's cell of `column`.
  void edit_cell(std::int64_t column);
  // Applies the edits of one row; false when the table must be refilled.
  bool apply_number(std::int64_t row);
  void apply_name(std::int64_t row);

  Book& book_;
  Daybook_vouchers* own_;
  Transaction_or_invoice_number key_;
  bool updating_ = false;
  Callback show_action_;
  Callback edit_number_action_;
  Callback edit_name_action_;
  Callback remove_action_;
  enum Item { show_item, edit_number_item, edit_name_item, remove_item, remove_all_item };
  std::vector<Fl_Menu_Item> items_;
};

class Daybook_vouchers_dialogue : public Dialogue_window {
 public:
  // The dialogue over `own` (null: the book's daybook list) with `title`;
  // files added get `key`; `help_line` is the last line of the key help. The
  // caller runs it modally and destroys it.
  Daybook_vouchers_dialogue(Book& book, Daybook_vouchers* own, const std::string& title,
                            const Transaction_or_invoice_number& key, const std::string& help_line);

  // "Tilføj fil(er) (F4)": files from the chooser, started in the folder
  // "læs_bilag", which then remembers the first file's folder.
  void add_files_handler();
  // "Tilføj notat (F8)": the note dialogue; its PDF is attached.
  void add_note_handler();
  // "&Vis fil (nyt vindue)": a copy of each selected file, each in a new
  // folder of the temporary folder, opened with its program.
  void show_file_handler();
  // "&Eksportér filer": every file copied to a chosen folder (remembered as
  // "kopi_bilag") under its name, a taken name replaced by a free variant.
  void export_handler();
  // Applies a name or number being typed (as Enter would), then hides. Each
  // command of the dialogue applies it first too.
  void hide() override;

  Daybook_vouchers_table& table() { return *table_; }

 private:
  // Attaches each file under the key, each failure shown on its own.
  void attach_all(const std::vector<std::filesystem::path>& paths);

  Book& book_;
  Daybook_vouchers* own_;
  Transaction_or_invoice_number key_;
  Daybook_vouchers_table* table_ = nullptr;
  Callback add_files_call_;
  Callback add_note_call_;
  Callback show_file_call_;
  Callback export_call_;
  Callback remove_selected_call_;
  Callback update_table_call_;
};

// The dialogue of the daybook view (F4): the book's daybook list, no key,
// titled "Kolvaro - <book> - Bilagsfiler hørende til kassekladden", help
// line "Esc: tilbage til kassekladden"; run modally with no current group.
void run_daybook_vouchers_dialogue(Book& book);

}  // namespace sarnik
