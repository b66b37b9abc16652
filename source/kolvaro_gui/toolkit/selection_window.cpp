/*
 * Builds the dialogue around a table and turns button presses into handler calls. The constructor
 * binds the callbacks, the derived class then makes its table at table_place, and finish adds the
 * buttons below it; the steps depend on that order.
 */
#include "kolvaro_gui/toolkit/selection_window.hpp"

#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

Selection_window_base::Selection_window_base(const std::string& title)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, title, -1.0) {
  print_call = [this] { print_handler(); };
  cancel_call = [this] { cancel_handler(); };
  ok_call = [this] { ok_handler(); };
}

Table_rectangle Selection_window_base::table_place() const {
  return {work_area.x, work_area.y, work_area.w, work_area.h - look_and_feel.button_area_height_};
}

void Selection_window_base::finish(Selection_table_base& table, const Selection_print_options& options) {
  const Look_and_feel& laf = look_and_feel;
  base_table_ = &table;
  table.double_click_action = ok_call;
  table.end();
  // New widgets join the current group, so the window must be current before the buttons are made,
  // or they could land inside the table.
  Fl_Group::current(this);

  // table_place left this strip free: a work area 400 high with a button area of 40 gives a table
  // of 360 and the buttons right below it.
  auto* buttons = add_widget<Button_group>(table.x(), table.y() + table.h(), work_area.w, laf.button_area_height_);
  Place p;
  p.new_row();
  if (options.show_print_button)
    Widget_factory::create<Print_button>(&p, laf.button_width_, laf.widget_height_, &print_call);
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, laf.widget_height_, "Fortryd (Esc)", &cancel_call);
  Widget_factory::create<OK_button>(&p, laf.button_width_, laf.widget_height_, &ok_call);
  buttons->end();

  resizable(&table);
  end();
  if (options.show_print_button)
    table.print_headings.insert(table.print_headings.end(), options.print_headings.begin(),
                                options.print_headings.end());
  table.take_focus();
}

void Selection_window_base::print_handler() {
  // The pointer is null until finish has run.
  if (base_table_ != nullptr) base_table_->print_with_dialogue();
}

void Selection_window_base::cancel_handler() { hide(); }

}  // namespace sarnik
