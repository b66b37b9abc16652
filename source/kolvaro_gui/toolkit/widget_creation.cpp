#include "kolvaro_gui/toolkit/widget_creation.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace sarnik {

void apply_label_style(Fl_Widget* widget) {
  widget->labelfont(look_and_feel.font_);
  widget->labelsize(look_and_feel.label_size_);
  widget->labelcolor(to_fl_color(look_and_feel.foreground_));
}

int group_origin_x(const Fl_Group& group) {
  return const_cast<Fl_Group&>(group).as_window() != nullptr ? 0 : group.x();
}

int group_origin_y(const Fl_Group& group) {
  return const_cast<Fl_Group&>(group).as_window() != nullptr ? 0 : group.y();
}

Place::Place() {
  PRECONDITION(Fl_Group::current() != nullptr);
  const Fl_Group& group = *Fl_Group::current();
  x0 = x = group_origin_x(group) + look_and_feel.margin_;
  y0 = y = group_origin_y(group) + look_and_feel.vertical_margin_;
  dx = look_and_feel.spacing_;
  dy = look_and_feel.vertical_spacing_;
}

void Place::new_row(int height) {
  x = x0;
  y += height > dy ? height : dy;
}

void Place::wrap(int width, int right) {
  if (x > x0 && x + width > right) new_row();
}

std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(x0,y0): (" << p.x0 << "," << p.y0 << "), (x,y): (" << p.x << "," << p.y << ")";
}

void add_resizable_corner_box() {
  PRECONDITION(Fl_Group::current() != nullptr);
  Fl_Group& group = *Fl_Group::current();
  auto* box = add_widget<Fl_Box>(group_origin_x(group) + group.w(), group_origin_y(group) + group.h(),
                                 0, 0);
  box->hide();
  group.resizable(box);
}

}  // namespace sarnik
