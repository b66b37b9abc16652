/*
 * Shows one account's sheet over a period, with fields to choose the account, the dates, a compare
 * account and signed amounts. The fields and boxes hold what the user typed and context_ holds
 * what was last accepted; update() carries the one into the other, then refreshes title, print
 * headings and table. Buttons, keys and field callbacks end up in update() directly or through a
 * method that first sets the fields. The context belongs to the caller and outlives the panel, so
 * a later panel starts from it. Requests for the journal or voucher files go to the main window as
 * deferred calls.
 */
#include "kolvaro_gui/accounts/account_sheet_panel.hpp"

#include <FL/Fl.H>

#include <algorithm>
#include <sstream>

#include "foundation/logging.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const choose_account_title = "Vælg konto";

}  // namespace

// Works in two stages: context_ is first completed with defaults so that the table and the fields
// can be built from it, then it is put back as it came and update() reads the same values from the
// fields. The account, dates and amount form thus pass through one place, whether they come from
// the user or from an earlier visit.
Account_sheet_panel::Account_sheet_panel(const Book& book, Main_window_requests& main_window,
                                         Account_sheet_panel_context& context)
    : book_(book),
      layout_(book.get_layout()),
      journal_(book.get_journal()),
      context_(context),
      main_window_(main_window) {
  account_ = layout_.get(context_.account);
  logging::log_trace() << "sarnik::Account_sheet_panel::Account_sheet_panel, file " << __FILE__ << ", line "
                       << __LINE__ << ' ';
  // Kept for the end of the constructor, since the lines below overwrite unset dates and an
  // account that is not a regular one.
  const Account_sheet_panel_context saved = context_;
  if (!context_.from_date.is_set()) context_.from_date = book_.get_start_date();
  // The earlier of the book's end and today: for a book ending 31 December, 10 May in that year
  // gives 10 May, while the following March gives 31 December.
  if (!context_.to_date.is_set()) context_.to_date = std::min(book_.get_end_date(), Simple_date::today());
  if (!account_.is_regular_account()) {
    context_.account = layout_.next_regular_account(context_.account);
    account_ = layout_.get(context_.account);
  }

  // These are set before make_table runs, because it hands two of them to the table. The widgets
  // below receive the addresses of the members, so the members must stay in place as long as the
  // widgets can call them.
  update_call_ = [this] { update(); };
  previous_account_call_ = [this] { previous_account(); };
  next_account_call_ = [this] { next_account(); };
  whole_year_call_ = [this] { whole_year(); };
  show_related_call_ = [this] { show_related_entries(); };
  show_voucher_files_call_ = [this] { show_voucher_files(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  table_ = make_table(work_area.x, work_area.y, work_area.w, table_h);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int h = laf.widget_height_;
  // A label, a button and one spacing, the widths of row 1's label and number field together; the
  // check box in row 3 takes the same width.
  const int name_width = laf.label_width_ + laf.button_width_ + laf.spacing_;
  // Row 1: the account.
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Konto:");
  account_field_ = Widget_factory::create<account_number_input_field>(&place, laf.button_width_, h, &update_call_,
                                                                      &layout_, choose_account_title);
  account_name_ = Widget_factory::create<Label>(&place, name_width, h, std::string{});
  Widget_factory::create<Label>(&place, laf.button_width_, h, "+/-: næste/forrige");
  // Two labels without size or text, there for the + and - keys they bind to the next and previous
  // account.
  Widget_factory::create<Active_label>(&place, 0, 0, std::string{}, &next_account_call_, '+');
  Widget_factory::create<Active_label>(&place, 0, 0, std::string{}, &previous_account_call_, '-');
  Widget_factory::create<Button>(&place, laf.width_25_, h, "Samhørende &posteringer", &show_related_call_);
  place.new_row();
  // Row 2: the period.
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Fra dato:");
  from_field_ = Widget_factory::create<date_input_field>(&place, laf.button_width_, h, &update_call_);
  Widget_factory::create<Label>(&place, laf.label_width_, h, "Til dato:");
  to_field_ = Widget_factory::create<date_input_field>(&place, laf.button_width_, h, &update_call_);
  Widget_factory::create<Button>(&place, laf.button_width_, h, "h&ele året", &whole_year_call_);
  Widget_factory::create<Label>(&place, laf.width_50_, h, "Flere funktioner i menutasten/højre musetast");
  place.new_row();
  // Row 3: the comparison and the amount form.
  compare_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, name_width, h,
                                                                   "S&ammenhold med anden konto:");
  compare_box_->callback_ = update_call_;
  compare_field_ = Widget_factory::create<account_number_input_field>(&place, laf.button_width_, h, &update_call_,
                                                                      &layout_, choose_account_title);
  compare_name_ = Widget_factory::create<Label>(&place, name_width, h, std::string{});
  signed_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, laf.width_25_, h, "beløb med fortegn (F12)");
  signed_box_->callback_ = update_call_;
  signed_box_->shortcut(FL_F + 12);
  buttons->end();
  wrap_rows_under(*buttons, *table_, work_area.x + work_area.w);
  // A long account name is cut at the label's end rather than wrapped
  // over the row below.
  for (Label* name : {account_name_, compare_name_}) name->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

  account_field_->set_text(context_.account.to_string());
  from_field_->set_text(context_.from_date.to_string());
  to_field_->set_text(context_.to_date.to_string());
  compare_box_->value(context_.use_compare_account ? 1 : 0);
  compare_field_->set_text(context_.compare_account.to_string());
  signed_box_->value(context_.signed_amounts ? 1 : 0);

  end();
  resizable(table_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  // With the incoming context back, update() can tell whether anything was filled in. If the
  // account and both dates came in complete, they equal the fields and the cursor cell is kept; if
  // a default was used, they differ and the cursor goes to row 0, column 0.
  context_ = saved;
  update();
}

// Used by the constructor and again by update() when the table is replaced, so the double-click
// action is set here for both.
Account_sheet_table* Account_sheet_panel::make_table(int x, int y, int w, int h) {
  auto* table = add_widget<Account_sheet_table>(x, y, w, h, book_, show_related_call_, show_voucher_files_call_, context_);
  table->double_click_action = show_related_call_;
  return table;
}

// Enter on either key block rereads the fields, and returning 1 marks the event as used. Enter
// with Ctrl or Alt, and other events, go on to Panel::handle; Shift is not tested, so Shift+Enter
// updates too.
int Account_sheet_panel::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && Fl::event_state(FL_CTRL | FL_ALT) == 0) {
    update();
    return 1;
  }
  return Panel::handle(event);
}

void Account_sheet_panel::print() { table_->print_with_dialogue(); }

// The order matters: the fields are refreshed before their values are read, context_ and account_
// are settled before the title, headings and table use them, and the table is exchanged before it
// is displayed.
void Account_sheet_panel::update() {
  for (generic_input_field* field :
       {static_cast<generic_input_field*>(account_field_), static_cast<generic_input_field*>(from_field_),
        static_cast<generic_input_field*>(to_field_), static_cast<generic_input_field*>(compare_field_)})
    refresh_input_field(*field);
  // Taken before context_ is written; it shows below whether the comparison was just switched on
  // or off and whether the sheet is another one.
  const Account_sheet_panel_context old = context_;

  context_.use_compare_account = compare_box_->value() != 0;
  context_.compare_account = compare_field_->is_valid() ? compare_field_->value() : Account_number{};
  compare_name_->copy_label(layout_.get(context_.compare_account).name.c_str());
  compare_name_->redraw();

  // A comparison forces signed amounts. Switching it on stores the earlier form, and switching it
  // off restores that form over whatever the box shows: unsigned before gives signed during the
  // comparison and unsigned after it. Storing happens at the switch alone, as a later update would
  // store the forced value instead.
  if (context_.use_compare_account) {
    context_.signed_amounts = true;
    signed_box_->value(1);
    if (!old.use_compare_account) context_.saved_signed_amounts = old.signed_amounts;
  } else if (old.use_compare_account) {
    context_.signed_amounts = context_.saved_signed_amounts;
    signed_box_->value(context_.signed_amounts ? 1 : 0);
  } else {
    context_.signed_amounts = signed_box_->value() != 0;
  }
  // The compare account stays in the context while the box is off, ready for the next comparison;
  // the colours show that it has no effect now.
  if (!context_.use_compare_account && context_.compare_account.is_valid())
    compare_field_->set_colour(unused_field_colours());

  if (account_field_->is_valid() && from_field_->is_valid() && to_field_->is_valid()) {
    context_.account = account_field_->value();
    context_.from_date = from_field_->value();
    context_.to_date = to_field_->value();
    // The cursor cell belongs to one sheet, so another account or period sends it to the top. A
    // change of comparison or amount form leaves it where it was.
    if (context_.account != old.account || context_.from_date != old.from_date || context_.to_date != old.to_date) {
      context_.row = 0;
      context_.column = 0;
    }
    account_ = layout_.get(context_.account);
    account_name_->copy_label(account_.name.c_str());
  } else {
    // One invalid field among the three empties the whole context, not just its own part: no
    // account is left, so the sheet gets no rows instead of showing the previous account beside
    // fields that say otherwise.
    context_ = Account_sheet_panel_context{};
    account_ = Account_description{};
    account_name_->copy_label("");
  }
  account_name_->redraw();

  set_title();
  set_print_headings();

  // The columns are fixed when a table is made: a new layout needs a new table.
  if (!table_->fits(context_)) {
    // set_print_headings() has just written to the table about to be replaced, so its headings are
    // carried over to the new one.
    const std::vector<std::string> headings = table_->print_headings;
    replace_widget(this, &table_, [this](int x, int y, int w, int h) { return make_table(x, y, w, h); });
    table_->print_headings = headings;
  }
  table_->display();
  table_->take_focus();
  redraw();
}

// Reads account_, not the field, and so must run after update() has set it. Without a regular
// account the title says just "Kontokort".
void Account_sheet_panel::set_title() {
  std::ostringstream title;
  title << "Kolvaro - " << book_.get_name();
  if (account_.is_regular_account())
    title << " - Konto " << account_.number.to_string() << ": " << account_.name;
  else
    title << " - Kontokort";
  set_window_title_from_stream(this, title);
}

void Account_sheet_panel::set_print_headings() {
  table_->print_headings = {"Konto " + context_.account.to_string() + ": " + account_.name,
                            context_.from_date.to_string() + " til " + context_.to_date.to_string() + " " +
                                book_.get_name()};
}

// Goes to the book's end even when that lies after today, unlike the constructor's default. Both
// texts are set before the single update.
void Account_sheet_panel::whole_year() {
  from_field_->set_text(book_.get_start_date().to_string());
  to_field_->set_text(book_.get_end_date().to_string());
  update();
}

// The start date plays no part. With a period from 1 June, an account whose one line is dated 3
// March still counts, and its sheet is an opening balance row.
bool Account_sheet_panel::has_entries(Account_number account) const {
  return account.is_valid() &&
         journal_.has_entries_until(book_, Account_or_invoice_number(account), context_.to_date);
}

// Steps before it tests, so the walk moves on from the given account even when that has entries.
// When the walk runs out, the result is the last regular account, which may have none; callers
// must test the result again.
Account_number Account_sheet_panel::next_account_with_entries(Account_number account) const {
  do {
    account = layout_.next_regular_account(account);
  } while (account.is_valid() && !has_entries(account));
  return account.is_valid() ? account : layout_.last_regular_account();
}

// The mirror of next_account_with_entries, with the same need to test the result, since the
// account it falls back on may have no entries.
Account_number Account_sheet_panel::previous_account_with_entries(Account_number account) const {
  do {
    account = layout_.previous_regular_account(account);
  } while (account.is_valid() && !has_entries(account));
  return account.is_valid() ? account : layout_.next_regular_account(Account_number{});
}

// Falls back on the first regular account when the search finds none with entries.
Account_number Account_sheet_panel::first_account_with_entries() const {
  const Account_number first = layout_.first_regular_account();
  if (has_entries(first)) return first;
  const Account_number next = next_account_with_entries(first);
  if (has_entries(next)) return next;
  return first;
}

// Stays on the current account when there is nothing further on. With entries on 2000 but none on
// 3000, the last account, a step from 2000 yields 3000 as candidate, has_entries rejects it and
// 2000 is set again.
void Account_sheet_panel::next_account() {
  const Account_number candidate = account_field_->is_valid() ? next_account_with_entries(account_field_->value())
                                                              : first_account_with_entries();
  const Account_number account = has_entries(candidate) ? candidate : context_.account;
  account_field_->set_text(account.to_string());
  account_changed();
}

void Account_sheet_panel::previous_account() {
  const Account_number candidate = account_field_->is_valid()
                                       ? previous_account_with_entries(account_field_->value())
                                       : first_account_with_entries();
  const Account_number account = has_entries(candidate) ? candidate : context_.account;
  account_field_->set_text(account.to_string());
  account_changed();
}

// Starts from a fresh context holding just the account, so the cursor cell goes back to the top;
// update() then takes the period and the comparison from the fields and boxes, which keep their
// contents.
void Account_sheet_panel::account_changed() {
  refresh_input_field(*account_field_);
  account_name_->copy_label("");
  Account_sheet_panel_context fresh;
  fresh.account = account_field_->value();
  context_ = fresh;
  account_ = layout_.get(context_.account);
  update();
}

// The voucher under the cursor is read now and travels with the posted call, so a later cursor
// move does not change what is shown. Without a valid voucher nothing is posted.
void Account_sheet_panel::show_related_entries() {
  const Transaction_or_invoice_number voucher = table_->cursor_voucher();
  if (voucher.is_valid())
    post_deferred_call(make_show_journal_call(&Main_window_requests::show_journal, main_window_, voucher));
}

void Account_sheet_panel::show_voucher_files() {
  const Transaction_or_invoice_number voucher = table_->cursor_voucher();
  if (voucher.is_valid())
    post_deferred_call(make_show_journal_call(&Main_window_requests::show_vouchers, main_window_, voucher));
}

}  // namespace sarnik
