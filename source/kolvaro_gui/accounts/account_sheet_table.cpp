/*
 * Lays out the account sheet's columns and fills them with text. The constructor picks one of
 * three layouts from the context's options and stores each column's position, while columns left
 * out keep -1. A refill takes the rows from make_account_sheet and sends each value to its column,
 * so one row loop serves the layouts. The context is shared with the owner: it supplies account,
 * period and options, and receives the cursor cell as it moves. The layout never changes after
 * construction, so ask fits after an option change and before display.
 */
#include "kolvaro_gui/accounts/account_sheet_table.hpp"

#include <FL/Enumerations.H>

#include <string>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {
namespace {

// Must agree with the columns the constructor lays out: three at the front and three at the end in
// each layout, with two signed amounts (8), two signed amounts and the compare column (9) or four
// debit and credit columns (10) between them.
std::int64_t column_count(const Account_sheet_panel_context& context) {
  if (context.use_compare_account) return 9;
  return context.signed_amounts ? 8 : 10;
}

}  // namespace

Account_sheet_table::Account_sheet_table(int x, int y, int w, int h, const Book& book, Callback show_related,
                                         Callback show_vouchers, Account_sheet_panel_context& context)
    : General_display_table(x, y, w, h, column_count(context), 2),
      book_(book),
      show_related_(std::move(show_related)),
      show_vouchers_(std::move(show_vouchers)),
      context_(context),
      compare_account_(context.compare_account) {
  // A comparison without signed amounts would size the table for 9 columns, while the unsigned
  // branch below lays out 10.
  check_precondition(!(context.use_compare_account && !context.signed_amounts), "Account_sheet_table",
                     "!(context.use_compare_account && !context.signed_amounts)");
  logging::log_trace() << "sarnik::Account_sheet_table::Account_sheet_table, file " << __FILE__ << ", line "
                       << __LINE__ << ' ';
  row_header(0);
  const Look_and_feel& laf = look_and_feel;
  std::int64_t c = 0;
  // Gives the next free position to the member passed in, so the order of the calls below is the
  // order on screen. A new column needs a call here and a matching change in column_count.
  auto column = [&](std::int64_t& index, const std::string& upper, const std::string& lower, int alignment,
                    int width) {
    index = c;
    set_column_data(c, upper, lower, alignment, width, nullptr);
    ++c;
  };
  column(transaction_number_column, "", "bilagsnr", FL_ALIGN_RIGHT, laf.voucher_column_);
  column(date_column, "", "dato", FL_ALIGN_RIGHT, laf.date_column_);
  column(text_column, "", "tekst", FL_ALIGN_LEFT, laf.text_column_);
  if (context.signed_amounts) {
    column(signed_amount_column, "bevægelse", "", FL_ALIGN_RIGHT, laf.balance_column_);
    column(signed_balance_column, "saldo", "", FL_ALIGN_RIGHT, laf.balance_column_);
    if (context.use_compare_account)
      column(compare_account_column, "konto", context.compare_account.to_string(), FL_ALIGN_RIGHT,
             laf.balance_column_);
  } else {
    column(amount_to_column, "til", "(debet)", FL_ALIGN_RIGHT, laf.amount_column_);
    column(amount_from_column, "fra", "(kredit)", FL_ALIGN_RIGHT, laf.amount_column_);
    column(balance_debit_column, "saldo", "debet", FL_ALIGN_RIGHT, laf.amount_column_);
    column(balance_credit_column, "saldo", "kredit", FL_ALIGN_RIGHT, laf.amount_column_);
  }
  // The position of this column depends on the branch taken above: 5 with signed amounts, 6 with
  // the comparison as well, 7 with debit and credit. Use the stored index, not a fixed number.
  column(sequence_number_column, "post-", "nummer", FL_ALIGN_RIGHT, laf.posting_column_);
  column(posting_stamp_column, "post-", "dato", FL_ALIGN_LEFT, laf.posted_column_);
  column(posting_user_column, "", "bruger", FL_ALIGN_LEFT, laf.posting_user_column_);
  // Paper keeps its width for the texts: the user is left off, and the
  // amounts and numbers take no more room than they need.
  set_column_screen_only(posting_user_column);
  fit_printed_columns_to_content = true;
  // On a narrow screen the posting's stamp and user give way before the
  // text is cut, and the amounts, numbers and dates take the room of what
  // they show.
  for (const std::int64_t figures :
       {transaction_number_column, date_column, amount_to_column, amount_from_column, balance_debit_column,
        balance_credit_column, signed_amount_column, signed_balance_column, compare_account_column,
        sequence_number_column})
    if (figures >= 0) set_column_give_way(figures, Give_way::to_widest_figure);
  // Both columns exist in each layout, so no test for -1 is needed as in the loop above. Both
  // loops copy the indices, so they have to come after the column calls.
  for (const std::int64_t stamp : {posting_stamp_column, posting_user_column})
    set_column_give_way(stamp, Give_way::first);
}

// The compare account's number counts even while the comparison is off, so a change of that number
// alone also gives false.
bool Account_sheet_table::fits(const Account_sheet_panel_context& context) const {
  return (signed_amount_column != -1) == context.signed_amounts &&
         (compare_account_column != -1) == context.use_compare_account && compare_account_ == context.compare_account;
}

void Account_sheet_table::display() {
  check_precondition(context_.signed_amounts ? amount_to_column == -1 : signed_amount_column == -1, "display",
                     "context.signed_amounts ? amount_to_column == -1 : signed_amount_column == -1");
  check_precondition(context_.use_compare_account || compare_account_column == -1, "display",
                     "context.use_compare_account || compare_account_column == -1");
  // A copy, because cursor_moved writes into context_: a cursor move while rows are removed and
  // added would otherwise overwrite the cell that is to be restored at the end.
  const Account_sheet_panel_context saved_context = context_;
  remove_rows(0, rows());
  const Account_sheet sheet = make_account_sheet(book_, context_);
  if (!sheet.account_has_lines) {
    logging::log_trace() << "sarnik::Account_sheet_table::display, file " << __FILE__ << ", line " << __LINE__
                         << " no entries!";
  } else {
    fit_columns();
    const Account_description account = book_.get_layout().get(context_.account);
    const bool zero_on_debit = zero_on_debit_side(account.type);
    // The rows must exist before cells are written; r below runs from 0 to one less than this
    // count.
    set_number_rows(static_cast<std::int64_t>(sheet.rows.size()));
    Display_cell_writer cells(*this);
    Posting_stamp_cache stamps;
    std::int64_t r = 0;
    // Skips columns the layout lacks, so callers may pass an index that is -1.
    auto put = [&](std::int64_t column, std::string_view text) {
      if (column >= 0) cells.set(r, column, text);
    };
    // Splits one amount into its debit and credit texts. The account's type, through
    // zero_on_debit, is the same for the whole sheet and is therefore looked up once.
    auto put_pair = [&](std::int64_t debit_column, std::int64_t credit_column, const Money& amount) {
      const auto [debit, credit] = debit_credit_columns(amount, zero_on_debit);
      put(debit_column, debit);
      put(credit_column, credit);
    };
    for (const Account_sheet_row& row : sheet.rows) {
      const Journal_entry& entry = row.entry;
      put(date_column, entry.date.to_string());
      // The opening balance has a date and a balance but no entry behind it. Its voucher cell
      // stays empty, which is what makes cursor_voucher give an invalid number on this row.
      if (row.kind == Account_sheet_row::Kind::opening_balance) {
        if (context_.signed_amounts)
          put(signed_balance_column, row.balance.to_string());
        else
          put_pair(balance_debit_column, balance_credit_column, row.balance);
      } else {
        put(transaction_number_column, entry.transaction_number.to_string());
        put(text_column, entry.text);
        put(sequence_number_column, sequence_number_to_string(entry.sequence_number));
        const Shown_posting_stamp& stamp = stamps.get(entry.stamp);
        put(posting_stamp_column, stamp.time);
        put(posting_user_column, stamp.user);
        // A line of the compare account fills only the compare column; the sheet's own movement
        // and balance cells stay empty, since the line does not change that balance.
        if (row.kind == Account_sheet_row::Kind::compare_line) {
          put(compare_account_column, row.compare_amount.to_string());
        } else if (context_.signed_amounts) {
          put(signed_amount_column, entry.amount.to_string());
          put(signed_balance_column, row.balance.to_string());
          // An own line can carry a compare amount too, and then both figures share the row.
          if (row.has_compare_amount) put(compare_account_column, row.compare_amount.to_string());
        } else {
          put_pair(amount_to_column, amount_from_column, entry.amount);
          put_pair(balance_debit_column, balance_credit_column, row.balance);
        }
      }
      ++r;
    }
  }
  // Repeated now that the cells hold their text, because the figure columns may be narrowed to the
  // widest figure they show. It also runs when the sheet is empty.
  fit_columns();
  redraw();
  if (rows() == 0) return;
  // Row and column are tested together: a saved cell at row 12 in a sheet that now has 5 rows goes
  // to row 0, column 0, and its column is not kept.
  if (saved_context.row >= 0 && saved_context.row < rows() && saved_context.column >= 0 &&
      saved_context.column < columns())
    cursor_to(saved_context.row, saved_context.column);
  else
    cursor_to(0, 0);
}

// Reads the number back from the cell text that display wrote, so the voucher column must go on
// holding the plain number. The row is the first one of the selection.
Transaction_or_invoice_number Account_sheet_table::cursor_voucher() {
  const std::int64_t r = internal_get_selection().sr;
  if (r < 0 || r >= rows()) return Transaction_or_invoice_number{};
  return Transaction_or_invoice_number(get_display_text(r, transaction_number_column, true));
}

std::vector<Fl_Menu_Item> Account_sheet_table::context_menu_items(const Table_position&, const Table_selection&) {
  std::vector<Fl_Menu_Item> items;
  // The item is given the address of the member, not of a local copy, so the menu must not be used
  // after the table is gone.
  if (show_related_) items.push_back(context_menu_item("&Vis samhørende posteringer", &show_related_));
  if (show_vouchers_) items.push_back(context_menu_item("Vis &bilagsfiler", &show_vouchers_));
  // The divider goes on whichever of the table's own entries came last; with neither callable set
  // there is nothing to divide from the copy entries.
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

// Writes straight to the shared context, where the next display, or a new table made for the same
// context, finds the cell again.
void Account_sheet_table::cursor_moved(std::int64_t row, std::int64_t column) {
  context_.row = row;
  context_.column = column;
}

Invisible_account_sheet_table::Invisible_account_sheet_table(int x, int y, int w, int h, const Book& book,
                                                             Callback show_related, Callback show_vouchers,
                                                             Account_sheet_panel_context& context)
    : Account_sheet_table(x, y, w, h, book, std::move(show_related), std::move(show_vouchers), context) {
  hide();
}

}  // namespace sarnik
