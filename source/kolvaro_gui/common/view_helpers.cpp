/*
 * Turns amounts and posting stamps into display text, and does the widget work that a view with a
 * table needs. The text helpers hand missing amounts and unrecognised stamps back as empty or
 * unchanged text instead of failing. The widget helpers rely on FLTK's current group and deferred
 * deletion, so their order of calls matters. Display_cell_writer fills a table by row and column,
 * choosing per column between building a cell and storing plain text.
 */
#include "kolvaro_gui/common/view_helpers.hpp"

#include <FL/Fl.H>

#include <deque>

#include "foundation/simple_date_time.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

std::string read_only_refusal_text(const std::string& refused) {
  return "Regnskabet er skrivebeskyttet\n\n" + refused +
         "\nFjern først skrivebeskyttelsen i regnskabets stamdata (\"Vis\"->\"Stamdata for regnskab\").";
}

std::string debit_credit_text(const Money& amount) {
  if (!amount.is_valid()) return {};
  if (amount.hundredths() > 0) return "D " + money_text_unsigned(amount);
  if (amount.hundredths() < 0) return "K " + money_text_unsigned(amount);
  return money_text_unsigned(amount);
}

bool zero_on_debit_side(Account_type type) { return is_debit_type(type); }

// For example, -123456 hundredths gives an empty debit text and "1.234,56" as credit. Zero is the
// one amount whose column depends on `zero_on_debit`.
std::pair<std::string, std::string> debit_credit_columns(const Money& amount, bool zero_on_debit) {
  if (!amount.is_valid()) return {};
  if (amount.hundredths() > 0 || (amount.hundredths() == 0 && zero_on_debit))
    return {money_text_unsigned(amount), std::string{}};
  return {std::string{}, money_text_unsigned(amount)};
}

std::pair<std::string, std::string> debit_credit_columns(const Account_description& account, const Money& amount) {
  return debit_credit_columns(amount, zero_on_debit_side(account.type));
}

std::string sequence_number_to_string(const Sequence_number& number) { return number.to_string(); }

Shown_posting_stamp shown_posting_stamp(std::string_view stamp) {
  const std::size_t bar = stamp.find('|');
  // Without a bar, `bar` is npos and substr takes the whole stamp as the time.
  std::string_view time = stamp.substr(0, bar);
  // Only a time marked as UTC is converted.
  if (time.empty() || time.back() != 'Z') return {std::string(stamp), {}};
  time.remove_suffix(1);
  const Simple_date_time utc = try_parse_date_time(time);
  // A time that does not parse, or lies before 1970, falls back to the stored text and is not
  // converted.
  if (!utc.is_set() || utc.year() < 1970) return {std::string(stamp), {}};
  // A bad_date thrown during the conversion ends in the same fallback, so one odd stamp cannot
  // stop a whole journal from being shown.
  try {
    std::string user;
    if (bar != std::string_view::npos) {
      const std::string_view rest = stamp.substr(bar + 1);
      // The user ends at the next bar, or at the end of the stamp when there is none: "anna|pc1"
      // gives "anna".
      user = std::string(rest.substr(0, rest.find('|')));
    }
    return {to_user_text(utc_to_local(utc)), std::move(user)};
  } catch (const Simple_date::bad_date&) {
    return {std::string(stamp), {}};
  }
}

// A run of lines with the same stamp is answered by one text comparison, without building a key or
// hashing. Nothing is erased from the map, so the returned reference holds as long as the cache
// does.
const Shown_posting_stamp& Posting_stamp_cache::get(std::string_view stamp) {
  if (last_stamp_ != nullptr && *last_stamp_ == stamp) return *last_shown_;
  const std::string key(stamp);
  auto found = shown_.find(key);
  if (found == shown_.end()) found = shown_.emplace(key, shown_posting_stamp(key)).first;
  // Map nodes stay where they are while others are added.
  last_stamp_ = &found->first;
  last_shown_ = &found->second;
  return found->second;
}

Callback make_show_journal_call(Voucher_request request, Main_window_requests& main_window,
                                Transaction_or_invoice_number number) {
  return [request, &main_window, number] { (main_window.*request)(number); };
}

void remove_widget_from_group(Fl_Group* o, Fl_Widget** w) {
  // `w` is checked before `*w`, since the second check dereferences it.
  check_precondition(w != nullptr, "remove_widget", "w != nullptr");
  check_precondition(*w != nullptr, "remove_widget", "*w != nullptr");
  check_precondition(o != nullptr, "remove_widget", "o != nullptr");
  o->remove(*w);
  // The widget may be the one whose event is being handled (a table that
  // took the focus from a field whose change replaces the table): FLTK
  // destroys it once that event is over.
  Fl::delete_widget(*w);
  *w = nullptr;
  o->redraw();
}

void finish_table_view(Panel& view, Fl_Widget& table, Button_group& buttons, Place& place, int button_width,
                       std::initializer_list<View_button> row) {
  // New widgets join FLTK's current group, so the buttons and the label land in `buttons` only
  // while it is open.
  check_precondition(Fl_Group::current() == &buttons, "finish_table_view", "Fl_Group::current() == &buttons");
  const int h = look_and_feel.widget_height_;
  place.new_row();
  for (const View_button& button : row)
    Widget_factory::create<Button>(&place, button_width, h, button.label, button.action);
  place.new_row();
  Widget_factory::create<Label>(&place, look_and_feel.width_50_, h, "Flere funktioner i menutasten/højre musetast");
  buttons.end();

  // The view closes after its inner group. The table becomes the resizable widget before the view
  // takes its parent's size, so the table absorbs the change in size.
  view.end();
  view.resizable(table);
  if (view.parent() != nullptr) view.size(view.parent()->w(), view.parent()->h());
}

// Emptiness is tested before validity, so a blank field is not shown as an error whatever is_valid
// says of it.
void refresh_input_field(generic_input_field& field) {
  const std::string text = field.get_text();
  if (text.empty()) {
    field.set_colour(look_and_feel.normal_colours_);
  } else if (field.is_valid()) {
    const std::string canonical = field.format();
    if (canonical != text) field.set_text(canonical);
    field.set_colour(look_and_feel.normal_colours_);
  } else {
    field.set_colour(look_and_feel.error_colours_);
  }
  field.redraw();
}

Colour_pair unused_field_colours() { return Colour_pair{Rgb{0, 0, 0}, Rgb{243, 243, 243}}; }

Fl_Menu_Item context_menu_item(std::string_view label, Callback* action, int flags) {
  // Menu items refer to their labels; the few distinct labels of the screens
  // are kept for the program's life.
  static std::deque<std::string> labels;
  // Items keep a bare pointer to the label's characters. A deque does not move its elements when
  // it grows at the end, so pointers in earlier items stay good; a vector could move them.
  const std::string* kept = nullptr;
  for (const std::string& l : labels)
    if (l == label) kept = &l;
  if (kept == nullptr) kept = &labels.emplace_back(label);
  Fl_Menu_Item item{};
  item.text = kept->c_str();
  item.shortcut_ = 0;
  item.callback_ = run_std_function_callback;
  item.user_data_ = action;
  item.flags = flags;
  item.labeltype_ = FL_NORMAL_LABEL;
  item.labelfont_ = static_cast<Fl_Font>(look_and_feel.font_);
  item.labelsize_ = static_cast<Fl_Fontsize>(look_and_feel.label_size_);
  item.labelcolor_ = static_cast<Fl_Color>(to_fl_color(look_and_feel.foreground_));
  return item;
}

Display_cell_writer::Display_cell_writer(Printable_table_base& table) : table_(table) {
  // Which columns have a field is read once here, so the table's columns must be in place before
  // the writer is made.
  for (std::int64_t c = 0; c < table.columns(); ++c) has_field_.push_back(table.get_column_layout(c).editor != nullptr);
  table_.changed = true;
}

void Display_cell_writer::prefetch_row(std::int64_t row) const {
  // Rows outside the table are ignored, so a fill may look ahead past the last row.
  if (row < 0 || row >= table_.number_rows) return;
  const auto first = static_cast<std::size_t>(row * table_.number_columns);
  table_.display_data.prefetch(first, first + static_cast<std::size_t>(table_.number_columns));
}

void Display_cell_writer::set(std::int64_t row, std::int64_t column, std::string_view text) {
  check_precondition(0 <= column && column < table_.number_columns && 0 <= row && row < table_.number_rows,
                     "Display_cell_writer::set", "0 <= column && column < number_columns && 0 <= row && row < number_rows");
  // A column with a field needs a cell made by that field, so its text takes the slower way
  // through make_display_element.
  if (has_field_[static_cast<std::size_t>(column)]) {
    table_.set_display_data(row, column, table_.make_display_element(column, std::string(text)));
    return;
  }
  // Cells lie row by row: with 5 columns, row 2, column 3 is cell 2 * 5 + 3 = 13.
  table_.display_data.set_text(static_cast<std::size_t>(row * table_.number_columns + column), text);
}

}  // namespace sarnik
