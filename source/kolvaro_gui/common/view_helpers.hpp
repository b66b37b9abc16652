#pragma once
// Small pieces shared by the screens of the main window (account sheets,
// balance, journal, daybook, customers, invoices) and their dialogues: how an
// amount is split over debit and credit, the texts of numbers, the calls a
// view posts to the main window, the button rows under a view's table,
// replacing a table, re-judging a field after an edit, a table's own
// context-menu entries, and a choice of enumeration values. User-interface
// thread only; the text helpers need no display.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/money.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "kolvaro_gui/common/main_window_requests.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/input_field.hpp"
#include "kolvaro_gui/toolkit/printable_table_base.hpp"
#include "kolvaro_gui/toolkit/table_cells.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

// ---- Refusals

// The refusal of a change to a read-only book: "Regnskabet er
// skrivebeskyttet", then `refused` (what cannot be done, a line of its own)
// and where the protection is lifted first.
std::string read_only_refusal_text(const std::string& refused);

// ---- Amounts and numbers as text

// An amount with its side: "D 1.234,56" for a positive amount, "K 1.234,56"
// for a negative one, "0,00" for zero, and the empty text for an invalid
// (missing) amount.
std::string debit_credit_text(const Money& amount);

// Which column a zero amount stands in: the debit column for Omkostning,
// Aktiv, Sum omkostninger, Sum aktiver and Sumkontrol, the credit column for
// every other type.
bool zero_on_debit_side(Account_type type);

// The texts of an amount's debit and credit columns (debit first). A positive
// amount goes unsigned to the debit column, a negative one unsigned to the
// credit column; a valid zero shows as "0,00" in the debit column when
// `zero_on_debit` is set and in the credit column otherwise; an invalid amount
// gives two empty texts. The other column is always empty.
std::pair<std::string, std::string> debit_credit_columns(const Money& amount, bool zero_on_debit);
// The same with the zero's side chosen by the account's type
// (zero_on_debit_side); the empty description is a Tekst account (credit).
std::pair<std::string, std::string> debit_credit_columns(const Account_description& account, const Money& amount);

// The decimal digits of a journal line's number; empty when invalid.
std::string sequence_number_to_string(const Sequence_number& number);

// ---- Posting stamps as a user reads them

// A posting stamp as the journal stores it ("<UTC time>Z|<user>|<computer>")
// split for showing: the time in Danish local time in the form the program
// shows times in ("2026-12-15 07:16") and the user. A stamp of another form
// is shown as stored, without a user. The stored stamp never changes.
struct Shown_posting_stamp {
  std::string time;
  std::string user;
};
Shown_posting_stamp shown_posting_stamp(std::string_view stamp);

// shown_posting_stamp of one stamp after the other, each distinct stamp
// worked out once: a journal holds one stamp per posting, on many lines.
class Posting_stamp_cache {
 public:
  const Shown_posting_stamp& get(std::string_view stamp);

 private:
  std::unordered_map<std::string, Shown_posting_stamp> shown_;
  const std::string* last_stamp_ = nullptr;
  const Shown_posting_stamp* last_shown_ = nullptr;
};

// ---- Calls to the main window

// A request of the main window that takes a voucher or invoice number
// (show_journal, show_vouchers).
using Voucher_request = void (Main_window_requests::*)(Transaction_or_invoice_number);

// A callable without arguments that makes the request of `main_window` with
// its own copy of `number`; views post it with post_deferred_call, so the
// request runs after the current event. The main window must outlive it.
Callback make_show_journal_call(Voucher_request request, Main_window_requests& main_window,
                                Transaction_or_invoice_number number);

// ---- Widgets

// Removes the widget `*w` from the group `o`, hides it, sets `*w` to null
// and has FLTK destroy it when the event being handled is over (at the next
// pass of the event loop), so a widget may be replaced from inside its own
// event handling. Preconditions (function "remove_widget"): "w != nullptr",
// "*w != nullptr" and "o != nullptr".
void remove_widget_from_group(Fl_Group* o, Fl_Widget** w);
template <class W>
void remove_widget(Fl_Group* o, W** w) {
  check_precondition(w != nullptr, "remove_widget", "w != nullptr");
  Fl_Widget* widget = *w;
  remove_widget_from_group(o, &widget);
  *w = nullptr;
}

// Replaces the widget `*w` of the group `o` by the one `make(x, y, w, h)`
// makes at the old one's rectangle with `o` as FLTK's current group: the new
// widget takes the old one's place among the children (so the focus order
// stays) and its role as the group's resizable widget; the old one goes as
// remove_widget removes it. For a table whose columns must change.
// Preconditions as remove_widget's.
template <class W, class Make>
void replace_widget(Fl_Group* o, W** w, Make&& make) {
  check_precondition(w != nullptr, "remove_widget", "w != nullptr");
  check_precondition(*w != nullptr, "remove_widget", "*w != nullptr");
  check_precondition(o != nullptr, "remove_widget", "o != nullptr");
  const int x = (*w)->x();
  const int y = (*w)->y();
  const int width = (*w)->w();
  const int height = (*w)->h();
  const int index = o->find(*w);
  const bool resizable = o->resizable() == *w;
  remove_widget(o, w);
  Fl_Group* const saved = Fl_Group::current();
  Fl_Group::current(o);
  W* made = make(x, y, width, height);
  Fl_Group::current(saved);
  o->insert(*made, index);
  if (resizable) o->resizable(made);
  *w = made;
}

// One button of a view's button row: its label ('&' marks its key) and the
// callable it runs, kept alive by the view.
struct View_button {
  const char* label;
  const Callback* action;
};

// Ends a view whose table stands above its button area: on the next row of
// `place`, the buttons side by side, `button_width` wide each; on the row
// below, "Flere funktioner i menutasten/højre musetast". Then closes the
// button group and the view, makes `table` the view's resizable widget and
// gives the view its parent's size (when it has a parent). Precondition: the
// button group is FLTK's current group.
void finish_table_view(Panel& view, Fl_Widget& table, Button_group& buttons, Place& place, int button_width,
                       std::initializer_list<View_button> row);

// Re-judges a field after an edit: a non-empty valid text is replaced by its
// canonical form (a date as year-month-day, an account by its number) and
// shown in the normal colours; a non-empty text that is not valid gets the
// error colours; an empty field the normal colours. Never notifies.
void refresh_input_field(generic_input_field& field);

// The light grey (243,243,243) behind black text that marks a field not in
// use.
Colour_pair unused_field_colours();

// One entry of a table's own context menu: the label (copied into storage
// that lives as long as the program), no shortcut, the callable at `action`
// (kept alive by the caller while the menu can open), FLTK menu flags, drawn
// in the look and feel's label font, size and colour.
Fl_Menu_Item context_menu_item(std::string_view label, Callback* action, int flags = 0);

// ---- Filling big display tables

// Fills the cells of a table whose rows exist already (set_number_rows) the
// way add_row makes them (valid, blank when empty, the column's field making
// the cell where the column has one), but for the columns without a field it
// writes the text straight into the table's cell store: no cell is built per
// text and nothing is redrawn per cell, so a million rows fill quickly. The owner redraws the table when the fill is done; the table's
// `changed` flag is set. Precondition: the cell lies in the table.
class Display_cell_writer {
 public:
  explicit Display_cell_writer(Printable_table_base& table);
  void set(std::int64_t row, std::int64_t column, std::string_view text);
  // A fill that writes rows out of order names a row a few ahead, whose
  // cells are then fetched while the current ones are written. Any row of
  // the table; nothing changes.
  void prefetch_row(std::int64_t row) const;

 private:
  Printable_table_base& table_;
  std::vector<bool> has_field_;
};

// ---- Choosing an enumeration value

// An FLTK choice whose items carry values of the enumeration E, one per item
// in item order. Labels are shown as given ('&' underlines the next letter;
// '/' and '\' are shown as themselves).
template <class E>
class Dropdown_selector : public Fl_Choice {
 public:
  Dropdown_selector(int x, int y, int w, int h, const char* label = nullptr) : Fl_Choice(x, y, w, h, label) {}

  // Appends an item; returns its index.
  int add_item(std::string_view label, E value) {
    values_.push_back(value);
    return Fl_Choice::add(escaped(label).c_str());
  }
  // Chooses the first item carrying `value`; false (nothing changed) when no
  // item does.
  bool select(E value) {
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == value) {
        Fl_Choice::value(static_cast<int>(i));
        return true;
      }
    return false;
  }
  // The value of the chosen item; `none` when no item is chosen.
  E selected(E none) const {
    const int i = Fl_Choice::value();
    return i >= 0 && static_cast<std::size_t>(i) < values_.size() ? values_[static_cast<std::size_t>(i)] : none;
  }
  const std::vector<E>& values() const { return values_; }

 private:
  static std::string escaped(std::string_view label) {
    std::string s;
    for (char c : label) {
      if (c == '/' || c == '\\') s += '\\';
      s += c;
    }
    return s;
  }
  std::vector<E> values_;
};

}  // namespace sarnik
