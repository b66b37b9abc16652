#pragma once
// The modal dialogue around one selection table: the table over the work
// area, and below it "Udskriv (ctrl+P)" (only when asked for), "Fortryd (Esc)"
// and "OK (Enter)". OK, Enter or a double click on a row copy the table's
// get_result() into the caller's result object and close the window, but only
// while the table's has_selection() is true; otherwise nothing happens and the
// window stays open. Cancel, Esc and the close box leave the result object as
// the caller made it, so callers set it to "nothing chosen" first.
//
//   Account_number chosen;   // invalid: nothing chosen
//   run_selection_window<Account_selection_table>("Vælg konto", &chosen, {}, parameters);
//
// A table class T used here provides `using Result = ...;`, `Result
// get_result()` and has_selection() (Selection_table_base). The table has the
// keyboard focus; a grown window grows the table and keeps the buttons as
// they are. User-interface thread only.
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

struct Selection_print_options {
  bool show_print_button = false;
  // Appended to the table's print headings when the print button is shown.
  std::vector<std::string> print_headings;
};

// The layout and the handlers every Selection_window shares.
class Selection_window_base : public Dialogue_window {
 public:
  // Prints the table through the print dialogue (Ctrl+P or the print button,
  // only where the button is shown).
  virtual void print_handler();
  // Hides the window; the result object is left as it was.
  virtual void cancel_handler();
  // Puts the table's choice into the result object and hides, when there is
  // an acceptable choice.
  virtual void ok_handler() = 0;

  // Bound to the three handlers; the buttons use their addresses.
  Callback print_call;
  Callback cancel_call;
  Callback ok_call;

 protected:
  // The dialogue of the standard size with the title, made current.
  explicit Selection_window_base(const std::string& title);
  // Where the table goes: the work area less the button area.
  Table_rectangle table_place() const;
  // Finishes the window around the table made at table_place(): the double
  // click, the buttons, the table as the resizable widget, the print
  // headings and the keyboard focus.
  void finish(Selection_table_base& table, const Selection_print_options& options);

 private:
  Selection_table_base* base_table_ = nullptr;
};

template <class T>
class Selection_window : public Selection_window_base {
 public:
  using Result = typename T::Result;

  // `result` is the caller's object, written only by a successful OK; the
  // table is made from `table_arguments` (those of T's constructor after its
  // rectangle).
  template <class... Args>
  Selection_window(const std::string& title, Result* result, const Selection_print_options& options,
                   Args&&... table_arguments)
      : Selection_window_base(title), result_(result) {
    const Table_rectangle r = table_place();
    table_ = add_widget<T>(r.x, r.y, r.w, r.h, std::forward<Args>(table_arguments)...);
    finish(*table_, options);
  }

  void ok_handler() override {
    if (!table_->has_selection()) {
      // The OK button took the focus from the table when Enter pressed it;
      // the user goes on choosing with the keys.
      table_->take_focus();
      return;
    }
    *result_ = table_->get_result();
    hide();
  }

  T& table() { return *table_; }

 private:
  Result* result_;
  T* table_ = nullptr;
};

// Runs a Selection_window<T> modally (current group saved and cleared, shown,
// events served until it hides, group restored, window destroyed).
template <class T, class... Args>
void run_selection_window(const std::string& title, typename T::Result* result,
                          const Selection_print_options& options, Args&&... table_arguments) {
  run_dialogue<Selection_window<T>>([](Selection_window<T>&) {}, title, result, options,
                                    std::forward<Args>(table_arguments)...);
}

}  // namespace sarnik
