/*
 * Shows the daybook as an editable table and keeps its balances, its proposals for new lines and
 * the lines for saving in step with the cells. A cell written after loading passes
 * set_display_data(), which queues its row and lets go of the copy last taken for saving.
 * updated() later works through the queue with refresh_lines(), so that only changed rows are
 * computed again, and then tells the view. load() fills everything in bulk instead, with that
 * queueing turned off. Posting and saving read the lines back from the cells and leave out
 * untouched proposals at the end.
 */
#include "kolvaro_gui/daybook/daybook_table.hpp"

#include <FL/Fl.H>

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>

#include "foundation/contract.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/debtors/account_or_invoice_chooser.hpp"
#include "kolvaro_gui/toolkit/account_number_input_field.hpp"
#include "kolvaro_gui/toolkit/account_or_invoice_number_input_field.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/vat_code_input_field.hpp"

namespace sarnik {
namespace {

constexpr std::int64_t column_count = 8;

}  // namespace

// The cursor is written into the context on every move, so the context must outlive the table; the
// book is read throughout the table's life as well.
Daybook_table::Daybook_table(int x, int y, int w, int h, Main_window_requests& main_window, const Book& book,
                             bool read_only, Daybook_panel_context& context)
    : Expanding_input_table(x, y, w, h, column_count, read_only ? 2 : 0),
      main_window_(main_window),
      book_(book),
      context_(context),
      balances_(std::make_unique<Daybook_balances>(book)) {
  // The menu item is given the address of this action, which is why the action is a member and not
  // a local.
  show_account_action_ = [this] { show_account(); };
  show_account_item_ = context_menu_item("Vis &Konto", &show_account_action_, FL_MENU_DIVIDER);

  row_header(1);
  row_header_width(look_and_feel.text_width(5));
  row_resize(0);

  // The editors become hidden children of the table (set_column_data).
  Fl_Group* const saved = Fl_Group::current();
  // FLTK adds a new widget to the current group, so the table has to be current while the editors
  // are made.
  begin();
  auto* voucher_field = new transaction_number_input_field(0, 0, 10, 10, nullptr);
  auto* date_field = new date_input_field(0, 0, 10, 10, nullptr);
  auto* text_field = new any_input_field(0, 0, 10, 10, nullptr);
  auto* account_field = new account_or_invoice_number_input_field(
      0, 0, 10, 10, nullptr, &book, [](const Book& b) { return select_account_or_invoice(b); });
  auto* vat_field = new vat_code_input_field(0, 0, 10, 10, nullptr, &book.get_vat_codes());
  auto* debit_field = new money_input_field(0, 0, 10, 10, nullptr);
  auto* credit_field = new money_input_field(0, 0, 10, 10, nullptr);
  auto* bank_field = new account_number_input_field(0, 0, 10, 10, nullptr, &book.get_layout(),
                                                    "Kolvaro - " + book.get_name() + " - Vælg konto");
  // Puts back whichever group was current before, so that widgets the caller makes next do not
  // land in the table.
  Fl_Group::current(saved);

  const Look_and_feel& laf = look_and_feel;
  // The column constants, the texts from daybook_entry_to_row(), the `repeated` flags in load()
  // and the `members` array share one column order. A column moved in one of them must move in
  // all.
  set_column_data(voucher, "bilags-", "nummer", FL_ALIGN_RIGHT, laf.voucher_column_, voucher_field);
  set_column_data(date, "dato", "", FL_ALIGN_RIGHT, laf.date_column_, date_field);
  set_column_data(text, "tekst", "", FL_ALIGN_LEFT, laf.text_column_, text_field);
  set_column_data(account, "konto", "", FL_ALIGN_LEFT, laf.daybook_account_column_, account_field,
                  laf.account_text_column_);
  set_column_data(vat_code, "moms-", "kode", FL_ALIGN_CENTER, laf.vat_code_column_, vat_field);
  set_column_data(debit, "til", "(debet)", FL_ALIGN_RIGHT, laf.amount_column_, debit_field);
  set_column_data(credit, "fra", "(kredit)", FL_ALIGN_RIGHT, laf.amount_column_, credit_field);
  set_column_data(bank, "bank/", "kasse", FL_ALIGN_LEFT, laf.daybook_account_column_, bank_field,
                  laf.account_text_column_);
  set_auto_fit_column(text);

  // Comes last because load() makes cells by column, fits the widths and places the cursor, which
  // needs the columns set up above.
  load(book.get_daybook(), false, std::string());
}

Daybook_table::~Daybook_table() {
  // The callbacks are tested before each call, so emptying them keeps anything that happens during
  // the teardown from reaching the view.
  on_updated = nullptr;
  on_files_dropped = nullptr;
  on_editing = nullptr;
}

// ---- Content

void Daybook_table::load(const std::vector<Daybook_entry>& entries, bool print, const std::string& closing_text) {
  // An open editor is closed before the row it belongs to disappears.
  end_editing(true);
  // Lines loaded for a print do not become the state that throw_away_changes() returns to.
  if (!print) {
    filled_with_.clear();
    filled_with_.reserve(entries.size());
    for (const Daybook_entry& entry : entries) filled_with_.push_back(std::make_shared<const Daybook_entry>(entry));
  }
  proposals_.clear();
  // Stays set until each line has been computed below. Meanwhile neither the cell writes nor the
  // VAT codes that refresh_line() fills in queue a row, and an account does not overwrite the
  // stored VAT code.
  loading_ = true;
  set_number_rows(0);
  balances_ = std::make_unique<Daybook_balances>(book_);
  filled_.resize(0);
  pending_flags_.clear();
  pending_.clear();
  journal_facts_ = {};

  // Daybooks repeat their dates, accounts and VAT codes: those cells are
  // made once per distinct text.
  std::unordered_map<std::string, Display_element> made[column_count];
  // The flags are true for date, account, VAT code and bank. A thousand lines with the same date
  // make one date element and copy it 999 times. Each column has a map of its own, since the same
  // text may be shown differently in another column.
  const bool repeated[column_count] = {false, true, false, true, true, false, false, true};
  set_number_rows(static_cast<std::int64_t>(entries.size()));
  for (std::size_t r = 0; r < entries.size(); ++r) {
    const std::vector<std::string> texts = daybook_entry_to_row(entries[r]);
    for (std::int64_t c = 0; c < column_count; ++c) {
      const std::string& cell_text = texts[static_cast<std::size_t>(c)];
      if (!repeated[c]) {
        set_display_data(static_cast<std::int64_t>(r), c, make_display_element(c, cell_text));
        continue;
      }
      auto it = made[c].find(cell_text);
      if (it == made[c].end()) it = made[c].emplace(cell_text, make_display_element(c, cell_text)).first;
      set_display_data(static_cast<std::int64_t>(r), c, it->second);
    }
  }
  // The print comes before the empty row is added, so it holds just the lines passed in.
  if (print) print_with_dialogue(closing_text);
  // The user needs an empty line at the end to write in; a daybook that already ends with one gets
  // no second.
  if (entries.empty() || !entries.back().is_empty()) add_empty_row();

  // The kept cursor may point past the end when the daybook has become shorter since the last
  // visit.
  clamp_cursor(context_, number_rows, number_columns);
  fit_columns();
  cursor_to(context_.cursor_row, context_.cursor_column);

  // Every line is computed once, in bulk.
  const std::size_t rows = static_cast<std::size_t>(number_rows);
  balances_->resize(rows);
  pending_flags_.assign(rows, 0);
  std::vector<std::uint8_t> filled(rows, 0);
  const Simple_date today = Simple_date::today();
  for (std::size_t r = 0; r < rows; ++r) {
    refresh_line(static_cast<std::int64_t>(r), today);
    filled[r] = stored_line_is_blank(static_cast<std::int64_t>(r)) ? 0 : 1;
  }
  filled_.assign(std::move(filled));
  pending_.clear();
  // Old lines are moved to let_go_ and not freed here, because an earlier take_lines_to_save()
  // gave out plain pointers to them.
  for (auto& line : taken_) let_go(line);
  taken_.assign(rows, nullptr);
  let_go(edited_line_);
  edited_row_ = -1;
  // After a print filled_with_ belongs to other lines than the cells, so the slots stay null and
  // the next save builds the lines from the cells.
  if (!print) take_loaded_lines();
  loading_ = false;

  // updated() sets dirty, so both flags can only be cleared after it. loading_ must be off by now,
  // or changes made from here on would not be queued.
  updated();
  dirty = false;
  changed = false;
}

namespace {

// The cells of a row in the order of their columns.
constexpr std::array<std::string Daybook_entry::*, column_count> members{
    &Daybook_entry::voucher,  &Daybook_entry::date,  &Daybook_entry::text,   &Daybook_entry::account,
    &Daybook_entry::vat_code, &Daybook_entry::debit, &Daybook_entry::credit, &Daybook_entry::contra_account};

}  // namespace

Daybook_entry Daybook_table::stored_line(std::int64_t row) const {
  // Read straight from the cells, one copy of each text.
  Daybook_entry entry;
  // Column 5, for example, is stored in entry.debit through members[5]. A cell beyond the end of
  // display_data leaves its field empty.
  for (std::int64_t c = 0; c < column_count; ++c) {
    const std::size_t i = cell_index(row, c);
    if (i < display_data.size()) entry.*members[static_cast<std::size_t>(c)] = display_data.formatted_text(i);
  }
  return entry;
}

// Lets a loaded row share its line with filled_with_ where the cells say the same, so an untouched
// daybook is not held twice. The empty row added at the end has no loaded line: with 3 entries and
// 4 rows, row 3 is built from its cells.
void Daybook_table::take_loaded_lines() {
  for (std::size_t r = 0; r < taken_.size(); ++r) {
    bool same = r < filled_with_.size();
    for (std::int64_t c = 0; c < column_count && same; ++c) {
      const std::size_t i = cell_index(static_cast<std::int64_t>(r), c);
      const std::string_view cell = i < display_data.size() ? display_data.formatted_text(i) : std::string_view();
      same = cell == (*filled_with_[r]).*members[static_cast<std::size_t>(c)];
    }
    // A line stored in another form than its cells show (an amount without
    // its thousands separator, a VAT code the account fills in) is taken as
    // the cells show it, as the first save would take it.
    taken_[r] = same ? filled_with_[r] : std::make_shared<const Daybook_entry>(stored_line(static_cast<std::int64_t>(r)));
  }
}

std::vector<Daybook_entry> Daybook_table::get_result(bool drop_number_and_date_lines) {
  try {
    // Text still in an open editor has to reach the cells first, because the lines are read from
    // there.
    store_edit();
    // Read straight from the cells, one copy of each text: the view's save
    // takes the lines of a big daybook between two keys.
    std::vector<Daybook_entry> entries(static_cast<std::size_t>(number_rows));
    for (std::int64_t r = 0; r < number_rows; ++r) entries[static_cast<std::size_t>(r)] = stored_line(r);
    drop_trailing_lines(entries, drop_number_and_date_lines);
    return entries;
  } catch (const std::exception& e) {
    contract_violation("Daybook_table::get_result()", e.what());
  }
}

std::vector<Daybook_entry> Daybook_table::lines_without_proposals(bool drop_number_and_date_lines) {
  std::vector<Daybook_entry> entries = get_result(drop_number_and_date_lines);
  // The second pass also compares the end of the list with the run of proposals, so a number and
  // date that were only proposed do not count as a line the user wrote.
  drop_trailing_lines(entries, drop_number_and_date_lines, proposals_);
  return entries;
}

std::vector<Daybook_entry> Daybook_table::lines_to_post() { return lines_without_proposals(true); }

// The copying form of take_lines_to_save(): the caller gets values that later changes in the table
// cannot touch.
std::vector<Daybook_entry> Daybook_table::lines_to_save() {
  const Daybook_lines_to_save taken = take_lines_to_save();
  // The lines let go of stay with the table for the next write.
  let_go_.insert(let_go_.end(), std::make_move_iterator(taken.let_go.begin()),
                 std::make_move_iterator(taken.let_go.end()));
  std::vector<Daybook_entry> entries;
  entries.reserve(taken.lines.size());
  for (const Daybook_entry* line : taken.lines) entries.push_back(*line);
  return entries;
}

// Gives out pointers to lines kept in taken_, so only rows changed since the last call are built
// again; mark_changed() empties their slots. A line replaced later stays alive in let_go_ and is
// handed over with the following call, so the pointers remain good at least until then.
Daybook_lines_to_save Daybook_table::take_lines_to_save() {
  try {
    const auto rows = static_cast<std::size_t>(number_rows);
    // Slots past the last row are let go of one by one, since shrinking the vector alone could
    // free lines that an earlier result still points to.
    for (std::size_t r = rows; r < taken_.size(); ++r) let_go(taken_[r]);
    taken_.resize(rows);
    for (std::size_t r = 0; r < rows; ++r)
      if (!taken_[r]) taken_[r] = std::make_shared<const Daybook_entry>(stored_line(static_cast<std::int64_t>(r)));
    // A cell being typed in counts as Enter would store it, its editor left
    // open: that line is this write's own, as the cells do not hold it yet.
    let_go(edited_line_);
    edited_row_ = -1;
    if (editing() && edit_position.row >= 0 && static_cast<std::size_t>(edit_position.row) < rows) {
      edited_row_ = edit_position.row;
      edited_line_ = std::make_shared<const Daybook_entry>(line_as_edited());
    }
    // Puts the line being typed in place of the stored one, both for finding the end and for the
    // result.
    const auto line = [&](std::size_t r) -> const Daybook_entry& {
      return static_cast<std::int64_t>(r) == edited_row_ ? *edited_line_ : *taken_[r];
    };
    // As lines_to_save() of a copy: without the lines at the end the user
    // never wrote.
    const std::size_t end = kept_lines(rows, line, false, proposals_);
    // The pointers lead to the lines themselves and not to the slots, so they survive when taken_
    // grows or its rows move.
    Daybook_lines_to_save taken;
    taken.lines.reserve(end);
    for (std::size_t r = 0; r < end; ++r) taken.lines.push_back(&line(r));
    // The previous edited line is among these if there was one. The clear() afterwards gives the
    // moved-from vector a definite empty state for the next round.
    taken.let_go = std::move(let_go_);
    let_go_.clear();
    return taken;
  } catch (const std::exception& e) {
    contract_violation("Daybook_table::take_lines_to_save()", e.what());
  }
}

// Works out the line that storing the open edit would give, without touching the cells or the
// editor. It repeats the steps of set_display_data() and refresh_line(), so a change to how the
// VAT code follows there is needed here too. Callers must first make sure that an edit is open on
// an existing row.
Daybook_entry Daybook_table::line_as_edited() {
  const std::int64_t row = edit_position.row;
  const std::int64_t column = edit_position.column;
  Daybook_entry entry = stored_line(row);
  const Display_element cell = make_display_element(
      column, edited_text(edit_position, get_display_text(row, column, true), current_input_field->get_text()));
  entry.*members[static_cast<std::size_t>(column)] = cell.formatted_text;
  // The VAT code follows as the stored cell would make it follow: an account
  // brings its own (set_display_data), then the line's fill (refresh_line).
  if (column == account) {
    const Account_description* found = find_account(book_.get_layout(), cell.formatted_text);
    entry.vat_code = make_display_element(vat_code, found != nullptr ? found->vat_code : std::string()).formatted_text;
  }
  const Display_element account_cell = column == account ? cell : get_display_data(row, account, true);
  Daybook_line_cells line;
  line.account = {account_cell.formatted_text, account_cell.valid};
  line.vat_code = {entry.vat_code, true};
  const Vat_code_fill fill = balances_->vat_code_fill(line);
  // The third kind, keep, falls through both tests and leaves the code as it stands.
  if (fill.kind == Vat_code_fill::Kind::clear) entry.vat_code.clear();
  if (fill.kind == Vat_code_fill::Kind::set) entry.vat_code = make_display_element(vat_code, fill.code).formatted_text;
  return entry;
}

// Tells whether the open edit differs from what the last save took. If "Hus" was in the editor at
// the save and the user types on to "Husleje", the answer is true; after deleting back to "Hus" it
// is false again. Without a line taken for this row, the cells are the measure.
bool Daybook_table::edit_unsaved() {
  if (!editing() || edit_position.row < 0 || edit_position.row >= number_rows) return false;
  const auto row = static_cast<std::size_t>(edit_position.row);
  const Daybook_entry edited = line_as_edited();
  if (edited_line_ && edited_row_ == edit_position.row) return edited != *edited_line_;
  if (row < taken_.size() && taken_[row]) return edited != *taken_[row];
  return edited != stored_line(edit_position.row);
}

// Keeps the line alive for whoever holds a pointer to it and leaves the slot null, which
// take_lines_to_save() reads as a line to build again. A null slot is accepted, so callers need
// not test.
void Daybook_table::let_go(std::shared_ptr<const Daybook_entry>& line) {
  if (line) let_go_.push_back(std::move(line));
  line = nullptr;
}

// The files are handed over once: a second call returns none. The voucher number stays until the
// next drop sets it.
Daybook_table::Dropped_files Daybook_table::take_dropped_files() {
  Dropped_files drop{dropped_voucher_number_, std::move(dropped_files_)};
  dropped_files_.clear();
  return drop;
}

Money Daybook_table::imbalance() const { return balances_->imbalance(); }

std::size_t Daybook_table::lines_with_errors() const {
  // The lines at the end that posting leaves out are refused by no posting:
  // taken off the count, found as lines_to_post finds them.
  const auto rows = static_cast<std::size_t>(number_rows);
  // One buffer serves each call of `line`, so a returned reference is only good until the next
  // call.
  Daybook_entry last;
  const auto line = [&](std::size_t r) -> const Daybook_entry& {
    last = stored_line(static_cast<std::int64_t>(r));
    return last;
  };
  const std::size_t posted = kept_lines(kept_lines(rows, line, true, {}), line, true, proposals_);
  std::size_t errors = balances_->lines_with_errors();
  // With 10 rows of which 8 are posted, 3 errors in all and row 9 refused, the result is 2. The
  // bound covers balances that have not yet followed the number of rows.
  for (std::size_t r = posted; r < std::min(rows, balances_->size()); ++r)
    if (balances_->refused(r)) --errors;
  return errors;
}

const Daybook_account_balances& Daybook_table::account_balances() const { return balances_->account_balances(); }

Transaction_number Daybook_table::next_free_transaction_number(Transaction_number n) const {
  // Without the qualification the name would find this member function and not the free one.
  return ::sarnik::next_free_transaction_number(book_.get_journal(), n);
}

// Passes through set_display_data(), so a cell written this way also queues its row, and an
// account brings its VAT code along.
void Daybook_table::write_cell(std::int64_t row, std::int64_t column, const std::string& cell_text) {
  set_display_data(row, column, make_display_element(column, cell_text));
}

void Daybook_table::set_display_data(std::int64_t r, std::int64_t c, const Display_element& element) {
  Expanding_input_table::set_display_data(r, c, element);
  // While loading, the stored VAT code is set right after the account.
  if (loading_) return;
  mark_changed(r);
  // The nested write re-enters set_display_data() with the VAT column and ends there. Text that
  // matches no account in the chart empties the VAT code.
  if (c == account) {
    const Account_description* found = find_account(book_.get_layout(), element.formatted_text);
    write_cell(r, vat_code, found != nullptr ? found->vat_code : std::string());
  }
}

// ---- Balances

void Daybook_table::mark_changed(std::int64_t row) {
  const auto r = static_cast<std::size_t>(row);
  // Must come before the early return below: a row may have been taken for saving while it was
  // still queued, and a further change has to discard that copy.
  if (r < taken_.size()) let_go(taken_[r]);
  if (pending_flags_.size() <= r) pending_flags_.resize(static_cast<std::size_t>(number_rows), 0);
  // The flag keeps a row from standing in the queue twice, however many of its cells change.
  if (pending_flags_[r] != 0) return;
  pending_flags_[r] = 1;
  pending_.push_back(row);
}

// Expects number_rows to be lowered already and `end` to be one past the last removed row.
// Removing rows 3 and 4 of 10 arrives as first 3, end 5 with number_rows 8, which makes old_rows
// 10.
void Daybook_table::rows_removed(std::int64_t first, std::int64_t end) {
  const auto old_rows = static_cast<std::size_t>(number_rows + (end - first));
  // These lists follow the table only at refresh_lines(), so they are brought to the old length
  // first; otherwise the erasures could reach past their end.
  balances_->resize(old_rows);
  filled_.resize(old_rows);
  pending_flags_.resize(old_rows, 0);
  balances_->erase(static_cast<std::size_t>(first), static_cast<std::size_t>(end));
  filled_.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(end));
  pending_flags_.erase(pending_flags_.begin() + first, pending_flags_.begin() + end);
  // taken_ may be shorter than the table, so just the part of the range it really holds is erased.
  if (taken_.size() > static_cast<std::size_t>(first)) {
    const auto gone_end = taken_.begin() + std::min<std::int64_t>(end, static_cast<std::int64_t>(taken_.size()));
    for (auto it = taken_.begin() + first; it != gone_end; ++it) let_go(*it);
    taken_.erase(taken_.begin() + first, gone_end);
  }
  // The rows moved: the line of an edit taken last no longer names its row.
  let_go(edited_line_);
  edited_row_ = -1;
  std::vector<std::int64_t> kept;
  kept.reserve(pending_.size());
  // Queued rows keep pointing at the same lines: with 3 and 4 removed, a queue of 2, 4, 7 becomes
  // 2, 5.
  for (std::int64_t r : pending_) {
    if (r < first) kept.push_back(r);
    else if (r >= end) kept.push_back(r - (end - first));
  }
  pending_ = std::move(kept);
}

bool Daybook_table::stored_line_is_blank(std::int64_t row) const {
  for (std::int64_t c = 0; c < column_count; ++c)
    if (!display_data.text(cell_index(row, c)).empty()) return false;
  return true;
}

void Daybook_table::refresh_line(std::int64_t row, const Simple_date& today) {
  Display_element cells[column_count];
  for (std::int64_t c = 0; c < column_count; ++c) cells[c] = get_display_data(row, c, true);
  auto cell = [&](std::int64_t c) { return Daybook_cell{cells[c].formatted_text, cells[c].valid}; };
  Daybook_line_cells line{cell(voucher), cell(date),   cell(text),   cell(account),
                          cell(vat_code), cell(debit), cell(credit), cell(bank)};
  const Vat_code_fill fill = balances_->vat_code_fill(line);
  // The share is computed from `line`, so a filled or cleared VAT code has to be put there as well
  // as in the cell.
  if (fill.kind != Vat_code_fill::Kind::keep) {
    cells[vat_code] = fill.kind == Vat_code_fill::Kind::clear ? Display_element{} : make_display_element(vat_code, fill.code);
    set_display_data(row, vat_code, cells[vat_code]);
    line.vat_code = cell(vat_code);
  }
  balances_->set_share(static_cast<std::size_t>(row), balances_->share_of(line, today));
}

void Daybook_table::refresh_lines() {
  const auto rows = static_cast<std::size_t>(number_rows);
  if (balances_->size() != rows) balances_->resize(rows);
  if (filled_.size() != rows) filled_.resize(rows);
  if (pending_flags_.size() != rows) pending_flags_.resize(rows, 0);
  if (pending_.empty()) return;
  const Simple_date today = Simple_date::today();
  std::vector<std::int64_t> lines;
  // The queue is emptied before the loop, which then walks a list that writes made during the
  // refresh cannot change.
  lines.swap(pending_);
  for (std::int64_t r : lines) {
    if (static_cast<std::size_t>(r) >= rows) continue;
    refresh_line(r, today);
    filled_.set(static_cast<std::size_t>(r), !stored_line_is_blank(r));
    // Lowered only when the line is done: if refresh_line() writes a VAT code it marks this same
    // row again, and the raised flag stops it from being queued once more.
    pending_flags_[static_cast<std::size_t>(r)] = 0;
  }
}

void Daybook_table::updated() {
  try {
    dirty = true;
    // Comes before the callback, so the view reads balances that include the latest cells.
    refresh_lines();
    if (on_updated) on_updated();
  } catch (const std::exception& e) {
    contract_violation("Daybook_table::updated()", e.what());
  }
}

// ---- Proposals

const Daybook_table::Journal_facts& Daybook_table::journal_facts() {
  const Journal& journal = book_.get_journal();
  // The facts are read again only when the number of journal entries has changed, which spares the
  // journal a search for each proposal.
  if (journal_facts_.journal_size != journal.size()) {
    journal_facts_.journal_size = journal.size();
    journal_facts_.last_number = journal.last_transaction_number();
    journal_facts_.latest_date = journal.latest_entry_date();
  }
  return journal_facts_;
}

void Daybook_table::cursor_moved(std::int64_t row, std::int64_t column) {
  if (rows_editable && column == voucher) {
    // filled_ and the balances must be current, as both decide below whether and what to propose.
    refresh_lines();
    // Text in an open editor on this row means that the user has begun the line, so no proposal
    // may overwrite it.
    const bool typing_here =
        current_input_field != nullptr && edit_position.row == row && !current_input_field->get_text().empty();
    if (!typing_here && filled_.is_first_empty_after_filled(static_cast<std::size_t>(row))) propose_line(row);
  }
  context_.cursor_row = row;
  context_.cursor_column = column;
  if (editing() && on_editing) on_editing();
}

void Daybook_table::propose_line(std::int64_t row) {
  // Both stay unset on the first row and wherever the cell above is not valid.
  Transaction_number above_number;
  Simple_date above_date;
  if (row > 0) {
    const Display_element number_above = get_display_data(row - 1, voucher, true);
    if (number_above.valid) above_number = Transaction_number(number_above.formatted_text);
    const Display_element date_above = get_display_data(row - 1, date, true);
    if (date_above.valid) above_date = try_parse_date(date_above.formatted_text);
  }
  const Journal_facts& facts = journal_facts();
  const New_line_proposal proposal =
      propose_new_line(book_.get_journal(), facts.last_number, facts.latest_date, book_.get_start_date(),
                       above_number, above_date, balances_->imbalance().is_null());
  // A proposal is not the user's change: it must not make the view save the
  // daybook (and stamp the book as changed) when it is left, as it would at
  // the table's next event. An untouched proposal is not stored anyway.
  const bool changed_before = changed;
  write_cell(row, voucher, proposal.number.to_string());
  write_cell(row, date, proposal.date.to_string());
  if (context_.propose_same_account && row > 0) write_cell(row, bank, get_display_text(row - 1, bank, true));
  changed = changed_before;
  // Run before the line is recorded, so that a VAT code filled in here is part of the proposal.
  // Recorded without it, the untouched line would no longer match its cells and would pass for the
  // user's own.
  refresh_lines();
  // A proposal made right under an untouched one (the user went on without
  // typing) lengthens the run; anything else starts it afresh.
  if (proposals_.empty() || row == 0 || stored_line(row - 1) != proposals_.back()) proposals_.clear();
  // As stored: the cells' formatted texts.
  proposals_.push_back(stored_line(row));
}

// ---- Erasing

bool Daybook_table::erase_selected_cells() {
  if (!Expanding_input_table::erase_selected_cells()) return false;
  // Blank rows at the end go, but row 0 always stays. With 6 rows of which 3 to 5 are blank,
  // first_blank ends at 3 and those three rows are removed.
  std::int64_t first_blank = number_rows;
  while (first_blank > 1 && row_is_blank(first_blank - 1)) --first_blank;
  if (first_blank < number_rows) remove_rows(first_blank, number_rows);
  fit_columns();
  return true;
}

// ---- Drawing

void Daybook_table::draw_page_start() {
  Expanding_input_table::draw_page_start();
  // Read once per drawing, so the cells are compared with the same day even when midnight passes.
  today_ = Simple_date::today();
}

Colour_pair Daybook_table::cell_colours(std::int64_t row, std::int64_t column, bool is_cursor, bool is_selected,
                                        const Display_element& element) {
  const Colour_pair colours = Expanding_input_table::cell_colours(row, column, is_cursor, is_selected, element);
  if (column == text) {
    // The text cell turns green when the daybook has a voucher file for the line's number. This
    // also holds under the cursor and in a selection, unlike the colouring of dates.
    const Display_element number = get_display_data(row, voucher, true);
    if (number.valid &&
        book_.get_daybook_vouchers().count(
            Transaction_or_invoice_number(Transaction_number(number.formatted_text))) > 0)
      return look_and_feel.green_colours_;
  } else if (column == date && !is_cursor && !is_selected && element.valid) {
    if (!today_.is_set()) today_ = Simple_date::today();
    // Only days after today are inverted; today's own date keeps the normal colours.
    if (try_parse_date(element.formatted_text) > today_) return look_and_feel.inverse_colours_;
  }
  return colours;
}

// ---- Context menu and drops

bool Daybook_table::one_account_cell_selected(const Table_selection& s) const {
  return s.row_end - s.row_begin == 1 && s.column_end - s.column_begin == 1 &&
         (s.column_begin == account || s.column_begin == bank);
}

std::vector<Fl_Menu_Item> Daybook_table::context_menu_items(const Table_position& position,
                                                            const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  if (one_account_cell_selected(selection)) items.push_back(show_account_item_);
  std::vector<Fl_Menu_Item> base = Expanding_input_table::context_menu_items(position, selection);
  items.insert(items.end(), base.begin(), base.end());
  return items;
}

void Daybook_table::show_account() {
  // The selection is asked for anew, since the action does not get the one the menu was built
  // from.
  const Table_selection s = internal_get_selection();
  if (!one_account_cell_selected(s)) return;
  const Account_number number(get_display_text(s.row_begin, s.column_begin, true));
  if (!number.is_valid()) return;
  Main_window_requests& main_window = main_window_;
  // The call captures the number and the main window but not `this`, so it does not depend on the
  // table still existing when it runs.
  post_deferred_call([&main_window, number] { main_window.show_account_number(number); });
}

void Daybook_table::handle_file_drop(const std::vector<std::string>& paths) {
  if (!on_files_dropped) return;
  const Table_position p = mouse_cell();
  // Cleared first, so a drop outside the rows, or on a row without a valid number, does not
  // inherit the number of an earlier drop.
  dropped_voucher_number_ = Transaction_number{};
  if ((p.kind == 3 || p.kind == 1) && p.row >= 0 && p.row < number_rows) {
    const Display_element number = get_display_data(p.row, voucher, true);
    if (number.valid) dropped_voucher_number_ = Transaction_number(number.formatted_text);
  }
  dropped_files_ = paths;
  // Number and paths must both be in place by now, as the view can fetch them with
  // take_dropped_files() during this call.
  on_files_dropped();
  redraw();
}

// ---- Keys

int Daybook_table::handle_keyboard_event() {
  if (!rows_editable) return Expanding_input_table::handle_keyboard_event();
  const int state = Fl::event_state();
  const bool ctrl = (state & FL_CTRL) != 0;
  const bool alt = (state & FL_ALT) != 0;
  const bool shift = (state & FL_SHIFT) != 0;
  const int key = Fl::event_key();
  if (alt && !ctrl) return Expanding_input_table::handle_keyboard_event();
  if (ctrl && key != 'z') return Expanding_input_table::handle_keyboard_event();
  // Ctrl+Z has passed the tests above and works without a cursor cell. F5, F6 and F7 need one, and
  // any other key belongs to the base class.
  if (!ctrl && (select_row < 0 || select_col < 0 || (key != FL_F + 5 && key != FL_F + 6 && key != FL_F + 7)))
    return Expanding_input_table::handle_keyboard_event();
  try {
    // Shift+F6 is tested before F6, whose test would match it too; the last branch can only be F7.
    // The key counts as handled even when the chosen action finds nothing to do.
    if (ctrl)
      throw_away_changes();
    else if (key == FL_F + 5)
      step_value(shift);
    else if (key == FL_F + 6 && shift)
      copy_amounts_reversed();
    else if (key == FL_F + 6)
      copy_from_line_above();
    else
      exchange_amounts();
    return 1;
  } catch (const std::exception& e) {
    contract_violation("daybook_table::handle_keyboard_event()", e.what());
  }
}

void Daybook_table::step_value(bool backwards) {
  const std::int64_t row = select_row;
  const std::int64_t column = select_col;
  if (column != voucher && column != date) return;
  // A valid cell is stepped from its own value, an empty or invalid one from the cell above. With
  // 31 January above an empty date, F5 writes 1 February and Shift+F5 writes 30 January.
  std::int64_t source = row;
  if (!get_display_data(row, column, false).valid) {
    if (row == 0) return;
    source = row - 1;
    if (!get_display_data(source, column, true).valid) return;
  }
  end_editing(false);
  const std::string source_text = get_display_text(source, column, true);
  if (column == date) {
    // The day before 1900-01-01 or after 2099-12-31 does not exist: nothing
    // changes.
    const std::optional<Simple_date> stepped = step_date(source_text, !backwards);
    if (stepped) write_cell(row, date, stepped->to_string());
  } else {
    write_cell(row, voucher, step_transaction_number(source_text, !backwards).to_string());
  }
}

void Daybook_table::copy_from_line_above() {
  if (select_row <= 0) return;
  end_editing(false);
  const Table_selection s = internal_get_selection();
  // For a single row the columns are copied from left to right, so the account is written before
  // the VAT code. The copied code thus replaces the one that the account brought with it.
  if (s.row_end - s.row_begin == 1) {
    for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
      write_cell(s.sr, c, get_display_data(s.sr - 1, c, true).text);
    return;
  }
  // Several rows are filled only when s.sr is the last of them. With rows 4 to 7 selected and s.sr
  // at 7, row 4 is copied into 5, 6 and 7.
  if (s.sr != s.row_end - 1) return;
  // The first selected line is copied down over the others; its own texts
  // are read before anything is written.
  std::vector<std::string> first_line;
  for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
    first_line.push_back(get_display_data(s.row_begin, c, true).text);
  // The columns form the outer loop in rising order, so here too the copied VAT codes are written
  // after the accounts and win.
  for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
    for (std::int64_t r = s.row_begin + 1; r < s.row_end; ++r)
      write_cell(r, c, first_line[static_cast<std::size_t>(c - s.column_begin)]);
}

// Makes the counterpart of the line above: 500 under debit there becomes 500 under credit here, so
// the two amounts cancel out. It does nothing on the first row or with several rows selected.
void Daybook_table::copy_amounts_reversed() {
  if (select_row <= 0) return;
  if (internal_get_selection().row_end - internal_get_selection().row_begin > 1) return;
  end_editing(false);
  const std::int64_t row = select_row;
  const std::string debit_above = get_display_data(row - 1, debit, true).text;
  const std::string credit_above = get_display_data(row - 1, credit, true).text;
  write_cell(row, debit, credit_above);
  write_cell(row, credit, debit_above);
}

void Daybook_table::exchange_amounts() {
  end_editing(false);
  const std::int64_t row = select_row;
  // Both texts are read before either is written; otherwise the first write would destroy the
  // amount that the second one needs.
  const std::string debit_text = get_display_data(row, debit, true).text;
  const std::string credit_text = get_display_data(row, credit, true).text;
  write_cell(row, debit, credit_text);
  write_cell(row, credit, debit_text);
}

void Daybook_table::throw_away_changes() {
  end_editing(true);
  // Copied out first, because load() empties filled_with_ before it reads the entries. The cursor
  // stays near its place, as load() takes it from context_.
  std::vector<Daybook_entry> lines;
  lines.reserve(filled_with_.size());
  for (const auto& line : filled_with_) lines.push_back(*line);
  load(lines, false, std::string());
  // The lines gone back to are the user's daybook now, to be saved as any
  // change is (load leaves the table clean, as filled from the book).
  updated();
}

}  // namespace sarnik
