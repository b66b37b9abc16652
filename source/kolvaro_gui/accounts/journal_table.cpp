/*
 * Fills a read-only table from the journal and ties its cursor to the shared context. The
 * constructor settles the columns for one amount form; set_postings then writes the rows in a
 * single pass and places the cursor. cursor_moved records the sequence number of the cursor's row
 * in the context, where the next fill looks it up, so the same posting is found again in another
 * order or in a new table. The context menu offers actions according to what the row's numbers
 * name.
 */
#include "kolvaro_gui/accounts/journal_table.hpp"

#include <FL/Enumerations.H>

#include <string>
#include <unordered_map>

#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

// The column count passed to the base must match the numbering below: five fixed columns, one or
// two for the amount, and four after them, giving 10 or 11.
Journal_table::Journal_table(int x, int y, int w, int h, const Layout& layout, const Vouchers& vouchers,
                             Journal_panel_context& context, Journal_table_actions actions)
    : General_display_table(x, y, w, h, context.signed_amounts ? 10 : 11, 2),
      layout_(layout),
      vouchers_(vouchers),
      context_(context),
      actions_(std::move(actions)) {
  row_header(0);
  const Look_and_feel& laf = look_and_feel;
  set_column_data(voucher_column, "bilagsnr", "", FL_ALIGN_RIGHT, laf.voucher_column_, nullptr);
  set_column_data(date_column, "dato", "", FL_ALIGN_RIGHT, laf.date_column_, nullptr);
  set_column_data(text_column, "tekst", "", FL_ALIGN_LEFT, laf.text_column_, nullptr);
  set_column_data(account_column, "konto", "", FL_ALIGN_RIGHT, laf.account_column_, nullptr);
  set_column_data(account_name_column, "kontonavn", "", FL_ALIGN_LEFT, laf.short_account_name_column_, nullptr);
  // Columns from here on are numbered as they are made. With signed amounts "beløb" is 5 and
  // "filer" 6; otherwise "til" is 5, "fra" 6 and "filer" 7. An amount column not in use keeps -1,
  // which signed_amounts() and set_postings test for.
  std::int64_t c = 5;
  if (context.signed_amounts) {
    amount_column = c++;
    set_column_data(amount_column, "beløb", "", FL_ALIGN_RIGHT, laf.balance_column_, nullptr);
  } else {
    debit_column = c++;
    set_column_data(debit_column, "til", "(debet)", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
    credit_column = c++;
    set_column_data(credit_column, "fra", "(kredit)", FL_ALIGN_RIGHT, laf.amount_column_, nullptr);
  }
  files_column = c++;
  set_column_data(files_column, "filer", "", FL_ALIGN_RIGHT, laf.vat_code_column_, nullptr);
  sequence_number_column = c++;
  set_column_data(sequence_number_column, "post", "", FL_ALIGN_RIGHT, laf.posting_column_, nullptr);
  posted_column = c++;
  set_column_data(posted_column, "bogført", "", FL_ALIGN_LEFT, laf.posted_column_, nullptr);
  user_column = c++;
  set_column_data(user_column, "bruger", "", FL_ALIGN_LEFT, laf.posting_user_column_, nullptr);
  // Paper keeps its width for the texts.
  set_column_screen_only(user_column);
  // On a narrow screen the posting's stamp and user give way before the
  // texts are cut, and the amounts, numbers and dates take the room of what
  // they show.
  for (const std::int64_t figures : {voucher_column, date_column, account_column, amount_column, debit_column,
                                     credit_column, files_column, sequence_number_column})
    if (figures >= 0) set_column_give_way(figures, Give_way::to_widest_figure);
  for (const std::int64_t stamp : {posted_column, user_column}) set_column_give_way(stamp, Give_way::first);
}

// Rows are written in the journal's order, not from top to bottom, so whatever depends on the
// shown order, such as the cursor's target, has to compare row numbers.
void Journal_table::set_postings(const Journal& journal, const std::vector<std::uint32_t>* order) {
  remove_rows(0, rows());
  // The chart's names and types, looked up once rather than per row.
  struct Account_facts {
    std::string name;
    bool zero_on_debit = false;
  };
  std::unordered_map<std::int64_t, Account_facts> accounts;
  for (const auto& [number, description] : layout_)
    accounts[number.value()] = {description.name, zero_on_debit_side(description.type)};
  // Stands in for an account number that is invalid or not in the chart: an empty name, and the
  // zero side of a default account description.
  const Account_facts missing{std::string{}, zero_on_debit_side(Account_description{}.type)};

  const std::size_t count = order != nullptr ? order->size() : journal.size();
  set_number_rows(static_cast<std::int64_t>(count));
  Display_cell_writer cells(*this);
  std::int64_t target = -1;
  Transaction_or_invoice_number files_voucher;
  std::string files_text;
  // Tells that files_voucher holds a voucher already looked up. Without it a first entry whose
  // number equals the default one would be taken as known and get an empty text unchecked.
  bool files_known = false;
  Posting_stamp_cache stamps;
  // The journal is read in its own order and each entry written to its row:
  // reading a big journal out of order costs a cache miss or two per entry.
  std::vector<std::uint32_t> row_of;
  if (order != nullptr) {
    row_of.resize(journal.size(), 0);
    // Inverts the order: order {2, 0, 1} puts entry 2 in row 0, so row_of becomes {1, 2, 0}. The
    // loop below runs over journal positions up to count, so the order must hold every position
    // exactly once.
    for (std::size_t i = 0; i < count; ++i) row_of[(*order)[i]] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto r = static_cast<std::int64_t>(order != nullptr ? row_of[i] : i);
    // Sorted rows are scattered over the table, so the row needed 16 entries later is fetched
    // ahead; the test keeps the index inside row_of.
    if (order != nullptr && i + 16 < count) cells.prefetch_row(row_of[i + 16]);
    const Journal_entry entry = journal.entry(i);
    const Account_or_invoice_number& key = entry.account;
    const std::string account_text = key.to_string();
    cells.set(r, voucher_column, entry.transaction_number.to_string());
    cells.set(r, date_column, entry.date.to_string());
    cells.set(r, text_column, entry.text);
    cells.set(r, account_column, account_text);
    bool zero_on_debit = true;
    if (key.is_invoice()) {
      // An invoice is not looked up in the chart; its number is repeated in the name column, and
      // zero_on_debit stays true.
      cells.set(r, account_name_column, account_text);
    } else {
      const Account_facts* facts = &missing;
      if (key.is_valid()) {
        const auto it = accounts.find(key.value());
        if (it != accounts.end()) facts = &it->second;
      }
      cells.set(r, account_name_column, facts->name);
      zero_on_debit = facts->zero_on_debit;
    }
    if (amount_column >= 0) {
      cells.set(r, amount_column, entry.amount.to_string());
    } else {
      const auto [debit, credit] = debit_credit_columns(entry.amount, zero_on_debit);
      cells.set(r, debit_column, debit);
      cells.set(r, credit_column, credit);
    }
    // Lines of one voucher follow each other in most orders.
    if (!files_known || !(files_voucher == entry.transaction_number)) {
      files_voucher = entry.transaction_number;
      files_known = true;
      const std::int32_t n = vouchers_.last_sequence_number(files_voucher);
      // The voucher's last sequence number serves as its file count. A valid voucher without files
      // shows "--", an invalid one an empty cell.
      files_text = n > 0 ? std::to_string(n) : files_voucher.is_valid() ? "--" : "";
    }
    cells.set(r, files_column, files_text);
    cells.set(r, sequence_number_column, sequence_number_to_string(entry.sequence_number));
    const Shown_posting_stamp& stamp = stamps.get(entry.stamp);
    cells.set(r, posted_column, stamp.time);
    cells.set(r, user_column, stamp.user);
    // The target is the first row, in the order shown, that matches.
    if (target < 0 || r < target) {
      // A requested voucher overrules the remembered posting. If its entries come up at row 12 and
      // then at row 4, the target ends as 4.
      const bool hit = context_.position_voucher.is_valid()
                           ? context_.position_voucher == entry.transaction_number
                           : entry.sequence_number == context_.position_sequence_number;
      if (hit) target = r;
    }
  }
  fit_columns();
  redraw();
  // Cleared only after the loop, which compares each entry with it; the next fill then goes by the
  // remembered posting.
  context_.position_voucher = Transaction_or_invoice_number{};
  // Without a match the cursor goes to the top row; an empty table gets no cursor call.
  if (rows() > 0) cursor_to(target >= 0 ? target : 0, 0);
}

std::vector<Fl_Menu_Item> Journal_table::context_menu_items(const Table_position&, const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  const std::int64_t r = selection.sr;
  std::string account_text;
  std::string voucher_text;
  if (r >= 0 && r < rows()) {
    account_text = get_display_text(r, account_column, true);
    voucher_text = get_display_text(r, voucher_column, true);
  }
  const bool account_is_invoice = Account_or_invoice_number(account_text).is_invoice();
  const bool voucher_is_invoice = Transaction_or_invoice_number(voucher_text).is_invoice();
  // The items point at this table's own callbacks, so the menu must not be used after the table is
  // gone.
  items.push_back(context_menu_item("&Bilagsfiler", &actions_.show_voucher_files));
  if (account_is_invoice || voucher_is_invoice) items.push_back(context_menu_item("Vis f&aktura", &actions_.show_invoice));
  // The two tests are independent: an invoice voucher on an ordinary account offers both actions,
  // while a konto naming an invoice offers only "Vis f&aktura".
  if (!account_is_invoice) items.push_back(context_menu_item("Vis &konto", &actions_.show_account));
  // The divider belongs under the last action, whichever one that turned out to be.
  items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

void Journal_table::cursor_moved(std::int64_t row, std::int64_t) {
  // A row outside the table leaves the context alone, so the last real posting stays remembered.
  if (row >= 0 && row < rows())
    context_.position_sequence_number = Sequence_number(get_display_text(row, sequence_number_column, true));
}

}  // namespace sarnik
