#include "kolvaro_gui/toolkit/widget_creation.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <vector>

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

namespace {

// The width a label's text takes, with FLTK's inset on both sides.
int label_room(Fl_Widget& label) {
  int w = 0;
  int h = 0;
  label.measure_label(w, h);
  return w + 6;
}

}  // namespace

int wrap_rows(Fl_Group& group, int right) {
  std::vector<Fl_Widget*> items;
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child->visible() && child->w() > 0 && child->h() > 0) items.push_back(child);
  }
  std::stable_sort(items.begin(), items.end(), [](const Fl_Widget* a, const Fl_Widget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  const int gap = std::max(look_and_feel.vertical_spacing_ - look_and_feel.widget_height_, 0);
  int added = 0;
  for (std::size_t first = 0; first < items.size();) {
    const int top = items[first]->y();
    std::size_t end = first;
    while (end < items.size() && items[end]->y() == top) ++end;
    const int start = items[first]->x();
    int line_top = top + added;
    int tallest = 0;
    int shift = 0;
    for (std::size_t i = first; i < end; ++i) {
      Fl_Widget* widget = items[i];
      int x = widget->x() - shift;
      const bool label = dynamic_cast<Fl_Box*>(widget) != nullptr;
      if (i > first && x > start && x + widget->w() > right && !(label && x + label_room(*widget) <= right)) {
        const int next_top = line_top + tallest + gap;
        added += next_top - line_top;
        line_top = next_top;
        tallest = 0;
        shift += x - start;
        x = start;
      }
      widget->position(x, line_top);
      // A label wider than its text needs is cut at the edge rather than
      // moved down.
      if (x + widget->w() > right && dynamic_cast<Fl_Box*>(widget) != nullptr)
        widget->size(std::max(right - x, 0), widget->h());
      tallest = std::max(tallest, widget->h());
    }
    first = end;
  }
  return added;
}

void wrap_rows_under(Fl_Group& area, Fl_Widget& above, int right) {
  const int added = wrap_rows(area, right);
  if (added == 0) return;
  above.size(above.w(), above.h() - added);
  // Every row moves up by the height added, the wrapped ones with the rest:
  // without a resizable widget FLTK moves the children and scales none. A
  // resizable corner box left at the old bottom edge would keep the rows
  // below it where they were, outside the area, and stretch a row across it.
  Fl_Widget* const resizable = area.resizable();
  area.resizable(nullptr);
  area.resize(area.x(), area.y() - added, area.w(), area.h() + added);
  if (resizable != nullptr && resizable != &area && resizable->w() == 0 && resizable->h() == 0)
    resizable->position(area.x() + area.w(), area.y() + area.h());
  area.resizable(resizable);
  area.init_sizes();
  if (Fl_Group* parent = area.parent()) parent->init_sizes();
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
