/*
 * Shows the book's accounts in a table above a block of buttons and runs the actions started from
 * either. The constructor wraps the handlers in callbacks and hands these to the table's menu, the
 * buttons and the key shortcuts, so an action has one handler however it is started. The changing
 * actions pass both refuse functions before a dialogue opens, change the book, and then call
 * refill() to read the table again. Deleting, adding and the ERST update catch what is thrown and
 * show it as a message. Showing an account skips the refusals, since it changes nothing.
 */
#include "kolvaro_gui/books/layout_panel.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "foundation/logging.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/standard_charts.hpp"
#include "kolvaro_gui/books/account_dialogue.hpp"
#include "kolvaro_gui/books/chart_edits.hpp"
#include "kolvaro_gui/books/list_chooser.hpp"
#include "kolvaro_gui/books/multi_account_chooser.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// The F12 label, which a click runs too.
class Clickable_label : public Active_label {
 public:
  using Active_label::Active_label;
  // FLTK sends the release only to a widget that took the push, so the push is answered with 1
  // though nothing happens yet. Letting go outside the label cancels the click.
  int handle(int event) override {
    if (event == FL_PUSH) return 1;
    if (event == FL_RELEASE) {
      if (Fl::event_inside(this)) do_callback();
      return 1;
    }
    return Active_label::handle(event);
  }
};

const char* const other_book_entry = "-- Opdatér fra kontoplan i et eksisterende regnskab";

// The installation's standard charts as a list shows them, in byte order of
// their labels (Standard_charts::labels), each with its place in the charts:
// the chosen row names the chart, whatever its label reads like.
struct Chart_rows {
  std::vector<std::string> labels;
  // Runs parallel to labels: charts[i] is the place in Standard_charts of the chart shown on row
  // i.
  std::vector<std::size_t> charts;
};

Chart_rows standard_chart_rows(const Standard_charts& charts) {
  const std::vector<std::string> labels = charts.labels();
  Chart_rows rows;
  rows.charts.resize(labels.size());
  // Sorts places, not labels, so the way back to the chart is kept. Labels {"C", "A", "B"} give
  // charts {1, 2, 0} and the rows "A", "B", "C". The sort is stable, so charts with equal labels
  // keep their own order.
  for (std::size_t i = 0; i < labels.size(); ++i) rows.charts[i] = i;
  std::stable_sort(rows.charts.begin(), rows.charts.end(),
                   [&](std::size_t a, std::size_t b) { return labels[a] < labels[b]; });
  for (const std::size_t chart : rows.charts) rows.labels.push_back(labels[chart]);
  return rows;
}

}  // namespace

// ---- The table

Layout_panel_table::Layout_panel_table(int x, int y, int w, int h, const Account_selection_parameters& parameters,
                                       Callback insert_account, Callback delete_account, Callback edit_account,
                                       Callback show_account)
    : Account_selection_table(x, y, w, h, parameters),
      insert_call_(std::move(insert_account)),
      delete_call_(std::move(delete_account)),
      edit_call_(std::move(edit_account)),
      show_call_(std::move(show_account)),
      insert_item_(context_menu_item("&Indsæt konto", &insert_call_)),
      delete_item_(context_menu_item("Slet konto", &delete_call_, FL_MENU_DIVIDER)),
      edit_item_(context_menu_item("R&edigér konto", &edit_call_)),
      show_item_(context_menu_item("Vis &konto", &show_call_)) {
  // The items were given the addresses of the table's own copies of the actions, which live as
  // long as the table, not of the parameters, which have been moved from.
  delete_item_.shortcut_ = FL_Delete;
}

std::vector<Fl_Menu_Item> Layout_panel_table::context_menu_items(const Table_position& position,
                                                                 const Table_selection& selection) {
  // The cursor row decides, not `position`. Without a valid account there, showing and editing are
  // left out; deleting stays in the menu, and its handler returns when no account is under the
  // cursor.
  const Account_description account = layout->get(row_account(cursor_row()));
  std::vector<Fl_Menu_Item> items;
  if (account.is_valid() && account.is_regular_account()) items.push_back(show_item_);
  if (account.is_valid()) items.push_back(edit_item_);
  items.push_back(insert_item_);
  items.push_back(delete_item_);
  const std::vector<Fl_Menu_Item> standard = Account_selection_table::context_menu_items(position, selection);
  items.insert(items.end(), standard.begin(), standard.end());
  return items;
}

// ---- The view

Layout_panel::Layout_panel(Main_window_requests& main_window, const Kolvaro_installation_files& installation_files,
                           const Temporary_settings& temporary_settings, Book& book,
                           Account_number& remembered_account)
    : main_window_(main_window),
      installation_files_(installation_files),
      temporary_settings_(temporary_settings),
      book_(book),
      remembered_account_(remembered_account) {
  entry_trace("Layout_panel::Layout_panel");
  // Filled before the widgets are made: the table and some of the buttons take copies, and a copy
  // of a callback still empty would do nothing.
  new_call_ = [this] { new_account_handler(); };
  edit_call_ = [this] { edit_account_handler(); };
  delete_call_ = [this] { delete_account_handler(); };
  show_call_ = [this] { show_account_handler(); };
  add_call_ = [this] { add_account_handler(); };
  erst_update_call_ = [this] { erst_update_handler(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  Account_selection_parameters parameters;
  parameters.layout = &book_.get_layout();
  parameters.style = Account_selection_parameters::Style::select_any_account_with_balance;
  // The remembered number is passed twice: by value as the place to start, and by address below,
  // so that the table works on the main window's own variable.
  parameters.highlight = remembered_account_;
  parameters.focus_account = &remembered_account_;
  parameters.bookptr = &book_;
  table_ = add_widget<Layout_panel_table>(work_area.x, work_area.y, work_area.w, table_h, parameters, new_call_,
                                          delete_call_, edit_call_, show_call_);
  table_->double_click_action = show_call_;
  table_->print_headings = {"Kontoplan", book_.get_name()};

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int w = laf.button_width_;
  const int h = laf.widget_height_;
  Widget_factory::create<Button>(&place, w, h, "&Ny konto", &new_call_);
  Widget_factory::create<Button>(&place, w, h, "Slet konto (DEL)", delete_call_, FL_Delete);
  Widget_factory::create<Button>(&place, w, h, "R&edigér konto", &edit_call_);
  Widget_factory::create<Button>(&place, w, h, "Vis &konto", &show_call_);
  place.new_row();
  Widget_factory::create<Button>(&place, 2 * w + place.dx, h, "Tilføj konti fra standardkontoplan (INS)", add_call_,
                                 FL_Insert);
  Widget_factory::create<Label>(&place, laf.width_50_, h, "Flere funktioner i menutasten/højre musetast");
  place.new_row();
  // Wider than the button above it, so that the text stays on one line.
  Widget_factory::create<Clickable_label>(&place, laf.width_70_, h,
                                       "F12: Opdatér kontoplan med ERST numre fra anden kontoplan",
                                       &erst_update_call_, FL_F + 12);
  buttons->end();
  end();
  // Set before size() below, so that the height gained or lost in fitting the parent goes to the
  // table and the buttons keep theirs.
  resizable(table_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  table_->take_focus();
}

Layout_panel::~Layout_panel() {
  // Each of these captures this. The child widgets are deleted only after this body, by the base
  // group's destructor.
  new_call_ = nullptr;
  edit_call_ = nullptr;
  delete_call_ = nullptr;
  show_call_ = nullptr;
  add_call_ = nullptr;
  erst_update_call_ = nullptr;
}

void Layout_panel::print() { table_->print_with_dialogue(); }

void Layout_panel::refill(Account_number position) {
  table_->populate(position);
  table_->take_focus();
}

bool Layout_panel::refuse_closed_book() {
  // The setting is read through a reference at each action, so a change to it counts without
  // opening the view again.
  if (!book_.is_closed() || temporary_settings_.allow_closed_book_postings) return false;
  show_error_message("Regnskabet er afsluttet", closed_book_chart_text, 0);
  return true;
}

bool Layout_panel::refuse_read_only_book() {
  if (!book_.is_read_only()) return false;
  show_error_message("Regnskabet er skrivebeskyttet",
                     read_only_refusal_text("Derfor kan du ikke ændre i kontoplanen."), 0);
  return true;
}

void Layout_panel::edit_account(Account_number number) {
  entry_trace("Layout_panel::edit_account", number.to_string());
  // The first refusal that applies ends the test, so the user sees one message even for a book
  // that is both read-only and closed.
  if (refuse_read_only_book() || refuse_closed_book()) return;
  // Starts as the account asked for: if the dialogue stores nothing, the cursor returns there. For
  // a new account it starts invalid, and refill() falls back on the remembered account.
  Account_number result = number;
  run_edit_account_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Redigér konto", number, &result,
                            temporary_settings_.allow_account_type_change);
  refill(result);
}

void Layout_panel::new_account_handler() { edit_account(Account_number{}); }

void Layout_panel::edit_account_handler() {
  const Account_number number = table_->get_result();
  if (number.is_valid()) edit_account(number);
}

void Layout_panel::show_account_handler() {
  const Account_number number = table_->get_result();
  if (!number.is_valid() || !book_.get_layout().get(number).is_regular_account()) return;
  // The deferred call runs after the current event, when this panel may be gone. It therefore
  // captures the main window and a copy of the number; naming main_window_ in the lambda would
  // capture this.
  Main_window_requests& main_window = main_window_;
  post_deferred_call([&main_window, number] { main_window.show_account_number(number); });
}

void Layout_panel::delete_account_handler() {
  entry_trace("Layout_panel::delete_account_handler");
  if (refuse_read_only_book() || refuse_closed_book()) return;
  const Account_number number = table_->get_result();
  if (!number.is_valid()) return;
  // Kept when the user says no or the deletion fails, so the cursor stays on the account.
  Account_number position = number;
  try {
    const Account_description account = book_.get_layout().get(number);
    if (ask_before_discarding(delete_account_question(account), "Nej, fortryd (Esc)", "Sle&t")) {
      book_.delete_account(number);
      // Looked up after the deletion, from a number no longer in the chart: with 1000, 1010 and
      // 1020, deleting 1010 moves the cursor to 1000. If delete_account() throws, this is not
      // reached.
      position = book_.get_layout().previous_account_number(number);
    }
  } catch (const std::exception& e) {
    logging::log_debug() << "account delete exception: " << e.what();
    show_exception_message("Fejl ved sletning af konto", e);
  }
  refill(position);
}

void Layout_panel::add_account_handler() {
  entry_trace("Layout_panel::add_account_handler");
  if (refuse_read_only_book() || refuse_closed_book()) return;
  try {
    // Made anew for each use and inside the try, so a failure to read the charts also ends in the
    // message below.
    const Standard_charts charts(installation_files_);
    const Chart_rows rows = standard_chart_rows(charts);
    const std::optional<std::size_t> row =
        select_row_from_list("Hvilken kontoplan skal konti tilføjes fra?", Simple_selection_spec{&rows.labels});
    if (!row) return;
    // The row counts in the sorted list; rows.charts turns it into the chart's own place, which
    // get_path() is asked with.
    const Layout chart = read_chart_file(charts.get_path(rows.charts[*row]));
    const std::vector<Account_description> accounts =
        select_accounts(chart, "Vælg en eller flere konti, der skal tilføjes",
                        "Standardkontoplan \"" + rows.labels[*row] + "\"", table_->get_result());
    // Nothing has changed yet, so the table need not be read again.
    if (accounts.empty()) return;
    book_.add_accounts(accounts);
    // Reached only when the accounts were added; the cursor goes to the last one chosen.
    refill(accounts.back().number);
  } catch (const std::exception& e) {
    logging::log_debug() << "add_account_handler exception: " << e.what();
    show_exception_message("Fejl ved tilføjelse af konti", e);
  }
}

void Layout_panel::erst_update_handler() {
  entry_trace("Layout_panel::erst_update_handler");
  if (refuse_read_only_book() || refuse_closed_book()) return;
  try {
    const Standard_charts charts(installation_files_);
    const Chart_rows rows = standard_chart_rows(charts);
    std::vector<std::string> sources = rows.labels;
    // Becomes row 0 and moves the standard charts down by one, hence the `*row - 1` further down:
    // row 3 of the list is rows.charts[2].
    sources.insert(sources.begin(), other_book_entry);
    const std::optional<std::size_t> row = select_row_from_list(
        "Hvilken kontoplan skal ERST-kontonumre opdateres fra?", Simple_selection_spec{&sources, 0, true});
    if (!row) return;
    Layout source;
    if (*row == 0) {
      const std::string name = select_from_list("Hvilket regnskab skal ERST-kontonumre kopieres fra?",
                                                book_.get_user_files().get_book_names());
      if (name.empty()) return;
      source = read_chart_of_book(book_.get_user_files(), name);
    } else {
      source = read_chart_file(charts.get_path(rows.charts[*row - 1]));
    }
    // erst_updates() is called once, before the first change, so the loop does not compare again
    // as accounts are saved.
    for (const ERST_update& update : erst_updates(book_.get_layout(), source)) {
      if (update.asks()) {
        const int answer = ask_question(erst_conflict_question(update, program_erst_chart), "Afbryd (Esc)",
                                        "&Behold nuværende", "O&verskriv", -1.0);
        // Answers count the buttons from 1: 2 keeps the present number and goes on to the next
        // account, 3 overwrites. Anything else, such as Esc, ends the loop.
        if (answer == 2) continue;
        if (answer != 3) break;
      }
      // A try of its own for each account, so one refused update need not end the run. Here answer
      // 2 is the button that ignores the error; other answers stop the loop.
      try {
        book_.update_account(with_erst_number(update.account, update.new_number));
      } catch (const std::exception& e) {
        if (ask_question(erst_update_failure_question(update, program_erst_chart, failure_text_for_user(e)),
                         "Afbryd (Esc)", "&Ignorér fejlen og fortsæt", "", -1.0) != 2)
          break;
      }
    }
  } catch (const std::exception& e) {
    logging::log_error() << "erst update exception: " << e.what();
    show_exception_message("Fejl ved opdatering af ERST-kontonumre", e);
  }
  // Also runs after an abort or an error, since earlier accounts may already have been updated.
  // The early returns above leave before a change is made.
  refill(Account_number{});
}

}  // namespace sarnik
